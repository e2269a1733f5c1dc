// The maker's cameras that the set-up, boot-programmer and firmware tests
// need beside the X and S lines.
#include "CameraIdentity.h"

namespace zksim {

// The USB3 line: the model name holds "zkPellix3", which with the maker's
// vendor name identifies family 0x20000 on a U3V interface.
CameraIdentity MakerU3CameraIdentity(const std::string& serial) {
    CameraIdentity id;
    id.model = CameraModel::MakerU3;
    id.vendor = "QUORVAL";
    id.modelName = "zkPellix3-U1920C";
    id.serial = serial;
    id.version = "1.4.10.0";
    id.firmwareVersion = "1.4.10.0";
    id.manufacturerInfo = "FW=1.4.10.0;KE3U1920";
    id.tlType = "U3V";
    id.mac = 0;
    id.timestampFrequency = 1000000000;
    return id;
}

// The Drumlin line: the product code "XR1" at the end of the manufacturer
// information identifies family 0x50000; its firmware is new enough for
// user data and for the library-version key written at an open.
CameraIdentity MakerDrumlinCameraIdentity(const std::string& serial) {
    CameraIdentity id;
    id.model = CameraModel::MakerDrumlin;
    id.vendor = "QUORVAL";
    id.modelName = "zkDrumlin-D2448M";
    id.serial = serial;
    id.version = "2.40.0.0";
    id.firmwareVersion = "2.40.0.0";
    id.manufacturerInfo = "FW=2.40.0.0;XR1D2448";
    id.tlType = "GEV";
    id.mac = 0x02CC00000001ull;
    id.ip = 0x7F000004; // 127.0.0.4
    id.subnet = 0xFF000000;
    id.gateway = 0;
    id.timestampFrequency = 125000000;
    id.latestFirmware = "2.41.0.0";
    return id;
}

} // namespace zksim
