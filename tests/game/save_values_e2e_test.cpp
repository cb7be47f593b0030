// Saves of a story whose values fill the script values' total, played by the program headless.
// Four saved arrays of 1,048,576 texts fill it within its 256 MiB: the save is made, loads in
// the same play and after a restart, and a damaged save beside it is refused with the story and
// its values as they were. A save whose load could not fit (a value the load makes again from
// its declaration was given back before the arrays filled the total) is refused when it is made,
// and the slot's earlier save stays and loads.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/app/demo_run_util.h"
#include "tests/app/demo_shot.h"
#include "tests/game/save_e2e_util.h"
#include "tests/support/GxDemoGame.h"

using namespace coretest;
using namespace gxdemo;
using namespace savee2e;

namespace {

namespace fs = std::filesystem;

std::vector<std::string> ErrorsBesidesWork(const DemoCopy& demo) { return demo.ErrorLog(); }

TEST(SaveValuesE2E, AFullSaveLoadsInThePlayAndAfterARestartAndADamagedOneChangesNothing)
{
    DemoCopy demo;
    ASSERT_TRUE(UseStory(demo, FillingStory("", "")));
    auto shot = [&](const char* name) { return demo.root / (std::string(name) + ".png"); };

    // The full line, saved in slot 1; the next line (the count of elements, from the values);
    // slot 1 loaded: the full line again, and the next line as before.
    Input in;
    in.SkipOpening().Click(50, TitleButtonX(kStart), TitleButtonY(kStart)).Click(100, 512, 100);
    in.Shot(kFilled, shot("full"));
    SaveOrLoad(in, kFilled + 5, kMesSave, 0);
    in.Click(kFilled + 100, 512, 384, "right").Click(kFilled + 150, 512, 100);
    in.Shot(kFilled + 200, shot("next"));
    SaveOrLoad(in, kFilled + 210, kMesLoad, 0);
    in.Shot(kFilled + 340, shot("loaded")).Click(kFilled + 345, 512, 100);
    in.Shot(kFilled + 400, shot("next_after_load"));
    const MeasuredRun first = PlayMeasured(demo, in, kFilled + 405);
    ASSERT_EQ(first.run.status, 0) << first.run.err;
    printf("four full arrays saved and loaded: peak rss %ld KiB, %.2f s, %d frames\n", first.run.peakRssKb,
           first.seconds, first.frames);
    EXPECT_TRUE(ErrorsBesidesWork(demo).empty()) << ErrorsBesidesWork(demo)[0];
    std::string saved;
    ASSERT_TRUE(ReadFile(demo.SaveFolder() / "gamedata001.gd", saved));
    EXPECT_GT(saved.size(), 40u << 20) << "four arrays of a million texts";
    Shot full, next, loaded, nextAfterLoad;
    ASSERT_TRUE(ReadShot(shot("full"), full));
    ASSERT_TRUE(ReadShot(shot("next"), next));
    ASSERT_TRUE(ReadShot(shot("loaded"), loaded));
    ASSERT_TRUE(ReadShot(shot("next_after_load"), nextAfterLoad));
    EXPECT_GT(full.Bright(kTextLeft, kTextTop, kTextLeft + kTextWidth, kTextTop + kTextHeight), 50) << "the full line";
    EXPECT_GT(TextInkDiff(full, next), 300) << "the next line";
    EXPECT_LT(TextInkDiff(full, loaded), 50) << "the full line loaded";
    EXPECT_LT(TextInkDiff(next, nextAfterLoad), 50) << "the values loaded";

    // A damaged save in slot 2: half of the full one.
    WriteFile(demo.SaveFolder() / "gamedata002.gd", saved.substr(0, saved.size() / 2));
    // After a restart: slot 1 from the title's load screen; then slot 2, refused with its dialog;
    // OK, back to the story, which goes on to the line of its values.
    in = Input();
    in.SkipOpening().Click(50, TitleButtonX(kLoad), TitleButtonY(kLoad));
    in.Click(100, PlateCenterX(0), PlateCenterY(0)).Click(130, kDialogYesX, kDialogButtonY).Shot(250, shot("restored"));
    SaveOrLoad(in, 255, kMesLoad, 1);
    in.Shot(350, shot("refused")).Click(355, kDialogOkX, kDialogButtonY).Click(370, 512, 384, "right");
    in.Shot(420, shot("back")).Click(425, 512, 100).Shot(480, shot("next_after_restart"));
    const MeasuredRun second = PlayMeasured(demo, in, 485);
    ASSERT_EQ(second.run.status, 0) << second.run.err;
    printf("four full arrays loaded after a restart: peak rss %ld KiB, %.2f s\n", second.run.peakRssKb, second.seconds);
    // The refusal is one line, not one per value.
    const std::vector<std::string> errors = ErrorsBesidesWork(demo);
    int refusals = 0;
    for (const std::string& line : errors) refusals += line.find("GxUserData LoadGameData Failed(") != std::string::npos;
    EXPECT_EQ(refusals, 1);
    EXPECT_EQ(errors.size(), 1u) << ::testing::PrintToString(errors);
    Shot restored, refused, back, nextAfterRestart;
    ASSERT_TRUE(ReadShot(shot("restored"), restored));
    ASSERT_TRUE(ReadShot(shot("refused"), refused));
    ASSERT_TRUE(ReadShot(shot("back"), back));
    ASSERT_TRUE(ReadShot(shot("next_after_restart"), nextAfterRestart));
    EXPECT_LT(TextInkDiff(full, restored), 50) << "the full line after a restart";
    EXPECT_EQ(Hex(refused.At(20, 400)), "204020") << "the load screen";
    EXPECT_GT(DialogOk(refused), 50) << "the refusal's OK";
    EXPECT_LT(TextInkDiff(full, back), 50) << "the refused load changed the line";
    EXPECT_LT(TextInkDiff(next, nextAfterRestart), 50) << "the values and the story as they were";
}

TEST(SaveValuesE2E, ASaveItsLoadCouldNotFitIsRefusedWhenMadeAndTheEarlierSaveStays)
{
    DemoCopy demo;
    // A value never saved, made again from its declaration by every load, given back before
    // the arrays fill the total: a load of the full story could not make it again.
    ASSERT_TRUE(UseStory(demo, FillingStory("GLOBAL NOSAVE spare[1048576]\n", "spare = 0\n")));
    auto shot = [&](const char* name) { return demo.root / (std::string(name) + ".png"); };

    Input in;
    in.SkipOpening().Click(50, TitleButtonX(kStart), TitleButtonY(kStart)).Shot(150, shot("empty"));
    SaveOrLoad(in, 155, kMesSave, 0);
    in.Click(250, 512, 384, "right").Click(300, 512, 100);
    in.Shot(kFilled + 100, shot("full"));
    SaveOrLoad(in, kFilled + 105, kMesSave, 0);
    in.Shot(kFilled + 220, shot("failed")).Click(kFilled + 225, kDialogOkX, kDialogButtonY);
    in.Click(kFilled + 240, 512, 384, "right");
    SaveOrLoad(in, kFilled + 300, kMesLoad, 0);
    in.Shot(kFilled + 430, shot("loaded"));
    const MeasuredRun run = PlayMeasured(demo, in, kFilled + 435);
    ASSERT_EQ(run.run.status, 0) << run.run.err;
    printf("a save past what can load, refused: peak rss %ld KiB, %.2f s\n", run.run.peakRssKb, run.seconds);

    int failed = 0;
    for (const std::string& line : ErrorsBesidesWork(demo))
        failed += line.find("SaveGameData Failed(") != std::string::npos &&
                  line.find("its load would be refused") != std::string::npos;
    EXPECT_EQ(failed, 1) << ::testing::PrintToString(ErrorsBesidesWork(demo));
    Shot empty, full, failedShot, loaded;
    ASSERT_TRUE(ReadShot(shot("empty"), empty));
    ASSERT_TRUE(ReadShot(shot("full"), full));
    ASSERT_TRUE(ReadShot(shot("failed"), failedShot));
    ASSERT_TRUE(ReadShot(shot("loaded"), loaded));
    EXPECT_GT(TextInkDiff(empty, full), 300);
    // The save failed with its dialog over the save screen; the earlier save stayed and loads.
    EXPECT_EQ(Hex(failedShot.At(20, 400)), "402020") << "the save screen";
    EXPECT_GT(DialogOk(failedShot), 50) << "OK";
    EXPECT_EQ(DialogYes(failedShot), 0) << "no yes";
    EXPECT_LT(TextInkDiff(empty, loaded), 50) << "the earlier save";
}

}  // namespace
