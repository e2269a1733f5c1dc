// The SIMD targets a filter test runs its vector bodies on: every Highway
// target this build generated and the machine runs, so that each body is
// checked, not only the one the dispatcher picks.
#pragma once

#include <hwy/targets.h>

#include <cstdint>
#include <vector>

namespace filtertest {

inline std::vector<int64_t> Targets() {
    std::vector<int64_t> targets;
    for (int64_t t = 1; t != 0 && t <= HWY_TARGETS; t <<= 1)
        if ((t & HWY_TARGETS & hwy::SupportedTargets()) != 0)
            targets.push_back(t);
    return targets;
}

} // namespace filtertest
