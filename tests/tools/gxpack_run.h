// The package writer tool run on a game folder, as an author runs it: its exit status and what
// it printed (stdout and stderr).
#pragma once

#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <string>

struct ToolRun
{
    int status = -1;
    std::string output;
};

// A command run through the shell: its exit status and what it printed (stderr joined to stdout).
inline ToolRun RunCaptured(const std::string& command)
{
    ToolRun r;
    if (FILE* pipe = popen((command + " 2>&1").c_str(), "r")) {
        char buffer[512];
        size_t n;
        while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) r.output.append(buffer, n);
        const int status = pclose(pipe);
        r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    return r;
}

inline ToolRun RunPack(const std::filesystem::path& folder)
{
    return RunCaptured("\"" + std::string(GX_BINARY_DIR) + "/tools/gxpack\" '" + folder.string() + "'");
}
