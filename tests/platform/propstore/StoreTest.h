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

// Value slots of each kind, for the write and read calls.
inline zkPropSlot I64(int64_t v) {
    zkPropSlot s{};
    s.i64 = v;
    return s;
}
inline zkPropSlot I32(int32_t v) {
    zkPropSlot s{};
    s.i32 = v;
    return s;
}
inline zkPropSlot H(uint32_t v) {
    zkPropSlot s{};
    s.h = v;
    return s;
}
inline zkPropSlot D(double v) {
    zkPropSlot s{};
    s.d = v;
    return s;
}
inline zkPropSlot P(void* v) {
    zkPropSlot s{};
    s.p = v;
    return s;
}
inline zkPropSlot S(const char* v) {
    zkPropSlot s{};
    s.s = v;
    return s;
}

} // namespace storetest
