// The simulated cameras' features mirrored through the real store: their
// registers are reached through the producer's control interface.
#include "GenICamTestSupport.h"
#include "TestSupport.h"
#include "propstore/PropClient.h"
#include "simproducer/SimControlClient.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <mutex>

namespace {

namespace prop = zk::prop;
using namespace GenApi;

// A camera's register space through the control interface, counting the
// writes per address.
class SimCameraPort : public IPort {
public:
    SimCameraPort(const zksim::SimControlClient& sim, std::string serial)
        : sim_(sim)
        , serial_(std::move(serial)) {}
    void Read(void* buffer, int64_t address, int64_t length) override {
        if (sim_.ReadRegister(serial_.c_str(), static_cast<uint64_t>(address), buffer,
                              static_cast<size_t>(length)) != 0)
            throw RUNTIME_EXCEPTION("read of %lld bytes at 0x%llx refused", static_cast<long long>(length),
                                    static_cast<long long>(address));
    }
    void Write(const void* buffer, int64_t address, int64_t length) override {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            ++writes_[address];
        }
        if (sim_.WriteRegister(serial_.c_str(), static_cast<uint64_t>(address), buffer,
                               static_cast<size_t>(length)) != 0)
            throw RUNTIME_EXCEPTION("write of %lld bytes at 0x%llx refused", static_cast<long long>(length),
                                    static_cast<long long>(address));
    }
    EAccessMode GetAccessMode() const override { return RW; }
    uint64_t WritesAt(int64_t address) {
        std::lock_guard<std::mutex> lock(mutex_);
        return writes_[address];
    }
    uint64_t Writes() {
        std::lock_guard<std::mutex> lock(mutex_);
        uint64_t n = 0;
        for (const auto& [a, count] : writes_)
            n += count;
        return n;
    }

private:
    const zksim::SimControlClient& sim_;
    std::string serial_;
    std::mutex mutex_;
    std::map<int64_t, uint64_t> writes_;
};

class SimCameras : public ::testing::TestWithParam<const char*> {
protected:
    SimCameras()
        : sim_(zktest::ProducerDirectory() + "/zkGenTLProducer.cti")
        , port_(sim_, GetParam())
        , directPort_(sim_, GetParam()) {
        sim_.Call(sim_.Reset);
        const std::string xml = sim_.Description(GetParam());
        adapter_ = std::make_unique<zk::GenICamAdapterRemoteDevice>(xml, false, log_.writer(), &port_, "");
        method_ = zkgenicamtest::CreateChangedMethod(list_.handle(), *adapter_);
        log_.Capture([&] { adapter_->CreateFeatureTree(list_.handle(), method_, false, {}); });
        direct_._LoadXMLFromString(xml);
        direct_._Connect(&directPort_, "Device");
    }
    uint32_t Find(const std::string& name) const { return prop::Find(list_.handle(), name); }
    uint64_t Address(const std::string& feature) const {
        uint64_t a = 0;
        sim_.Call(sim_.GetFeatureAddress, GetParam(), feature.c_str(), &a);
        return a;
    }
    // What the camera holds, read past every cache of the adapter.
    std::string Direct(const std::string& feature) {
        CValuePtr value = direct_._GetNode(feature);
        return value->ToString(false, true);
    }

    zksim::SimControlClient sim_;
    SimCameraPort port_;
    SimCameraPort directPort_;
    CNodeMapRef direct_;
    zkgenicamtest::LogCapture log_;
    zkgenicamtest::TestList list_;
    std::unique_ptr<zk::GenICamAdapterRemoteDevice> adapter_;
    uint32_t method_ = prop::kInvalid;
};

TEST_P(SimCameras, TheStandardCategoriesAreMirrored) {
    for (const char* list : {"DeviceControl", "ImageFormatControl", "AcquisitionControl", "AnalogControl"}) {
        const uint32_t h = Find(list);
        ASSERT_NE(h, prop::kInvalid) << list;
        EXPECT_TRUE(prop::IsList(h));
    }
    EXPECT_EQ(Find("TLParamsLocked"), prop::kInvalid) << "ignored";
    EXPECT_TRUE(prop::Flags(Find("AcquisitionStart@i")) & ZKPROP_FLAG_INVISIBLE) << "hidden";
    EXPECT_GT(adapter_->GetCreatedElementCount(), 50u);
    EXPECT_EQ(prop::ReadText(Find("PixelFormat")), Direct("PixelFormat"));
}

