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
#include "camerafeatures/TorvaneXHdrLut.h"
#include "genapi/GenApi.h"

#include <memory>
#include <string>

namespace zk {

class CTorvaneSFunc : public CTorvaneStandardFunc {
public:
    explicit CTorvaneSFunc(CDriver* driver);
    ~CTorvaneSFunc() override;

    void CreateBaseCustom() override;
    double GetOffsetMinimum_pc() const override { return -100.0; }
    void CreateIOSubSystem() override;
    // The S line's records hold the line's LineSelector value; the trigger
    // source is written as the name the device gives that value.
    void ApplyTriggerSource(uint32_t property, const CTriggerSourceRecord& record) override;
    // The name of the record's line on the device ("Line1"); the record's
    // own text when the device has no entry of that value.
    std::string LineNameOf(const CTriggerSourceRecord& record) const;
    // The classic trigger condition the line starts from: 4 (OnFallingEdge)
    // on a camera whose trigger activations start with "RisingEdge", else 2
    // (OnLowLevel). "FrameStart"'s activation starts at its device form.
    int32_t GetTriggerActivationDefault() const { return triggerActivationDefault_; }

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

protected:
    // "FrameRate_Hz" is offered only while the camera runs free over its
    // whole, unbinned sensor: a change of "PartialScanMode", "BinningMode" or
    // "TriggerMode" hides or shows it.
    int32_t CamPropHandlerCustom(uint32_t changed) override;

private:
    // "PixelClock_KHz" from "AcquisitionPixelClock": the current clock as its
    // one entry, tied to the node so that a new clock on the device shows.
    void CreatePixelClockProperty(uint32_t camera);
    void ApplyTriggerActivationDefault(uint32_t camera);

    int32_t triggerActivationDefault_ = 2;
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

    // ---- HDR, dual knee point and the hardware LUT (TorvaneXHdrLut.cpp) ---------------
    // "Hardware" in the LUT step's "LUTImplementation", with the mapping the
    // device's LUTIndex range allows (nothing for other ranges).
    void RegisterHardwareLUT();
    // Fills a "HDRControl" list from the device's HDR state and limits.
    void InitHDRPropertiesFromDevice(uint32_t hdrControlList);
    void OnHDRFeaturesRegistered(uint32_t hdrControlList) override {
        InitHDRPropertiesFromDevice(hdrControlList);
    }
    void CreateFeatureLists(uint32_t) override { RegisterHardwareLUT(); }
    const CXHDRNodeSet& GetHDRNodes() const { return *hdrNodes_; }
    const CXLUTNodeSet& GetLUTNodes() const { return *lutNodes_; }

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
    void ReadSettingValues(CTorvaneData& data, CProcHead* request) override;
    bool IsCustomSettingUnchanged(const CAppliedSetting& setting, const CAppliedSetting& applied) override;
    void UpdateSensorCustom(const CAppliedSetting& setting, CAppliedSetting& applied) override;

private:
    void BuildHDRAndLUTNodeSets();
    // "HDRControl" in "Camera" for whichever HDR family the device has.
    void RegisterHDRControl();
    void ReadHDRAndLUT(CTorvaneData& data, CProcHead* request, uint32_t cameraFirst,
                       const unsigned char* kneesBefore, const CHardwareLUT& lutBefore);
    void WriteBurstFrameCount(const CAppliedSetting& setting, const CAppliedSetting& applied);
    void WriteHDR(const CAppliedSetting& setting, CAppliedSetting& applied);
    void WriteHardwareLUT(const CAppliedSetting& setting, CAppliedSetting& applied);
    bool SelectLUT(int index);

    std::unique_ptr<CXHDRNodeSet> hdrNodes_;
    std::unique_ptr<CXLUTNodeSet> lutNodes_;
    // Position of "LUTOperations" in a setting's "ImageProcessing" (~0: none).
    uint32_t lutOperationsPosition_ = 0xFFFFFFFFu;
};

} // namespace zk
