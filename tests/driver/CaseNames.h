// Names of table-driven cases: the row's `fault` text made an identifier, so
// a failing case names the fault it guards against in the test list.
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <string>

namespace drivertest {

struct FaultName {
    template <class Case>
    std::string operator()(const ::testing::TestParamInfo<Case>& info) const {
        std::string name;
        bool upper = true;
        for (const char* p = info.param.fault; *p; ++p) {
            const unsigned char c = static_cast<unsigned char>(*p);
            if (std::isalnum(c)) {
                name += upper ? static_cast<char>(std::toupper(c)) : static_cast<char>(c);
                upper = false;
            } else {
                upper = true;
            }
        }
        return name + "_" + std::to_string(info.index);
    }
};

} // namespace drivertest