TEST_P(SimCameras, AWriteReachesTheCameraOnceAndAnUnchangedOneNotAtAll) {
    const uint32_t width = Find("Width");
    const int64_t wanted = prop::ReadInt64(width) - 4 * prop::ReadInt64(width, -3);
    prop::WriteInt64(width, wanted);
    EXPECT_EQ(Direct("Width"), std::to_string(wanted));
    EXPECT_EQ(port_.WritesAt(static_cast<int64_t>(Address("Width"))), 1u);
    const uint64_t before = port_.Writes();
    prop::WriteInt64(width, wanted);
    EXPECT_EQ(port_.Writes(), before);
}

TEST_P(SimCameras, ACameraSideChangeShowsInTheNextRead) {
    const uint32_t width = Find("Width");
    const int64_t now = prop::ReadInt64(width);
    CIntegerPtr(direct_._GetNode("Width"))->SetValue(now - prop::ReadInt64(width, -3));
    adapter_->InvalidateNodes();
    EXPECT_EQ(std::to_string(prop::ReadInt64(width)), Direct("Width"));
    EXPECT_NE(prop::ReadInt64(width), now);
}

TEST_P(SimCameras, AValueOffTheIncrementIsRefusedAndTheCamerasValueShown) {
    const uint32_t width = Find("Width");
    const int64_t inc = prop::ReadInt64(width, -3);
    ASSERT_GT(inc, 1);
    const int64_t before = prop::ReadInt64(width);
    try {
        prop::WriteInt64(width, before - inc - 1);
        ADD_FAILURE() << "accepted";
    } catch (const prop::Error& e) {
        EXPECT_EQ(e.code(), -2012);
    }
    EXPECT_EQ(prop::ReadInt64(width), before);
    EXPECT_EQ(Direct("Width"), std::to_string(before));
}

TEST_P(SimCameras, SelectedFeaturesFollowTheirSelector) {
    const uint32_t selector = Find("TriggerSelector");
    const uint32_t mode = Find("TriggerMode");
    ASSERT_NE(selector, prop::kInvalid);
    ASSERT_NE(mode, prop::kInvalid);
    const auto entries = prop::TranslationTable(selector);
    ASSERT_GE(entries.size(), 2u);
    prop::WriteString(selector, entries[1].first);
    prop::WriteString(mode, "On");
    prop::WriteString(selector, entries[0].first);
    EXPECT_EQ(prop::ReadText(mode), Direct("TriggerMode"));
    CEnumerationPtr(direct_._GetNode("TriggerSelector"))->FromString(entries[1].first);
    EXPECT_EQ(Direct("TriggerMode"), "On");
    prop::WriteString(selector, entries[1].first);
    EXPECT_EQ(prop::ReadText(mode), "On");
}

TEST_P(SimCameras, TheUnrolledLayoutHasAListPerTriggerSelectorValue) {
    zkgenicamtest::TestList unrolled("Unrolled");
    log_.Capture([&] { adapter_->CreateFeatureTree(unrolled.handle(), prop::kInvalid, true, {}); });
    const uint32_t selector = prop::Find(unrolled.handle(), "TriggerSelector");
    ASSERT_NE(selector, prop::kInvalid);
    EXPECT_TRUE(prop::IsList(selector));
    const auto values = prop::Children(selector);
    EXPECT_EQ(values.size(), prop::TranslationTable(Find("TriggerSelector")).size());
    for (uint32_t v : values)
        EXPECT_NE(prop::Find(v, "TriggerMode", 1), prop::kInvalid) << prop::Name(v);
}

INSTANTIATE_TEST_SUITE_P(Cameras, SimCameras, ::testing::Values("TX000001", "SC000001"));

} // namespace
