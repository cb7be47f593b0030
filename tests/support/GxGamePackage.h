// The game's script package from a folder of scripts in the test syntax of GxMoaPackageBuilder:
// what the package writer tool does, shared with the tests that check it.
#pragma once

#include <string>

class GxMoaPackageBuilder;

// Gives the builder every game command word, each at an index of its band (the first word of
// a band gets the band's first index, the next one the following index, ...), and "endtext" at
// the first index from 300 that no band covers (the text block looks for the name only; a
// call of it reaches no command).
void GxAddGameBuiltins(GxMoaPackageBuilder& builder);
// The index GxAddGameBuiltins gives "endtext".
int GxEndTextBuiltinIndex();

// Every regular file under "<gameFolder>/scripts/" (in name order, sub-folders included) becomes
// the script named by its path below "scripts/" ("main.txt", "ev/a.txt"), UTF-8 with an optional
// signature; the package goes to "<gameFolder>/bincode/moacode.mwb". Beyond what the builder
// refuses, a statement line whose "(" or "[" does not close on it, a jump, call or choice whose
// literal label no script declares, and a statement that starts with a dotted word whose
// operation after the "." no layer has (it stops the story) are errors; another statement that
// starts with a word naming no command is a warning: one without a "." (it runs as a character's
// picture), and one of a command family ("sp.", "bg.", "wa.", ...) that names no command of it
// (it runs on a layer of that name). The report gets one line for each, as
// "<file>:<line from 1>: error: ..." or "...: warning: ...", and one for a file that cannot be
// read or written. False on any error; nothing is written then.
bool GxWriteGamePackage(const std::string& gameFolder, std::string& report);
