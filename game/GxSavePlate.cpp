// The save and load plates' reading of a save: its head only (time, title, where it returns to),
// read from its first bytes and charged as a load is, and the identities of its story for the
// plate's word on a story changed since.
#include <algorithm>

#include "core/GxBinBuffer.h"
#include "core/GxBounds.h"
#include "core/GxContentReader.h"
#include "core/GxFile.h"
#include "core/GxLog.h"
#include "core/GxWork.h"
#include "game/GxSaveStory.h"
#include "game/GxUserData.h"

namespace {

// What a plate reads of a save first: the head of a save of a real game's stack and title.
constexpr uint64_t kHeadFirstBytes = 64u << 10;

// The first bytes of a save, at most want of them, charged as a whole-file load is; whole when
// they are all of it. False (with the file layer's line) for a file that does not open, is
// empty, or is larger than a save may be, as its load would refuse it.
bool ReadSaveHead(std::u16string_view path, uint64_t want, GxBinBuffer& buffer, bool& whole)
{
    GxFileHandle file;
    if (!GxFileOpen(file, path)) {
        GxPrintErrorLog(u"Error/GxUserData ReadGameDataHead: not opened(%s)\n", std::u16string(path));
        return false;
    }
    if (!GxFileCheckSize(GxFileKind::SavedGame, path, file.GetFullSize())) return false;
    const uint32_t size = std::min(file.GetSize(), file.GetStoredSize());
    const uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(size, want));
    uint8_t* bytes = n != 0 ? buffer.CreateUninitialized(n) : nullptr;
    if (!bytes) return false;
    GxChargeFrameWork(n / 8);
    if (GxFileRead(bytes, n, file) != n) {
        buffer.Clear();
        return false;
    }
    whole = n == file.GetSize();
    return true;
}

}  // namespace

bool GxUserData::LoadGameDataHeader(std::u16string_view path, GxGameDataHeader& header)
{
    GxSaveReader story;
    if (!ReadGameDataHead(path, header, story)) return false;
    // From the identities alone: a save of 100 says nothing here, its positions are checked
    // when it is loaded.
    header.m_StoryChanged = !GxSaveFitsStory(story, false);
    return true;
}

bool GxUserData::ReadGameDataHead(std::u16string_view path, GxGameDataHeader& header, GxSaveReader& story)
{
    header = GxGameDataHeader();
    story = GxSaveReader();
    // The head of most saves lies in their first bytes; the identities of a deep stack, or a
    // title cut by those bytes, are read again from the plate's bound.
    for (const uint64_t want : {kHeadFirstBytes, kGxBoundSavePlateHeadBytes}) {
        GxLogGather gather;  // a head cut short says nothing until the last try
        GxBinBuffer buffer;
        bool whole = false;
        if (!ReadSaveHead(path, want, buffer, whole)) {
            gather.Write();
            return false;
        }
        const bool last = whole || want >= kGxBoundSavePlateHeadBytes;
        GxSaveReader open = GxOpenSaveReader(path, buffer);
        if (!open.reader) {
            if (!last) continue;
            gather.Write();
            return false;
        }
        GxContentReaderBase& r = *open.reader;
        GxGameDataHeader head;
        r.ReadGxStringStdWHead("m_SaveTime", head.m_SaveTime, kGxBoundSavePlateTextUnits);
        r.ReadGxStringStdWHead("m_GameDataTitle", head.m_GameDataTitle, kGxBoundSavePlateTextUnits);
        if (!last && r.IsEnd() && head.m_GameDataTitle.size() < kGxBoundSavePlateTextUnits) continue;
        {
            // Not shown, and not looked at: what a long title leaves of the head reads or not.
            GxLogGather unread;
            r.ReadGxStringStdWHead("m_RestoreSequence", head.m_RestoreSequence, kGxBoundSavePlateTextUnits);
            r.ReadGxStringStdWHead("m_RestoreSubParam", head.m_RestoreSubParam, kGxBoundSavePlateTextUnits);
            r.ReadGxBit32("m_GameDataOption", head.m_GameDataOption);
        }
        gather.Write();
        head.valid = true;
        header = std::move(head);
        open.reader.reset();  // the identities stay, for the check of its story
        story = std::move(open);
        return true;
    }
    return false;
}
