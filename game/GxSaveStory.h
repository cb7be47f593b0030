// What a saved game records of the story it was made in, and the check of it against the
// scripts that run now: the part of a save's file that comes right after its header.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "core/GxContentReader.h"
#include "moa/GxMoaExec.h"

class GxBinBuffer;
class GxContentWriterBase;
class GxMoa;

// The first version of a save that records the identity of the program it was made with, as its
// first value after the header; from kFirstScriptsVersion on, the identities of the scripts its
// position stands in take its place. Older saves (100) hold neither and still load.
inline constexpr uint32_t kFirstIdentifiedVersion = 101;
inline constexpr uint32_t kFirstScriptsVersion = 102;

// A reader of the file's form past its header and what follows the header: the program's
// identity (101) or the scripts' (102 on).
struct GxSaveReader
{
    std::unique_ptr<GxContentReaderBase> reader;
    uint32_t version = 0;
    uint64_t programIdentity = 0;
    std::vector<GxMoaScriptIdentity> scripts;
};

void GxWriteSaveScriptIdentities(GxContentWriterBase& w, const std::vector<GxMoaScriptIdentity>& scripts);
// The file whole in memory and a reader of its form past a matching header; no reader otherwise.
GxSaveReader GxOpenSaveReader(std::u16string_view path, const GxBinBuffer& buffer);
// The program the game's worker runs; null without one (a save is then read and dropped).
const GxMoa* GxSaveRunningProgram();
// The identity check of what follows the header, by the save's version; logs why not when asked.
bool GxSaveFitsStory(const GxSaveReader& open, bool log);
