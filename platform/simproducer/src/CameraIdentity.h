// Who a virtual camera is: what discovery and the device information items
// report, and what its description file and bootstrap registers show.
#pragma once

#include <cstdint>
#include <string>

namespace zksim {

enum class CameraModel {
    Standard,    // a standard machine-vision camera (SFNC features)
    MakerGigE,   // the maker's own GigE Vision camera of the X model line (zk features on top)
    MakerS,      // the maker's GigE Vision camera of the S model line
    MakerU3,     // the maker's USB3 Vision camera (family 0x20000, boot programmer)
    MakerDrumlin // the maker's GigE Vision camera of the Drumlin line (family 0x50000)
};

// The maker's own cameras share their feature groups.
inline bool IsMakerModel(CameraModel model) {
    return model == CameraModel::MakerGigE || model == CameraModel::MakerS || model == CameraModel::MakerU3 ||
           model == CameraModel::MakerDrumlin;
}

struct CameraIdentity {
    CameraModel model = CameraModel::Standard;
    std::string vendor;
    std::string modelName;
    std::string serial;
    std::string userName;
    std::string version;                      // DeviceVersion
    std::string firmwareVersion;              // DeviceFirmwareVersion
    std::string manufacturerInfo;             // ManufacturerSpecificInformation
    std::string tlType;                       // of the interface it is plugged into
    uint64_t mac = 0;                         // six bytes in the low 48 bits
    uint32_t ip = 0, subnet = 0, gateway = 0; // host order
    uint64_t timestampFrequency = 1000000000; // ticks per second
    std::string latestFirmware;               // DEVICE_INFO_FIRMWARE_VERSION_LATEST (maker's producer)

    bool IsGigE() const { return tlType == "GEV"; }
    // The GenTL device ID: model and serial, unique per camera.
    std::string DeviceId() const;
};

CameraIdentity StandardCameraIdentity(const std::string& serial, const std::string& tlType);
CameraIdentity MakerCameraIdentity(const std::string& serial);
CameraIdentity MakerSCameraIdentity(const std::string& serial);
// MakerSetupCameras.cpp
CameraIdentity MakerU3CameraIdentity(const std::string& serial);
CameraIdentity MakerDrumlinCameraIdentity(const std::string& serial);

} // namespace zksim
