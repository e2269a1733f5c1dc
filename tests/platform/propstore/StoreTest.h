// Shared helpers of the store's tests: every test works in a list of its own
// below the root, removed again afterwards.
#pragma once

#include "propstore/PropClient.h"

#include <gtest/gtest.h>

#include <string>

namespace storetest {

using zk::prop::Handle;

class StoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        list_ =
            zk::prop::CreateList(zk::prop::kRoot, std::string(info->test_suite_name()) + "." + info->name());
    }
    void TearDown() override {
        if (zk::prop::Exists(list_))
            zkPropLib_RemoveComponent(list_, zk::prop::kDriver);
    }

    Handle list_ = zk::prop::kInvalid;
};

inline int32_t LastCode() {
    int32_t code = 0;
    uint64_t size = 0;
    zkPropLib_GetLastError(&code, nullptr, &size);
    return code;
}

inline zkPropValue TextArg(const char* s) {
    return zk::prop::Text(s);
}

} // namespace storetest
