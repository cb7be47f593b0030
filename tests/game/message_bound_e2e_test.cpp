// A message of megabytes, played by the program in a copy of the demo: the window lays out no
// more of it than the screen can show and the back log no more than a page's bound, so it costs
// what they show and not what its text holds. The program stays within a few hundred MiB of the
// untouched demo, its frames go on, the window and the log show the message as a message of that
// kept part shows it, the error log names it once, and the game quits by its dialog.
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "core/GxBounds.h"
#include "tests/app/core_test_util.h"
#include "tests/app/demo_run_util.h"
#include "tests/app/demo_shot.h"
#include "tests/support/GxDemoGame.h"
#include "tests/support/GxGamePackage.h"

using namespace coretest;
using namespace gxdemo;

namespace {

namespace fs = std::filesystem;

constexpr const char* kOverflowWarning = "メッセージがメッセージウィンドウの表示領域に収まりません[";

// 3.5 million characters (10.5 MB of UTF-8) of a sentence of 26.
std::string Sentences(size_t characters)
{
    const std::u16string sentence = u"あいうえおかきくけこさしすせそたちつてとなにぬねの。";
    std::u16string text;
    text.reserve(characters);
    while (text.size() < characters) text += sentence;
    text.resize(characters);
    return GxWideToUtf8(text);
}

// A copy of the demo whose story is the script, packed; warnings reach "error.log".
void WriteScript(const DemoCopy& demo, const std::string& script)
{
    demo.UseDeveloperMode();
    WriteFile(demo.game / "scripts" / "main.txt", script);
    std::string report;
    ASSERT_TRUE(GxWriteGamePackage(demo.game.string(), report)) << report;
}

// A copy of the demo whose story is the message, then a short one.
void WriteStory(const DemoCopy& demo, const std::string& message)
{
    WriteScript(demo, "*MAIN\nfin(0)\nmsg(\"" + message + "\")\nmsg(\"つぎのことば\")\njumptotitle()\n");
}

// The story started; the message shown whole by a click; the back log opened and closed again;
// then the quit dialog answered yes. A run that quits ends before its frame limit.
Input Playing(const DemoCopy& demo)
{
    Input in;
    in.SkipOpening().Click(50, TitleButtonX(kStart), TitleButtonY(kStart));
    in.Click(100, 512, 100).Shot(110, demo.root / "message.png");
    in.Click(120, MesButtonX(kMesLog), kMesButtonY).Shot(160, demo.root / "log.png");
    in.Click(170, 512, 384, "right").Shot(200, demo.root / "back.png");
    in.Key(210, "Escape").Click(240, kDialogYesX, kDialogButtonY).Shot(390, demo.root / "late.png");
    return in;
}

// A run with the wall time it took, printed for the record (never checked: the machine's speed
// is not the program's).
RunResult TimedPlay(const DemoCopy& demo, const Input& input, int frames, const char* name)
{
    const auto start = std::chrono::steady_clock::now();
    RunResult r = demo.Play(input, frames);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    std::printf("%s: peak RSS %ld KiB, %.2f s\n", name, r.peakRssKb, took.count());
    return r;
}

// The two copies' runs showed the same pictures of the message, the back log and after it.
void ExpectSameShots(const DemoCopy& a, const DemoCopy& b)
{
    for (const char* name : {"message.png", "log.png", "back.png"}) {
        SCOPED_TRACE(name);
        Shot sa, sb;
        ASSERT_TRUE(ReadShot(a.root / name, sa));
        ASSERT_TRUE(ReadShot(b.root / name, sb));
        EXPECT_EQ(Changed(sa, sb, 0, 0, sa.width, sa.height), 0);
    }
}

TEST(MessageBoundE2E, AMessageOfMegabytesCostsWhatItsWindowShows)
{
    DemoCopy untouched;
    const RunResult plain = TimedPlay(untouched, Playing(untouched), 400, "untouched demo");
    ASSERT_EQ(plain.status, 0) << plain.err;

    // What the back log keeps of it (a page's bound of characters, of which the window keeps its
    // first 44 lines, twice the screen's height) as a message of its own shows the same pictures.
    DemoCopy shown;
    ASSERT_NO_FATAL_FAILURE(WriteStory(shown, Sentences(kGxBoundMessagePageChars)));
    const RunResult reference = TimedPlay(shown, Playing(shown), 400, "its visible part");
    ASSERT_EQ(reference.status, 0) << reference.err;

    DemoCopy huge;
    ASSERT_NO_FATAL_FAILURE(WriteStory(huge, Sentences(3500000)));
    const RunResult r = TimedPlay(huge, Playing(huge), 400, "3.5 M characters");
    ASSERT_EQ(r.status, 0) << r.err;
    // Laid out whole, the message took gigabytes; its own copies (script value, window text, back
    // log) are tens of MiB, and a sanitizer build keeps freed ones a while.
    EXPECT_LT(r.peakRssKb, plain.peakRssKb + 384 * 1024) << "untouched " << plain.peakRssKb << " KiB";

    // The frames went on through the message and the back log, and the dialog ended the run.
    ASSERT_NO_FATAL_FAILURE(ExpectSameShots(huge, shown));
    Shot message;
    ASSERT_TRUE(ReadShot(huge.root / "message.png", message));
    EXPECT_GT(message.Bright(60, 590, 960, 620), 500) << "the first line is shown";
    EXPECT_FALSE(fs::exists(huge.root / "late.png")) << "quit by the dialog before the frame limit";

    // Named once, quoting the message's start, not its megabytes.
    std::vector<std::string> warnings;
    for (const std::string& line : huge.ErrorLog())
        if (line.find(kOverflowWarning) != std::string::npos) warnings.push_back(line);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0].rfind("warn:[Script=\"main.txt\"/line=3]", 0), 0u) << warnings[0].substr(0, 80);
    EXPECT_LT(warnings[0].size(), 4096u);
    EXPECT_NE(warnings[0].find(Sentences(26)), std::string::npos);
}

