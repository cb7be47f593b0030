// Save folders a game ships with (SAVE_TO_MYDOCUMENTS=0: the save folder is the game's own, and
// the author fills it), eight saves of one kind each: saves with thumbnails of 4096 x 4096 in
// 16 bits, saves of 64 MiB whose list of block identities holds 2.3 million entries, saves of
// version 103 on a call stack of some 10,000 distinct lines, and saves whose title is a text of
// 16 Mi units; and a story near the package bound whose read marks the kept data records.
// Shared by the end-to-end tests (which assert the work each frame was charged and what the
// plates show) and the benchmark of the same runs' frame times (bench/bound_frames_bench.cpp).
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "core/GxBinBuffer.h"
#include "core/GxBounds.h"
#include "core/GxContentReader.h"
#include "core/GxString.h"
#include "moa/GxMoa.h"
#include "tests/app/core_test_util.h"
#include "tests/app/demo_run_util.h"
#include "tests/game/save_e2e_util.h"
#include "tests/support/GxDemoGame.h"
#include "tests/support/GxPictureWriter.h"

namespace boundsaves {

namespace fs = std::filesystem;

constexpr int kPlates = 8;

// The demo's save folder when the game keeps it in itself.
inline fs::path ShippedSaveFolder(const coretest::DemoCopy& demo) { return demo.game / "gxengine_demo_SAVE"; }

inline std::string Slot(const char* stem, int slot, const char* ext)
{
    char name[32];
    std::snprintf(name, sizeof name, "%s%03d%s", stem, slot, ext);
    return name;
}

inline uint32_t BE32At(const std::string& s, size_t at)
{
    return uint32_t(uint8_t(s[at])) << 24 | uint32_t(uint8_t(s[at + 1])) << 16 | uint32_t(uint8_t(s[at + 2])) << 8 |
           uint32_t(uint8_t(s[at + 3]));
}
inline std::string BE32(uint32_t v)
{
    return std::string{char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
}

// The list of block identities of a binary save (version 103 on) right after its header: each
// entry's script name and line, and where the list ends (past its end code).
struct FrameList
{
    std::vector<std::pair<std::string, int32_t>> frames;
    size_t end = 0;
};
inline bool ReadFrameList(const std::string& save, FrameList& out)
{
    // Header: the tag's 16 bytes, the version; the list: its begin code and count.
    if (save.size() < 25 || save[20] != '\x20') return false;
    const uint32_t count = BE32At(save, 21);
    size_t at = 25;
    for (uint32_t i = 0; i < count; ++i) {
        if (at + 5 > save.size() || save[at] != '\x1A') return false;
        const uint32_t n = BE32At(save, at + 1);
        if (at + 5 + n + 1 + 15 > save.size()) return false;
        std::string name = save.substr(at + 5, n);
        at += 5 + n + 1;
        const int32_t line = int32_t(BE32At(save, at + 1));
        at += 15;  // the line, then the code's CRC-32 and size
        out.frames.emplace_back(std::move(name), line);
    }
    if (at >= save.size() || save[at] != '\x21') return false;
    out.end = at + 1;
    return true;
}
inline std::string FrameEntry(const std::string& name, int32_t line, uint64_t code)
{
    return "\x1A" + BE32(uint32_t(name.size())) + name + std::string(1, '\0') + "\x05" + BE32(uint32_t(line)) + "\x06" +
           BE32(uint32_t(code >> 32)) + "\x06" + BE32(uint32_t(code));
}

// The game keeps its saves in its own folder.
inline void KeepSavesInTheGame(const coretest::DemoCopy& demo) { coretest::SetSysconf(demo, "SAVE_TO_MYDOCUMENTS", "0"); }

// Plays the copy's story with the input given and saves in slot 1 once a line stands whole and
// waits at `at`; the save's bytes, empty when the run made none. The slot's picture and the
// options (slot 1 saved last) stay in the folder.
inline std::string SaveInSlot1(const coretest::DemoCopy& demo, coretest::Input in, int at)
{
    using namespace gxdemo;
    savee2e::SaveOrLoad(in, at + 5, kMesSave, 0);
    const coretest::RunResult r = demo.Play(in, at + 120, {"GX_FRAME_CHECK=0"});
    std::string bytes;
    if (r.status != 0 || !coretest::ReadFile(ShippedSaveFolder(demo) / "gamedata001.gd", bytes)) return {};
    return bytes;
}

// Slot 1's save (as given) and picture in slots 1 to 8.
inline bool ShipEight(const coretest::DemoCopy& demo, const std::string& save)
{
    const fs::path folder = ShippedSaveFolder(demo);
    std::string thumb;
    if (save.empty() || !coretest::ReadFile(folder / "thumb001.png", thumb)) return false;
    for (int slot = 1; slot <= kPlates; ++slot) {
        coretest::WriteFile(folder / Slot("gamedata", slot, ".gd"), save);
        coretest::WriteFile(folder / Slot("thumb", slot, ".png"), thumb);
    }
    return true;
}

// The demo's first line saved, in eight slots: the floor the other kinds are held against.
inline bool ShipPlainSaves(const coretest::DemoCopy& demo)
{
    KeepSavesInTheGame(demo);
    return ShipEight(demo, SaveInSlot1(demo, coretest::ToTheFirstLine(), coretest::kFirstLineSteady));
}

// The same saves with thumbnails of 4096 x 4096, 16 bits a channel (128 MiB of pixels each).
constexpr uint32_t kHugeThumbnailSide = 4096;
inline bool ShipHugeThumbnails(const coretest::DemoCopy& demo)
{
    if (!ShipPlainSaves(demo)) return false;
    gxtest::PngSpec spec;
    spec.width = spec.height = kHugeThumbnailSide;
    spec.colorType = 6;
    spec.bitDepth = 16;
    spec.rows.assign(size_t(spec.width) * spec.height * 8, 0x7F);
    const std::vector<uint8_t> png = gxtest::WritePng(spec);
    for (int slot = 1; slot <= kPlates; ++slot)
        coretest::WriteFile(ShippedSaveFolder(demo) / Slot("thumb", slot, ".png"), std::string(png.begin(), png.end()));
    return !png.empty();
}

// The same saves with thumbnails carrying compressed text chunks up to just under the bound of a
// thumbnail's file (1 MiB), that would inflate to some 1 GB a thumbnail and draw nothing.
inline bool ShipTextChunkThumbnails(const coretest::DemoCopy& demo)
{
    if (!ShipPlainSaves(demo)) return false;
    std::string thumb;
    if (!coretest::ReadFile((ShippedSaveFolder(demo) / Slot("thumb", 1, ".png")).string(), thumb)) return false;
    const std::vector<uint8_t> png = gxtest::WithTextChunks(std::vector<uint8_t>(thumb.begin(), thumb.end()),
                                                            kGxBoundThumbnailFileBytes - thumb.size() - 1);
    for (int slot = 1; slot <= kPlates; ++slot)
        coretest::WriteFile(ShippedSaveFolder(demo) / Slot("thumb", slot, ".png"), std::string(png.begin(), png.end()));
    return png.size() <= kGxBoundThumbnailFileBytes && png.size() > kGxBoundThumbnailFileBytes - (16u << 10);
}

// The same saves with 2,300,000 entries in their list of block identities (the file of some
// 64 MiB, within the bound of a save): a stack a hundred times deeper than calls can go.
constexpr uint32_t kLongFrameList = 2300000;
inline bool ShipLongFrameLists(const coretest::DemoCopy& demo)
{
    KeepSavesInTheGame(demo);
    const std::string save = SaveInSlot1(demo, coretest::ToTheFirstLine(), coretest::kFirstLineSteady);
    FrameList list;
    if (save.empty() || !ReadFrameList(save, list) || list.frames.size() != 1) return false;
    const std::string entry = save.substr(25, list.end - 1 - 25);
    std::string forged = save.substr(0, 21) + BE32(kLongFrameList);
    forged.reserve(forged.size() + entry.size() * kLongFrameList + save.size());
    for (uint32_t i = 0; i < kLongFrameList; ++i) forged += entry;
    forged += save.substr(list.end - 1);
    return forged.size() < (size_t(64) << 20) && ShipEight(demo, forged);
}

// A story that stands on a call stack of kDeepCalls blocks, each called from its own line, then
// waits on a spoken line (standing whole from about frame 300).
constexpr int kDeepCalls = 9990;
constexpr int kDeepLineFrame = 300;
inline std::string DeepCallStory()
{
    std::string story = "*MAIN\nfin(0)\ncall(\"D1\")\n";
    for (int i = 1; i < kDeepCalls; ++i) story += "*D" + std::to_string(i) + "\ncall(\"D" + std::to_string(i + 1) + "\")\n";
    return story + "*D" + std::to_string(kDeepCalls) + "\nルコ「深いところで待っています。」\njumptotitle()\n";
}

// What the version before line records (103) recorded of each block: its script's code up to
// its line, as that version took it from the copy's package.
inline std::string AsVersion103(const coretest::DemoCopy& demo, const std::string& save)
{
    FrameList list;
    if (save.size() < 25 || BE32At(save, 16) != 104 || !ReadFrameList(save, list)) return {};
    std::string package;
    if (!coretest::ReadFile(demo.game / "bincode" / "moacode.mwb", package)) return {};
    GxMoa program;
    {
        GxContentBinaryReader reader(package.data(), uint32_t(package.size()));
        if (!program.ReadProgram(reader)) return {};
    }
    std::map<std::pair<std::string, int32_t>, uint64_t> taken;
    std::string out = save.substr(0, 16) + BE32(103) + save.substr(20, 5);
    for (const auto& [name, line] : list.frames) {
        auto it = taken.find({name, line});
        if (it == taken.end()) {
            const GxMoaScript* script = program.FindScript(GxUtf8ToWide(name));
            if (!script) return {};
            it = taken.emplace(std::make_pair(name, line), script->GetPrefixIdentity(line)).first;
        }
        out += FrameEntry(name, line, it->second);
    }
    return out + save.substr(list.end - 1);
}

inline bool ShipDeepSavesOfVersion103(const coretest::DemoCopy& demo)
{
    KeepSavesInTheGame(demo);
    if (!savee2e::UseStory(demo, DeepCallStory())) return false;
    return ShipEight(demo, AsVersion103(demo, SaveInSlot1(demo, coretest::ToTheStory(), kDeepLineFrame)));
}

// A story whose title (setgamedatatitle) is a text of 16 Mi units of kana (48 MiB in the save;
// the text itself is not saved), saved on its line
// (standing whole well before frame 200, once the text is doubled).
constexpr int kLongTitleLineFrame = 200;
inline bool ShipLongTitles(const coretest::DemoCopy& demo)
{
    KeepSavesInTheGame(demo);
    std::string story = "GLOBAL NOSAVE s = \"あいうえおかきくけこさしすせそた\"\n*MAIN\nfin(0)\nbg(\"sky\", 0)\n";
    for (int i = 0; i < 20; ++i) story += "s := s\n";
    story += "setgamedatatitle(s)\nmsg(\"題名の長いセーブです。\")\nmsg(\"おしまいです。\")\njumptotitle()\n";
    if (!savee2e::UseStory(demo, story)) return false;
    return ShipEight(demo, SaveInSlot1(demo, coretest::ToTheStory(), kLongTitleLineFrame));
}

// A story whose script is near the package bound: it waits on its first line, and a million
// lines follow that it never reaches (a package of some 100 MiB). The read mark of the first
// line is kept with the code of the whole script up to it.
constexpr int kFillerLines = 1000000;
constexpr int kFirstLineOfTheLongScript = 3;
inline std::string StoryNearThePackageBound()
{
    std::string story = "*MAIN\nfin(0)\nbg(\"sky\", 0)\nmsg(\"最初の行です。\")\nmsg(\"次の行です。\")\n*FILLER\n";
    story.reserve(story.size() + size_t(kFillerLines) * 40);
    for (int i = 0; i < kFillerLines; ++i) story += "msg(\"埋め草の行です。" + std::to_string(i) + "\")\n";
    return story + "jumptotitle()\n";
}

// From the title, the load screen at frame 50; its plates stand from frame 60.
constexpr int kLoadScreenFrame = 50;
inline coretest::Input ToTheLoadScreen()
{
    using namespace gxdemo;
    coretest::Input in;
    in.SkipOpening().Click(kLoadScreenFrame, TitleButtonX(kLoad), TitleButtonY(kLoad));
    return in;
}

}  // namespace boundsaves
