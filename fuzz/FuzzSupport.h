// What the fuzz targets share: a finding is reported by aborting, so that
// libFuzzer keeps the input as a crash file.
#pragma once

#include <cstdio>
#include <cstdlib>

#define ZK_FUZZ_REQUIRE(condition, what)                                                                     \
    do {                                                                                                     \
        if (!(condition)) {                                                                                  \
            std::fprintf(stderr, "fuzz finding: %s (%s)\n", what, #condition);                               \
            std::abort();                                                                                    \
        }                                                                                                    \
    } while (0)
