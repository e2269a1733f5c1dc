// A simulated camera opened as a driver opens a device of the GenTL
// enumerator: a device list with the GenTL entries the device function
// object reads, opened and closed through the simulated producer, and the
// GenTL driver object over it with the built-in device function objects.
#pragma once

#include "AppTestSupport.h"
#include "DriverTestSupport.h"
#include "GenTLTestSupport.h"
#include "driver/Torvane.h"
#include "driver/TorvaneDriverDevice.h"
#include "genapi/GenApi.h"
#include "zkGenTL/Consumer/GenICamFunc.h"
#include "zkGenTL/Consumer/GenTLFuncDevice.h"

#include <memory>
#include <string>
#include <vector>

namespace acqtest {

struct CameraSpec {
    const char* producer;
    const char* interfaceId;
    const char* serial;
};
extern const CameraSpec kThirdParty;    // SC100001 on the third party's producer
extern const CameraSpec kMakerU3V;      // SC000001 on the maker's producer
extern const CameraSpec kThirdPartyV13; // SC100001 on a GenTL 1.3 producer
extern const CameraSpec kMakerGEV;      // TX000001, the maker's own camera, on the maker's producer

class SimDevice : public drivertest::TestDevice, public zk::TorvaneDriverDevice, public zk::GenTLFuncDevice {
public:
    SimDevice(zk::GenTLProducerAdapter& adapter, zksim::SimControlClient& ctl, const CameraSpec& camera,
              const drivertest::DeviceOptions& options);
    ~SimDevice() override;

    // zk::TorvaneDriverDevice
    void SetDriver(zk::CDriver*) override {}
    void UpdateDescriptionURLInfo() override {}
    uint32_t GetFamilyCode() const override { return familyCode; }
    // zk::GenTLFuncDevice
    int32_t Open(uint32_t access) override;
    void Close() override;
    int32_t GetDesiredAccess() const override;
    bool GetSelectedDeviceDescription(std::string& data, bool& zipped) override;
    GenTL::DEV_HANDLE GetDeviceHandle() const override { return device_; }
    GenTL::PORT_HANDLE GetPortHandle() const override { return port_; }
    zk::GenTLProducerAdapter* GetProducerAdapter() const override { return &adapter_; }
    void Disconnect(bool) override { ++disconnects; }
    int32_t ValidateConnection(const std::string&) override { return ++validations, 1; }

    uint32_t familyCode = 0; // the product type code the enumerator would have found
    int opens = 0;
    int disconnects = 0;
    int validations = 0;
    bool failDescription = false;

private:
    zk::GenTLProducerAdapter& adapter_;
    zksim::SimControlClient& ctl_;
    CameraSpec camera_;
    GenTL::IF_HANDLE interface_ = nullptr;
    GenTL::DEV_HANDLE device_ = nullptr;
    GenTL::PORT_HANDLE port_ = nullptr;
};

struct RigOptions {
    int32_t acquisitionStartStop = 0; // 1: "User"
    int32_t requestCount = 4;
    std::vector<std::pair<std::string, std::string>> cameraOptions = {{"Unlimited", "1"}};
    int32_t desiredAccess = 3;       // "Control"
    bool openDriver = true;          // false: OpenDriver opens it later
    zk::LogMsgWriter* log = nullptr; // the device's log writer (null: the library's)
    int32_t registerErrorEvent = -1; // the device's "RegisterErrorEvent" (-1: the list has none)
};

// One camera, its producer and a driver object over it.
class Rig {
public:
    explicit Rig(const CameraSpec& camera, const RigOptions& options = RigOptions());
    ~Rig();

    // Opens the driver object (again, after CloseDriver).
    void OpenDriver();
    zk::CTorvane& driver() { return *driver_; }
    zk::CGenICamFunc& device();
    drivertest::Application& app() { return *app_; }
    GenApi::CNodeMapRef& nodeMap();
    void CloseDriver() { app_.reset(), driver_.reset(); }

    // The feature through the device's node map.
    void SetEnum(const char* feature, const char* entry);
    void SetInt(const char* feature, int64_t value);
    void SetBool(const char* feature, bool value);
    int64_t GetInt(const char* feature);

    // Requests one image and waits for it: its number, or the wait's status.
    int32_t Capture(int32_t timeout_ms = 5000);
    int32_t Result(int32_t request);
    int64_t Info(int32_t request, const char* name);
    double InfoDouble(int32_t request, const char* name);
    const unsigned char* Data(int32_t request);
    int32_t ImageInt(int32_t request, const char* name);
    // Buffer addresses announced to the producer so far.
    std::vector<uintptr_t> AnnouncedBuffers();
    int32_t CallMethod(const char* name);

    CameraSpec camera;
    gentltest::Producer producer;
    zk::GenTLProducerAdapter* adapter = nullptr;
    std::unique_ptr<SimDevice> simDevice;

private:
    std::unique_ptr<zk::CTorvane> driver_;
    std::unique_ptr<drivertest::Application> app_;
};

// Whether the Mono8 image matches the simulated camera's pattern (the
// first 8 bytes hold the frame ID and are skipped).
bool MatchesMono8Pattern(const unsigned char* data, int width, int height, int pitch, int offsetX = 0,
                         int offsetY = 0);

} // namespace acqtest
