// The main of every benchmark program: Google Benchmark's own, with one check more. A benchmark
// run during which the engine logged an error line (counted by the log itself, whatever file
// the lines go to) measured something that failed, not the work it names: it is reported as
// an error with the count and the first such line, and the program exits non-zero, as it does
// for a benchmark that skipped itself with an error.
#include <benchmark/benchmark.h>

#include <mutex>
#include <string>
#include <vector>

#include "core/GxLog.h"
#include "core/GxString.h"

namespace {

std::string Trim(std::string line)
{
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    return line;
}

// The first error line since the last benchmark ended; the count comes from the log.
class FirstErrorLine : public GxDebugListenerBase
{
public:
    void OnDebugOutput(const std::u16string& text, int level) override
    {
        if (level > 1) return;
        std::lock_guard<std::mutex> g(m_Lock);
        if (m_Line.empty()) m_Line = text;
    }
    std::string Take()
    {
        std::lock_guard<std::mutex> g(m_Lock);
        std::string line = Trim(GxWideToUtf8(m_Line));
        m_Line.clear();
        return line;
    }

private:
    std::mutex m_Lock;
    std::u16string m_Line;
};

class CheckingReporter : public benchmark::ConsoleReporter
{
public:
    explicit CheckingReporter(FirstErrorLine& first) : m_First(first), m_Errors(GxGetErrorCount()) {}

    void ReportRuns(const std::vector<Run>& runs) override
    {
        const uint32_t now = GxGetErrorCount();
        const uint32_t logged = now - m_Errors;
        m_Errors = now;
        const std::string first = m_First.Take();
        std::vector<Run> checked = runs;
        std::string said = "the engine logged " + std::to_string(logged) + " error lines while it ran";
        // A benchmark's harness may listen for itself; the log still has the last line it could not write.
        const std::string unwritten = Trim(GxWideToUtf8(GxGetUnwrittenErrorLine()));
        if (!first.empty()) said += ", the first: " + first;
        else if (!unwritten.empty()) said += ", the last one not written: " + unwritten;
        for (Run& run : checked) {
            if (logged) {
                run.error_message = run.error_occurred ? run.error_message + "; " + said : said;
                run.error_occurred = true;
            }
            m_Failed = m_Failed || run.error_occurred;
        }
        ConsoleReporter::ReportRuns(checked);
    }
    bool Failed() const { return m_Failed; }

private:
    FirstErrorLine& m_First;
    uint32_t m_Errors;
    bool m_Failed = false;
};

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    FirstErrorLine first;
    // A benchmark that installs a listener of its own still has its lines counted.
    if (!GxGetDebugListener()) GxSetDebugListener(&first);
    CheckingReporter reporter(first);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    if (GxGetDebugListener() == &first) GxSetDebugListener(nullptr);
    return reporter.Failed() ? 1 : 0;
}
