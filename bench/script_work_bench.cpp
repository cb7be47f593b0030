// A frame's script run under its budget, as the main play screen runs it (GxMoaFrameBudget):
// each statement is charged what its values touch, at least the statement floor, and the frame
// ends when the budget is spent or the script waits or ends.
//
// - BM_DemoStoryFrames: the demo's own story (demo/scripts/main.txt of the source folder that
//   holds the build folder, compiled with the game's
//   command names) from "MAIN" to its end, frame by frame; the game's commands are stand-ins
//   that do nothing, so the cost is the script runtime's alone. "statements" is the rate of
//   statements run, "frames" how many frames the whole story took.
// - BM_StatementBenchFrames: the script of bench_moa_run (assignments, arithmetic, IF / ELSE
//   chains, generic builtins), run to its end frame by frame.
// - BM_CopyingLoopFrame: one frame of `t = s` in a loop with a text of 16 Mi units: how long a
//   frame of the costliest copying statement takes.
//
// The cost per statement is printed as ns (time / statements); for instruction counts run under
// callgrind, collecting only the measured loop (one line):
//   valgrind --tool=callgrind --collect-atstart=no --toggle-collect='*RunFramesToEnd*'
//   build/bench_script_work_bench --benchmark_filter=DemoStory
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "bench/bench_statement_source.h"
#include "moa/GxMoaRun.h"
#include "moa/GxMoaScriptHost.h"
#include "tests/support/GxGamePackage.h"
#include "tests/support/GxMoaPackageBuilder.h"

namespace {

// The generic builtins; the game's commands (index 300 and up) do nothing and never wait.
class StandInBuiltins : public GxMoaBuiltinDefault
{
public:
    bool CallBuiltin(std::u16string_view name, int32_t index, GxMoaVariable& args, GxMoaWorker& worker,
                     GxMoaScriptEntity* entity, GxMoaExecStack& execStack, GxMoaVariable& result) override
    {
        if (index >= 300) return true;
        return GxMoaBuiltinDefault::CallBuiltin(name, index, args, worker, entity, execStack, result);
    }
};

struct Loaded
{
    GxMoaEx program;
    GxMoaWorkerEx worker{&program, nullptr};
    StandInBuiltins builtins;
    std::string error;
};

bool Load(Loaded& l, const std::string& source, bool gameNames)
{
    GxMoaPackageBuilder builder;
    if (gameNames) GxAddGameBuiltins(builder);
    if (!builder.AddScript(u"main.txt", source) || !builder.LoadInto(l.program)) {
        l.error = builder.GetErrors();
        return false;
    }
    l.program.InitExternVariables();
    l.worker.CreateScriptEntities();
    return true;
}

// Every statement the measured loop ran, over every run the benchmark library made, printed at
// the end: the instruction count of the loop divided by it is the cost of a statement.
struct TotalStatements
{
    int64_t n = 0;
    ~TotalStatements() { std::fprintf(stderr, "statements run in RunFramesToEnd: %lld\n", static_cast<long long>(n)); }
} g_Total;

// Runs the worker from MAIN to the end of its script, frame by frame; adds to the counts.
[[gnu::noinline]] bool RunFramesToEnd(Loaded& l, int64_t& statements, int64_t& frames)
{
    if (!l.worker.StartAtLabel(u"MAIN", nullptr)) return false;
    bool going = true;
    while (going) {
        GxMoaFrameBudget budget;
        while (going && budget.Open()) going = budget.Step([&] { return l.worker.Run(&l.builtins); });
        statements += budget.Statements();
        g_Total.n += budget.Statements();
        ++frames;
    }
    return !l.program.IsErrorStop();
}

void RunToEnd(benchmark::State& state, const std::string& source, bool gameNames)
{
    Loaded l;
    if (!Load(l, source, gameNames)) {
        state.SkipWithError(l.error.c_str());
        return;
    }
    int64_t statements = 0, frames = 0, runs = 0;
    for (auto _ : state) {
        if (!RunFramesToEnd(l, statements, frames)) {
            state.SkipWithError("script error");
            return;
        }
        ++runs;
    }
    state.counters["statements"] = benchmark::Counter(static_cast<double>(statements), benchmark::Counter::kIsRate);
    state.counters["ns_per_statement"] = benchmark::Counter(
        static_cast<double>(statements), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["frames_per_run"] = static_cast<double>(frames) / static_cast<double>(runs ? runs : 1);
    state.counters["statements_per_run"] = static_cast<double>(statements) / static_cast<double>(runs ? runs : 1);
}

void BM_DemoStoryFrames(benchmark::State& state)
{
    // The source folder holds the build folder the program lies in.
    std::error_code ec;
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    const auto path = exe.parent_path().parent_path() / "demo" / "scripts" / "main.txt";
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    if (text.str().empty()) {
        state.SkipWithError("demo/scripts/main.txt is missing");
        return;
    }
    RunToEnd(state, text.str(), true);
}

void BM_StatementBenchFrames(benchmark::State& state) { RunToEnd(state, BenchStatementSource(10000), false); }

void BM_CopyingLoopFrame(benchmark::State& state)
{
    Loaded l;
    const std::string source = "GLOBAL s = \"xxxxxxxxxxxxxxxx\"\nGLOBAL t = \"\"\n*MAIN\n*G\ns := s\n"
                               "IF (strlen(s) < 16777216) {\njump(\"G\")\n}\n*L\nt = s\njump(\"L\")\n";
    if (!Load(l, source, false) || !l.worker.StartAtLabel(u"MAIN", nullptr)) {
        state.SkipWithError(l.error.c_str());
        return;
    }
    int64_t statements = 0, frames = 0;
    for (auto _ : state) {
        GxMoaFrameBudget budget;
        bool going = true;
        while (going && budget.Open()) going = budget.Step([&] { return l.worker.Run(&l.builtins); });
        statements += budget.Statements();
        ++frames;
        if (!going) {
            state.SkipWithError("the loop stopped");
            return;
        }
    }
    state.counters["statements_per_frame"] = static_cast<double>(statements) / static_cast<double>(frames);
}

}  // namespace

BENCHMARK(BM_DemoStoryFrames)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StatementBenchFrames)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CopyingLoopFrame)->Unit(benchmark::kMillisecond);
