#include "game/GxSaveSlot.h"

#include "core/GxBinBuffer.h"
#include "core/GxFile.h"
#include "core/GxLog.h"
#include "game/GxUserData.h"
#include "graphics/GxGlobalRenderTarget.h"

namespace {

std::u16string LeafOf(std::u16string_view path)
{
    const size_t slash = path.find_last_of(u"/\\");
    return std::u16string(slash == std::u16string_view::npos ? path : path.substr(slash + 1));
}

}  // namespace

GxSlotSave GxSaveSlot(GxUserData& data, const std::u16string& path, const std::u16string& thumb)
{
    GxSlotSave result;
    const auto fail = [&](const std::u16string& file, std::u16string reason, GxWriteFailureKind kind) {
        result.file = file;
        result.reason = std::move(reason);
        result.kind = kind;
        return result;
    };
    // Judged once, the picture before its save: a save the engine writes now never makes the
    // picture beside it the engine's.
    if (!thumb.empty() && !GxMayReplaceFile(thumb)) {
        result.pictureRefused = true;
        GxPrintErrorLog(u"Warning/GxSaveSlot the slot's picture is left as it stands(%s: %s)\n", thumb,
                        GxGetAtomicWriteFailure());
    }
    if (!GxMayReplaceFile(path)) {
        GxPrintErrorLog(u"Error/GxSaveSlot SaveGameData Failed(%s): %s\n", path, GxGetAtomicWriteFailure());
        return fail(path, GxGetAtomicWriteFailure(), GxGetAtomicWriteFailureKind());
    }
    const bool withPicture = !thumb.empty() && !result.pictureRefused;

    GxBinBuffer oldThumb;
    bool hadThumb = false, thumbWritten = false;
    if (withPicture) {
        hadThumb = GxDiskFileExists(thumb) && GxFileLoadToBinBuffer(oldThumb, thumb, false, false, GxFileKind::Picture);
        std::string picture;
        thumbWritten = MakeThumbnailPng(picture) && GxAtomicWriteFile(thumb, picture.data(), picture.size());
        if (!thumbWritten)
            GxPrintErrorLog(u"Error/GxSaveSlot the picture was not written(%s: %s)\n", thumb, GxGetAtomicWriteFailure());
    }
    // A failed save said its one line, naming the file and why.
    std::u16string why;
    if (!data.SaveGameData(path, true, &why)) {
        const GxWriteFailureKind kind = GxGetAtomicWriteFailureKind();
        if (thumbWritten && !(hadThumb && GxAtomicWriteFile(thumb, oldThumb.GetBuffer(), oldThumb.GetSize())))
            GxRemoveFile(thumb);
        return fail(path, why, kind);
    }
    // The game is saved: a missing picture only leaves the plate without one, not with the
    // slot's old one.
    if (withPicture && !thumbWritten) GxRemoveFile(thumb);
    result.saved = true;
    return result;
}

std::u16string GxWriteFailureText(std::u16string_view headline, std::u16string_view file, GxWriteFailureKind kind,
                                  char16_t lineBreak)
{
    std::u16string text(headline);
    if (file.empty()) return text;
    // Three short lines: the dialog keeps its size and its buttons their place. The system's own
    // reason is in the error log.
    const char16_t* why = u"書き込めません";
    const char16_t* todo = u"詳しくは error.log をご覧ください";
    switch (kind) {
    case GxWriteFailureKind::Foreign:
        why = u"別のソフトの物";
        todo = u"移すか、別の保存先を選んでください";
        break;
    case GxWriteFailureKind::NoSpace:
        why = u"ディスクが一杯";
        todo = u"空きを作り、もう一度お試しください";
        break;
    case GxWriteFailureKind::NotWritable:
        why = u"書き込めない場所";
        todo = u"別の保存先を選んでください";
        break;
    default: break;
    }
    return text + lineBreak + LeafOf(file) + u": " + why + lineBreak + todo;
}

std::u16string GxSaveFailureText(const GxSlotSave& failed, char16_t lineBreak)
{
    return GxWriteFailureText(u"セーブに失敗しました", failed.file, failed.kind, lineBreak);
}
