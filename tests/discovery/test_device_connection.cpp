// Opening and closing GenTL devices, the in-use test, and removal and
// arrival reported to a driver object, through the simulated producers.
#include "DiscoveryTestSupport.h"

#include "discovery/DeviceTorvane.h"
#include "driver/DefaultDeviceFuncObj.h"
#include "driver/Driver.h"
#include "driver/RQItem.h"
#include "driver/TorvaneDriverDevice.h"
#include "foundation/SyncObjects.h"

#include "ForkHelper.h"

#include <atomic>
#include <mutex>
#include <vector>

namespace disctest {
namespace {

using zk::DeviceTorvane;

// A device element that records the device controls the worker hands it.
class RecordingDeviceFuncObj : public zk::CDefaultDeviceFuncObj {
public:
    explicit RecordingDeviceFuncObj(zk::CDriver* driver)
        : CDefaultDeviceFuncObj(driver) {}
    int32_t DeviceControl(int32_t code, const uint64_t*, int32_t) override {
        std::lock_guard<std::mutex> lock(mutex_);
        codes_.push_back(code);
        return 0;
    }
    std::vector<int32_t> Codes() {
        std::lock_guard<std::mutex> lock(mutex_);
        return codes_;
    }

private:
    std::mutex mutex_;
    std::vector<int32_t> codes_;
};

// The least driver object that uses a device: it registers with the device
// and, when asked, runs its worker.
class ControlDriver : public zk::CDriver {
public:
    ControlDriver(DeviceTorvane& device, bool startWorker)
        : CDriver(&device)
        , device_(device) {
        head = new RecordingDeviceFuncObj(this);
        AddFuncObj(0, head);
        SetLastFuncObj(head);
        CreateDefRequest(GetSettingTemplate(), GetRequestTemplate());
        CreateDefBaseLists(4, prop::kInvalid);
        uint32_t base = prop::kInvalid;
        SetBaseSetting(CreateSettingBasedOn(base, "Base", ""));
        device_.SetDriver(this);
        if (startWorker)
            StartWorkerThread();
    }
    ~ControlDriver() override {
        WaitForWorkerThreadEnd();
        device_.SetDriver(nullptr);
    }
    int32_t InfoState() const { return prop::ReadInt(GetInfoStateProperty(), 0, prop::kDriver); }

    RecordingDeviceFuncObj* head = nullptr;

private:
    DeviceTorvane& device_;
};

class Connection : public DiscoveryTest {
protected:
    Connection() {
        maker = &Sim(kMaker);
        folder.Link("zkGenTLProducer.cti", kMaker);
        SetSearchPath({folder.path()});
    }
    DeviceTorvane& Device(const std::string& key) {
        return dynamic_cast<DeviceTorvane&>(*enumerator->FindDevice(key));
    }
    DeviceTorvane& MakerCamera() {
        Create();
        EXPECT_EQ(Enumerate(), 2u);
        return Device(kMakerCamera);
    }
    int32_t Granted(DeviceTorvane& d) { return d.GetGrantedAccess(); }

