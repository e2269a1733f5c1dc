// What the driver core uses of a device object: the device's published
// property list, its log writer and the switch that marks it in use.
//
// Device discovery's device objects derive from this class and complete it
// (they create the property list with the entries at the positions below).
// The driver object reads the list by position only.
//
// Thread safety: the readers may be called from any thread; SetInUse from
// the thread that opens or closes a driver object.
#pragma once

#include <cstdint>
#include <string>

namespace zk {

class LogMsgWriter;

class DeviceBase {
public:
    // Positions of the device list entries the driver core reads.
    static constexpr uint16_t kFamily = 1;
    static constexpr uint16_t kProduct = 2;
    static constexpr uint16_t kSerial = 4;
    static constexpr uint16_t kState = 5;
    static constexpr uint16_t kFirmwareVersion = 8;
    static constexpr uint16_t kLoadSettings = 9;
    static constexpr uint16_t kInterfaceLayout = 11;
    static constexpr uint16_t kDriverLib = 13;
    static constexpr uint16_t kDefaultRequestCount = 14;
    static constexpr uint16_t kResultQueueCount = 15;
    static constexpr uint16_t kAcquisitionStartStopBehaviour = 17;
    static constexpr uint16_t kUserControlledImageProcessingEnable = 18;

    virtual ~DeviceBase();
    DeviceBase(const DeviceBase&) = delete;
    DeviceBase& operator=(const DeviceBase&) = delete;

    // The device's own property list.
    uint32_t GetPropertyListHandle() const { return propertyList_; }
    // The handle of the entry at `position` of the device list (invalid when
    // the slot is empty).
    uint32_t GetEntry(uint16_t position) const;
    // The device's log writer; every driver object of the device logs
    // through it. Never null.
    LogMsgWriter* GetLogWriter() const;
    // True when "UserControlledImageProcessingEnable" (entry 18) is Yes (1).
    bool IsUserControlledImageProcessingEnabled() const;

    // The name of the module whose version is published as the device
    // driver's version.
    virtual std::string GetDriverLibraryName() const = 0;
    // True when a driver object opens the device, false when it releases it;
    // while in use the device's settings in its list are read-only.
    virtual void SetInUse(bool inUse) = 0;

protected:
    // `logWriter` null: the library's writer.
    DeviceBase(uint32_t propertyList, LogMsgWriter* logWriter);
    void SetPropertyListHandle(uint32_t propertyList) { propertyList_ = propertyList; }

private:
    uint32_t propertyList_;
    LogMsgWriter* logWriter_;
};

} // namespace zk
