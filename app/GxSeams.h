// Every hook by which a lower level of the engine reaches a higher one, filled in one place.
#pragma once

// One seam: the lower side's hook and what fills it.
struct GxSeam
{
    const char* name;
    void (*install)();
};

// The seams in start-up order (the order in which start-up first reaches them).
const GxSeam* GxGetSeams(int* count);

// Fills every seam. GxCore::Initialize calls it first; so do the tests, benchmarks and fuzz
// targets that need the program's wiring without its start-up. Calling it again changes nothing.
void GxInstallSeams();
