// gxpack: writes a game folder's "bincode/moacode.mwb" from its "scripts/" folder, whose files
// are written in the test syntax of tests/support/GxMoaPackageBuilder.h (a tool for the demo
// game and tests, not the script language).
//
//     gxpack <game folder>
//
// Each mistake found is one line on stderr, "<file>:<line>: error: ..." or "...: warning: ...".
// The characters and pictures of layer commands are checked against the game folder as the
// program opens it (its character table, its files and packs).
// Exit status: 0 when the package was written (warnings may have been printed), 1 on an error
// (nothing written), 2 for a wrong command line.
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
