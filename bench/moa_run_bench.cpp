// The run loop over a long script: every statement is compiled when it is reached and then
// executed, as in a running game. The script is 10,000 lines of assignments, arithmetic, IF /
// ELSE chains and generic builtin calls; one iteration runs it from "MAIN" to its end. The
// counter "statements" is the rate of Run calls (one statement each) per second.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "bench/bench_statement_source.h"
#include "moa/GxMoaScriptHost.h"
#include "tests/support/GxMoaPackageBuilder.h"

namespace {

void BM_RunScript(benchmark::State& state)
{
    GxMoaPackageBuilder builder;
    if (!builder.AddScript(u"MAIN", BenchStatementSource(10000))) {
        state.SkipWithError(builder.GetErrors().c_str());
        return;
    }
    GxMoaEx program;
    if (!builder.LoadInto(program)) abort();
    program.InitExternVariables();
    GxMoaWorkerEx worker(&program, nullptr);
    worker.CreateScriptEntities();
    GxMoaBuiltinDefault builtins;
    int64_t statements = 0;
    for (auto _ : state) {
        if (!worker.StartAtLabel(u"MAIN", nullptr)) abort();
        while (worker.Run(&builtins)) ++statements;
        if (program.IsErrorStop()) {
            state.SkipWithError("script error");
            return;
        }
    }
    state.counters["statements"] = benchmark::Counter(static_cast<double>(statements), benchmark::Counter::kIsRate);
}

}  // namespace

BENCHMARK(BM_RunScript)->Unit(benchmark::kMillisecond);
