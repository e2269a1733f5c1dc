// The guard between the property store and the feature set's handlers: it
// runs a handler only on the object bound when the method was made.
#include "FeatureTestSupport.h"

#include "camerafeatures/TorvaneHandlerCall.h"

#include <gtest/gtest.h>

namespace cftest {
namespace {

zkPropValue Pointer(void* p) {
    zkPropValue v{};
    v.kind = ZKPROP_KIND_POINTER;
    v.v.p = p;
    return v;
}

TEST(TorvaneHandlerGuard, MethodsRunOnlyOnTheBoundObject) {
    FeatureRig rig(kCameraX, 2);
    zk::CTorvaneFunc* bound = &rig.func();
    int stranger = 0; // never touched: the guard must refuse it
    struct Row {
        const char* fault;
        void* context; // the object bound at creation
        void* given;   // what the call's first parameter names
        int32_t count;
        zk::TorvaneMethodHandler member;
        int32_t expected;
    };
    const Row rows[] = {
        {"a handler runs without parameters", bound, bound, 0, &zk::CTorvaneFunc::OnDoFileUpload, -2111},
        {"a handler runs on a null object", bound, nullptr, 1, &zk::CTorvaneFunc::OnDoFileUpload, -2111},
        {"a handler runs on the caller's pointer", bound, &stranger, 1, &zk::CTorvaneFunc::OnDoFileUpload,
         -2111},
        {"a method without a bound object runs", nullptr, bound, 1, &zk::CTorvaneFunc::OnDoFileUpload, -2111},
        {"the bound object's handler is not reached", bound, bound, 1, &zk::CTorvaneFunc::OnDoFirmwareUpdate,
         -2127},
        {"a failing handler's exception crosses the store", bound, bound, 1,
         &zk::CTorvaneFunc::OnDoExecuteFile, -2124},
    };
    for (const Row& row : rows) {
        zkPropValue context = Pointer(row.context);
        zkPropValue params[2] = {Pointer(row.given), Pointer(nullptr)};
        zkPropValue result{};
        zkPropCallContext call{};
        call.method = 0x00050005u;
        call.context = &context;
        call.contextCount = 1;
        EXPECT_EQ(zk::TorvaneHandlerCall(row.member, &call, params, row.count, &result), row.expected)
            << row.fault;
    }
}

TEST(TorvaneHandlerGuard, CallbacksWithoutContextGiveTheirOwnCode) {
    FeatureRig rig(kCameraX, 2);
    zkPropValue context = Pointer(&rig.func());
    EXPECT_EQ(zk::ObjectHandlerCall(&zk::CTorvaneFunc::OnDoFileDownload, 7u, &context, 0), -2112);
    zkPropValue empty = Pointer(nullptr);
    EXPECT_EQ(zk::ObjectHandlerCall(&zk::CTorvaneFunc::OnDoFileDownload, 7u, &empty, 1), -2112);
    EXPECT_EQ(zk::ObjectHandlerCall(&zk::CTorvaneFunc::OnDoFileDownload, 7u, &context, 1), -2127);
}

} // namespace
} // namespace cftest
