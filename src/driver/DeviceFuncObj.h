// The chain element that stands for the device. It is always the first
// element of a driver object's chain; the driver sends it requests, device
// controls, settings, firmware, defective-pixel and acquisition commands.
// Each operation's base answer does nothing or reports that the operation is
// not available, so a device class overrides only what it supports.
//
// Thread safety: the operations run on the threads the driver calls them on
// (worker, application, acquisition threads); the transfer-format set and
// the callback registrations are set up while the device is opened.
#pragma once

#include "driver/FuncObj.h"
#include "driver/ImageLayout.h"
#include "propstore/zkPropHandling.h"

#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace zk {

class CDeviceFuncObj : public CFuncObj {
public:
    // The per-request capture format of a setting.
    class CDeviceFuncData : public CFuncObjData {
    public:
        CDeviceFuncData();
        ~CDeviceFuncData() override;
        CImageLayout2D first;
        CImageLayout2D second;
    };

    // Status codes of the operations a device does not support.
    static constexpr int32_t kNotAvailable = -2127;
    static constexpr int32_t kNoFirmwareUpdate = -2126;
    static constexpr uint32_t kDefaultColorCorrection = 0x11000;
    static constexpr uint32_t kDefaultDefectivePixelMaxCount = 1024;

    explicit CDeviceFuncObj(CDriver* driver);
    ~CDeviceFuncObj() override;

    // Device controls of the request engine (arrival, removal, abort, ...).
    virtual int32_t DeviceControl(int32_t code, const uint64_t* parameters, int32_t count);
    // Shows or hides the switchable lists of the driver by their switches.
    virtual int32_t UpdateListVisibility();
    // The raw format of the data the device delivers for requests of a
    // setting (the class: 1 mono, 2 Bayer, 4 RGB, 5 YUV).
    virtual uint32_t GetRawFormat(uint32_t settingList) = 0;
    virtual void RequestUnlocked(CProcHead* request);
    virtual void RequestDoneWithoutCapture(CProcHead* request);
    virtual int32_t ReservedQuery() { return 0; }
    // Reached through the property-read callback of GetOrCreateCallbackHandle.
    virtual int32_t OnDigitalInputsRead(uint32_t component);
    virtual void OnAllRequestsProcessed() {}
    virtual int32_t OnPropertyChanged(uint32_t component);
    // Stores the list under the setting name (flags and mode unchanged).
    virtual int32_t SaveSettings(uint32_t list, const std::string& name, int32_t flags, int32_t mode);
    // Loads the list from the setting name (flags plus 0x8000).
    virtual int32_t LoadSettings(uint32_t list, const std::string& name, int32_t flags, int32_t mode);
    virtual int32_t AcquisitionStartHandler(const zkPropCallContext* call, zkPropValue* params,
                                            int32_t count);
    virtual int32_t AcquisitionStopHandler(const zkPropCallContext* call, zkPropValue* params, int32_t count);
    virtual bool IsDefectivePixelDataSupported() { return false; }
    virtual bool IsDefectivePixelCorrectionActive() { return false; }
    virtual int32_t ReadDefectivePixelDataFromDevice(std::vector<int32_t>& x, std::vector<int32_t>& y);
    virtual int32_t WriteDataDefectivePixelToDevice(const std::vector<int32_t>& x,
                                                    const std::vector<int32_t>& y);
    virtual int32_t GetDefectivePixelMaxCount(uint32_t& count);
    virtual int32_t UpdateFirmware();

    // ---- the list "FirmwareUpdate" (DeviceFuncObjFirmwareUpdate.cpp) ------------
    // Entry 4 of the driver's "System" list; its entries at fixed positions.
    static constexpr uint16_t kFirmwareUpdateSystemEntry = 4;
    static constexpr uint16_t kFwMethod = 0;
    static constexpr uint16_t kFwProgressListener = 2;
    static constexpr uint16_t kFwProgressListenerUserData = 3;
    static constexpr uint16_t kFwFileName = 4;
    static constexpr uint16_t kFwKeepUserSets = 5;
    static constexpr uint16_t kFwForceBreakingChange = 6;
    static constexpr uint16_t kFwForceOverrideSameVersion = 7;
    static constexpr uint16_t kFwForceDowngrade = 8;
    static constexpr uint16_t kFwUpdateStatusMessage = 9;
    // Creates the list with the method "UpdateDeviceFirmware@i", the
    // listener's two pointers (null until the application writes them), the
    // status text and each option whose flag is set. Store failures throw.
    void CreateFirmwareUpdateFeatures(uint32_t& list, bool forceOverrideSameVersion, bool forceDowngrade,
                                      bool forceBreakingChange);

    // The registration held in `place`, or a new kind-1 (read) callback of
    // `function` with the context {3, context}, stored in `place`. Store
    // errors throw.
    uint32_t GetOrCreateCallbackHandle(void* context, uint32_t& place, zkPropCallbackFn function);
    uint32_t& ReadCallbackRegistration() { return readCallback_; }
    uint32_t& SecondCallbackRegistration() { return secondCallback_; }

    // Adds a format the device can transfer into host memory; new formats
    // also become a choice of the transfer "PixelFormat" property.
    void AddTransferPixelFormat(int32_t pixelFormat);
    const std::set<int32_t>& GetTransferPixelFormats() const { return transferFormats_; }
    // The transfer "PixelFormat" property ("Auto" -1), created once.
    uint32_t CreatePixelFormatProperty(uint32_t& out, uint32_t list, uint16_t index);
    uint32_t GetPixelFormatProperty() const { return pixelFormatProperty_; }
    // "ImageRequestTimeout_ms".
    static uint32_t CreateImageRequestTimeoutProperty(uint32_t& out, uint32_t list, uint16_t index);
    // An int "No"/"Yes" property (guru, boolean representation).
    static uint32_t CreateYesNoProperty(uint32_t& out, uint32_t list, const std::string& name, uint16_t index,
                                        int32_t value, const std::string& documentation);

    uint32_t GetColorCorrectionCode() const { return colorCorrection_; }
    void SetColorCorrectionCode(uint32_t code) { colorCorrection_ = code; }

    // Store entries of this class: the read callback (OnDigitalInputsRead)
    // and the firmware update method (UpdateFirmware), each through the
    // method guard.
    static int32_t DigitalInputsReadCallback(uint32_t component, const zkPropValue* context,
                                             int32_t contextCount, const zkPropValue* values,
                                             int32_t valueCount);
    static int32_t UpdateFirmwareStub(const zkPropCallContext* call, zkPropValue* params, int32_t count,
                                      zkPropValue* result);

private:
    int32_t UpdateFirmwareEntry(const zkPropCallContext* call, zkPropValue* params, int32_t count,
                                zkPropValue* result);

    uint32_t pixelFormatProperty_ = 0xFFFFFFFFu;
    std::set<int32_t> transferFormats_;
    uint32_t readCallback_ = 0xFFFFFFFFu;
    uint32_t secondCallback_ = 0xFFFFFFFFu;
    uint32_t colorCorrection_ = kDefaultColorCorrection;
};

} // namespace zk
