#include "foundation/FormatString.h"
#include "foundation/MethodGuards.h"
#include "foundation/PropertyAccess.h"

#include "propstore/PropClient.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Stands in for the log writer an object carries.
struct FakeWriter {
    std::vector<std::string> lines;
    void writeError(const char* format, ...) __attribute__((format(printf, 2, 3))) {
        va_list args;
        va_start(args, format);
        lines.push_back(zk::FormatStringV(format, args));
        va_end(args);
    }
};

struct Device {
    FakeWriter writer;
    int calls = 0;
    uint32_t lastHandle = 0;
    FakeWriter* GetLogWriter() { return &writer; }

    int32_t Throwing(const zkPropCallContext*, zkPropValue*, int32_t, zkPropValue*) {
        ++calls;
        throw zk::EValTooLarge("x");
    }
    int32_t Percent(const zkPropCallContext*, zkPropValue*, int32_t, zkPropValue*) {
        throw zk::EInvalidValue("50% of %s");
    }
    int32_t Foreign(const zkPropCallContext*, zkPropValue*, int32_t, zkPropValue*) {
        throw std::runtime_error("boom");
    }
    int32_t Odd(const zkPropCallContext*, zkPropValue*, int32_t, zkPropValue*) { throw 42; }
    int32_t Add(const zkPropCallContext*, zkPropValue* params, int32_t count, zkPropValue*) {
        ++calls;
        return count == 3 ? params[1].v.i32 + params[2].v.i32 : -1;
    }
    int32_t OnChanged(uint32_t handle) {
        lastHandle = handle;
        return 0;
    }
    int32_t OnRead(uint32_t handle) {
        ++calls;
        zk::WriteIntProperty(handle, 77);
        return 0;
    }
    int32_t OnValidate(uint32_t, const zkPropValue* values, int32_t count) {
        if (count > 0 && values[0].kind == ZKPROP_KIND_INT32 && values[0].v.i32 == 13)
            throw zk::EValidationFailed("Unlucky");
        return 0;
    }
};

// One-line entries, as the driver's are.
int32_t AddStub(const zkPropCallContext* c, zkPropValue* p, int32_t n, zkPropValue* r) {
    return zk::ObjectHandlerCall(&Device::Add, c, p, n, r);
}
int32_t ThrowingStub(const zkPropCallContext* c, zkPropValue* p, int32_t n, zkPropValue* r) {
    return zk::ObjectHandlerCall(&Device::Throwing, c, p, n, r);
}
int32_t ChangedStub(const zkPropCallContext* c, zkPropValue* p, int32_t n, zkPropValue* r) {
    return zk::ObjectHandlerCallEx(&Device::OnChanged, c, p, n, r);
}
int32_t ReadStub(uint32_t h, const zkPropValue* ctx, int32_t n, const zkPropValue*, int32_t) {
    return zk::ObjectHandlerCall(&Device::OnRead, h, ctx, n);
}
int32_t ValidateStub(uint32_t h, const zkPropValue* ctx, int32_t n, const zkPropValue* v, int32_t vn) {
    return zk::ObjectHandlerCall(&Device::OnValidate, h, ctx, n, v, vn);
}

zkPropValue Instance(Device* d) {
    return zk::prop::Pointer(d);
}

TEST(MethodGuards, AThrownEzkBecomesItsCodeOneLogLineAndTheLastError) {
    Device d;
    zkPropValue params[] = {Instance(&d)};
    zkPropValue result{};
    EXPECT_EQ(zk::ObjectHandlerCall(&Device::Throwing, nullptr, params, 1, &result), -2017);
    ASSERT_EQ(d.writer.lines.size(), 1u);
    EXPECT_EQ(d.writer.lines[0], "zk::ObjectHandlerCall(198): x.\n");
    int32_t code = 0;
    EXPECT_EQ(zk::GetLastError(code), "x");
    EXPECT_EQ(code, -2017);
}

TEST(MethodGuards, WithoutAValidInstanceNothingIsCalled) {
    Device d;
    zkPropValue result{};
    zkPropValue wrongKind[] = {zk::prop::Int(1)};
    zkPropValue nullPointer[] = {zk::prop::Pointer(nullptr)};
    zkPropValue good[] = {Instance(&d)};
    zkPropLib_SetLastError(0, "untouched");
    EXPECT_EQ(zk::ObjectHandlerCall(&Device::Throwing, nullptr, wrongKind, 1, &result), -2111);
    EXPECT_EQ(zk::ObjectHandlerCall(&Device::Throwing, nullptr, nullPointer, 1, &result), -2111);
    EXPECT_EQ(zk::ObjectHandlerCall(&Device::Throwing, nullptr, good, 1, nullptr), -2111);
    EXPECT_EQ(zk::ObjectHandlerCall(&Device::Throwing, nullptr, nullptr, 0, &result), -2111);
    EXPECT_EQ(d.calls, 0);
    EXPECT_TRUE(d.writer.lines.empty());
    EXPECT_EQ(zk::GetLastErrorText(), "untouched");
}