    zksim::SimControlClient* maker = nullptr;
    ProducerFolder folder;
};

// The GenTL driver object reaches the device through its driver interface;
// without it the driver object found no GenTL device at all.
TEST_F(Connection, TheDriverObjectFindsTheGenTLDevice) {
    DeviceTorvane& device = MakerCamera();
    zk::TorvaneDriverDevice* asDriverDevice = zk::AsTorvaneDriverDevice(&device);
    ASSERT_EQ(asDriverDevice, static_cast<zk::TorvaneDriverDevice*>(&device));
    EXPECT_EQ(asDriverDevice->GetFamilyCode(), device.GetFamilyCode());
    {
        ControlDriver driver(device, false);
        EXPECT_EQ(device.GetDriver(), &driver);
    }
    EXPECT_EQ(device.GetDriver(), nullptr);
}

TEST_F(Connection, EachAccessModeIsGrantedAndCloseForgetsIt) {
    DeviceTorvane& device = MakerCamera();
    const struct {
        uint32_t access;
        int32_t granted;
    } rows[] = {
        {2, DeviceTorvane::kAccessRead},
        {3, DeviceTorvane::kAccessControl},
        {4, DeviceTorvane::kAccessExclusive},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.access);
        ASSERT_EQ(device.Open(row.access), 0);
        EXPECT_NE(device.GetDeviceHandle(), nullptr);
        EXPECT_NE(device.GetPortHandle(), nullptr) << "the remote port comes with the open";
        EXPECT_EQ(Granted(device), row.granted);
        EXPECT_TRUE(device.HasControlAccess() == (row.access >= 3));
        device.Close();
        EXPECT_EQ(device.GetDeviceHandle(), nullptr);
        EXPECT_EQ(device.GetPortHandle(), nullptr);
        EXPECT_EQ(Granted(device), DeviceTorvane::kAccessUnknown);
    }
}

TEST_F(Connection, ReadOnlyAccessThatIsNotImplementedFallsBackToControl) {
    DeviceTorvane& device = MakerCamera();
    maker->Call(maker->InjectError, "IFOpenDevice", -1003, 1, 0u);
    log = capture.Capture([&] { EXPECT_EQ(device.Open(2), 0); });
    EXPECT_EQ(Granted(device), DeviceTorvane::kAccessControl);
    EXPECT_EQ(Lines("try to establish control access instead"), 1u);
    device.Close();
}

TEST_F(Connection, RefusedAndFailedOpensLeaveTheDeviceClosed) {
    DeviceTorvane& device = MakerCamera();
    const struct {
        const char* fault;
        const char* externalAccess;
        int32_t injected;
        uint32_t access;
        int32_t result;
        int32_t granted;
    } rows[] = {
        // Another application holds control: exclusive access is denied.
        {"exclusive refused", "Control", 0, 4, -1005, DeviceTorvane::kAccessNone},
        // Another application holds it exclusively: no access at all.
        {"read refused", "Exclusive", 0, 2, -1005, DeviceTorvane::kAccessNone},
        // Any other failure tells nothing about the access.
        {"time-out", "None", -1011, 3, -1011, DeviceTorvane::kAccessUnknown},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.fault);
        maker->Call(maker->SetCameraOption, kMakerCamera, "ExternalAccess", row.externalAccess);
        if (row.injected)
            maker->Call(maker->InjectError, "IFOpenDevice", row.injected, 1, 0u);
        EXPECT_EQ(device.Open(row.access), row.result);
        EXPECT_EQ(device.GetDeviceHandle(), nullptr);
        EXPECT_EQ(Granted(device), row.granted);
    }
    maker->Call(maker->SetCameraOption, kMakerCamera, "ExternalAccess", "Control");
    EXPECT_EQ(device.Open(2), 0) << "readers may join a controlling application";
    device.Close();
}

TEST_F(Connection, AnOpenDeviceIsNotOpenedAgainAndCloseWithoutOpenCallsNothing) {
    DeviceTorvane& device = MakerCamera();
    ASSERT_EQ(device.Open(3), 0);
    const uint32_t opens = maker->CallCount("IFOpenDevice");
    EXPECT_EQ(device.Open(4), -1004);
    EXPECT_EQ(maker->CallCount("IFOpenDevice"), opens);
    EXPECT_EQ(Granted(device), DeviceTorvane::kAccessControl) << "the first open stays";
    device.Close();
    const uint32_t closes = maker->CallCount("DevClose");
    device.Close();
    EXPECT_EQ(maker->CallCount("DevClose"), closes);
    EXPECT_EQ(Granted(device), DeviceTorvane::kAccessUnknown);
}

// A failed DevGetPort used to leave the device open: every later open then
// failed with "in use".
TEST_F(Connection, AFailedPortRequestClosesTheDeviceAgain) {
    DeviceTorvane& device = MakerCamera();
    const uint32_t closes = maker->CallCount("DevClose");
    maker->Call(maker->InjectError, "DevGetPort", -1001, 1, 0u);
    EXPECT_EQ(device.Open(3), -1001);
    EXPECT_EQ(device.GetDeviceHandle(), nullptr);
    EXPECT_EQ(maker->CallCount("DevClose"), closes + 1);
    EXPECT_EQ(Granted(device), DeviceTorvane::kAccessUnknown);
    EXPECT_EQ(device.IsInUse(), 0);
    EXPECT_EQ(device.Open(3), 0) << "the device is free for the next open";
    device.Close();
}

