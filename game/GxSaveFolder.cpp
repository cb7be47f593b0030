#include "game/GxSaveFolder.h"

#include <algorithm>
#include <cctype>
#include <functional>
#include <vector>

#include "core/GxFile.h"
#include "core/GxLog.h"
#include "core/GxString.h"
#include "graphics/GxGlobalRenderTarget.h"
#include "platform/os/GxPosixMadeFiles.h"
#include "platform/os/GxPosixSafeWrite.h"

namespace {

bool SameName(std::string_view a, std::string_view b)
{
    if (a.size() != b.size()) return false;
    const auto fold = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    for (size_t i = 0; i < a.size(); ++i)
        if (fold(a[i]) != fold(b[i])) return false;
    return true;
}

// "<prefix>NNN<suffix>": a slot's file name as "%03d" spells it.
bool IsSlotName(std::string_view name, std::string_view prefix, std::string_view suffix)
{
    if (name.size() != prefix.size() + 3 + suffix.size()) return false;
    for (char c : name.substr(prefix.size(), 3))
        if (c < '0' || c > '9') return false;
    return SameName(name.substr(0, prefix.size()), prefix) && SameName(name.substr(prefix.size() + 3), suffix);
}

// The header of a content stream with one of the tags, in either form, as its reader reads it: the
// binary one pads its tag with zeros to 16 bytes and follows it with a 4-byte version; the text
// one is a line of the tag, blanks and the version's digits. A file that only begins with the
// tag's letters (another program's text "TGD notes") is not one.
bool IsContentHead(std::string_view head, std::string_view binaryTag, std::string_view textTag)
{
    if (head.size() >= 20 && head.substr(0, binaryTag.size()) == binaryTag)
        return head.substr(binaryTag.size(), 16 - binaryTag.size()).find_first_not_of('\0') == std::string_view::npos;
    if (textTag.empty() || head.substr(0, textTag.size()) != textTag) return false;
    size_t at = textTag.size();
    const auto blank = [&] { return at < head.size() && (head[at] == '\t' || head[at] == ' '); };
    const auto digit = [&] { return at < head.size() && head[at] >= '0' && head[at] <= '9'; };
    if (!blank()) return false;
    while (blank()) ++at;
    const size_t digits = at;
    while (digit()) ++at;
    if (at == digits || at - digits > 9) return false;
    while (blank()) ++at;
    if (at < head.size() && head[at] == '\r') ++at;
    return at < head.size() && head[at] == '\n';
}

enum class Verdict
{
    Foreign,
    Own,        // tagged as only the engine writes it: a folder holding one is an engine's
    OwnBeside,  // of the engine's form, but telling nothing alone (an empty file, a log, a picture)
};

Verdict Judge(GxSaveFolderName kind, std::string_view head)
{
    if (head.empty()) return Verdict::OwnBeside;
    switch (kind) {
    case GxSaveFolderName::SavedGame: return IsContentHead(head, "BGD", "TGD") ? Verdict::Own : Verdict::Foreign;
    case GxSaveFolderName::Options: return IsContentHead(head, "BCD", "") ? Verdict::Own : Verdict::Foreign;
    case GxSaveFolderName::Permanent: return IsContentHead(head, "BPD", "TPD") ? Verdict::Own : Verdict::Foreign;
    // Moved aside because it did not read: the engine's when it still bears the kept data's header
    // (a file cut short or damaged past it); anything else tells nothing.
    case GxSaveFolderName::PermanentAside:
        return IsContentHead(head, "BPD", "TPD") ? Verdict::Own : Verdict::OwnBeside;
    case GxSaveFolderName::Thumbnail:
    case GxSaveFolderName::ThumbnailPart:
        return head.substr(0, 8) == std::string_view("\x89PNG\r\n\x1A\n", 8) ? Verdict::OwnBeside : Verdict::Foreign;
    case GxSaveFolderName::Log:
    case GxSaveFolderName::Dump: return GxLogHeadIsOwn(head) ? Verdict::OwnBeside : Verdict::Foreign;
    default: return Verdict::Foreign;
    }
}

// The quick save's name of the folder taken, for the judge.
std::string& QuickSaveName()
{
    static std::string* name = new std::string;  // asked from the record's check until the end
    return *name;
}

// A PNG of the size of the engine's thumbnails (its header's width and height).
bool IsThumbnailPicture(std::string_view head)
{
    if (head.size() < 24 || head.substr(0, 8) != std::string_view("\x89PNG\r\n\x1A\n", 8) ||
        head.substr(12, 4) != "IHDR")
        return false;
    const auto word = [&](size_t at) {
        uint32_t v = 0;
        for (size_t i = 0; i < 4; ++i) v = v << 8 | static_cast<unsigned char>(head[at + i]);
        return v;
    };
    uint32_t width = 0, height = 0;
    GxSaveThumbnailSize(width, height);
    return width != 0 && word(16) == width && word(20) == height;
}

// The save of a thumbnail's slot: "thumbNNN.png" -> "gamedataNNN.gd".
std::string SaveOfThumbnail(std::string_view thumb) { return "gamedata" + std::string(thumb.substr(5, 3)) + ".gd"; }

// Whether a file the record does not name is the engine's by what it holds: a save or the quick
// save of the engine's header, the options and kept data of theirs (and kept data moved aside), a
// thumbnail of the engine's size beside a save of its slot that the record does not name either
// (the two copied in together). The engine records a thumbnail with its save: one beside a save
// the record names is another's (a picture that stood there when the engine made the save). A
// log, a picture alone, a temporary name or an empty file tells nothing, and is the engine's only
// when the record names it.
bool IsOwnByContent(int folderFd, std::string_view leaf, const std::function<bool(std::string_view)>& named)
{
    const GxSaveFolderName kind = GxClassifySaveFolderName(leaf, QuickSaveName());
    constexpr size_t kHead = 32;
    switch (kind) {
    case GxSaveFolderName::SavedGame:
    case GxSaveFolderName::Options:
    case GxSaveFolderName::Permanent:
    case GxSaveFolderName::PermanentAside: {
        const std::string head = GxMadeFilesReadHead(folderFd, leaf, kHead);
        return !head.empty() && Judge(kind, head) == Verdict::Own;
    }
    case GxSaveFolderName::Thumbnail: {
        const std::string save = SaveOfThumbnail(leaf);
        if (named && named(save)) return false;
        const std::string saveHead = GxMadeFilesReadHead(folderFd, save, kHead);
        return !saveHead.empty() && Judge(GxSaveFolderName::SavedGame, saveHead) == Verdict::Own &&
               IsThumbnailPicture(GxMadeFilesReadHead(folderFd, leaf, kHead));
    }
    default: return false;
    }
}

std::string NativeFolder(const std::u16string& folder)
{
    std::u16string f = GxReplaceChar(folder, u'\\', u'/');
    while (f.size() > 1 && f.back() == u'/') f.pop_back();
    return GxPathToNative(f);
}

// The files of a folder without a record that the engine takes as its own by their tags (names);
// the first under one of the engine's names that cannot be its, when there is one. Files of the
// engine's form that tell nothing by their content (a UTF-16 log, a picture, an empty file) are
// not taken: the folder is used, and they stay another's, never touched (a game whose shipped save
// folder holds a stray log still starts; the engine's own logs of a folder whose record was lost
// are written no more).
std::u16string FindForeign(const std::u16string& folder, std::string_view quickSave, std::vector<std::string>& names)
{
    names.clear();
    std::string native;
    std::vector<std::string> files;
    if (!GxPosixListFiles(folder, native, files)) return {};
    std::sort(files.begin(), files.end());
    std::vector<std::string> thumbnails;
    for (const std::string& name : files) {
        const GxSaveFolderName kind = GxClassifySaveFolderName(name, quickSave);
        if (kind == GxSaveFolderName::Other || kind == GxSaveFolderName::Temporary) continue;
        const std::u16string path = folder + GxPathFromNative(name);
        GxFileHandle handle;
        char head[256];
        uint32_t got = 0;
        if (GxFileOpen(handle, path)) got = GxFileRead(head, sizeof head, handle);
        else continue;  // gone meanwhile, or not a file to be replaced
        const Verdict verdict = Judge(kind, std::string_view(head, got));
        if (verdict == Verdict::Foreign) return path;
        if (verdict == Verdict::Own && got != 0) names.push_back(name);
        else if (kind == GxSaveFolderName::Thumbnail) thumbnails.push_back(name);
    }
    // A thumbnail of the engine's size beside a save of its slot taken here is that save's: both
    // were there before the engine changed anything (a folder an engine before the record made).
    for (const std::string& thumb : thumbnails) {
        const std::string save = SaveOfThumbnail(thumb);
        const bool saveTaken = std::any_of(names.begin(), names.end(), [&](const std::string& n) { return SameName(n, save); });
        GxFileHandle handle;
        char head[32];
        uint32_t got = 0;
        if (saveTaken && GxFileOpen(handle, folder + GxPathFromNative(thumb))) got = GxFileRead(head, sizeof head, handle);
        // The thumbnails' size is not known yet at the start (no render target is made): a PNG.
        if (got >= 16 && std::string_view(head, 16) == std::string_view("\x89PNG\r\n\x1A\n\0\0\0\x0DIHDR", 16))
            names.push_back(thumb);
    }
    return {};
}

}  // namespace

