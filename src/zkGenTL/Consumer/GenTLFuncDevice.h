// What a GenTL device function object needs of its device: the enumerated
// GenTL device (zk::DeviceTorvane) opened and closed with an access mode,
// its handles, its producer and its description file.
//
// The device function object finds it beside the driver's zk::DeviceBase
// with AsGenTLFuncDevice.
//
// Thread safety: Open, Close and the description are called on the thread
// that opens and closes the driver object; the handles may be read from any
// thread while the device is open.
#pragma once

#include "gentl/GenTL.h"

#include <cstdint>
#include <string>

namespace zk {

class DeviceBase;
class GenTLProducerAdapter;

class GenTLFuncDevice {
public:
    virtual ~GenTLFuncDevice();

    // Opens the device with a GenTL access mode; 0 or the producer's status.
    virtual int32_t Open(uint32_t access) = 0;
    // Closes the device handle; harmless when none is open.
    virtual void Close() = 0;
    // The value of the device property "DesiredAccess".
    virtual int32_t GetDesiredAccess() const = 0;
    // The description file of the open device: true when `data` holds it,
    // `zipped` telling whether it is a zip archive.
    virtual bool GetSelectedDeviceDescription(std::string& data, bool& zipped) = 0;
    virtual GenTL::DEV_HANDLE GetDeviceHandle() const = 0;
    virtual GenTL::PORT_HANDLE GetPortHandle() const = 0;
    virtual GenTLProducerAdapter* GetProducerAdapter() const = 0;
    // 0 for a device outside the maker's own families.
    virtual uint32_t GetFamilyCode() const = 0;
    // The device is lost: marked Absent, and with `notifyDriver` the
    // driver object handles its removal first.
    virtual void Disconnect(bool notifyDriver) = 0;
    // The device is back: opened again as the user asked and the driver
    // object told of its arrival; 1 when it is present afterwards. An empty
    // address keeps the one the device list shows.
    virtual int32_t ValidateConnection(const std::string& ipAddress) = 0;

    // The boot programmer of the maker's USB3 family (0x20000) and the
    // firmware of the Drumlin family (0x50000), for the firmware update
    // sequence. A device that has neither answers false and -2126 (family
    // not served). The updates open and close the device themselves, so
    // they must be called while the driver object does not hold it open
    // (-2140 otherwise); refusals of the producer are returned.
    virtual bool IsPellix3BootProgrammerOutdated() { return false; }
    virtual int32_t UpdateBootProgrammer() { return -2126; }
    virtual int32_t WriteBootLoaderAndBootProgrammer() { return -2126; }
    virtual int32_t UpdateFirmwareDrumlin() { return -2126; }

protected:
    GenTLFuncDevice() = default;
    GenTLFuncDevice(const GenTLFuncDevice&) = default;
    GenTLFuncDevice& operator=(const GenTLFuncDevice&) = default;
};

// The device as a GenTL device, or null.
GenTLFuncDevice* AsGenTLFuncDevice(DeviceBase* device);

} // namespace zk
