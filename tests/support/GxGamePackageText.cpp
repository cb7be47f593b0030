// How play reads the text of a script line that an author meant as something else: a line that
// starts with ASCII and runs into Japanese (a statement, not text), curly and full-width marks
// that play does not read as quotes or brackets, and a page turned before it was read.
#include "core/GxString.h"
#include "tests/support/GxGamePackageChecks.h"

namespace gxpack {

namespace {

bool IsBlank(char16_t c) { return c == u' ' || c == u'\t' || c == u'\u3000'; }

// The part of a line outside its straight-quoted texts and its "//" comment.
std::u16string OutsideQuotes(std::u16string_view line)
{
    std::u16string out;
    bool quoted = false;
    for (size_t i = 0; i < line.size(); ++i) {
        const char16_t c = line[i];
        if (quoted && c == u'\\') ++i;  // an escaped character, a quote among them, stays in the text
        else if (c == u'"') quoted = !quoted;
        else if (!quoted && c == u'/' && i + 1 < line.size() && line[i + 1] == u'/') break;
        else if (!quoted) out += c;
    }
    return out;
}

// A short quote of the line for a message: its first characters.
std::string Excerpt(std::u16string_view line)
{
    constexpr size_t kShown = 12;
    if (line.size() <= kShown) return GxWideToUtf8(line);
    return GxWideToUtf8(line.substr(0, kShown)) + "...";
}

}  // namespace

LineReading ReadLine(std::u16string_view line)
{
    LineReading r;
    if (line.empty() || IsBlank(line[0])) return r;
    const char16_t first = line[0];
    // Text lines, labels, comments and the braces of a block read as what they are.
    if (first >= 0x80 || first == u'>' || first == u'*' || first == u'"' || first == u'{' || first == u'}' ||
        line.substr(0, 2) == u"//")
        return r;
    const std::u16string outside = OutsideQuotes(line);
    const size_t wide = outside.find_first_of(u"（）");
    if (wide != std::u16string::npos)
        r.note = "(\"" + GxWideToUtf8(outside.substr(wide, 1)) + "\" is a full-width bracket, which play does not read as \"" +
                 (outside[wide] == u'（' ? "(" : ")") + "\": write the ASCII one)";
    const size_t curly = outside.find_first_of(u"“”‘’");
    if (curly != std::u16string::npos) {
        r.curly = true;
        const std::string note = "(“ ” and ‘ ’ are curly quotes, which play does not read as quotes: it reads what they "
                                 "hold as the name of a variable no line assigns, an empty text; write straight quotes, "
                                 "\"...\")";
        r.note += (r.note.empty() ? "" : " ") + note;
        const size_t close = outside.find_first_of(u"”’", curly + 1);
        const std::u16string_view quoted =
            std::u16string_view(outside).substr(curly, close == std::u16string::npos ? std::u16string::npos : close - curly + 1);
        r.silent = "the text in curly quotes, " + Excerpt(quoted) +
                   ", reads as an empty text: play goes on with nothing where the text was meant " + note;
        return r;
    }
    if (!r.note.empty()) return r;
    // The first run of ASCII that is not blank: a line whose first character is ASCII is a
    // statement to play, and one that runs straight into Japanese was surely meant as text.
    size_t n = 0;
    while (n < line.size() && line[n] < 0x80 && line[n] != u' ' && line[n] != u'\t' && line[n] != u'"' &&
           (n == 0 || std::u16string_view(u"([=<>+*/&|,").find(line[n]) == std::u16string_view::npos))
        ++n;
    if (n == line.size() || line[n] < 0x80 || IsBlank(line[n]) || line[n] == u'「') return r;
    // A name that mixes ASCII and Japanese (flag_ルコ = 1) is a statement written as one: an
    // operator or a call follows it.
    size_t end = n;
    while (end < line.size() && !IsBlank(line[end]) && std::u16string_view(u"=+-*/%&|^<>!([,:").find(line[end]) == std::u16string_view::npos)
        ++end;
    while (end < line.size() && IsBlank(line[end])) ++end;
    if (end < line.size() && std::u16string_view(u"=+-*/%&|^<>!([:").find(line[end]) != std::u16string_view::npos) return r;
    const std::string start = GxWideToUtf8(line.substr(0, 1));
    r.note = "(the line starts with \"" + start + "\", an ASCII character, so play reads it as a statement, not as text: "
             "begin it with \"> \" to show it as text, > " + Excerpt(line) + ")";
    r.silent = "this line starts with \"" + start + "\", an ASCII character, and runs into Japanese text: play reads it as "
               "a statement, not as text, and never shows it (begin it with \"> \" to show it as text, > " + Excerpt(line) + ")";
    return r;
}

size_t PageTurnAt(std::u16string_view text, bool& shown)
{
    // Whether something shows since the last click wait or page: "%p" replaces it at once.
    size_t fault = std::u16string_view::npos;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != u'%' || i + 1 >= text.size()) {
            shown = shown || !IsBlank(text[i]);
            continue;
        }
        const char16_t c = text[++i];
        if (c == u'c') shown = false;
        else if (c == u'p') {
            if (shown && fault == std::u16string_view::npos) fault = i - 1;
            shown = false;
        } else if (c != u'r' && c != u'w' && c != u'a') shown = true;
    }
    return fault;
}

std::string PageTurnFault(std::u16string_view text)
{
    bool shown = false;
    if (PageTurnAt(text, shown) == std::u16string_view::npos) return {};
    return "\"%p\" starts a new page at once, and the page before it is replaced before the player can read it (the back "
           "log keeps only the last page): write \"%c%p\", a click wait and then the new page";
}

}  // namespace gxpack
