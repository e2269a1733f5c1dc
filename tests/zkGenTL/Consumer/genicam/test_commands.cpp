// Commands as "Name@i" methods: the status codes an application sees, the
// waiting loop, and command handlers.
#include "GenICamTestSupport.h"
#include "foundation/PropertyAccess.h"
#include "propstore/PropClient.h"

#include <gtest/gtest.h>

namespace {

namespace prop = zk::prop;
namespace addr = zkgenicamtest::addr;
using zkgenicamtest::FixtureCamera;
using zkgenicamtest::TestList;

int32_t LastErrorCode() {
    int32_t code = 0;
    uint64_t size = 0;
    zkPropLib_GetLastError(&code, nullptr, &size);
    return code;
}

class Commands : public ::testing::Test {
protected:
    Commands()
        : camera_(log_.writer()) {
        camera_.adapter->SetMethodPolling(1, 3);
        camera_.adapter->CreateFeatureTree(list_.handle(), prop::kInvalid, false, {});
        camera_.port.ResetWrites();
    }
    int32_t Call(const std::string& name) {
        const uint32_t method = prop::Find(list_.handle(), name);
        if (method == prop::kInvalid)
            throw std::runtime_error("no method " + name);
        return prop::CallInt(method);
    }

    zkgenicamtest::LogCapture log_;
    TestList list_;
    FixtureCamera camera_;
};

TEST_F(Commands, ACommandThatIsDoneAtOnceSucceeds) {
    EXPECT_EQ(Call("QuickCommand@i"), 0);
    EXPECT_EQ(camera_.port.WritesAt(addr::kQuickCommand), 1u);
}

TEST_F(Commands, ACommandThatIsNeverDoneFailsAfterCountPlusOneTests) {
    int32_t status = 0;
    const std::string text = log_.Capture([&] { status = Call("TriggerSoftware@i"); });
    EXPECT_EQ(status, -2136);
    EXPECT_EQ(LastErrorCode(), -2136);
    EXPECT_EQ(prop::LastErrorText(), "Execution of command 'TriggerSoftware' failed or took very long");
    EXPECT_NE(text.find("zk::GenICamAdapter::ExecuteCommand("), std::string::npos) << text;
    EXPECT_EQ(camera_.port.WritesAt(addr::kTriggerSoftware), 1u) << "executed once";
}

TEST_F(Commands, AReadOnlyCommandIsRefused) {
    EXPECT_EQ(Call("LockedCommand@i"), -2128);
    EXPECT_EQ(prop::LastErrorText(), "Failed to execute command 'LockedCommand'(no write access)");
    EXPECT_EQ(camera_.port.WriteCount(), 0u);
}

TEST_F(Commands, AWriteOnlyCommandIsDoneRightAfterExecution) {
    camera_.adapter->SetMethodPolling(100000, 1000); // a wait would be noticed
    EXPECT_EQ(Call("DeviceReset@i"), 0);
    EXPECT_EQ(camera_.port.ReadCount(), 0u) << "nothing polled";
}

TEST_F(Commands, AMethodWhoseNodeIsNoCommandFails) {
    const uint32_t method = prop::CreateMethod(
        list_.handle(), "NotACommand@i", &zk::GenICamAdapter::CommandMethodEntry, camera_.adapter.get());
    zk::SetComponentPointerAttribute(method, static_cast<GenApi::IValue*>(GenApi::CValuePtr(
                                                 camera_.adapter->GetNodeMap()._GetNode("Width"))));
    EXPECT_EQ(prop::CallInt(method), -2122);
    EXPECT_EQ(prop::LastErrorText(), "Invalid command pointer");
}

TEST_F(Commands, AMethodWithoutAnAdapterReturns2111) {
    uint32_t method = 0xFFFF;
    const zkPropValue none{};
    ASSERT_EQ(zkPropLib_CreateMethod(prop::ListId(list_.handle()), "Orphan@i",
                                     &zk::GenICamAdapter::CommandMethodEntry, &none, 1, 1, &method, 1),
              0);
    EXPECT_EQ(prop::CallInt(method), -2111);
    EXPECT_EQ(camera_.port.WriteCount(), 0u);
}

TEST_F(Commands, ATransportFailureGivesItsTranslatedCode) {
    camera_.port.transportError = -1010; // GC_ERR_IO
    EXPECT_EQ(Call("QuickCommand@i"), -2136);
    EXPECT_EQ(LastErrorCode(), -2136);
    EXPECT_EQ(prop::LastErrorText(), "Write error at 0x234(-1010)");
}

TEST_F(Commands, AGenApiFailureGives2122) {
    camera_.port.refuseWrites = true;
    EXPECT_EQ(Call("QuickCommand@i"), -2122);
    EXPECT_NE(prop::LastErrorText().find("the device refused a write"), std::string::npos);
}

struct Handled {
    int calls = 0;
    uint32_t method = 0;
};

int32_t Handler(const zkPropCallContext* call, zkPropValue* params, int32_t count, zkPropValue*) {
    if (count < 1 || params[0].kind != ZKPROP_KIND_POINTER)
        return -1;
    auto* handled = static_cast<Handled*>(params[0].v.p);
    ++handled->calls;
    handled->method = call->method;
    return 42;
}

TEST(CommandHandlers, ARegisteredHandlerServesItsCommand) {
    FixtureCamera camera;
    Handled handled;
    camera.adapter->RegisterCommandHandler("TriggerSoftware", &Handler, &handled, 1);
    TestList list;
    camera.adapter->CreateFeatureTree(list.handle(), prop::kInvalid, false, {});
    const uint32_t method = prop::Find(list.handle(), "TriggerSoftware@i");
    EXPECT_EQ(prop::CallInt(method), 42);
    EXPECT_EQ(handled.calls, 1);
    EXPECT_EQ(handled.method, method);
    EXPECT_EQ(camera.port.WritesAt(addr::kTriggerSoftware), 0u) << "the standard entry did not run";
}

TEST(ExecuteCommandAndWait, RefusesNullAndUnwritableCommands) {
    EXPECT_FALSE(zk::ExecuteCommandAndWait(nullptr, 5, 1));
    FixtureCamera camera;
    GenApi::CCommandPtr locked = camera.adapter->GetNodeMap()._GetNode("LockedCommand");
    EXPECT_FALSE(zk::ExecuteCommandAndWait(locked, 5, 1));
    GenApi::CCommandPtr never = camera.adapter->GetNodeMap()._GetNode("TriggerSoftware");
    EXPECT_TRUE(zk::ExecuteCommandAndWait(never, 0, 1)) << "a count of 0 does not wait";
    EXPECT_FALSE(zk::ExecuteCommandAndWait(never, 2, 1));
}

} // namespace
