/*
 * Builds and starts the command that opens a file at a line in a text editor. A command template
 * is split into arguments by GxSplitCommandLine first, and only then is each argument expanded, so
 * the path is placed inside one argument and never passes through a shell. For the desktop editor,
 * GxFindTextEditorPath gives the program, its lower-cased file name picks a template from
 * kEditors, and the program path is put in front of the expanded list before Start hands it to
 * GxStartProcess. Each public launcher asks GxMayStartDeveloperProgram first and starts nothing
 * when refused.
 */
#include "moa/GxMoaEditorLaunch.h"

#include "core/GxFile.h"
#include "core/GxString.h"
#include "moa/GxMoaDeveloperConsent.h"
#include "platform/os/GxPosixFile.h"
#include "platform/os/GxProcess.h"

namespace {

// One row of the editor table: the executable file name to match and the argument template used
// for it.
struct EditorForm
{
    // Compared exactly against a lower-cased name, so an entry written with capitals could never
    // match.
    const char16_t* exeName;
    // A command-line template: "%file" (quoted where it stands alone), "%line" and "%pos".
    const char16_t* arguments;
};

// Tested in order. The Windows editors keep the forms their users know; the Linux editors
// follow.
const EditorForm kEditors[] = {
    {u"hidemaru.exe", u"\"%file\" /jx%line,%pos"},
    {u"sakura.exe", u"-Y=%line -X=%pos -- \"%file\""},
    {u"emeditor.exe", u"/l %line \"%file\""},
    {u"terapad.exe", u"/jl=%line \"%file\""},
    {u"apsaly.exe", u"/j%line /c%pos /d \"%file\""},
    {u"k2editor.exe", u"\"%file\" /j%line"},
    {u"wzeditor.exe", u"/j%line \"%file\""},
    {u"gvim.exe", u"--remote-tab-silent +%line \"%file\""},
    {u"vim", u"+%line \"%file\""},
    {u"gvim", u"+%line \"%file\""},
    {u"nvim", u"+%line \"%file\""},
    {u"emacs", u"+%line \"%file\""},
    {u"gedit", u"+%line \"%file\""},
    {u"kate", u"--line %line \"%file\""},
    {u"code", u"--goto \"%file:%line\""},
};

// The first row whose name equals the lower-cased exeName wins. For example "Kate" becomes "kate"
// and gets "--line %line \"%file\"". A name in no row gets the quoted path alone.
const char16_t* ArgumentTemplate(std::u16string_view exeName)
{
    const std::u16string lower = GxToLower(exeName);
    for (const EditorForm& e : kEditors)
        if (lower == e.exeName) return e.arguments;
    return u"\"%file\"";
}

// Converts the arguments from index from onward; Start passes 1 because the program travels
// separately as argv[0]. A from at or past the end gives an empty list.
std::vector<std::string> ToNative(const std::vector<std::u16string>& args, size_t from)
{
    std::vector<std::string> out;
    for (size_t i = from; i < args.size(); ++i) out.push_back(GxPathToNative(args[i]));
    return out;
}

// An empty list or an empty program name starts nothing and gives false; otherwise the result is
// whatever GxStartProcess reports.
bool Start(const std::vector<std::u16string>& argv)
{
    if (argv.empty() || argv[0].empty()) return false;
    return GxStartProcess(GxPathToNative(argv[0]), ToNative(argv, 1));
}

std::vector<std::u16string> ExpandEach(std::vector<std::u16string> args, std::u16string_view filePath, int32_t line)
{
    for (std::u16string& a : args) a = GxExpandTextEditorCommand(a, filePath, line);
    return args;
}

}  // namespace

// %line and %pos are replaced before %file, so the path is inserted last and no later replacement
// runs over it.
std::u16string GxExpandTextEditorCommand(std::u16string_view commandTemplate, std::u16string_view filePath, int32_t line)
{
    std::u16string s = GxReplaceAll(commandTemplate, u"%line", GxIntToString(line));
    s = GxReplaceAll(s, u"%pos", u"0");
    return GxReplaceAll(s, u"%file", filePath);
}

// No split happens here, so the template's own quotes stay around the path in the returned text.
std::u16string GxBuildEditorArguments(std::u16string_view filePath, std::u16string_view exeName, int32_t line)
{
    return GxExpandTextEditorCommand(ArgumentTemplate(exeName), filePath, line);
}

