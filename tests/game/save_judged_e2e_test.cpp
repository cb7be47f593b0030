// A slot's save is one change, judged before anything is written for it, in every kind of save
// folder: another program's picture under the slot's thumbnail name (a 128 x 96 PNG, the engine's
// own thumbnail size, with no save beside it) stays byte for byte while the save is made beside it
// and loads; another program's text file under a save's name that only begins with the engine's
// text tag ("TGD notes") refuses the save and stays; and the engine's own "permanent.dat.bak"
// beside a damaged "permanent.dat" in a folder whose record was lost lets the kept data be
// written again.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "platform/os/GxPosixMadeFiles.h"
#include "platform/picture/GxPicture.h"
#include "tests/app/demo_run_util.h"
#include "tests/app/demo_shot.h"
#include "tests/game/save_e2e_util.h"
#include "tests/support/GxDemoGame.h"

using namespace coretest;
using namespace gxdemo;

namespace save_judged_e2e {

namespace fs = std::filesystem;

// Another program's picture: a real PNG of the engine's thumbnail size (1024 x 768 / 8).
std::string TheirPicture()
{
    std::vector<uint32_t> pixels(128 * 96);
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = 0xFF000000u | static_cast<uint32_t>(i * 2654435761u >> 8);
    std::string bytes;
    EXPECT_TRUE(GxPngEncode(128, 96, pixels.data(), 128, bytes, nullptr));
    return bytes;
}

enum class Folder
{
    Engines,      // the engine's own save folder, with its record, after a first start
    RecordLost,   // the same after its record was deleted
    PlayersOwn,   // "APP_SAVEDIR=Photos", a folder the player had, without a record
};

struct JudgedCase
{
    const char* label;
    Folder folder;
    // What stands in the folder before the play (the folder after the first start given, where
    // there was one): another's files, which stay byte for byte unless named in changed.
    std::map<std::string, std::string> (*plant)(const fs::path& save);
    bool saved;  // the save in slot 3 is made
    // The files the play changes: the engine's own kept data moved aside and written again.
    std::set<std::string> changed = {};
};

// A row is named by its label in the test's output, not by its bytes.
void PrintTo(const JudgedCase& c, std::ostream* os) { *os << c.label; }

std::map<std::string, std::string> ThumbnailAlone(const fs::path&) { return {{"thumb003.png", TheirPicture()}}; }

std::map<std::string, std::string> TextNotes(const fs::path&)
{
    return {{"gamedata003.gd", "TGD notes\nbuy milk\ncall the bank\n"}};
}

// The kept data the first start wrote, kept aside by an earlier run; "permanent.dat" cut short
// after its header.
std::map<std::string, std::string> OwnKeptDataAside(const fs::path& save)
{
    std::string kept;
    EXPECT_TRUE(ReadFile(save / "permanent.dat", kept));
    EXPECT_GT(kept.size(), 40u);
    return {{"permanent.dat.bak", kept}, {"permanent.dat", kept.substr(0, 30)}};
}

const JudgedCase kCases[] = {
    {"AThumbnailAloneInTheEnginesFolder", Folder::Engines, ThumbnailAlone, true},
    {"AThumbnailAloneInAFolderWhoseRecordWasLost", Folder::RecordLost, ThumbnailAlone, true},
    {"AThumbnailAloneInThePlayersFolder", Folder::PlayersOwn, ThumbnailAlone, true},
    {"TextNotesUnderASavesName", Folder::Engines, TextNotes, false},
    {"OwnKeptDataAsideBesideDamagedKeptData", Folder::RecordLost, OwnKeptDataAside, true,
     {"permanent.dat", "permanent.dat.bak"}},
};

class SaveJudgedE2E : public ::testing::TestWithParam<JudgedCase>
{
};

TEST_P(SaveJudgedE2E, AnotherProgramsFileStaysAndTheSaveIsWholeOrRefused)
{
    const JudgedCase& c = GetParam();
    DemoCopy demo;
    fs::path save = demo.SaveFolder();
    if (c.folder == Folder::PlayersOwn) {
        SetSysconf(demo, "APP_SAVEDIR", "Photos");
        save = demo.docs / "Photos";
        fs::create_directories(save);
    } else {
        ASSERT_EQ(demo.Run({"GX_EXIT_AFTER_FRAMES=2"}).status, 0);
        if (c.folder == Folder::RecordLost) {
            ASSERT_TRUE(fs::remove(save / std::string(kGxMadeFilesRecordName)));
        }
    }
    const std::map<std::string, std::string> planted = c.plant(save);
    for (const auto& [name, bytes] : planted) WriteFile(save / name, bytes);

    // The fifth line, saved in slot 3 (the third plate), its dialog's answer, then the quit.
    Input in;
    const int at = PlayToTheFifthLine(in);
    const fs::path line = demo.root / "line.png", after = demo.root / "after.png";
    in.Shot(at, line);
    in.Click(at + 5, MesButtonX(kMesSave), kMesButtonY);
    in.Click(at + 50, PlateCenterX(2), PlateCenterY(2)).Click(at + 80, kDialogYesX, kDialogButtonY);
    in.Shot(at + 110, after);
    const RunResult r = demo.Play(in, at + 115);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err.find("GxUserDataPerman Save Failed"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("システムデータの保存に失敗しました"), std::string::npos) << r.err;

    for (const auto& [name, bytes] : planted) {
        std::string now;
        EXPECT_TRUE(ReadFile(save / name, now)) << name;
        if (!c.changed.count(name)) {
            EXPECT_TRUE(now == bytes) << name << " of another program was changed (" << now.size() << " bytes now, "
                                      << bytes.size() << " before)";
        }
    }
    if (c.changed.count("permanent.dat.bak")) {
        // The damaged file kept aside, and the kept data written whole again.
        std::string aside, kept;
        ASSERT_TRUE(ReadFile(save / "permanent.dat.bak", aside));
        ASSERT_TRUE(ReadFile(save / "permanent.dat", kept));
        EXPECT_EQ(aside, planted.at("permanent.dat")) << "the damaged kept data was not moved aside";
        EXPECT_GT(kept.size(), planted.at("permanent.dat").size()) << "the kept data was not written again";
        EXPECT_EQ(kept.substr(0, 4), std::string("BPD\0", 4));
    }

    if (!c.saved) {
        EXPECT_FALSE(fs::exists(save / "thumb003.png")) << "a refused save wrote its picture";
        std::string log;
        for (const std::string& l : demo.ErrorLog()) log += l + "\n";
        EXPECT_EQ(Count(log, "Error/GxSaveSlot SaveGameData Failed("), 1u) << log;
        EXPECT_EQ(Count(log, "gamedata003.gd): a file of that name is there that the engine did not make"), 1u) << log;
        // The dialog says the save failed, and below it the file, why and what to do.
        Shot shown;
        ASSERT_TRUE(ReadShot(after, shown));
        EXPECT_GT(savee2e::DialogOk(shown), 0);
        EXPECT_GT(savee2e::DialogLowerLines(shown), 0) << "the dialog names no file and nothing to do";
        return;
    }
    ASSERT_TRUE(fs::is_regular_file(save / "gamedata003.gd")) << r.err;
    EXPECT_EQ(r.err.find("SaveGameData Failed"), std::string::npos) << r.err;

    // Slot 3 loads the line saved.
    Input load;
    load.SkipOpening().Click(50, TitleButtonX(kLoad), TitleButtonY(kLoad));
    load.Click(95, PlateCenterX(2), PlateCenterY(2)).Click(125, kDialogYesX, kDialogButtonY);
    const fs::path loaded = demo.root / "loaded.png";
    load.Shot(195, loaded);
    const RunResult again = demo.Play(load, 200);
    ASSERT_EQ(again.status, 0) << again.err;
    Shot saved, back;
    ASSERT_TRUE(ReadShot(line, saved));
    ASSERT_TRUE(ReadShot(loaded, back));
    EXPECT_GT(saved.Bright(kTextLeft, kTextTop, kTextLeft + kTextWidth, kTextTop + kTextHeight), 200);
    EXPECT_LT(Changed(saved, back, kTextLeft, kTextTop, kTextLeft + kTextWidth, kTextTop + kTextHeight), 50)
        << "slot 3 did not load as it was saved";
    for (const auto& [name, bytes] : planted) {
        std::string now;
        EXPECT_TRUE(ReadFile(save / name, now)) << name;
        if (!c.changed.count(name)) {
            EXPECT_TRUE(now == bytes) << name << " of another program was changed (" << now.size() << " bytes now, "
                                      << bytes.size() << " before)";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Folders, SaveJudgedE2E, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.label); });

}  // namespace save_judged_e2e