TEST_F(Connection, ScopedOpenClosesOnEveryWayOut) {
    DeviceTorvane& device = MakerCamera();
    {
        const DeviceTorvane::ScopedOpen open(device, 2);
        EXPECT_TRUE(open.opened());
        EXPECT_EQ(Granted(device), DeviceTorvane::kAccessRead);
    }
    EXPECT_EQ(device.GetDeviceHandle(), nullptr);
    ASSERT_EQ(device.Open(3), 0);
    {
        const DeviceTorvane::ScopedOpen open(device, 2);
        EXPECT_FALSE(open.opened()) << "the device was open already";
    }
    EXPECT_NE(device.GetDeviceHandle(), nullptr) << "an open it did not make stays";
    device.Close();
}

TEST_F(Connection, InUseComesFromTheProducersAccessStatusOrATrialOpen) {
    zksim::SimControlClient& v14 = Sim(kThirdV14);
    folder.Link("zkSimProducerV14.cti", kThirdV14);
    Create();
    ASSERT_EQ(Enumerate(), 3u);
    const struct {
        const char* producer;
        zksim::SimControlClient* sim;
        const char* serial;
    } rows[] = {
        {"GenTL 1.5: access status", maker, kMakerCamera},
        {"GenTL 1.4: trial open", &v14, "SC100001(zkSimProducerV14.cti)"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.producer);
        DeviceTorvane* device = &Device(row.serial);
        EXPECT_EQ(device->IsInUse(), 0);
        EXPECT_EQ(device->GetDeviceHandle(), nullptr) << "a trial open is closed again";
        const std::string serial = std::string(row.serial).substr(0, 8);
        row.sim->Call(row.sim->SetCameraOption, serial.c_str(), "ExternalAccess", "Exclusive");
        EXPECT_EQ(device->IsInUse(), 1) << "another application holds it";
        row.sim->Call(row.sim->SetCameraOption, serial.c_str(), "ExternalAccess", "None");
        ASSERT_EQ(device->Open(3), 0);
        EXPECT_EQ(device->IsInUse(), 1) << "this process holds it";
        device->Close();
    }
}

// The device lock that every open holds is the same in another process: a
// second process cannot take it while this one is in the middle of a
// temporary open, and can once the open is over.
TEST_F(Connection, ATemporaryOpenHoldsTheDeviceAgainstASecondProcess) {
    DeviceTorvane& device = MakerCamera();
    const std::string name = device.GetDeviceIDText() + "_A93CCA7D-9945-49CF-8CB1-894BDD3FD532";
    zktest::ChildProcess child([&](zktest::ChildProcess& self) {
        zk::CMutex lock(false, name.c_str());
        self.waitForParent();
        const bool heldElsewhere = lock.waitFor(0) == zk::kWaitFailed;
        self.signalParent();
        self.waitForParent();
        const bool freeAgain = lock.waitFor(0) != zk::kWaitFailed;
        if (freeAgain)
            lock.release();
        return heldElsewhere && freeAgain ? 0 : 1;
    });
    ASSERT_TRUE(child.started());
    {
        const DeviceTorvane::ScopedOpen open(device, 2);
        ASSERT_TRUE(open.opened());
        child.signalChild();
        ASSERT_TRUE(child.waitForChild());
    }
    child.signalChild();
    EXPECT_EQ(child.wait(), 0);
}

TEST_F(Connection, UnplugAndReplugAreReportedToTheDriver) {
    DeviceTorvane& device = MakerCamera();
    ControlDriver driver(device, true);
    ASSERT_EQ(device.Open(static_cast<uint32_t>(device.GetDesiredAccess())), 0);

    maker->Call(maker->Unplug, kMakerCamera);
    Enumerate();
    EXPECT_EQ(Int(DeviceList(kMakerCamera), zk::DeviceBase::kState), zk::DeviceBase::kStateAbsent);
    EXPECT_EQ(driver.head->Codes(), std::vector<int32_t>{zk::dcRemoval});
    EXPECT_EQ(driver.InfoState(), 0);

    maker->Call(maker->Replug, kMakerCamera);
    Enumerate();
    EXPECT_EQ(Int(DeviceList(kMakerCamera), zk::DeviceBase::kState), zk::DeviceBase::kStatePresent);
    EXPECT_EQ((driver.head->Codes()), (std::vector<int32_t>{zk::dcRemoval, zk::dcArrival}));
    EXPECT_EQ(driver.InfoState(), 1);
    EXPECT_NE(device.GetDeviceHandle(), nullptr) << "re-opened for the driver";
    EXPECT_EQ(Granted(device), DeviceTorvane::kAccessControl) << "with the desired access";
    EXPECT_EQ(device.ValidateConnection(""), 1) << "a present device is left alone";
    EXPECT_EQ(driver.head->Codes().size(), 2u);
    device.Close();
}

