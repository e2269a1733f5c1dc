// Enumeration: device keys across producers and GenTL versions, devices that
// appear, disappear and return, interfaces that vanish, producers whose calls
// fail or hang, and the device-list phase running in parallel.
#include "DiscoveryTestSupport.h"

#include "discovery/LibWideRoot.h"

#include <chrono>
#include <cstdio>

namespace disctest {
namespace {

// The order matters in these tests: the simulated producers are set up first, then linked and put
// on the search path, and the enumerator is created after that. Errors and delays are injected
// into a producer just before the enumeration that should meet them.
class Enumeration : public DiscoveryTest {
protected:
    // The first string of a pair is the file name the link gets, the second the producer behind
    // it. The file name is not arbitrary: it comes back in device keys such as
    // SC100001(zkSimProducer.cti).
    void UseProducers(const std::vector<std::pair<std::string, std::string>>& links) {
        for (const auto& [name, producer] : links)
            folder.Link(name, producer);
        SetSearchPath({folder.path()});
    }
    ProducerFolder folder;
};

TEST_F(Enumeration, DevicesOfTwoProducersAreKeyedByProducer) {
    Sim(kMaker);
    zksim::SimControlClient& third = Sim(kThird);
    third.Call(third.AddInterface, "Custom1", "Custom", "second");
    third.Call(third.AddCamera, "Custom1", "standard", "SC100002");
    // The same serial number reported by the maker's producer and another's.
    third.Call(third.AddCamera, "Custom1", "standard", kMakerCamera);
    UseProducers({{"zkGenTLProducer.cti", kMaker}, {"zkSimProducer.cti", kThird}});
    Create();
    // Two devices come from the maker's producer and three from the other: the one it starts with
    // and the two added above.
    EXPECT_EQ(Enumerate(), 5u);
    // The maker's devices go by their bare serial number, while the others get the producer's file
    // name in parentheses. That suffix is what keeps the two TX000001 entries apart.
    for (const char* key : {"TX000001", "SC000001", "SC100001(zkSimProducer.cti)",
                            "SC100002(zkSimProducer.cti)", "TX000001(zkSimProducer.cti)"})
        EXPECT_NE(DeviceList(key), prop::kInvalid) << key;
    EXPECT_EQ(enumerator->GetDevices().size(), 5u);
    EXPECT_EQ(enumerator->GetDeviceCounter(), 5u);
    // Each device list carries its key as "Serial" and its own "DeviceID".
    std::set<int32_t> ids;
    for (const auto& [key, device] : enumerator->GetDevices()) {
        EXPECT_EQ(Text(device->GetPropertyListHandle(), zk::DeviceBase::kSerial), key);
        ids.insert(Int(device->GetPropertyListHandle(), zk::DeviceBase::kDeviceID));
    }
    // Comparing the whole set proves the ids both distinct and without gaps; a repeated id would
    // leave four entries instead of five.
    EXPECT_EQ(ids, (std::set<int32_t>{0, 1, 2, 3, 4}));
}

TEST_F(Enumeration, AProducerBeforeGenTL14KeysItsDevicesByDeviceID) {
    Sim(kThirdV13);
    UseProducers({{"zkSimProducerV13.cti", kThirdV13}});
    Create();
    EXPECT_EQ(Enumerate(), 1u);
    // In front of the suffix stands the whole device ID, not the bare serial number SC100001 that
    // forms the key in the test above.
    EXPECT_NE(DeviceList("SimCam_2448_SC100001(zkSimProducerV13.cti)"), prop::kInvalid);
}

TEST_F(Enumeration, ADeviceThatDisappearsKeepsItsListAndComesBackToIt) {
    zksim::SimControlClient& maker = Sim(kMaker);
    UseProducers({{"zkGenTLProducer.cti", kMaker}});
    Create();
    ASSERT_EQ(Enumerate(), 2u);
    // Handle and id are taken while the camera is present, so that the checks after unplugging and
    // replugging can show that neither was replaced.
    const Handle list = DeviceList(kMakerCamera);
    const int32_t id = Int(list, zk::DeviceBase::kDeviceID);
    EXPECT_EQ(Int(list, zk::DeviceBase::kState), zk::DeviceBase::kStatePresent);

    maker.Call(maker.Unplug, kMakerCamera);
    // The return value counts the devices present now, whereas GetDevices also keeps those that
    // are absent.
    EXPECT_EQ(Enumerate(), 1u);
    EXPECT_EQ(DeviceList(kMakerCamera), list) << "the device object and its list stay";
    EXPECT_EQ(Text(list, zk::DeviceBase::kState), "Absent");

    maker.Call(maker.Replug, kMakerCamera);
    EXPECT_EQ(Enumerate(), 2u);
    EXPECT_EQ(DeviceList(kMakerCamera), list);
    EXPECT_EQ(Text(list, zk::DeviceBase::kState), "Present");
    EXPECT_EQ(Int(list, zk::DeviceBase::kDeviceID), id);
    // A returning camera that was entered as a new device would make this three.
    EXPECT_EQ(enumerator->GetDevices().size(), 2u);
}

TEST_F(Enumeration, AVanishedInterfaceIsClosedAndItsListRemoved) {
    zksim::SimControlClient& maker = Sim(kMaker);
    maker.Call(maker.AddInterface, "GEV1", "GEV", "second adapter");
    maker.Call(maker.AddCamera, "GEV1", "standard", "SC000042");
    UseProducers({{"zkGenTLProducer.cti", kMaker}});
    Create();
    ASSERT_EQ(Enumerate(), 3u);
    const Handle interfaces = prop::Find(prop::Find(top, "GenTL"), "Interfaces", 1);
    ASSERT_EQ(prop::Children(interfaces).size(), 3u);
    const auto& table = enumerator->GetProducers()[0]->interfaces;
    const auto gev1 =
        std::find_if(table.begin(), table.end(), [](const auto& e) { return e.first == "GEV1"; });
    ASSERT_NE(gev1, table.end());
    // The handle has to be read before the next enumeration, which drops the entry from this table
    // and so makes the iterator unusable. Its number is needed later to find the matching close
    // call in the log.
    const uint64_t handle = reinterpret_cast<uintptr_t>(gev1->second->m_handle);

    maker.Call(maker.RemoveInterface, "GEV1");
    // With the log emptied here, an IFClose found below must stem from the enumeration that
    // follows.
    maker.Call(maker.ClearLogs);
    EXPECT_EQ(Enumerate(), 2u);
    EXPECT_EQ(enumerator->GetProducers()[0]->interfaces.size(), 2u);
    EXPECT_EQ(prop::Children(interfaces).size(), 2u);
    char closed[64];
    std::snprintf(closed, sizeof closed, "IFClose(0x%llx", static_cast<unsigned long long>(handle));
    EXPECT_NE(maker.CallLog().find(closed), std::string::npos)
        << "a released interface is closed: " << maker.CallLog();
    // A camera lost together with its interface is treated like an unplugged one: its list stays
    // and its state turns to Absent.
    EXPECT_EQ(Text(DeviceList("SC000042"), zk::DeviceBase::kState), "Absent");
}

TEST_F(Enumeration, AFailingProducerIsLoggedAndTheOthersGoOn) {
    Sim(kMaker);
    zksim::SimControlClient& third = Sim(kThird);
    // The code -1010 is the one that has to show up by name, as GC_ERR_IO, in the log line checked
    // below.
    third.Call(third.InjectError, "IFGetNumDevices", -1010, -1, 0u);
    UseProducers({{"zkGenTLProducer.cti", kMaker}, {"zkSimProducer.cti", kThird}});
    Create();
    EXPECT_EQ(Enumerate(), 2u);
    EXPECT_EQ(Lines("zk::TorvaneEnumerator::Enumerate: ERROR during call to IFGetNumDevices( "), 1u) << log;
    EXPECT_EQ(Lines("): GC_ERR_IO."), 1u) << log;

    third.Call(third.ClearInjections);
    third.Call(third.InjectError, "TLGetNumInterfaces", -1001, -1, 0u);
    // The failed first run still left the interface in the producer's table, so its device is now
    // found: two of the maker plus one.
    EXPECT_EQ(Enumerate(), 3u) << "a known interface table is used when the count cannot be read";
    third.Call(third.ClearInjections);
    third.Call(third.InjectError, "IFGetDeviceID", -1001, -1, 0u);
    // Without a device ID the other producer's device cannot be counted, so the maker's two
    // remain.
    EXPECT_EQ(Enumerate(), 2u);
    EXPECT_EQ(Lines("ERROR during call to IFGetDeviceID( "), 1u) << log;
}

TEST_F(Enumeration, DeviceListsOfAllInterfacesAreUpdatedInParallel) {
    zksim::SimControlClient& third = Sim(kThird);
    for (int i = 1; i < 4; ++i) {
        const std::string id = "Custom" + std::to_string(i);
        third.Call(third.AddInterface, id.c_str(), "Custom", id.c_str());
        third.Call(third.AddCamera, id.c_str(), "standard", ("SC20000" + std::to_string(i)).c_str());
    }
    UseProducers({{"zkSimProducer.cti", kThird}});
    Create();
    // This run is neither delayed nor timed. It accounts for four of the eight update calls
    // counted below, one per interface.
    ASSERT_EQ(Enumerate(), 4u);
    constexpr uint32_t kDelayMs = 400;
    third.Call(third.InjectDelay, "IFUpdateDeviceList", kDelayMs, -1);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(Enumerate(), 4u);
    const auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(third.CallCount("IFUpdateDeviceList"), 8u);
    // Serial updates would take the sum of the four delays; parallel ones
    // take about one.
    EXPECT_LT(elapsed, std::chrono::milliseconds(4 * kDelayMs));
}

TEST_F(Enumeration, AnInterfaceThatHangsIsLeftOutWithoutMarkingItsDevicesGone) {
    Sim(kMaker);
    zksim::SimControlClient& third = Sim(kThird);
    UseProducers({{"zkGenTLProducer.cti", kMaker}, {"zkSimProducer.cti", kThird}});
    Create();
    ASSERT_EQ(Enumerate(), 3u);
    // The limit is lowered after a normal first run, so the device is already known as Present
    // when its interface stops answering. The delay of 1500 is far above the limit of 100, which
    // leaves the update running through both enumerations below.
    enumerator->SetDeviceListUpdateLimit(100);
    third.Call(third.InjectDelay, "IFUpdateDeviceList", 1500, 1);
    EXPECT_EQ(Enumerate(), 2u) << "the maker's devices are not held up";
    EXPECT_EQ(Lines("did not end within 100 ms. Its devices are left out of this enumeration."), 1u) << log;
    EXPECT_EQ(Text(DeviceList("SC100001(zkSimProducer.cti)"), zk::DeviceBase::kState), "Present")
        << "a device behind an interface that did not answer is not known to be gone";
    // The update still runs: the next enumeration leaves it out again.
    EXPECT_EQ(Enumerate(), 2u);
    EXPECT_EQ(Lines("started earlier has not ended yet"), 1u) << log;
}

TEST_F(Enumeration, AnEnumeratorWithAHangingUpdateWaitsForItWhenDeleted) {
    zksim::SimControlClient& third = Sim(kThird);
    UseProducers({{"zkSimProducer.cti", kThird}});
    Create();
    enumerator->SetDeviceListUpdateLimit(50);
    third.Call(third.InjectDelay, "IFUpdateDeviceList", 300, 1);
    // The only interface exceeds its limit of 50, so there is nothing to report, yet its update
    // goes on in the background.
    EXPECT_EQ(Enumerate(), 0u);
    // Deletion starts while most of the 300 ms delay is still ahead. Closing the interface at that
    // point would take the handle away from a call that is using it.
    Destroy();
    EXPECT_EQ(third.CallCount("IFUpdateDeviceList"), 1u);
    EXPECT_EQ(third.CallCount("IFClose"), 1u) << "the interface is closed after its update ended";
}

TEST_F(Enumeration, WithoutALibWideRootEnumerationStillWorks) {
    // The root has to be gone before the enumerator is built and registers its features below.
    zk::SetLibWideRootHandle(prop::kInvalid);
    Sim(kMaker);
    UseProducers({{"zkGenTLProducer.cti", kMaker}});
    int32_t rc = 0;
    // The enumerator is built by hand here, not with Create, so that the return code of the
    // registration can be checked.
    log = capture.Capture([&] {
        enumerator = std::make_unique<zk::TorvaneEnumerator>(top, capture.writer());
        enumerator->Init();
        rc = enumerator->RegisterLibWideFeatures(capture.writer());
    });
    EXPECT_EQ(rc, -2133);
    EXPECT_EQ(Lines("zk::DeviceEnumerator::RegisterLibWideFeatures: Driver has not been configured for the "
                    "registration of lib-wide features. Please update your device manager."),
              1u)
        << log;
    EXPECT_EQ(Enumerate(), 2u);
    // Without the root these two lists are not created, but the device count above is the same as
    // with it.
    EXPECT_EQ(prop::Find(top, "GenTL"), prop::kInvalid);
    EXPECT_EQ(prop::Find(top, "Callbacks"), prop::kInvalid);
}

} // namespace
} // namespace disctest
