// A message whose text runs out of the message window's text region is still shown as laid out,
// and the error log says so once, naming the script and the line that set it: played by the
// program in a copy of the demo whose story is a few messages (the demo's window holds three
// lines of 32 full-width characters).
#include <string>
#include <vector>

#include "tests/app/core_test_util.h"
#include "tests/app/demo_run_util.h"
#include "tests/support/GxDemoGame.h"
#include "tests/support/GxGamePackage.h"

using namespace coretest;
using namespace gxdemo;

namespace {

std::string Repeat(const std::string& s, int n)
{
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

constexpr const char* kWarning = "] メッセージがメッセージウィンドウの表示領域に収まりません[";

TEST(MessageOverflowE2E, AMessageLongerThanItsWindowIsNamedOnceByScriptAndLine)
{
    DemoCopy demo;
    demo.UseDeveloperMode();  // warnings reach "error.log"
    const std::string ten = "あいうえおかきくけこ";
    const std::string fits = Repeat(ten, 9);                 // 90 characters: three lines
    const std::string spills = Repeat(ten, 15) + "さしす";  // 153 characters: five lines
    WriteFile(demo.game / "scripts" / "main.txt",
              "*MAIN\n"
              "fin(0)\n"
              "msg(\"" + fits + "\")\n" +
              "msg(\"" + spills + "\")\n" +
              "ルコ「" + Repeat(ten, 12) + "」\n" +
              "msg(\"" + ten + "\")\n" +
              "jumptotitle()\n");
    std::string report;
    ASSERT_TRUE(GxWriteGamePackage(demo.game.string(), report)) << report;

    // Every message is shown whole by one click and passed by the next.
    Input in;
    in.SkipOpening().Click(50, TitleButtonX(kStart), TitleButtonY(kStart));
    for (int f = 100; f < 300; f += 6) in.Click(f, 512, 100);
    const RunResult r = demo.Play(in, 330);
    ASSERT_EQ(r.status, 0) << r.err;

    std::vector<std::string> warnings;
    for (const std::string& line : demo.ErrorLog())
        if (line.find(kWarning) != std::string::npos) warnings.push_back(line.substr(0, line.find(kWarning) + 1));
    EXPECT_EQ(warnings, (std::vector<std::string>{"warn:[Script=\"main.txt\"/line=4]", "warn:[Script=\"main.txt\"/line=5]"}))
        << "the 153-character msg and the long text line, each once; not the three-line msg before them";
    EXPECT_EQ(demo.ErrorLog().size(), 2u) << "nothing else is logged";
}

}  // namespace