TEST_F(Connection, ADriverThatShutsDownRefusesTheMessagesWithoutAHang) {
    DeviceTorvane& device = MakerCamera();
    ControlDriver driver(device, true);
    driver.WaitForWorkerThreadEnd();

    maker->Call(maker->Unplug, kMakerCamera);
    Enumerate();
    EXPECT_EQ(Lines("Failed to send device removal message"), 1u);
    EXPECT_EQ(Int(DeviceList(kMakerCamera), zk::DeviceBase::kState), zk::DeviceBase::kStateAbsent);
    EXPECT_EQ(driver.InfoState(), 0);

    maker->Call(maker->Replug, kMakerCamera);
    Enumerate();
    EXPECT_EQ(Lines("Failed to send device arrival message"), 1u);
    EXPECT_EQ(driver.InfoState(), 0) << "the driver is not told the device is back";
    device.Close();
}

// The removal used to wait without limit: a driver whose worker does not
// run (it has ended, its queue not yet closed) hung the enumeration.
TEST_F(Connection, ADriverWhoseWorkerDoesNotAnswerCostsABoundedWait) {
    DeviceTorvane& device = MakerCamera();
    ControlDriver driver(device, false);
    maker->Call(maker->Unplug, kMakerCamera);
    Enumerate();
    EXPECT_EQ(Lines("did not handle the dcRemoval message"), 1u);
    EXPECT_EQ(Int(DeviceList(kMakerCamera), zk::DeviceBase::kState), zk::DeviceBase::kStateAbsent);
}

TEST_F(Connection, WithoutADriverAReturningDeviceIsPresentAndNotOpened) {
    DeviceTorvane& device = MakerCamera();
    maker->Call(maker->Unplug, kMakerCamera);
    Enumerate();
    EXPECT_EQ(Int(DeviceList(kMakerCamera), zk::DeviceBase::kState), zk::DeviceBase::kStateAbsent);
    maker->Call(maker->Replug, kMakerCamera);
    Enumerate();
    EXPECT_EQ(Int(DeviceList(kMakerCamera), zk::DeviceBase::kState), zk::DeviceBase::kStatePresent);
    EXPECT_EQ(device.GetDeviceHandle(), nullptr);
}

TEST_F(Connection, ADeviceHeldByAnotherApplicationIsPresentAndOneThatCannotBeOpenedUnreachable) {
    maker->Call(maker->SetCameraOption, kMakerCamera, "ExternalAccess", "Exclusive");
    Create();
    ASSERT_EQ(Enumerate(), 2u);
    EXPECT_EQ(Text(DeviceList(kMakerCamera), zk::DeviceBase::kState), "Present");
    EXPECT_EQ(prop::Children(At(DeviceList(kMakerCamera), DeviceTorvane::kDescriptionFileLocations)).size(),
              0u)
        << "the locations wait for a device that can be opened";

    maker->Call(maker->SetCameraOption, kMakerCamera, "ExternalAccess", "None");
    Enumerate();
    EXPECT_EQ(prop::Children(At(DeviceList(kMakerCamera), DeviceTorvane::kDescriptionFileLocations)).size(),
              1u);

    maker->Call(maker->InjectError, "IFOpenDevice", -1011, -1, 0u);
    Device(kMakerCamera).UpdateDescriptionURLInfo();
    maker->Call(maker->ClearInjections);
    EXPECT_EQ(Text(DeviceList(kMakerCamera), zk::DeviceBase::kState), "Unreachable");
}

} // namespace
} // namespace disctest
