// Checks that a call throws a zk::Ezk of one class with a code and a text.
#pragma once

#include "foundation/Ezk.h"

#include <gtest/gtest.h>

#include <string>

namespace zktest {

template <typename E, typename F>
void ExpectEzk(F&& call, int code, const std::string& message) {
    try {
        call();
        ADD_FAILURE() << "no exception; expected " << code << " \"" << message << "\"";
    } catch (const E& e) {
        EXPECT_EQ(e.getErrorCode(), code);
        EXPECT_EQ(e.getMessage(), message);
    } catch (const zk::Ezk& e) {
        ADD_FAILURE() << "other zk::Ezk: " << e.getErrorCode() << " \"" << e.getMessage() << "\"";
    }
}

} // namespace zktest
