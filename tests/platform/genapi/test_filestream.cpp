// Device files over the file access features of the simulated device.
#include <gtest/gtest.h>

#include <numeric>

#include "GenApiTestSupport.h"
#include "genapi/Filestream.h"

namespace {

using namespace GenApi;
using zkgenapitest::DeviceMap;

std::string Pattern(size_t size) {
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>(i * 7 + 3);
    return bytes;
}

TEST(GenApiFileStream, WritesInPiecesOfTheBufferAndReadsBack) {
    DeviceMap d;
    std::string firmware = Pattern(100);
    {
        ODevFileStream out(d.Map(), "DeviceFirmware");
        ASSERT_TRUE(out.good()) << out.GetLastError();
        out.write(firmware.data(), std::streamsize(firmware.size()));
        out.close();
        EXPECT_TRUE(out.good()) << out.GetLastError();
    }
    std::vector<uint8_t>& stored = d.device.files[0];
    EXPECT_EQ(std::string(stored.begin(), stored.end()), firmware);
    EXPECT_EQ(d.device.fileWrites, 4); // 100 bytes through a 32-byte buffer

    IDevFileStream in(d.Map(), "DeviceFirmware");
    ASSERT_TRUE(in.good()) << in.GetLastError();
    std::string back((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(back, firmware);
    EXPECT_FALSE(in.bad());
}

TEST(GenApiFileStream, AdapterRunsEachOperation) {
    DeviceMap d;
    FileProtocolAdapter adapter;
    ASSERT_TRUE(adapter.attach(d.Map()));
    EXPECT_EQ(adapter.getBufSize("UserData", std::ios_base::out), 32);
    EXPECT_TRUE(adapter.openFile("UserData", std::ios_base::out | std::ios_base::trunc));
    std::string data = Pattern(40);
    EXPECT_EQ(adapter.write(data.data(), 0, 40, "UserData"), 40);
    EXPECT_EQ(adapter.write(data.data(), 40, 8, "UserData"), 8);
    EXPECT_TRUE(adapter.closeFile("UserData"));
    EXPECT_EQ(adapter.getFileSize("UserData"), 48);
    EXPECT_TRUE(adapter.openFile("UserData", std::ios_base::in));
    char back[64] = {};
    EXPECT_EQ(adapter.read(back, 4, 64, "UserData"), 44); // bounded by FileSize
    EXPECT_EQ(std::string(back, 36), data.substr(4, 36));
    EXPECT_TRUE(adapter.closeFile("UserData"));
    EXPECT_TRUE(adapter.deleteFile("UserData"));
    EXPECT_EQ(adapter.getFileSize("UserData"), 0);
    EXPECT_EQ(d.device.files[0].size(), 0u); // the other file is untouched
}

TEST(GenApiFileStream, DeviceFailuresRaiseAndFailTheStream) {
    DeviceMap d;
    FileProtocolAdapter adapter;
    ASSERT_TRUE(adapter.attach(d.Map()));
    adapter.openFile("DeviceFirmware", std::ios_base::out);
    d.device.failWrites = true;
    try {
        adapter.write("abcd", 0, 4, "DeviceFirmware");
        ADD_FAILURE() << "no exception";
    } catch (const GenICam::RuntimeException& e) {
        EXPECT_NE(std::string(e.GetDescription()).find("FileOperationStatus 'Failure' for Write"),
                  std::string::npos)
            << e.GetDescription();
    }
    EXPECT_THROW(adapter.closeFile("UserData"), GenICam::RuntimeException); // not open

    ODevFileStream out(d.Map(), "DeviceFirmware");
    ASSERT_TRUE(out.good());
    std::string data = Pattern(64);
    out.write(data.data(), std::streamsize(data.size()));
    out.flush();
    EXPECT_FALSE(out.good());
    EXPECT_NE(out.GetLastError().find("Failure"), std::string::npos) << out.GetLastError();
}

TEST(GenApiFileStream, UnknownFilesAndDevicesWithoutFileAccessFail) {
    DeviceMap d;
    ODevFileStream out(d.Map(), "NoSuchFile");
    EXPECT_FALSE(out.good());
    EXPECT_NE(out.GetLastError().find("no file 'NoSuchFile'"), std::string::npos) << out.GetLastError();
    FileProtocolAdapter adapter;
    adapter.attach(d.Map());
    EXPECT_THROW(adapter.openFile("NoSuchFile", std::ios_base::out), GenICam::InvalidArgumentException);
    EXPECT_THROW(adapter.openFile("UserData", std::ios_base::openmode{}), GenICam::InvalidArgumentException);

    auto plain = zkgenapitest::TestMap::FromNodes("<Integer Name=\"A\"><Value>1</Value></Integer>");
    EXPECT_FALSE(adapter.attach(plain->ref._Ptr));
    ODevFileStream none(plain->ref._Ptr, "DeviceFirmware");
    EXPECT_FALSE(none.good());
}

TEST(GenApiFileStream, AnOperationThatNeverFinishesTimesOut) {
    DeviceMap d;
    d.device.hangFileOperations = true;
    FileProtocolAdapter adapter;
    ASSERT_TRUE(adapter.attach(d.Map()));
    adapter.setTimeout(50);
    EXPECT_THROW(adapter.openFile("DeviceFirmware", std::ios_base::out), GenICam::TimeoutException);
}

} // namespace
