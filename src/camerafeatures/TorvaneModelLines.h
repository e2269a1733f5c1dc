// The maker's two camera lines in the "DeviceSpecific" layout: what each
// adds to the Standard layer's "Camera" list (offset, pixel clock, trigger
// entries, frame rate) and its digital inputs and outputs.
//
// The S line has a fixed 12-pin connector (inputs Line1 and Line3, output
// Line2); the X line publishes the lines its device reports. Both hand
// output changes to the Standard layer through their "...DigitalOutputsChangedStub@i"
// methods.
#pragma once

#include "camerafeatures/TorvaneStandardFunc.h"
#include "genapi/GenApi.h"

#include <string>

namespace zk {

class CTorvaneSFunc : public CTorvaneStandardFunc {
public:
    explicit CTorvaneSFunc(CDriver* driver);
    ~CTorvaneSFunc() override;

    void CreateBaseCustom() override;
    double GetOffsetMinimum_pc() const override { return -100.0; }
    void CreateIOSubSystem() override;
    // The S line's trigger source takes the line's value.
    void ApplyTriggerSource(uint32_t property, const CTriggerSourceRecord& record) override;

    static int32_t DigitalOutputsChangedStub(const zkPropCallContext* call, zkPropValue* params,
                                             int32_t count, zkPropValue* result) noexcept;

    // ---- file exchange: flash uploads (TorvaneSFlash.cpp) ------------------------------------
    // "DoFileUpload@i": a description file (".xml", ".zip") or an FPGA image
    // (".fpg") into the camera's flash, verified by reading it back.
    int32_t OnDoFileUpload(uint32_t method) override;
    // Writes the URLs of a description file just written to flash and then
    // the save command; the status of the last write.
    int32_t DoDescriptionFileUpdate(uint32_t saveRegister, uint32_t saveValue, const std::string& fileName,
                                    size_t fileSize, std::string& errorText);
    // Writes `url` zero-padded to the whole URL register of the bootstrap
    // address (offset into the maker's register block); a URL that does not
    // fit with its terminating zero is refused before any write.
    int32_t WriteURLRegister(uint32_t bootstrapAddress, const std::string& url, std::string& errorText);
    // Erases the pages in order; stops at the first refused erase.
    bool EraseFlashPages(const uint32_t* pages, size_t count, std::string& errorText);
    // Writes the command that makes the camera store and restart, then
    // waits for it to come back: 0, or -2134.
    int32_t WriteFlashSaveCommand(uint32_t commandRegister, uint32_t valueInNetworkOrder, size_t size);
};

class CTorvaneXFunc : public CTorvaneStandardFunc {
public:
    explicit CTorvaneXFunc(CDriver* driver);
    ~CTorvaneXFunc() override;

    void CreateBaseCustom() override;
    bool UsesBlackLevelRangeForOffset() const override { return true; }
    void CreateIOSubSystem() override;
    // The X line's trigger source takes the line's name.
    void ApplyTriggerSource(uint32_t property, const CTriggerSourceRecord& record) override;

    static int32_t DigitalOutputsChangedStub(const zkPropCallContext* call, zkPropValue* params,
                                             int32_t count, zkPropValue* result) noexcept;

    // ---- file exchange: firmware (TorvaneXFirmware.cpp) ----------------------------------------
    // "DoFileUpload@i": the host file as the device file "DeviceFirmware",
    // stored without a restart.
    int32_t OnDoFileUpload(uint32_t method) override;
    // "DoFirmwareUpdate@i": the bytes of "TransferBuffer", stored, then the
    // camera restarted and waited for.
    int32_t OnDoFirmwareUpdate(uint32_t method) override;
    // Writes `size` bytes as "DeviceFirmware", stores them with
    // "ZkFlashWrite" and, with `reset`, restarts the camera and waits for it.
    // Polling is paused throughout; the outcome is always in "LastResult".
    int32_t UpdateFirmwareDeviceSpecific(uint32_t method, const uint8_t* data, size_t size, bool reset);

protected:
    int32_t CamPropHandlerCustom(uint32_t changed) override;
};

} // namespace zk
