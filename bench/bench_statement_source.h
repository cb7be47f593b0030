// The statement bench's script, run by bench_moa_run and bench_script_work alike: lines of
// assignments, arithmetic, IF / ELSE chains and generic builtin calls after four globals.
#pragma once

#include <string>

inline std::string BenchStatementSource(int lines)
{
    std::string s = "GLOBAL INGAME a = 0\nGLOBAL INGAME b = 0\nGLOBAL INGAME c = 0\nGLOBAL INGAME d = 0\n*MAIN\n";
    int n = 5;
    const char* const block[] = {
        "a = a + 1",
        "b = a * 2 - 3",
        "IF (a % 3 == 0) {",
        "    c = c + b",
        "} ELSE IF (a % 3 == 1) {",
        "    c = c - 1",
        "} ELSE {",
        "    c = abs(c)",
        "}",
        "d = strlen(\"abc\") + sign(b)",
    };
    while (n < lines) {
        for (const char* line : block) {
            s += line;
            s += '\n';
            ++n;
        }
    }
    return s;
}
