// The polling thread: one per adapter, started and stopped on request; a
// device change of a polled node reaches the property while the application
// uses other properties on its own thread.
#include "GenApiTestSupport.h"
#include "GenICamTestSupport.h"
#include "foundation/SystemHelpers.h"
#include "propstore/PropClient.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

namespace prop = zk::prop;

// Only TemperatureReg has a PollingTime, so only its change can arrive without a call. Width sits
// at address 8, clear of the four bytes at address 0, and the two can be changed independently.
const char* const kPolled = R"(
    <Category Name="Root"><pFeature>C</pFeature></Category>
    <Category Name="C"><pFeature>Temperature</pFeature><pFeature>Width</pFeature></Category>
    <Integer Name="Temperature"><pValue>TemperatureReg</pValue></Integer>
    <IntReg Name="TemperatureReg">
      <Address>0</Address><Length>4</Length><AccessMode>RO</AccessMode><pPort>Device</pPort>
      <PollingTime>20</PollingTime>
    </IntReg>
    <Integer Name="Width"><pValue>WidthReg</pValue><Min>0</Min><Max>100000</Max></Integer>
    <IntReg Name="WidthReg"><Address>8</Address><Length>4</Length><AccessMode>RW</AccessMode><pPort>Device</pPort></IntReg>)";

class Polling : public ::testing::Test {
protected:
    Polling() {
        // Set before the tree is built, so the property starts at 20.
        port_.PokeUnsigned(0, 20, 4, false);
        adapter_ = std::make_unique<zk::GenICamAdapterRemoteDevice>(zkgenapitest::Description(kPolled), false,
                                                                    nullptr, &port_, "");
        method_ = zkgenicamtest::CreateChangedMethod(list_.handle(), *adapter_);
        adapter_->CreateFeatureTree(list_.handle(), method_, false, {});
        temperature_ = prop::Find(list_.handle(), "Temperature");
        width_ = prop::Find(list_.handle(), "Width");
    }
    // Reads until the property shows `value`; false after many tries.
    bool Eventually(uint32_t h, int64_t value) {
        // With 5 ms between tries, the wait lasts at least 10 seconds before it gives up.
        for (int i = 0; i < 2000; ++i) {
            if (prop::ReadInt64(h) == value)
                return true;
            zk::SleepMilliseconds(5);
        }
        return false;
    }

    zkgenicamtest::TestList list_;
    zkgenicamtest::CameraPort port_;
    // Declared after list_ and port_, so it is destroyed first and its thread ends while both
    // still exist.
    std::unique_ptr<zk::GenICamAdapterRemoteDevice> adapter_;
    uint32_t method_ = prop::kInvalid, temperature_ = prop::kInvalid, width_ = prop::kInvalid;
};

TEST_F(Polling, APolledNodeChangeReachesThePropertyWithoutAnyCall) {
    EXPECT_EQ(prop::ReadInt64(temperature_), 20);
    // The return value is the state after the call: true while a thread runs, false once there is
    // none.
    EXPECT_FALSE(adapter_->EnablePollingThread(false)) << "stopping a stopped thread does nothing";
    EXPECT_TRUE(adapter_->EnablePollingThread(true));
    EXPECT_TRUE(adapter_->EnablePollingThread(true)) << "one thread";
    adapter_->SetPollingInterval(10);
    adapter_->SetPollingInterval(10);
    EXPECT_EQ(adapter_->GetPollingInterval(), 10u);
    port_.PokeUnsigned(0, 33, 4, false);
    EXPECT_TRUE(Eventually(temperature_, 33));
    EXPECT_FALSE(adapter_->EnablePollingThread(false));
    port_.PokeUnsigned(0, 44, 4, false);
    // With the thread stopped, nothing fetches the 44 until this call. The 1000 passed as elapsed
    // time exceeds the node's polling time of 20.
    adapter_->GetNodeMap()._Poll(1000);
    EXPECT_EQ(prop::ReadInt64(temperature_), 44) << "a poll by hand does the same";
}

TEST_F(Polling, TheApplicationWritesWhileTheThreadPolls) {
    adapter_->SetPollingInterval(1);
    adapter_->EnablePollingThread(true);
    std::atomic<bool> done{false};
    std::thread device([&] {
        for (uint32_t t = 0; !done; ++t) {
            // Cycles through 100 to 149, so nearly every poll finds a change.
            port_.PokeUnsigned(0, 100 + t % 50, 4, false);
            zk::SleepMilliseconds(1);
        }
    });
    for (int i = 1; i <= 300; ++i) {
        prop::WriteInt64(width_, i);
        // EXPECT and not ASSERT: an early return would destroy a thread that is still joinable,
        // which ends the whole program.
        EXPECT_EQ(prop::ReadInt64(width_), i);
        prop::ReadInt64(temperature_);
    }
    done = true;
    device.join();
    EXPECT_EQ(port_.PeekUnsigned(8, 4, false), 300u);
    // Written only after the join, or the device thread would overwrite it. As 7 lies outside 100
    // to 149, no earlier value can pass for it.
    port_.PokeUnsigned(0, 7, 4, false);
    EXPECT_TRUE(Eventually(temperature_, 7));
    // The destructor stops the running thread.
}

} // namespace