GxSaveFolderName GxClassifySaveFolderName(std::string_view name, std::string_view quickSave)
{
    std::string_view target;
    if (GxPosixIsTempBesideName(name, target)) return GxSaveFolderName::Temporary;
    if (IsSlotName(name, "gamedata", ".gd") || (!quickSave.empty() && SameName(name, quickSave)))
        return GxSaveFolderName::SavedGame;
    if (IsSlotName(name, "thumb", ".png")) return GxSaveFolderName::Thumbnail;
    if (IsSlotName(name, "thumb", ".png.part")) return GxSaveFolderName::ThumbnailPart;
    if (SameName(name, "userconf.dat")) return GxSaveFolderName::Options;
    if (SameName(name, "permanent.dat")) return GxSaveFolderName::Permanent;
    if (SameName(name, "permanent.dat.bak")) return GxSaveFolderName::PermanentAside;
    for (std::string_view log : {"error.log", "debug.log", "device.log"})
        if (SameName(name, log)) return GxSaveFolderName::Log;
    for (std::string_view dump : {"vardump.txt", "vardump_extern.txt"})
        if (SameName(name, dump)) return GxSaveFolderName::Dump;
    return GxSaveFolderName::Other;
}

GxSaveFolderTaken GxTakeSaveFolder(const std::u16string& folder, std::u16string_view quickSave)
{
    GxSaveFolderTaken taken;
    const std::string native = NativeFolder(folder);
    std::vector<std::string> names;
    QuickSaveName() = GxWideToUtf8(quickSave);
    GxMadeFilesSetJudge(IsOwnByContent);
    switch (GxMadeFilesRead(native, names)) {
    case GxMadeFilesRecord::Own: break;
    // The engine's own, changed by another hand: what it held whole is kept.
    case GxMadeFilesRecord::Damaged: taken.recordDamaged = true; break;
    case GxMadeFilesRecord::Unreadable: taken.recordUnreadable = true; break;
    case GxMadeFilesRecord::Missing:
        taken.foreign = FindForeign(folder, QuickSaveName(), names);
        if (!taken.foreign.empty()) return taken;
        break;
    }
    const int error = GxMadeFilesWatch(native, names);
    if (!taken.recordUnreadable) taken.recordError = error;
    return taken;
}

void GxRemoveLeftoverTempFiles(const std::u16string& saveFolder)
{
    if (saveFolder.empty()) return;
    const std::string folder = NativeFolder(saveFolder);
    int32_t removed = 0, kept = 0;
    // A temporary file the record names was left by a run that ended mid-write, unless another
    // process of the engine on this folder writes it now: its writer holds it locked.
    for (const std::string& name : GxMadeFilesNames()) {
        const GxSaveFolderName kind = GxClassifySaveFolderName(name, {});
        if (kind != GxSaveFolderName::Temporary && kind != GxSaveFolderName::ThumbnailPart) continue;
        const std::string path = folder + "/" + name;
        if (kind == GxSaveFolderName::Temporary && GxPosixTempInUse(path)) continue;
        if (GxPosixRemove(path)) ++removed;
        else ++kept;
    }
    if (kept) {
        GxPrintErrorLog(u"Warning/GxLoadGlobalGameData RemoveLeftoverTempFiles(%s: %d removed, %d could not be removed)\n",
                        saveFolder, removed, kept);
    } else if (removed) {
        GxPrintDebugLog(u"GxLoadGlobalGameData RemoveLeftoverTempFiles(%s: %d removed)\n", saveFolder, removed);
    }
}
