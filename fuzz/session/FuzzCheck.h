#pragma once
// The check the session fuzz targets make: a failed condition stops the run
// with the condition and its line named, so that the fuzzer keeps the input.

#include <cstdio>
#include <cstdlib>

#define check(condition)                                                                   \
    do {                                                                                   \
        if (!(condition)) {                                                                \
            std::fprintf(stderr, "check failed: %s (line %d)\n", #condition, __LINE__);   \
            std::abort();                                                                  \
        }                                                                                  \
    } while (0)