std::vector<std::u16string> GxBuildEditorArgumentList(std::u16string_view filePath, std::u16string_view exeName,
                                                      int32_t line)
{
    // Splitting consumes the template's quotes, so in this list the path appears bare inside its
    // argument.
    return ExpandEach(GxSplitCommandLine(ArgumentTemplate(exeName)), filePath, line);
}

std::vector<std::u16string> GxSplitCommandLine(std::u16string_view s)
{
    std::vector<std::u16string> out;
    size_t i = 0;
    const size_t n = s.size();
    for (;;) {
        while (i < n && (s[i] == u' ' || s[i] == u'\t')) ++i;
        // Leading and trailing blanks produce no argument, and empty input gives an empty list. A
        // quoted empty pair still yields one empty argument.
        if (i >= n) break;
        std::u16string arg;
        bool quoted = false;
        while (i < n) {
            const char16_t c = s[i];
            // A blank ends the argument only outside quotes; inside quotes it is kept as text.
            if (!quoted && (c == u' ' || c == u'\t')) break;
            // The whole run of backslashes is counted before deciding. Three backslashes and a
            // quote give one backslash and a literal quote, while two and a quote give one
            // backslash and leave the quote to toggle grouping. A run not followed by a quote, as
            // in C:\dir\, is kept exactly.
            if (c == u'\\') {
                size_t count = 0;
                while (i < n && s[i] == u'\\') {
                    ++count;
                    ++i;
                }
                if (i < n && s[i] == u'"') {
                    arg.append(count / 2, u'\\');
                    if (count % 2 == 1) {
                        arg += u'"';
                        ++i;
                    }
                } else {
                    arg.append(count, u'\\');
                }
                continue;
            }
            if (c == u'"') {
                // Inside quotes, a doubled quote adds one quote and stays quoted. Outside quotes,
                // "" toggles twice and adds nothing.
                if (quoted && i + 1 < n && s[i + 1] == u'"') {
                    arg += u'"';
                    i += 2;
                    continue;
                }
                quoted = !quoted;
                ++i;
                continue;
            }
            arg += c;
            ++i;
        }
        out.push_back(std::move(arg));
    }
    return out;
}

std::u16string GxFindTextEditorPath()
{
    // An empty command gives an empty path, and nothing is expanded.
    const std::u16string command = GxTrim(GxUtf8ToWide(GxFindDefaultTextEditorCommand()), 3);
    if (command.empty()) return {};
    std::u16string path;
    if (command[0] == u'"') {
        path = GxUnquote(command);
    } else {
        // Only a space ends the program part, so "/usr/bin/vim -f" gives "/usr/bin/vim". A tab is
        // not treated as a separator here.
        const size_t blank = command.find(u' ');
        path = blank == std::u16string::npos ? command : command.substr(0, blank);
    }
    // Environment references are expanded in the native form, and the result is then converted
    // back.
    return GxPathFromNative(GxExpandEnvironmentStrings(GxPathToNative(path)));
}

// The first split argument is the program and the rest are its arguments.
bool GxExecuteCommandLine(std::u16string_view commandLine)
{
    if (!GxMayStartDeveloperProgram(u"command line")) return false;
    return Start(GxSplitCommandLine(commandLine));
}

bool GxExecuteTextEditorCommand(std::u16string_view commandTemplate, std::u16string_view filePath, int32_t line)
{
    if (!GxMayStartDeveloperProgram(u"TextEditorCommand")) return false;
    return Start(ExpandEach(GxSplitCommandLine(commandTemplate), filePath, line));
}

bool GxOpenInTextEditor(std::u16string_view filePath, int32_t line)
{
    // The desktop's editor is the player's, but F11 is the game's key: a file the game ships may
    // be anything that xdg-open starts.
    if (!GxMayStartDeveloperProgram(u"DebugModeFlag: the text editor on F11")) return false;
    // Any result other than exactly 1 from GxFileExists stops here, before anything is resolved or
    // started.
    if (GxFileExists(filePath) != 1) return false;
    // The editor works on the disk: it gets the spelling the case-insensitive look-up found.
    std::string native;
    // Gives the on-disk spelling of the path; if it cannot be resolved, nothing is started.
    if (!GxPosixResolvePath(filePath, native)) return false;
    const std::u16string editor = GxFindTextEditorPath();
    if (editor.empty()) return false;
    const std::u16string realPath = GxPathFromNative(native);
    std::vector<std::u16string> argv = GxBuildEditorArgumentList(realPath, GxGetFileName(editor), line);
    // The templates never name the program, so the editor path is placed first to become the
    // program Start runs.
    argv.insert(argv.begin(), editor);
    return Start(argv);
}
