// Bad input from a consumer: every row is a call a careful producer answers
// with the standard's error code, without crashing or changing anything.
#include "SimFixture.h"

#include <thread>

namespace zktest {
namespace {

using namespace GenTL;

TEST(SimProducerBadInput, TheLibraryMustBeInitialisedFirst) {
    Sim sim;
    // Calls go to the consumer directly, because sim.System() would initialise the library and
    // spoil the first checks.
    GenTLConsumer& c = sim.gentl;
    TL_HANDLE tl = nullptr;
    EXPECT_EQ(c.TLOpen(&tl), GC_ERR_NOT_INITIALIZED);
    EXPECT_EQ(c.GCCloseLib(), GC_ERR_NOT_INITIALIZED);
    size_t size = 0;
    // A null buffer makes this a pure size query, the first half of the size protocol.
    EXPECT_EQ(c.GCGetInfo(TL_INFO_ID, nullptr, nullptr, &size), GC_ERR_SUCCESS)
        << "library information needs no init";
    ASSERT_EQ(c.GCInitLib(), GC_ERR_SUCCESS);
    EXPECT_EQ(c.GCInitLib(), GC_ERR_RESOURCE_IN_USE);
    ASSERT_EQ(c.TLOpen(&tl), GC_ERR_SUCCESS);
    TL_HANDLE second = nullptr;
    EXPECT_EQ(c.TLOpen(&second), GC_ERR_RESOURCE_IN_USE);
    // Closing the library closes what is open below it.
    ASSERT_EQ(c.GCCloseLib(), GC_ERR_SUCCESS);
    // Initialised again so that the stale handle itself is judged. With the library closed, the
    // call below would be answered with GC_ERR_NOT_INITIALIZED instead.
    ASSERT_EQ(c.GCInitLib(), GC_ERR_SUCCESS);
    uint32_t n = 0;
    EXPECT_EQ(c.TLGetNumInterfaces(tl, &n), GC_ERR_INVALID_HANDLE)
        << "the old system handle died with GCCloseLib";
}

TEST(SimProducerBadInput, HandlesAreChecked) {
    Sim sim;
    GenTLConsumer& c = sim.gentl;
    const TL_HANDLE tl = sim.System();
    const IF_HANDLE iface = sim.Interface("GEV0");
    const DEV_HANDLE dev = sim.Device(iface, kMakerCamera);
    int bogusObject = 0;
    // The address of a real local variable: readable memory, but never handed out by the producer.
    // A null pointer alone would not show that handles are looked up.
    void* const bogus = &bogusObject;
    uint32_t n = 0;
    size_t size = 16;
    char text[16];
    // The calls run while the array is being initialised, in the order written; the loop
    // afterwards only compares the stored codes. The rows mix null, made-up and live handles of
    // the wrong module type, since a handle valid for one kind of module must not pass for
    // another.
    struct Row {
        const char* call;
        GC_ERROR rc;
    } rows[] = {
        {"TLGetNumInterfaces(NULL)", c.TLGetNumInterfaces(nullptr, &n)},
        {"TLGetNumInterfaces(made up)", c.TLGetNumInterfaces(bogus, &n)},
        {"TLGetNumInterfaces(an interface)", c.TLGetNumInterfaces(iface, &n)},
        {"IFGetNumDevices(the system)", c.IFGetNumDevices(tl, &n)},
        {"IFGetNumDevices(a device)", c.IFGetNumDevices(dev, &n)},
        {"DevGetNumDataStreams(an interface)", c.DevGetNumDataStreams(iface, &n)},
        {"GCReadPort(made up)", c.GCReadPort(bogus, 0, text, &size)},
        {"DSClose(a device)", c.DSClose(dev)},
        {"EventKill(a device)", c.EventKill(dev)},
        {"IFClose(made up)", c.IFClose(bogus)},
    };
    for (const Row& r : rows)
        EXPECT_EQ(r.rc, GC_ERR_INVALID_HANDLE) << r.call;
    // A closed handle stays invalid; its module does not come back.
    ASSERT_EQ(c.DevClose(dev), GC_ERR_SUCCESS);
    // This second close must be refused rather than act on a module that is gone. The successful
    // close before it also shows that DSClose and EventKill, given the device handle in the table,
    // did not close it.
    EXPECT_EQ(c.DevClose(dev), GC_ERR_INVALID_HANDLE);
    EXPECT_EQ(c.DevGetNumDataStreams(dev, &n), GC_ERR_INVALID_HANDLE);
}

TEST(SimProducerBadInput, NullPointersAndSizesAreChecked) {
    Sim sim;
    GenTLConsumer& c = sim.gentl;
    const TL_HANDLE tl = sim.System();
    // Keeps GEV0 open for the whole table, which the "TLOpenInterface twice" row depends on. The
    // row without a handle names U3V0 instead, so that an interface already in use cannot be the
    // reason for its refusal.
    const IF_HANDLE iface = sim.Interface("GEV0");
    const DEV_HANDLE dev = sim.Device(iface, kMakerCamera);
    const PORT_HANDLE port = sim.Remote(dev);
    char small[4];
    size_t size = sizeof small;
    uint8_t buffer[8];
    // Gives the rows without a buffer a plausible non-zero size, so that the missing pointer is
    // what is refused.
    size_t eight = 8;
    IF_HANDLE outIf = nullptr;
    DEV_HANDLE outDev = nullptr;
    // Unlike the handle table, each row carries its own expected code: a missing pointer, an
    // unknown ID, an index past the end and an unknown item are told apart. As there, the calls
    // run while the array is built, and the checks follow.
    struct Row {
        const char* call;
        GC_ERROR rc, expected;
    } rows[] = {
        {"GCGetInfo without a size", c.GCGetInfo(TL_INFO_ID, nullptr, small, nullptr),
         GC_ERR_INVALID_PARAMETER},
        {"TLGetNumInterfaces without a count", c.TLGetNumInterfaces(tl, nullptr), GC_ERR_INVALID_PARAMETER},
        {"TLOpenInterface without an ID", c.TLOpenInterface(tl, nullptr, &outIf), GC_ERR_INVALID_PARAMETER},
        {"TLOpenInterface without a handle", c.TLOpenInterface(tl, "U3V0", nullptr),
         GC_ERR_INVALID_PARAMETER},
        {"TLOpenInterface of an unknown ID", c.TLOpenInterface(tl, "NoSuchInterface", &outIf),
         GC_ERR_INVALID_ID},
        {"TLOpenInterface twice", c.TLOpenInterface(tl, "GEV0", &outIf), GC_ERR_RESOURCE_IN_USE},
        {"TLGetInterfaceID past the end", c.TLGetInterfaceID(tl, 99, small, &size), GC_ERR_INVALID_INDEX},
        {"IFGetDeviceID past the end", c.IFGetDeviceID(iface, 99, small, &size), GC_ERR_INVALID_INDEX},
        {"IFOpenDevice of an unknown ID", c.IFOpenDevice(iface, "nobody", DEVICE_ACCESS_CONTROL, &outDev),
         GC_ERR_INVALID_ID},
        {"IFGetDeviceInfo without an ID",
         c.IFGetDeviceInfo(iface, nullptr, DEVICE_INFO_ID, nullptr, small, &size), GC_ERR_INVALID_PARAMETER},
        {"GCReadPort without a buffer", c.GCReadPort(port, 0, nullptr, &eight), GC_ERR_INVALID_PARAMETER},
        {"GCReadPort without a size", c.GCReadPort(port, 0, buffer, nullptr), GC_ERR_INVALID_PARAMETER},
        {"GCWritePort without a buffer", c.GCWritePort(port, 0, nullptr, &eight), GC_ERR_INVALID_PARAMETER},
        {"GCReadPortStacked without entries", c.GCReadPortStacked(port, nullptr, &eight),
         GC_ERR_INVALID_PARAMETER},
        {"DevGetPort without a handle", c.DevGetPort(dev, nullptr), GC_ERR_INVALID_PARAMETER},
        {"DevGetDataStreamID past the end", c.DevGetDataStreamID(dev, 5, small, &size), GC_ERR_INVALID_INDEX},
        {"DevOpenDataStream without a handle", c.DevOpenDataStream(dev, "Stream9", nullptr),
         GC_ERR_INVALID_PARAMETER},
        {"GCGetPortInfo of an unknown item", c.GCGetPortInfo(port, 999, nullptr, small, &size),
         GC_ERR_NOT_IMPLEMENTED},
        {"DevGetInfo of an unknown item", c.DevGetInfo(dev, 777, nullptr, small, &size),
         GC_ERR_NOT_IMPLEMENTED},
        {"GCGetLastError without a code", c.GCGetLastError(nullptr, small, &size), GC_ERR_INVALID_PARAMETER},
    };
    for (const Row& r : rows)
        EXPECT_EQ(r.rc, r.expected) << r.call;
}

// The size protocol: a buffer too small is refused and the size needed
// returned; the buffer keeps its contents.
TEST(SimProducerBadInput, SmallBuffersGetTheSizeNeeded) {
    Sim sim;
    GenTLConsumer& c = sim.gentl;
    size_t needed = 0;
    ASSERT_EQ(c.GCGetInfo(TL_INFO_PATHNAME, nullptr, nullptr, &needed), GC_ERR_SUCCESS);
    // Guarantees that the 4-byte buffer below really is too small; otherwise the refusal would not
    // be tested.
    ASSERT_GT(needed, 4u);
    char small[4] = {'x', 'x', 'x', 'x'};
    size_t size = sizeof small;
    INFO_DATATYPE type = -1;
    EXPECT_EQ(c.GCGetInfo(TL_INFO_PATHNAME, &type, small, &size), GC_ERR_BUFFER_TOO_SMALL);
    // size went in as the 4 bytes offered and comes back as the size the earlier query gave, so a
    // caller can allocate and retry.
    EXPECT_EQ(size, needed);
    // The type is reported even though the data is refused.
    EXPECT_EQ(type, INFO_DATATYPE_STRING);
    EXPECT_EQ(small[0], 'x');
    // GCGetLastError reports that failure, and reading it does not replace it.
    GC_ERROR code = 0;
    size_t textSize = 0;
    ASSERT_EQ(c.GCGetLastError(&code, nullptr, &textSize), GC_ERR_SUCCESS);
    EXPECT_EQ(code, GC_ERR_BUFFER_TOO_SMALL);
    char tiny[2];
    size_t tinySize = sizeof tiny;
    // The returned code is this call's own refusal of the 2-byte buffer, whereas code receives the
    // recorded error of an earlier call.
    EXPECT_EQ(c.GCGetLastError(&code, tiny, &tinySize), GC_ERR_BUFFER_TOO_SMALL);
    // The refused call must report the same size as the query above, so the stored text has not
    // changed in between.
    EXPECT_EQ(tinySize, textSize);
    ASSERT_EQ(c.GCGetLastError(&code, nullptr, &textSize), GC_ERR_SUCCESS);
    EXPECT_EQ(code, GC_ERR_BUFFER_TOO_SMALL);
}

// The last error belongs to the calling thread.
TEST(SimProducerBadInput, LastErrorIsPerThread) {
    Sim sim;
    GenTLConsumer& c = sim.gentl;
    uint32_t n = 0;
    // The handle is null as well, but the uninitialised library is reported first. No system is
    // opened in this test, so this is the error that gets recorded.
    EXPECT_EQ(c.TLGetNumInterfaces(nullptr, &n), GC_ERR_NOT_INITIALIZED);
    // Starts at a value other than success, so the check below passes only if the second thread's
    // call wrote to it.
    GC_ERROR other = 1;
    // The join makes it valid to read other afterwards, and it also puts the second thread's query
    // before this thread reads its own error. That shows that a query on one thread does not clear
    // the error kept for another.
    std::thread([&] {
        size_t size = 0;
        c.GCGetLastError(&other, nullptr, &size);
    }).join();
    EXPECT_EQ(other, GC_ERR_SUCCESS);
    GC_ERROR mine = 0;
    size_t size = 0;
    ASSERT_EQ(c.GCGetLastError(&mine, nullptr, &size), GC_ERR_SUCCESS);
    EXPECT_EQ(mine, GC_ERR_NOT_INITIALIZED);
}

} // namespace
} // namespace zktest
