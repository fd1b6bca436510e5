// The fuzz targets' assertion: a broken invariant aborts, which both libFuzzer and
// the replay runner report as a failure.
#pragma once

#include <cstdlib>

inline void check(bool condition) {
    if (!condition)
        std::abort();
}
