#include "core/GxScriptFile.h"

#include <cerrno>
#include <cstring>
#include <vector>

#include "core/GxBounds.h"
#include "core/GxFile.h"
#include "core/GxFormat.h"
#include "core/GxString.h"
#include "platform/os/GxPosixFile.h"
#include "platform/os/GxPosixSafeWrite.h"

namespace {

struct MadeFile
{
    std::u16string folded;   // folder and name, lower-cased: how a script's name finds it
    std::string native;      // where it was made
    std::u16string path;     // the same as an engine path
    GxPosixFileIdentity identity;
};

std::vector<MadeFile>& MadeFiles()
{
    static std::vector<MadeFile> made;
    return made;
}

std::u16string ErrnoText(int error) { return GxUtf8ToWide(std::strerror(error)); }

// Why the system refused the open, as a refusal line says it.
std::u16string OpenFailure(int error)
{
    if (error == EEXIST) return u"a file of that name is there that this run did not make";
    if (GxPosixIsLinkRefusal(error)) return u"a link is on its way";
    return u"it cannot be made: " + ErrnoText(error);
}

FILE* Opened(int fd)
{
    FILE* f = fdopen(fd, "wb");
    if (!f) GxPosixClose(fd);
    return f;
}

}  // namespace

FILE* GxOpenScriptNamedFile(std::u16string_view folder, std::u16string_view name, std::u16string& path,
                            std::u16string& why, size_t& looked)
{
    looked = 0;
    const std::u16string save = GxFileGetSaveFolder();
    if (save.empty()) {
        why = u"there is no save folder";
        return nullptr;
    }
    const std::u16string folderPath = save + u"/" + std::u16string(folder);
    path = folderPath + u"/" + std::u16string(name);
    const std::u16string folded = GxToLower(std::u16string(folder) + u"/" + std::u16string(name));
    std::vector<MadeFile>& made = MadeFiles();

    // Made through the door, no link on its way; one that is there already is taken as it is,
    // since nothing in it is written unless this run made it.
    GxPosixCreateDirectory(folderPath);
    std::string nativeFolder;
    std::vector<std::string> names;
    if (!GxPosixListFiles(folderPath, nativeFolder, names)) {
        why = GxFormatString(u"%s/ cannot be made or read as a folder (%s)", std::u16string(folder), ErrnoText(errno));
        return nullptr;
    }
    looked = names.size();

    for (MadeFile& m : made) {
        if (m.folded != folded) continue;
        path = m.path;
        // Removed meanwhile: it is made anew.
        int fd = GxPosixOpenWrite(m.native, GxPosixWriteMode::CreateNew);
        if (fd >= 0) {
            GxPosixIdentityOf(fd, m.identity);
            return Opened(fd);
        }
        if (errno != EEXIST || (fd = GxPosixOpenWrite(m.native, GxPosixWriteMode::Append)) < 0) {
            why = OpenFailure(errno);
            return nullptr;
        }
        GxPosixFileIdentity now;
        if (!GxPosixIdentityOf(fd, now) || !(now == m.identity)) {
            GxPosixClose(fd);
            why = u"a file of that name is there that this run did not make";
            return nullptr;
        }
        if (!GxPosixEmptyFile(fd)) {
            why = u"it cannot be emptied: " + ErrnoText(errno);
            GxPosixClose(fd);
            return nullptr;
        }
        return Opened(fd);
    }

    const std::u16string foldedName = GxToLower(name);
    for (const std::string& n : names) {
        if (GxToLower(GxPathFromNative(n)) == foldedName) {
            why = u"a file of that name is there that this run did not make";
            return nullptr;
        }
    }
    // Each run names few, and the folder keeps few: a loop of new names stops here, and so do
    // runs that each leave new ones.
    if (names.size() >= kGxBoundScriptNamedFiles) {
        why = GxFormatString(u"%s/ holds %d files already", std::u16string(folder), static_cast<int32_t>(names.size()));
        return nullptr;
    }
    if (made.size() >= kGxBoundScriptNamedFiles) {
        why = GxFormatString(u"this run made %d files in %s/ already", static_cast<int32_t>(made.size()),
                             std::u16string(folder));
        return nullptr;
    }
    const std::string native = nativeFolder + "/" + GxPathToNative(name);
    // New, or nothing: a name of any kind that is there (a link too) is never opened.
    const int fd = GxPosixOpenWrite(native, GxPosixWriteMode::CreateNew);
    if (fd < 0) {
        why = OpenFailure(errno);
        return nullptr;
    }
    MadeFile m{folded, native, path, {}};
    GxPosixIdentityOf(fd, m.identity);
    made.push_back(std::move(m));
    return Opened(fd);
}

bool GxCloseScriptNamedFile(FILE* file, std::u16string_view path)
{
    bool ok = std::fflush(file) == 0 && !std::ferror(file);
    // What this run wrote is what it may write again: the file as it stands now.
    for (MadeFile& m : MadeFiles()) {
        if (m.path == path && !GxPosixIdentityOf(fileno(file), m.identity)) ok = false;
    }
    return std::fclose(file) == 0 && ok;
}

void GxDropScriptNamedFile(std::u16string_view path)
{
    for (const MadeFile& m : MadeFiles()) {
        if (m.path == path) GxPosixRemove(m.native);
    }
}

void GxForgetScriptNamedFiles() { MadeFiles().clear(); }
