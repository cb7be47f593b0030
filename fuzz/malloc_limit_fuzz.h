// A target whose reader must never ask for more than a bound in one allocation states it on the
// command line libFuzzer reads: any larger allocation is then reported as the failure it is,
// long before it could pass the memory limit every run shares. A limit given by hand stands.
#pragma once

#include <cstring>
#include <string>
#include <vector>

namespace gxfuzz {

inline void LimitEachAllocation(int* argc, char*** argv, int megabytes)
{
    for (int i = 1; i < *argc; ++i)
        if (std::strncmp((*argv)[i], "-malloc_limit_mb=", 17) == 0) return;
    static std::string flag;
    static std::vector<char*> args;
    flag = "-malloc_limit_mb=" + std::to_string(megabytes);
    args.assign(*argv, *argv + *argc);
    // Flags stand before the corpus folders and files.
    args.insert(args.begin() + 1, flag.data());
    args.push_back(nullptr);
    *argv = args.data();
    *argc += 1;
}

}  // namespace gxfuzz