TEST(MethodGuards, AMessageWithPercentSignsIsLoggedAndStoredUnchanged) {
    Device d;
    zkPropValue params[] = {Instance(&d)};
    zkPropValue result{};
    EXPECT_EQ(zk::ObjectHandlerCall(&Device::Percent, nullptr, params, 1, &result), -2012);
    EXPECT_EQ(d.writer.lines.at(0), "zk::ObjectHandlerCall(198): 50% of %s.\n");
    EXPECT_EQ(zk::GetLastErrorText(), "50% of %s");
}

TEST(MethodGuards, AnythingElseThrownBecomesMinus2124InsteadOfCrossingTheBoundary) {
    Device d;
    zkPropValue params[] = {Instance(&d)};
    zkPropValue result{};
    EXPECT_EQ(zk::ObjectHandlerCall(&Device::Foreign, nullptr, params, 1, &result), -2124);
    EXPECT_EQ(zk::GetLastErrorText(), "Unexpected exception: boom");
    EXPECT_EQ(zk::ObjectHandlerCall(&Device::Odd, nullptr, params, 1, &result), -2124);
    EXPECT_FALSE(zk::GetLastErrorText().empty());
    EXPECT_EQ(d.writer.lines.size(), 2u);
}

TEST(MethodGuards, TheSecondFormPassesTheFirstArgument) {
    Device d;
    zkPropValue params[] = {Instance(&d), zk::prop::HandleValue(0x12345)};
    zkPropValue result{};
    EXPECT_EQ(zk::ObjectHandlerCallEx(&Device::OnChanged, nullptr, params, 2, &result), 0);
    EXPECT_EQ(d.lastHandle, 0x12345u);
    EXPECT_EQ(zk::ObjectHandlerCallEx(&Device::OnChanged, nullptr, params, 1, &result), -2111);
}

class GuardsThroughTheStore : public ::testing::Test {
protected:
    void SetUp() override { list_ = zk::prop::CreateList(zk::prop::kRoot, "Guards"); }
    void TearDown() override { zk::prop::Remove(list_); }
    uint32_t list_{};
    Device device_;
};

TEST_F(GuardsThroughTheStore, MethodsChangedMethodsAndCallbacksReachTheirMembers) {
    uint32_t add = zk::kInvalidHandle, thrower = zk::kInvalidHandle, changed = zk::kInvalidHandle;
    const zkPropValue context = Instance(&device_);
    zk::CreateMethodInList(list_, add, "Add@iii", &AddStub, context, 1, 1, 0xFFFF);
    zk::CreateMethodInList(list_, thrower, "Throw@i", &ThrowingStub, context, 1, 1, 0xFFFF);
    zk::CreateMethodInList(list_, changed, "Changed@ii", &ChangedStub, context, 1, 1, 0xFFFF);
    EXPECT_EQ(zk::prop::CallInt(add, {zk::prop::Int(40), zk::prop::Int(2)}), 42);
    EXPECT_EQ(zk::prop::CallInt(thrower), -2017);
    EXPECT_EQ(zk::GetLastErrorText(), "x");

    uint32_t p = zk::kInvalidHandle;
    zk::ApplyComponentOperation3(zk::CreateProperty(list_, p, "P", ZKPROP_KIND_INT32, 7, 1, "", 0xFFFF),
                                 changed, 0);
    zk::WriteIntProperty(p, 1);
    EXPECT_EQ(device_.lastHandle, p) << "a changed method gets the handle of the changed property";

    uint32_t read = 0, validate = 0;
    ASSERT_EQ(zkPropLib_RegisterCallback(ZKPROP_CALLBACK_READ, &ReadStub, &context, 1, &read, 1), 0);
    ASSERT_EQ(zkPropLib_RegisterCallback(ZKPROP_CALLBACK_VALIDATE, &ValidateStub, &context, 1, &validate, 1),
              0);
    ASSERT_EQ(zkPropLib_AttachCallback(p, read, 1), 0);
    ASSERT_EQ(zkPropLib_AttachCallback(p, validate, 1), 0);
    zkPropLib_SetComponentAttribute(p, ZKPROP_ATTR_OUT_OF_DATE, nullptr, 0, 1);
    EXPECT_EQ(zk::ReadIntProperty(p), 77) << "the read callback's member refreshed the value";
    EXPECT_THROW(zk::WriteIntProperty(p, 13), zk::EValidationFailed);
    EXPECT_EQ(zk::ReadIntProperty(p), 77);
    zkPropLib_UnregisterCallback(read, 1);
    zkPropLib_UnregisterCallback(validate, 1);
}

} // namespace
