// "FileExchange" through the exports as a host drives it: a description
// file uploaded into the S camera's flash, and a firmware file stored in the
// X camera through its file access, each read back from the camera.
#include "E2ESupport.h"
#include "host/Host.h"
#include "host/Methods.h"
#include "propstore/PropClient.h"
#include "simproducer/SimControlClient.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace {

std::vector<uint8_t> Pattern(size_t size) {
    std::vector<uint8_t> b(size);
    uint32_t x = 12345;
    for (uint8_t& c : b) {
        x = x * 1103515245u + 12345u;
        c = static_cast<uint8_t>(x >> 16);
    }
    return b;
}

class FileExchangeE2E : public testing::Test {
protected:
    FileExchangeE2E() {
        sim_.Call(sim_.Reset);
        sim_.Call(sim_.AddCamera, "GEV0", "maker-s", "TS000001");
        host_ = std::make_unique<zkhost::Host>();
        host_->Enumerate();
    }
    void Open(const char* serial) { device_ = host_->Open(host_->SelectDevice(serial)); }
    std::string Write(const std::string& name, const std::vector<uint8_t>& bytes) {
        const std::string path = data + "/" + name;
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return path;
    }
    std::vector<uint8_t> Memory(const char* serial, uint64_t address, size_t size) {
        std::vector<uint8_t> b(size);
        sim_.Call(sim_.ReadRegister, serial, address, static_cast<void*>(b.data()), size);
        return b;
    }

    zktest::ScopedEnv path_{"GENICAM_GENTL64_PATH", zktest::ProducerDirectory()};
    std::string data = zktest::MakeTempDirectory("e2e-file-exchange");
    zktest::ScopedEnv data_{"HALVORA_ACQUIRE_DATA_DIR", data};
    zktest::ScopedEnv features_{"HALVORA_ACQUIRE_FEATURES_FILE_DIR", ""};
    zksim::SimControlClient sim_{zktest::ProducerDirectory() + "/zkGenTLProducer.cti"};
    std::unique_ptr<zkhost::Host> host_;
    std::unique_ptr<zkhost::Device> device_;
};

TEST_F(FileExchangeE2E, TheSCameraStoresADescriptionFileInItsFlash) {
    Open("TS000001");
    const std::vector<uint8_t> file = Pattern(150000);
    device_->Set("FileExchange/SourceFileName", Write("camera.xml", file));
    EXPECT_EQ(device_->Call("FileExchange/DoFileUpload@i").value, 0)
        << device_->Get("FileExchange/LastResult");
    EXPECT_EQ(device_->Get("FileExchange/LastResult"), "No error");
    EXPECT_EQ(Memory("TS000001", 0x41280000, file.size()), file);
    const std::vector<uint8_t> url = Memory("TS000001", 0xB0000200, 512);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(url.data())), "Local:camera.xml;41280000;249f0");
    EXPECT_EQ(sim_.Value("TS000001", "FlashSaves"), 1u);
    EXPECT_EQ(sim_.Value("TS000001", "ManufacturerMode"), 0u);
}

TEST_F(FileExchangeE2E, TheXCameraStoresAFirmwareFileWithoutARestart) {
    Open("TX000001");
    const std::vector<uint8_t> file = Pattern(3000);
    device_->Set("FileExchange/SourceFileName", Write("firmware.bin", file));
    EXPECT_EQ(device_->Call("FileExchange/DoFileUpload@i").value, 0)
        << device_->Get("FileExchange/LastResult");
    EXPECT_EQ(device_->Get("FileExchange/LastResult"), "File successfully uploaded to device");
    size_t size = 0;
    sim_.GetFile("TX000001", 0, nullptr, &size);
    std::vector<uint8_t> stored(size);
    sim_.Call(sim_.GetFile, "TX000001", int64_t{0}, static_cast<void*>(stored.data()), &size);
    EXPECT_EQ(stored, file);
    EXPECT_EQ(sim_.Value("TX000001", "Resets"), 0u);
    EXPECT_EQ(sim_.Value("TX000001", "FirmwareUpdates"), 1u);
}

// The wrapper code of a camera in the "DeviceSpecific" layout holds a class
// for the device's own system settings, found below the system settings.
TEST_F(FileExchangeE2E, TheWrapperCodeHoldsTheDeviceSpecificParameters) {
    Open("TX000001");
    const std::string file = data + "/wrapper.h";
    device_->Set("CodeGeneration/OutputFileName", file);
    ASSERT_EQ(device_->Call("CodeGeneration/GenerateCode@i").value, 0)
        << device_->Get("CodeGeneration/LastResult");
    std::ifstream in(file);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t at =
        text.find("class DeviceSpecificParameters : public Halvora::acquire::ComponentCollection");
    ASSERT_NE(at, std::string::npos);
    const size_t end = text.find("};", at);
    EXPECT_NE(text.substr(at, end - at).find("DeviceComponentLocator locator(pDev, dltSystemSettings"),
              std::string::npos);
}

} // namespace
