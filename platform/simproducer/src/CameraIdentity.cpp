#include "CameraIdentity.h"

#include <functional>

namespace zksim {

std::string CameraIdentity::DeviceId() const {
    std::string id = modelName + "_" + serial;
    for (char& c : id) {
        if (c == ' ')
            c = '_';
    }
    return id;
}

CameraIdentity StandardCameraIdentity(const std::string& serial, const std::string& tlType) {
    CameraIdentity id;
    id.model = CameraModel::Standard;
    id.vendor = "Sim Vision";
    id.modelName = "SimCam 2448";
    id.serial = serial;
    id.version = "1.0";
    id.firmwareVersion = "2.4.1";
    id.manufacturerInfo = "standard camera";
    id.tlType = tlType;
    id.mac = 0x02AA00000000ull | (std::hash<std::string>{}(serial)&0xFFFFFF);
    id.ip = 0x7F000064; // 127.0.0.100
    id.subnet = 0xFF000000;
    id.gateway = 0;
    id.timestampFrequency = 1000000000; // ns ticks
    return id;
}

// The maker's GigE Vision camera of the X model line: the model name holds
// "zkTorvane-X" and the manufacturer information ends with the product code
// "RT7", both of which identify the family; "FW=" carries the firmware.
CameraIdentity MakerCameraIdentity(const std::string& serial) {
    CameraIdentity id;
    id.model = CameraModel::MakerGigE;
    id.vendor = "QUORVAL";
    id.modelName = "zkTorvane-X1936C";
    id.serial = serial;
    id.version = "1.2.51.4";
    id.firmwareVersion = "1.2.51.4";
    id.manufacturerInfo = "FW=1.2.51.4;RT7X1936";
    id.tlType = "GEV";
    id.mac = 0x02BB00508001ull;
    id.ip = 0x7F000002; // 127.0.0.2
    id.subnet = 0xFF000000;
    id.gateway = 0;
    id.timestampFrequency = 125000000; // 125 MHz ticks
    id.latestFirmware = "1.2.60.0";
    return id;
}

// The maker's GigE Vision camera of the S model line: its MAC lies in the
// maker's first OUI, in the serial block of the S line; neither the model
// name nor the manufacturer information names a family. The device version
// carries "Firmware:" and "FPGA:" entries as the S line reports them.
CameraIdentity MakerSCameraIdentity(const std::string& serial) {
    CameraIdentity id;
    id.model = CameraModel::MakerS;
    id.vendor = "QUORVAL";
    id.modelName = "zkTorvane-S1280C";
    id.serial = serial;
    id.version = "Firmware:v010002 FPGA:3";
    id.firmwareVersion = "10002";
    id.manufacturerInfo = "Torvane S line";
    id.tlType = "GEV";
    id.mac = 0x02A0C1500001ull;
    id.ip = 0x7F000003; // 127.0.0.3
    id.subnet = 0xFF000000;
    id.gateway = 0;
    id.timestampFrequency = 125000000;
    return id;
}

} // namespace zksim
