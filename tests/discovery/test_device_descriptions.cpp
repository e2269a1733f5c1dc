// The description-file locations of GenTL devices: the published lists, the
// selection, device memory (plain and zipped), host files, the SHA-1-checked
// cache and "Download@i", through the simulated producers.
#include "DiscoveryTestSupport.h"

#include "discovery/DeviceTorvane.h"
#include "foundation/CSHA1.h"
#include "foundation/FormatString.h"
#include "foundation/StringUtilities.h"

#include <fstream>
#include <iterator>
#include <sys/stat.h>

namespace disctest {
namespace {

using zk::DeviceTorvane;

// Binary mode keeps the bytes exact for comparison. A file that cannot be opened gives an empty
// string rather than an error, so a missing file shows up as a failed comparison with the expected
// bytes.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Replaces existing content. The temporary stream is destroyed at the end of the statement, which
// flushes and closes it, so the next statement can already read the file.
void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// A directory counts as existing too, because only the success of stat is looked at.
bool FileExists(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0;
}

// The constructor only links the producer and sets the search path. It creates no enumerator, so a
// test can still change camera options or inject errors before Create and Enumerate. The tests
// then look at the published property lists, at the bytes a selection returns and at the captured
// log.
class Descriptions : public DiscoveryTest {
protected:
    Descriptions() {
        maker = &Sim(kMaker);
        folder.Link("zkGenTLProducer.cti", kMaker);
        SetSearchPath({folder.path()});
        files = zktest::MakeTempDirectory("descriptions");
    }
    // The key must belong to a device that has already been enumerated, because the result of
    // FindDevice is dereferenced directly. A device of another type makes the reference cast throw
    // std::bad_cast.
    DeviceTorvane& Device(const std::string& key) {
        return dynamic_cast<DeviceTorvane&>(*enumerator->FindDevice(key));
    }
    // Two devices are expected because the simulated maker's producer offers a GigE Vision and a
    // USB3 Vision camera. The check is an EXPECT since the fatal ASSERT macros cannot be used in a
    // function that returns a value.
    DeviceTorvane& Enumerated(const std::string& key) {
        Create();
        EXPECT_EQ(Enumerate(), 2u);
        return Device(key);
    }
    Handle Locations(const std::string& key) {
        return At(DeviceList(key), DeviceTorvane::kDescriptionFileLocations);
    }
    // The index is that of the URL in the device's list, not a running number of the sub-lists. An
    // index whose URL was skipped gives prop::kInvalid.
    Handle Location(const std::string& key, uint16_t index) { return At(Locations(key), index); }
    Handle ToUse(const std::string& key) { return At(DeviceList(key), DeviceTorvane::kDescriptionToUse); }
    // Replaces the log with the lines of this one selection, so that later counts are not mixed
    // with those of an earlier call.
    bool Select(DeviceTorvane& device, std::string& data, bool& zipped) {
        bool ok = false;
        log = capture.Capture([&] { ok = device.GetSelectedDeviceDescription(data, zipped); });
        return ok;
    }
    // Takes the file name from location 0, so it is the path of the cached copy only while that
    // location is the selected one.
    std::string CachedPath(DeviceTorvane& device, const std::string& key) {
        return device.GetDeviceCacheDirectory() + "/" + Text(Location(key, 0), DeviceTorvane::kFileName);
    }
    // The bytes the camera keeps in its memory for its description.
    std::string DeviceBytes(const std::string& key) {
        // Address and size come from the published properties, so the device must be enumerated
        // first. The bytes themselves are fetched through the simulator's control client and not
        // through DeviceTorvane, which gives the tests an independent expectation.
        const Handle l = Location(key, 0);
        std::string bytes(static_cast<size_t>(prop::ReadInt64(At(l, DeviceTorvane::kFileSize))), '\0');
        maker->Call(maker->ReadRegister, key.c_str(),
                    static_cast<uint64_t>(prop::ReadInt64(At(l, DeviceTorvane::kFileAddress))), bytes.data(),
                    bytes.size());
        return bytes;
    }

