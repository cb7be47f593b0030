// Hostile stories and game-folder changes that make the engine work at its bounds, shared by the
// end-to-end tests (which assert the work each frame was charged and what the run left) and the
// benchmark of the same runs' frame times (bench/bound_frames_bench.cpp).
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/app/core_test_util.h"
#include "tests/app/demo_run_util.h"
#include "tests/support/GxPictureWriter.h"

namespace boundstories {

// The story starts at frame 75 (ToTheStory) and waits a second before its work: a folder read or
// a table indexed by the first look-up falls in the frames after it.
inline const std::string kWaitFirst = "*MAIN\nwa.time(1000)\n";
// The first frame of a story that waits first, with some frames to spare.
constexpr int kWorkStarted = 140;

// s doubles to the given units of "a"; p is its first half and a "b", found nowhere in it; then a
// search of s for p without end.
inline std::string SearchLoop(int units)
{
    return "GLOBAL s = \"aaaaaaaaaaaaaaaa\"\nGLOBAL p = \"\"\nGLOBAL r = 0\n" + kWaitFirst + "*G\ns := s\nIF (strlen(s) < " +
           std::to_string(units) + ") {\njump(\"G\")\n}\np = substr(s, 0, " + std::to_string(units / 2) +
           ") : \"b\"\n*L\nr = strfind(s, p, 0)\njump(\"L\")\n";
}

// 100,000 empty files in "cg/many", the folder's time stamps in 2100 (an archive keeps such
// times), and a story that looks up a file that is not there without end.
constexpr int kManyFiles = 100000;
constexpr int64_t kYear2100 = 4102444800;
inline bool ManyFilesDatedInTheFuture(const coretest::DemoCopy& demo)
{
    namespace fs = std::filesystem;
    const fs::path dir = demo.game / "cg" / "many";
    fs::create_directories(dir);
    for (int i = 0; i < kManyFiles; ++i) {
        const int fd = open((dir / ("f" + std::to_string(i) + ".png")).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        if (fd < 0) return false;
        close(fd);
    }
    const timespec times[2] = {{kYear2100, 0}, {kYear2100, 0}};
    return utimensat(AT_FDCWD, dir.c_str(), times, 0) == 0;
}
inline const std::string kFileLookUpLoop =
    "GLOBAL n = 0\nGLOBAL r = 0\n" + kWaitFirst + "*L\nr = fileexists(\"cg/many/nothere\" : n)\nn = n + 1\njump(\"L\")\n";

// The gallery table "data/db_cgmode.txt" of 200 rows of 31 pictures, each name of 2600 letters:
// 240 "x", four digits, then "y" (16 MiB, within the text file bound); and a story that shows
// an event picture of a name that shares the 240 "x" with every one of them (a longer name
// would pass the system's bound on a file name), without end.
constexpr int kGalleryRows = 200, kGalleryColumns = 31, kNameHead = 240, kNameUnits = 2600;
inline bool GalleryOf16MiB(const coretest::DemoCopy& demo)
{
    std::string table = "\xEF\xBB\xBF# ID\tGroup\tThumbnail\tFileName ...\tCount\n";
    const std::string head(kNameHead, 'x');
    for (int row = 0; row < kGalleryRows; ++row) {
        table += std::to_string(row) + "\t1\tth_demo.png";
        for (int k = 0; k < kGalleryColumns; ++k) {
            char digits[8];
            std::snprintf(digits, sizeof digits, "%04d", row * kGalleryColumns + k);
            table += "\t" + head + digits + std::string(kNameUnits - kNameHead - 4, 'y');
        }
        table += "\n";
    }
    if (table.size() > (size_t(16) << 20)) return false;
    coretest::WriteFile(demo.game / "data" / "db_cgmode.txt", table);
    return true;
}
inline const std::string kGalleryLoop = "GLOBAL n = 0\nGLOBAL t = \"" + std::string(kNameHead, 'x') + "\"\n" +
                                        kWaitFirst + "*L\nev(t : \"z\" : n, 0)\nn = n + 1\njump(\"L\")\n";

// A text doubled to 16 Mi units (one frame's budget and more for each of the last doublings),
// then copied without end: every statement of the loop copies it twice (onto the value stack and
// into t).
constexpr int kCopiedUnits = 1 << 24;
inline const std::string kCopyingLoop = "GLOBAL s = \"xxxxxxxxxxxxxxxx\"\nGLOBAL t = \"\"\n*MAIN\n*G\ns := s\n"
                                        "IF (strlen(s) < 16777216) {\njump(\"G\")\n}\n*L\nt = s\njump(\"L\")\n";

// An array of 1,048,576 elements wrapped in 1000 arrays, each wrapping a copy of the last (16
// MiB of values, within the total), then dumped twice under one name (the second dump replaces
// the run's own first), "dumped" logged, and an idle loop. A copy of the array spends a frame's
// work budget, so the wrapping takes some 1500 frames; kDeepDumpDone is well after the dumps.
inline const std::string kDeepDump = "GLOBAL a = 0\nGLOBAL b = 0\nGLOBAL n = 2\n*MAIN\na[1048575] = 0\nb[0] = a\na = 0\n"
                                     "a[0] = b\n*@wrap\nb[0] = a\na[0] = b\nn += 2\njumpif(n < 1000, \"@wrap\", \"\")\n"
                                     "dump(getsavedir() : \"deep.txt\")\ndump(getsavedir() : \"deep.txt\")\n"
                                     "errorlog(\"dumped\")\n*@idle\njump(\"@idle\")\n";
constexpr int kDeepDumpDone = 1900;

// The speaker's stand parts "p0" .. "p<count - 1>", each a picture of side x side (some KiB of
// PNG) but the first, of firstSide (the others' blends are cut to it), and a story that shows
// them as one stand block in a loop without end (its stand statement on the story's fourth line).
// 64 parts are the part bound: such a block is composed over frames, a frame's share at a time;
// 256 are refused before any work.
constexpr int kStandPartsAtTheBound = 64, kStandPartsPastTheBound = 256;
inline bool StandParts(const coretest::DemoCopy& demo, int count, uint32_t side, uint32_t firstSide)
{
    const std::filesystem::path folder = demo.game / "cg" / "stand" / "ruko";
    const std::vector<uint8_t> part = gxtest::WritePngCompact(gxtest::TestPicture(side, side, 0x80E07030u));
    const std::vector<uint8_t> first = gxtest::WritePngCompact(gxtest::TestPicture(firstSide, firstSide, 0xFFE07030u));
    for (int i = 0; i < count; ++i) {
        const std::vector<uint8_t>& bytes = i == 0 ? first : part;
        coretest::WriteFile(folder / ("p" + std::to_string(i) + ".png"), std::string(bytes.begin(), bytes.end()));
    }
    return !part.empty() && !first.empty();
}
inline std::string StandBlockLoop(int count)
{
    std::string story = kWaitFirst + "*L\nstand(\"ルコ\", \"M\", \"B\")\n";
    for (int i = 0; i < count; ++i) story += "\"p" + std::to_string(i) + "\"\n";
    return story + "endstand\njump(\"L\")\n";
}

// A text line of the given units of "あ" (a line at the text bound overflows the window's page),
// after the first wait, then a short line; the story stays on the long one.
inline std::string LongTextLine(int units)
{
    std::string line;
    line.reserve(3 * static_cast<size_t>(units));
    for (int i = 0; i < units; ++i) line += "あ";
    return kWaitFirst + line + "\nmsg(\"終わり\")\njumptotitle()\n";
}

// A first line ("始まり"), and after its click a background at the picture bounds shown without
// end, in turn with the demo's own (which lets it go, so that it is decoded again): every frame
// decodes an 8192 x 8192 16-bit interlaced PNG, some KiB of file and a second of decode on a
// desktop machine, work no charge can cut.
inline bool LongDecodesLoop(const coretest::DemoCopy& demo)
{
    gxtest::PngSpec spec;
    spec.width = spec.height = 8192;
    spec.colorType = 0;
    spec.bitDepth = 16;
    spec.interlaced = true;
    spec.rows.assign(size_t{8192} * 8192 * 2, 0x5A);
    const std::vector<uint8_t> png = gxtest::WritePng(spec);
    if (png.empty()) return false;
    coretest::WriteFile(demo.game / "cg" / "bg" / "long.png", std::string(png.begin(), png.end()));
    coretest::ReplaceDemoStory(demo, "*MAIN\nmsg(\"始まり\")\n*L\nbg(\"long\", 0)\nbg(\"sky\", 0)\njump(\"L\")\n");
    return true;
}

// A picture of one opaque colour of side x side, 1 bit a pixel (a few KiB of PNG whatever the
// side), written to the copy's file.
inline bool FlatPicture(const coretest::DemoCopy& demo, const std::string& file, uint32_t side, uint32_t color)
{
    const std::vector<uint8_t> png = gxtest::WriteFlatPng(side, color);
    std::filesystem::create_directories((demo.game / file).parent_path());
    coretest::WriteFile(demo.game / file, std::string(png.begin(), png.end()));
    return !png.empty();
}

// Two large pictures in one statement each, within the picture bounds and the texture budget: a
// background of 8192 x 8192 with a transition mask of 6656 x 6656, shown over 1.5 s and waited on
// (the wait's shot at kLargeBackgroundShown); the demo's own background, to give the first back;
// an event picture of 64 x 64 whose companion is 6656 x 6656 (the companion layer is hidden in
// play; the wait's shot at kLargeEventShown); then
// a text doubled to 16 Mi units and, on the story's line 17, a statement that compares it 200
// times, far past a statement's bound.
constexpr uint32_t kLargeBackgroundColor = 0xFF2040C0u, kLargeEventColor = 0xFF30A050u, kLargeCompanionColor = 0xFFC04020u;
constexpr int kLargeBackgroundShown = 185, kLargeEventShown = 330, kLargePicturesHostileLine = 17;
inline bool LargePictures(const coretest::DemoCopy& demo)
{
    return FlatPicture(demo, "cg/bg/huge.png", 8192, kLargeBackgroundColor) &&
           FlatPicture(demo, "cg/tr/bigmask.png", 6656, 0xFF808080u) &&
           FlatPicture(demo, "cg/ev/huge.png", 64, kLargeEventColor) &&
           FlatPicture(demo, "cg/ev/huge_w.png", 6656, kLargeCompanionColor);
}
inline std::string LargePicturesStory()
{
    std::string hostile = "(s == t)";
    for (int i = 1; i < 200; ++i) hostile += " + (s == t)";
    return "GLOBAL s = \"xxxxxxxxxxxxxxxx\"\nGLOBAL t = \"\"\nGLOBAL n = 0\n*MAIN\nfin(0)\n"
           "bg(\"huge\", 1500, \"bigmask\")\nwa.time(2000)\nbg(\"sky\", 0)\nev(\"huge\", 0)\nwa.time(1000)\n"
           "*G\ns := s\nIF (strlen(s) < 16777216) {\njump(\"G\")\n}\nt = s\nn = " +
           hostile + "\nmsg(\"終わり\")\njumptotitle()\n";
}

// A background of 16 x 16 in a file of 7.7 MB, nearly all of it compressed text that would
// inflate to some 7 GB, shown first as a background and then as the speaker's stand part.
constexpr uint32_t kTextChunkColor = 0xFF30A050u;
constexpr size_t kTextChunkBytes = 7700000;
inline bool TextChunkPictures(const coretest::DemoCopy& demo)
{
    const std::vector<uint8_t> png =
        gxtest::WithTextChunks(gxtest::WritePngCompact(gxtest::TestPicture(16, 16, kTextChunkColor)), kTextChunkBytes);
    std::filesystem::create_directories(demo.game / "cg" / "stand" / "ruko");
    coretest::WriteFile(demo.game / "cg" / "bg" / "chunky.png", std::string(png.begin(), png.end()));
    coretest::WriteFile(demo.game / "cg" / "stand" / "ruko" / "chunky.png", std::string(png.begin(), png.end()));
    return png.size() > kTextChunkBytes - (64u << 10);
}
inline const std::string kTextChunkStory = kWaitFirst + "fin(0)\nbg(\"chunky\", 0)\nwa.time(500)\n"
                                           "stand(\"ルコ\", \"M\", \"B\")\n\"chunky\"\nendstand\nmsg(\"終わり\")\njumptotitle()\n";
// The frames: the background shown and its shot, the stand shown.
constexpr int kTextChunkBackgroundShot = kWorkStarted + 15, kTextChunkFrames = kWorkStarted + 80;

}  // namespace boundstories