// Six messages of a million characters in a row, each clicked through, then the back log
// opened on them: each entry keeps a row's worth, so the log costs what its rows show.
std::string LongMessages(size_t characters)
{
    std::string story = "*MAIN\nfin(0)\n";
    for (int i = 0; i < 6; ++i) story += "msg(\"" + std::to_string(i) + Sentences(characters) + "\")\n";
    return story + "jumptotitle()\n";
}

Input PlayingThrough(const DemoCopy& demo)
{
    Input in;
    in.SkipOpening().Click(50, TitleButtonX(kStart), TitleButtonY(kStart));
    // Each message: a click shows it whole, the next goes on.
    for (int i = 0; i < 5; ++i) in.Click(80 + 20 * i, 512, 100).Click(90 + 20 * i, 512, 100);
    // The sixth stays: shown whole, then the back log over the last five.
    in.Click(180, 512, 100).Shot(220, demo.root / "message.png");
    in.Click(230, MesButtonX(kMesLog), kMesButtonY).Shot(270, demo.root / "log.png");
    in.Click(280, 512, 384, "right").Shot(310, demo.root / "back.png");
    in.Key(320, "Escape").Click(350, kDialogYesX, kDialogButtonY).Shot(490, demo.root / "late.png");
    return in;
}

TEST(MessageBoundE2E, ABackLogOfLongMessagesCostsWhatItsRowsShow)
{
    const auto play = [](const DemoCopy& demo, const char* name) {
        return TimedPlay(demo, PlayingThrough(demo), 500, name);
    };
    DemoCopy untouched;
    const RunResult plain = play(untouched, "untouched demo");
    ASSERT_EQ(plain.status, 0) << plain.err;

    // The same six as messages of what the back log keeps of them (a page's bound of characters,
    // the message's number among them) show the same pictures: the window its first lines, the
    // log the last lines of the last.
    DemoCopy shown;
    ASSERT_NO_FATAL_FAILURE(WriteScript(shown, LongMessages(kGxBoundMessagePageChars - 1)));
    const RunResult reference = play(shown, "their visible parts");
    ASSERT_EQ(reference.status, 0) << reference.err;

    DemoCopy huge;
    ASSERT_NO_FATAL_FAILURE(WriteScript(huge, LongMessages(1000000)));
    const RunResult r = play(huge, "six of 1 M characters");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_LT(r.peakRssKb, plain.peakRssKb + 384 * 1024) << "untouched " << plain.peakRssKb << " KiB";

    ASSERT_NO_FATAL_FAILURE(ExpectSameShots(huge, shown));
    Shot log, back;
    ASSERT_TRUE(ReadShot(huge.root / "log.png", log));
    ASSERT_TRUE(ReadShot(huge.root / "back.png", back));
    EXPECT_GT(Changed(log, back, 0, 0, log.width, log.height), 1000) << "the back log was shown";
    EXPECT_FALSE(fs::exists(huge.root / "late.png")) << "quit by the dialog before the frame limit";
}

}  // namespace
