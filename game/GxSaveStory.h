// What a saved game records of the story it was made in, and the check of it against the
// scripts that run now: the part of a save's file that comes right after its header.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/GxContentReader.h"
#include "moa/GxMoaExec.h"

class GxBinBuffer;
class GxContentWriterBase;
class GxMoa;
class GxMoaPrefixIdentityTake;

// The first version of a save that records the identity of the program it was made with, as its
// first value after the header; in kFirstScriptsVersion the identities of the whole scripts its
// position stands in took its place, and from kFirstFramesVersion on each block of its exec
// stack records the prefix of its script that it stands on, from kFirstLineRecordsVersion on
// as the script's line records (taken once per script). Older saves (100) hold none and still
// load; each version keeps the check it recorded.
inline constexpr uint32_t kFirstIdentifiedVersion = 101;
inline constexpr uint32_t kFirstScriptsVersion = 102;
inline constexpr uint32_t kFirstFramesVersion = 103;
inline constexpr uint32_t kFirstLineRecordsVersion = 104;

// A reader of the file's form past its header and what follows the header: the program's
// identity (101), the scripts' (102) or the blocks' (103 on).
struct GxSaveReader
{
    std::unique_ptr<GxContentReaderBase> reader;
    uint32_t version = 0;
    uint64_t programIdentity = 0;
    std::vector<GxMoaScriptIdentity> scripts;
    std::vector<GxMoaFrameIdentity> frames;
};

// The list "m_FrameIdentity": per block of the stack, bottom first, "m_ScriptName" (string),
// "m_Line" (S32), "m_CodeCRC32" and "m_CodeSize" (U32).
void GxWriteSaveFrameIdentities(GxContentWriterBase& w, const std::vector<GxMoaFrameIdentity>& frames);
// The file whole in memory and a reader of its form past a matching header; no reader otherwise.
GxSaveReader GxOpenSaveReader(std::u16string_view path, const GxBinBuffer& buffer);
// The program the game's worker runs; null without one (a save is then read and dropped).
const GxMoa* GxSaveRunningProgram();
// The identity check of what follows the header, by the save's version; logs why not when asked.
bool GxSaveFitsStory(const GxSaveReader& open, bool log);

// What GxSaveFitsStory looks up for a save, taken a slice at a time, so that a save's plate
// checks it over frames: the records of the scripts its blocks stand in (their line records; of
// 103, the walk to the deepest block of each script; of 102, the whole scripts' identities).
// Each script keeps what was taken, so that GxSaveFitsStory of the save is then look-ups.
class GxSaveStoryRecords
{
public:
    explicit GxSaveStoryRecords(const GxSaveReader& open);
    ~GxSaveStoryRecords();
    // About work units more (at least one step); true once every record is taken.
    bool Take(uint64_t work);

private:
    struct Need
    {
        std::u16string script;
        int32_t line = 0;
    };
    std::vector<Need> m_Needs;
    size_t m_Next = 0;
    uint32_t m_Version = 0;
    const GxMoa* m_Program = nullptr;
    std::unique_ptr<GxMoaPrefixIdentityTake> m_Prefix;
};
