// gxpack: writes a game folder's "bincode/moacode.mwb" from its "scripts/" folder, whose files
// are written in the test syntax of tests/support/GxMoaPackageBuilder.h (a tool for the demo
// game and tests, not the script language).
//
//     gxpack <game folder>
//
// Each mistake found is one line on stderr, "<file>:<line>: error: ..." or "...: warning: ...".
// The game folder is opened as the program opens it (its settings, tables, files and packs) and
// every line is checked as play would meet it: what stops the story is an error, what play goes
// on without, or what the tool cannot tell stops it, a warning (see GxWriteGamePackage). A script
// file that is not UTF-8 is named at its first line that is not.
// Exit status: 0 when the package was written (warnings may have been printed), 1 on an error
// (nothing written; a package already there is kept as it was), 2 for a wrong command line.
#include <cstdio>
#include <string>

#include "tests/support/GxGamePackage.h"

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: gxpack <game folder>\n");
        return 2;
    }
    std::string report;
    const GxGamePackageFolder folder(argv[1]);
    const bool ok = GxWriteGamePackage(argv[1], report, &folder);
    std::fputs(report.c_str(), stderr);
    return ok ? 0 : 1;
}
