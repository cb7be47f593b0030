// A UI module table whose every widget claims the largest (or the smallest) 32-bit size, played
// by the program in a copy of the demo: the table cuts each such cell with one line, and the
// screens that centre dialogs and place their buttons start and run without undefined
// behaviour (the sanitizer build reports it on stderr, which every run checks).
#include <string>
#include <vector>

#include "tests/app/core_test_util.h"
#include "tests/app/demo_run_util.h"
#include "tests/support/GxDemoGame.h"

using namespace coretest;
using namespace gxdemo;

namespace {

// Each row's Width, Height, ClientWidth and ClientHeight replaced by the value; the number of
// rows changed.
int SetSizes(const DemoCopy& demo, const std::string& value)
{
    const std::filesystem::path file = demo.game / "data" / "db_uimodule.txt";
    std::string text, out;
    EXPECT_TRUE(ReadFile(file, text));
    int rows = 0;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(at, end - at);
        if (line.rfind("*\t", 0) == 0) {
            std::vector<std::string> cells;
            for (size_t from = 0;;) {
                const size_t tab = line.find('\t', from);
                cells.push_back(line.substr(from, tab == std::string::npos ? std::string::npos : tab - from));
                if (tab == std::string::npos) break;
                from = tab + 1;
            }
            if (cells.size() >= 11) {
                for (size_t c : {5u, 6u, 9u, 10u}) cells[c] = value;
                line.clear();
                for (size_t c = 0; c < cells.size(); ++c) line += (c ? "\t" : "") + cells[c];
                ++rows;
            }
        }
        out += line + (end < text.size() ? "\n" : "");
        at = end + 1;
    }
    WriteFile(file, out);
    return rows;
}

class UIModuleExtentE2E : public ::testing::TestWithParam<const char*>
{
};

TEST_P(UIModuleExtentE2E, SizesBeyondTheExtentAreCutAndTheGameRuns)
{
    DemoCopy demo;
    demo.UseDeveloperMode();
    const int rows = SetSizes(demo, GetParam());
    ASSERT_GT(rows, 20);
    // The title, a click where its start button stood, the quit dialog (its buttons placed from
    // the dialog's and their own sizes) opened over whatever screen is current.
    Input in;
    in.SkipOpening().Click(50, TitleButtonX(kStart), TitleButtonY(kStart)).Key(100, "Escape");
    const RunResult r = demo.Play(in, 150);
    ASSERT_EQ(r.status, 0) << r.err;

    int cut = 0;
    for (const std::string& line : demo.ErrorLog())
        if (line.find("DBUIModule/") != std::string::npos && line.find(std::string(GetParam()) + "]") != std::string::npos)
            ++cut;
    EXPECT_EQ(cut, 4 * rows) << "one line per cell";
}

INSTANTIATE_TEST_SUITE_P(Ends, UIModuleExtentE2E, ::testing::Values("2147483647", "-2147483648"),
                         [](const auto& info) { return info.index == 0 ? std::string("Largest") : std::string("Smallest"); });

}  // namespace