    // Set once in the constructor from the address of the client that Sim returns; the fixture
    // does not delete it.
    zksim::SimControlClient* maker = nullptr;
    ProducerFolder folder;
    // Temporary directory for the host side of the tests: description files, download destinations
    // and the custom data directory.
    std::string files;
};

// Checks the sub-list of a location by position as well as by name, because the rest of the code
// reaches these properties by their fixed positions.
TEST_F(Descriptions, TheDeviceMemoryLocationIsPublishedAndSelected) {
    Enumerated(kMakerCamera);
    const Handle locations = Locations(kMakerCamera);
    ASSERT_EQ(prop::Children(locations).size(), 1u);
    const Handle l = Location(kMakerCamera, 0);
    EXPECT_EQ(prop::Name(l), "XMLLocation0");
    struct Row {
        uint16_t position;
        const char* name;
    };
    const Row rows[] = {
        {DeviceTorvane::kFileLocation, "FileLocation"},
        {DeviceTorvane::kFileName, "FileName"},
        {DeviceTorvane::kFileAddress, "FileAddress"},
        {DeviceTorvane::kFileSize, "FileSize_bytes"},
        {DeviceTorvane::kFileSchemaVersionMajor, "FileSchemaVersionMajor"},
        {DeviceTorvane::kFileSchemaVersionMinor, "FileSchemaVersionMinor"},
        {DeviceTorvane::kFileVersionMajor, "FileVersionMajor"},
        {DeviceTorvane::kFileVersionMinor, "FileVersionMinor"},
        {DeviceTorvane::kFileVersionSubMinor, "FileVersionSubMinor"},
        {DeviceTorvane::kFileSHA1Hash, "FileSHA1Hash"},
        {DeviceTorvane::kDownload, "Download@i"},
        {DeviceTorvane::kDestinationDirectory, "DestinationDirectory"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Stops at a missing position, since asking for the name of an invalid handle would only
        // hide the real failure.
        ASSERT_NE(At(l, row.position), prop::kInvalid);
        EXPECT_EQ(prop::Name(At(l, row.position)), row.name);
    }
    EXPECT_EQ(Text(l, DeviceTorvane::kFileLocation), "DeviceMemory");
    EXPECT_TRUE(zk::EndsWith(Text(l, DeviceTorvane::kFileName), ".zip"))
        << "the maker's camera serves it zipped";
    // A nonzero value count means that this producer reports a digest for the file.
    EXPECT_EQ(prop::ValueCount(At(l, DeviceTorvane::kFileSHA1Hash)) > 0, true);
    EXPECT_EQ(Text(l, DeviceTorvane::kDestinationDirectory), Device(kMakerCamera).GetDeviceCacheDirectory());
    EXPECT_EQ(Text(DeviceList(kMakerCamera), DeviceTorvane::kDescriptionToUse), "XMLLocation0");
    // The value of a location is 100 plus its URL index, so index 0 becomes 100. The value 0 is
    // kept for the custom file.
    EXPECT_EQ(prop::TranslationTable(ToUse(kMakerCamera)),
              (std::vector<std::pair<std::string, int64_t>>{{"CustomFile", 0}, {"XMLLocation0", 100}}));
}

// The two kinds of file end differently: a zip archive is returned exactly as stored, while a
// plain description gets one zero byte appended so that it can be used as a C string.
TEST_F(Descriptions, PlainAndZippedDescriptionsAreReadFromDeviceMemory) {
    // The option is set before the enumeration, so the published size, name and digest already
    // describe the plain file.
    maker->Call(maker->SetCameraOption, kMakerU3VCamera, "Zipped", "0");
    Enumerated(kMakerCamera);
    DeviceTorvane& zippedCamera = Device(kMakerCamera);
    std::string data;
    bool zipped = false;
    ASSERT_TRUE(Select(zippedCamera, data, zipped));
    EXPECT_TRUE(zipped);
    EXPECT_EQ(data, DeviceBytes(kMakerCamera)) << "a zip archive as stored, without a terminator";
    // "PK" are the first two bytes of an ordinary zip archive.
    EXPECT_EQ(data.substr(0, 2), "PK");

    DeviceTorvane& plainCamera = Device(kMakerU3VCamera);
    ASSERT_TRUE(Select(plainCamera, data, zipped));
    EXPECT_FALSE(zipped);
    // The returned length is therefore the file size plus one.
    EXPECT_EQ(data, maker->Description(kMakerU3VCamera) + std::string(1, '\0'));
    EXPECT_EQ(plainCamera.GetDeviceHandle(), nullptr) << "the temporary open is closed again";
}

// The cache once stored a plain file one byte short, so its digest never
// matched and every open read the device again.
TEST_F(Descriptions, ASecondSelectionUsesTheCachedCopyForPlainAndZippedFiles) {
    maker->Call(maker->SetCameraOption, kMakerU3VCamera, "Zipped", "0");
    Create();
    ASSERT_EQ(Enumerate(), 2u);
    // Both cameras run through the same steps because the terminator of the plain file is the
    // critical difference: it belongs to the returned data but neither to the cached file nor to
    // the digest.
    for (const char* key : {kMakerCamera, kMakerU3VCamera}) {
        SCOPED_TRACE(key);
        DeviceTorvane& device = Device(key);
        std::string first;
        std::string second;
        bool zipped = false;
        ASSERT_TRUE(Select(device, first, zipped));
        EXPECT_EQ(Lines("Downloading a fresh copy"), 1u);
        // Compared with the device's bytes and not with the first result, which for the plain file
        // is one byte longer.
        EXPECT_EQ(ReadFile(CachedPath(device, key)), DeviceBytes(key))
            << "the cache holds what the digest covers";
        // Taken after the first selection and after DeviceBytes, so that only reads made by the
        // second selection could change the count.
        const uint32_t reads = maker->CallCount("GCReadPort");
        ASSERT_TRUE(Select(device, second, zipped));
        EXPECT_EQ(Lines("Skipping file download. Will use cached file"), 1u);
        // The shorter text also covers the "Downloading a fresh copy" line.
        EXPECT_EQ(Lines("Downloading"), 0u);
        EXPECT_EQ(maker->CallCount("GCReadPort"), reads) << "the device is not read";
        EXPECT_EQ(second, first) << "a cached copy gives what a fresh read gives";
    }
}

// Runs three selections: the first fills the cache, the second finds the damage and repairs it,
// and the third shows that the repaired copy is accepted.
TEST_F(Descriptions, ADamagedCachedCopyIsReadAfreshAndReplaced) {
    DeviceTorvane& device = Enumerated(kMakerCamera);
    std::string data;
    bool zipped = false;
    ASSERT_TRUE(Select(device, data, zipped));
    const std::string cached = CachedPath(device, kMakerCamera);
    // Seven bytes replace the whole cached file, so its digest can no longer be the one reported
    // for the description.
    WriteFile(cached, "damaged");
    std::string again;
    ASSERT_TRUE(Select(device, again, zipped));
    EXPECT_EQ(Lines("did not match the one reported by the device"), 1u);
    EXPECT_EQ(Lines("Downloading a fresh copy"), 1u);
    EXPECT_EQ(again, data);
    EXPECT_EQ(ReadFile(cached), DeviceBytes(kMakerCamera)) << "the cache is rewritten";
    ASSERT_TRUE(Select(device, again, zipped));
    EXPECT_EQ(Lines("Will use cached file"), 1u);
}

// A fresh read whose digest does not match used to be handed on (and
// cached) as if it were good.
TEST_F(Descriptions, ADescriptionThatDoesNotMatchItsDigestIsNotUsedNorCached) {
    DeviceTorvane& device = Enumerated(kMakerCamera);
    const Handle l = Location(kMakerCamera, 0);
    const uint64_t address = static_cast<uint64_t>(prop::ReadInt64(At(l, DeviceTorvane::kFileAddress)));
    const char garbage[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    // Overwrites bytes 64 to 71 of the stored file after the enumeration. The published digest
    // still belongs to the old content, so the fresh read cannot match it.
    maker->Call(maker->WriteRegister, kMakerCamera, address + 64, garbage, sizeof garbage);
    // Starts with content so that the check for an empty string proves that a failed selection
    // clears the output.
    std::string data = "old";
    bool zipped = false;
    EXPECT_FALSE(Select(device, data, zipped));
    // The message names the selection value, which is 100 for the location with index 0.
    EXPECT_EQ(Lines("SHA1 hash mismatch detected at XML description location 100"), 1u);
    EXPECT_TRUE(data.empty());
    EXPECT_FALSE(FileExists(CachedPath(device, kMakerCamera)));
}

// The length comes from the device: a huge one must not be allocated.
TEST_F(Descriptions, ALengthBeyondTheBoundIsRefusedBeforeAnyRead) {
    DeviceTorvane& device = Enumerated(kMakerCamera);
    const Handle size = At(Location(kMakerCamera, 0), DeviceTorvane::kFileSize);
    // Replaces the published length with 1099511627776 bytes. The selection takes the length from
    // this property, so the simulated camera itself need not be changed.
    prop::WriteInt64(size, int64_t(1) << 40, 0, prop::kDriver);
    const uint32_t reads = maker->CallCount("GCReadPort");
    std::string data;
    bool zipped = false;
    EXPECT_FALSE(Select(device, data, zipped));
    EXPECT_EQ(Lines("is out of range"), 1u);
    // The unchanged count shows that the bound is checked before the port is read for the first
    // time.
    EXPECT_EQ(maker->CallCount("GCReadPort"), reads);
}

TEST_F(Descriptions, AFileURLIsReadFromTheHostAndSkippedURLsKeepTheirIndex) {
    const std::string path = files + "/described.xml";
    WriteFile(path, "<RegisterDescription/>");
    // Index 1 names no supported scheme and gets no sub-list; index 3 is a
    // web location; index 4 is a device-memory URL of length 0.
    for (const std::string& url : std::vector<std::string>{
             "ftp://host/a.xml", "file://" + path, "http://host.invalid/web.xml", "local:empty.xml;10000;0"})
        maker->Call(maker->SetCameraOption, kMakerCamera, "ExtraUrl", url.c_str());
    // The camera's own URL has index 0 and the four extra ones follow as 1 to 4 in the order they
    // were added.
    DeviceTorvane& device = Enumerated(kMakerCamera);
    // Sub-lists exist for the indices 0, 2 and 3 only.
    EXPECT_EQ(prop::Children(Locations(kMakerCamera)).size(), 3u);
    EXPECT_EQ(Location(kMakerCamera, 1), prop::kInvalid);
    EXPECT_EQ(Location(kMakerCamera, 4), prop::kInvalid);
    // Skipped URLs leave a gap and do not move the later ones up. Otherwise a name or a selection
    // value would point to a different URL.
    EXPECT_EQ(prop::Name(Location(kMakerCamera, 2)), "XMLLocation2");
    EXPECT_EQ(Text(Location(kMakerCamera, 2), DeviceTorvane::kFileLocation), "LocalDirectory");
    EXPECT_EQ(Text(Location(kMakerCamera, 3), DeviceTorvane::kFileLocation), "Web");
    // The location in a host directory has no download method, unlike the one in device memory.
    EXPECT_EQ(At(Location(kMakerCamera, 2), DeviceTorvane::kDownload), prop::kInvalid);
    // Index 2 gives the value 102. The web location would be 103, but although it has a sub-list
    // it cannot be selected.
    EXPECT_EQ(prop::TranslationTable(ToUse(kMakerCamera)),
              (std::vector<std::pair<std::string, int64_t>>{
                  {"CustomFile", 0}, {"XMLLocation0", 100}, {"XMLLocation2", 102}}))
        << "no entry for the web location";

    prop::WriteString(ToUse(kMakerCamera), "XMLLocation2");
    std::string data;
    // Starts as true to show that a plain file resets it.
    bool zipped = true;
    ASSERT_TRUE(Select(device, data, zipped)) << log;
    EXPECT_FALSE(zipped);
    EXPECT_EQ(data, std::string("<RegisterDescription/>") + std::string(1, '\0'));

    zk::ByteBuffer buffer;
    // Asks for index 3 directly, because the web location has no entry through which it could be
    // selected.
    log = capture.Capture([&] { EXPECT_FALSE(device.GetDescriptionData(3, buffer)); });
    EXPECT_EQ(Lines("Can't obtain file"), 1u);
    EXPECT_EQ(Lines("from Web"), 1u);
}

TEST_F(Descriptions, MalformedURLsGetNoLocationAndAnUnreadableListNone) {
    // Index 1: a device-memory name without an extension.
    maker->Call(maker->SetCameraOption, kMakerCamera, "ExtraUrl", "local:noextension;10000;100");
    // Both calls fail, so neither the number of URLs nor a single URL can be obtained during the
    // enumeration.
    maker->Call(maker->InjectError, "GCGetNumPortURLs", -1001, -1, 0u);
    maker->Call(maker->InjectError, "GCGetPortURL", -1001, -1, 0u);
    Create();
    ASSERT_EQ(Enumerate(), 2u);
    EXPECT_EQ(prop::Children(Locations(kMakerCamera)).size(), 0u) << "the URL list could not be read";
    // With no location published, the custom file is the only choice left. The device itself stays
    // usable as far as its state is concerned.
    EXPECT_EQ(Text(DeviceList(kMakerCamera), DeviceTorvane::kDescriptionToUse), "CustomFile");
    EXPECT_EQ(Text(DeviceList(kMakerCamera), zk::DeviceBase::kState), "Present");
    std::string data;
    bool zipped = false;
    EXPECT_FALSE(Select(Device(kMakerCamera), data, zipped)) << "no custom file named";

    maker->Call(maker->ClearInjections);
    // Called on the existing device object, with no new enumeration. The malformed URL at index 1
    // is logged and skipped, while index 0 gets its sub-list.
    log = capture.Capture([&] { Device(kMakerCamera).UpdateDescriptionURLInfo(); });
    EXPECT_EQ(prop::Children(Locations(kMakerCamera)).size(), 1u) << "a later call fills the list";
    EXPECT_EQ(Lines("Invalid filename(string: noextension, URL index: 1)"), 1u);
    EXPECT_NE(Location(kMakerCamera, 0), prop::kInvalid);
    // The selection moves from the custom file to the first location as soon as there is one.
    EXPECT_EQ(Text(DeviceList(kMakerCamera), DeviceTorvane::kDescriptionToUse), "XMLLocation0");
}

TEST_F(Descriptions, AFileURLThatPointsNowhereYieldsNoDescription) {
    maker->Call(maker->SetCameraOption, kMakerCamera, "ExtraUrl",
                ("file://" + files + "/missing.xml").c_str());
    DeviceTorvane& device = Enumerated(kMakerCamera);
    // 101 stands for URL index 1, the extra URL. The location is published although the file does
    // not exist; the failure appears only when the selection opens it.
    prop::WriteInt(ToUse(kMakerCamera), 101);
    std::string data;
    bool zipped = false;
    EXPECT_FALSE(Select(device, data, zipped));
    EXPECT_GE(Lines("Cannot open file"), 1u);
}

// Goes through the selection values that refer to no published location and through the custom
// file, whose kind follows from the named file.
TEST_F(Descriptions, TheCustomFileAndUnhandledSelections) {
    DeviceTorvane& device = Enumerated(kMakerCamera);
    const Handle custom = At(DeviceList(kMakerCamera), DeviceTorvane::kCustomDescriptionFileName);
    // Not a real archive. The bytes come back unchanged, which shows that the selection passes an
    // archive on without unpacking it.
    WriteFile(files + "/own.ZIP", "PKzip");
    WriteFile(files + "/empty.txt", "");
    WriteFile(files + "/noextension", "x");
    // The expected data and zip flag apply to rows that succeed, the expected log line to rows
    // that fail.
    const struct {
        const char* fault;
        int32_t selection;
        std::string file;
        bool ok;
        bool zipped;
        std::string data;
        const char* line;
    } rows[] = {
        {"a zip archive is reported as such", 0, files + "/own.ZIP", true, true, "PKzip", ""},
        {"an empty file gives one terminator", 0, files + "/empty.txt", true, false, std::string(1, '\0'),
         ""},
        {"no extension", 0, "noextension", false, false, "", "Invalid file extension"},
        {"beyond the last location", 228, "", false, false, "", "Unhandled device description location(228)"},
        {"below the first location", 50, "", false, false, "", "Unhandled device description location(50)"},
        {"a location without a sub-list", 105, "", false, false, "",
         "Unhandled device description location(105)"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.fault);
        // Adds an entry for the value first, so that the property can take a number that belongs
        // to no location. For example, 105 would be URL index 5, which this camera does not have.
        prop::AddTranslation(ToUse(kMakerCamera), "Value" + std::to_string(row.selection), row.selection);
        prop::WriteInt(ToUse(kMakerCamera), row.selection);
        // Rows without a file leave the name of an earlier row in place. This does not matter,
        // because their selection is not 0 and the custom file is not consulted.
        if (!row.file.empty())
            prop::WriteString(custom, row.file);
        std::string data;
        // Starts as the opposite of the expected value, so a flag that is never written is
        // noticed.
        bool zipped = !row.zipped;
        EXPECT_EQ(Select(device, data, zipped), row.ok);
        if (row.ok) {
            EXPECT_EQ(zipped, row.zipped);
            EXPECT_EQ(data, row.data);
        } else {
            EXPECT_EQ(Lines(row.line), 1u) << log;
        }
    }
}

TEST_F(Descriptions, DownloadWritesTheWholeFileIntoTheDestinationAndNowhereElse) {
    // With a plain file, the downloaded bytes can be compared directly with the simulator's
    // description text.
    maker->Call(maker->SetCameraOption, kMakerU3VCamera, "Zipped", "0");
    Enumerated(kMakerU3VCamera);
    const Handle l = Location(kMakerU3VCamera, 0);
    const std::string destination = files + "/out";
    // The destination is created here because the download does not create missing folders, as the
    // last step of this test shows.
    ASSERT_EQ(::mkdir(destination.c_str(), 0700), 0);
    prop::WriteString(At(l, DeviceTorvane::kDestinationDirectory), destination);
    const std::string name = Text(l, DeviceTorvane::kFileName);
    EXPECT_EQ(prop::CallInt(At(l, DeviceTorvane::kDownload), {prop::Int(0)}), 0);
    // Unlike the data of a selection, the downloaded file carries no terminating zero byte.
    EXPECT_EQ(ReadFile(destination + "/" + name), maker->Description(kMakerU3VCamera))
        << "every byte of the file, nothing appended";

    // A name from the device cannot leave the chosen folder.
    prop::WriteString(At(l, DeviceTorvane::kFileName), "../escaped.xml", 0, prop::kDriver);
    // The trailing slash also checks that a destination is accepted with or without one.
    prop::WriteString(At(l, DeviceTorvane::kDestinationDirectory), destination + "/");
    EXPECT_EQ(prop::CallInt(At(l, DeviceTorvane::kDownload), {prop::Int(0)}), 0);
    EXPECT_FALSE(FileExists(files + "/escaped.xml"));
    EXPECT_TRUE(FileExists(destination + "/..@escaped.xml"));

    prop::WriteString(At(l, DeviceTorvane::kDestinationDirectory), files + "/no/such/folder");
    log = capture.Capture(
        [&] { EXPECT_EQ(prop::CallInt(At(l, DeviceTorvane::kDownload), {prop::Int(0)}), -2122); });
    // The failure is reported twice: as the method's result and as a line in the log.
    EXPECT_EQ(Lines("Could not open file"), 1u);
}

TEST_F(Descriptions, TheRefreshFollowsAChangedDescription) {
    DeviceTorvane& device = Enumerated(kMakerCamera);
    const Handle l = Location(kMakerCamera, 0);
    const int64_t before = prop::ReadInt64(At(l, DeviceTorvane::kFileSize));
    // Removing a feature changes the description and with it the size of the stored file, while
    // the published properties still hold the old values.
    maker->Call(maker->EditFeature, kMakerCamera, "remove", "Gain", "");
    device.UpdateXMLDescriptionSublists();
    // Read through the handle taken before the refresh, so the refresh must update the existing
    // sub-list and not replace it.
    EXPECT_NE(prop::ReadInt64(At(l, DeviceTorvane::kFileSize)), before);
    EXPECT_EQ(prop::ReadInt64(At(l, DeviceTorvane::kFileSize)),
              static_cast<int64_t>(DeviceBytes(kMakerCamera).size()));
    std::string data;
    bool zipped = false;
    ASSERT_TRUE(Select(device, data, zipped)) << "the new digest goes with the new file";
    EXPECT_EQ(Lines("SHA1 hash mismatch"), 0u);
}

TEST_F(Descriptions, ByteOrderAndCacheFolderHelpers) {
    DeviceTorvane& gev = Enumerated(kMakerCamera);
    DeviceTorvane& u3v = Device(kMakerU3VCamera);
    // GigE Vision registers are big-endian, so on a little-endian host the four bytes are
    // reversed: 11 22 33 44 becomes 44 33 22 11. USB3 Vision registers are little-endian and the
    // value stays as it is. Both expectations assume a little-endian host.
    EXPECT_EQ(gev.ConvertToDeviceByteOrder(0x11223344u), 0x44332211u);
    EXPECT_EQ(u3v.ConvertToDeviceByteOrder(0x11223344u), 0x11223344u);
    gev.UpdatePacketSizeNegotiationSupport(0x01020334);
    EXPECT_TRUE(gev.IsPacketSizeNegotiationSupported()) << "a GigE Vision camera of a family that negotiates";
    u3v.UpdatePacketSizeNegotiationSupport(0x01020334);
    EXPECT_FALSE(u3v.IsPacketSizeNegotiationSupported()) << "USB3 Vision has no packet size";
    prop::WriteString(At(DeviceList(kMakerCamera), zk::DeviceBase::kCustomDataDirectory), files + "/data/");
    // The cache is the "genicam" folder below the custom data directory; the trailing slash of
    // that directory is not doubled.
    EXPECT_EQ(gev.GetDeviceCacheDirectory(), files + "/data/genicam");
}

// On a producer that reports no digests, the maker's devices name the
// digest in the file name ("<name>.<40 hex digits>.<extension>").
TEST_F(Descriptions, TheMakersDevicesNameTheDigestInTheFileNameOnOtherProducers) {
    zksim::SimControlClient& third = Sim(kThird);
    folder.Link("zkSimProducer.cti", kThird);
    const char* serial = "TX000077";
    // For a device of this producer the key is the serial number followed by the producer's file
    // name in parentheses.
    const std::string key = std::string(serial) + "(zkSimProducer.cti)";
    third.Call(third.AddCamera, "Custom0", "maker", serial);
    // Where the camera keeps its description, from a first device object.
    Create();
    Enumerate();
    ASSERT_NE(DeviceList(key), prop::kInvalid) << log;
    const Handle first = Location(key, 0);
    const uint64_t address = static_cast<uint64_t>(prop::ReadInt64(At(first, DeviceTorvane::kFileAddress)));
    std::string bytes(static_cast<size_t>(prop::ReadInt64(At(first, DeviceTorvane::kFileSize))), '\0');
    third.Call(third.ReadRegister, serial, address, static_cast<void*>(bytes.data()), bytes.size());
    // The URLs added below are read when a new device object is enumerated, so the first
    // enumerator is destroyed. The address and the bytes have been copied by then.
    Destroy();

    // The digest covers the file as stored in the device, that is, the zip archive and not the
    // text inside it.
    zk::CSHA1 sha;
    sha.update(bytes.data(), static_cast<uint32_t>(bytes.size()));
    sha.final();
    unsigned char digest[20] = {};
    sha.getDigest(digest);
    std::string hex;
    // Two digits for each of the 20 bytes give the 40 digits that the file name must contain.
    for (const unsigned char b : digest)
        hex += zk::FormatString("%02x", b);
    std::string wrong = hex;
    // Changes one digit to another valid one. The name keeps its form, so the failure must come
    // from the comparison and not from parsing the name.
    wrong[0] = wrong[0] == '0' ? '1' : '0';
    // Both numbers are written in hexadecimal: address 0x10000 and a length of 100 bytes would
    // give ";10000;64".
    const std::string where =
        zk::FormatString(";%llx;%zx", static_cast<unsigned long long>(address), bytes.size());
    // Both URLs point to the same bytes and differ only in the digest in the name. The correct one
    // gets index 1 and selection value 101, the wrong one index 2 and value 102.
    for (const std::string& name : {hex, wrong})
        third.Call(third.SetCameraOption, serial, "ExtraUrl",
                   ("Local:camera." + name + ".zip" + where).c_str());
    Create();
    Enumerate();
    // The pointer form of the cast lets a missing device fail the assertion below, with the log as
    // explanation.
    DeviceTorvane* device = dynamic_cast<DeviceTorvane*>(enumerator->FindDevice(key));
    ASSERT_NE(device, nullptr) << log;

    EXPECT_EQ(At(Location(key, 1), DeviceTorvane::kFileSHA1Hash), prop::kInvalid)
        << "no digest from the producer";

    prop::WriteInt(ToUse(key), 101);
    std::string data;
    bool zipped = false;
    // The first selection reads the device and fills the cache; the second, below, must find that
    // copy.
    ASSERT_TRUE(Select(*device, data, zipped)) << log;
    EXPECT_EQ(data, bytes);
    ASSERT_TRUE(Select(*device, data, zipped));
    EXPECT_EQ(Lines("Will use cached file"), 1u) << "the name's digest matches the cached copy";

    prop::WriteInt(ToUse(key), 102);
    EXPECT_FALSE(Select(*device, data, zipped)) << "the data do not match the digest in the name";
    EXPECT_EQ(Lines("SHA1 hash mismatch detected at XML description location 102"), 1u);
}

} // namespace
} // namespace disctest
