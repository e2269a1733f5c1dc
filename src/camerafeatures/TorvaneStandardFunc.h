// The layer both maker model lines share: the second construction stage,
// the "Connector" list, the handler behind the "Camera" list's changes
// (trigger interface, visibility of trigger and auto-control entries, the
// classic trigger copied onto the device's trigger controls), the raw
// format of a setting, the first setting read from the device, and the
// reading, comparing and writing of a setting (Standard form).
//
// Life cycle: constructed (node sets ready) --Construct (model constructor)-->
// lists built, engine running --OnBaseSettingCreated--> first setting read
// from the device --requests--> ReadSettingValues (preparing thread),
// IsCustomSettingUnchanged / UpdateSensorCustom (request thread).
//
// Threads: construction and the property handlers run on the host's thread
// that calls into the store; ReadSettingValues on the thread that queues a
// request; the comparison and the writes on the request thread.
#pragma once

#include "camerafeatures/TorvaneFunc.h"
#include "driver/CameraFeatureSet.h"

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace zk {

class CTorvaneStandardFunc : public CTorvaneFunc, public CCameraFeatureSet {
public:
    // The record of one connector pin (a trigger-source record): its line,
    // and the device's LineSource values its output modes map to (-1: none).
    // Inputs are offered under the classic "TriggerSource" names, and
    // ApplyTriggerSource writes the record into a selector's source.
    struct CTriggerSourceRecord {
        int64_t value = 0; // the LineSelector value of the line
        std::string text;  // the line's name
        int64_t manualFallback = -1;
        int64_t sourceMode3 = -1;
        int64_t sourceMode8 = -1;
        int64_t manualSource = -1;
        int64_t userOutput = -1;
        int64_t sourceMode9 = -1;
        bool output = false;
    };

    explicit CTorvaneStandardFunc(CDriver* driver);
    ~CTorvaneStandardFunc() override;

    // ---- construction ------------------------------------------------------------------
    void Construct();
    void CreateConnector(uint32_t parentList, const std::string& name, uint32_t channelCount);
    void RegisterCameraPropertyCallbacks();
    // The information list "Camera": a mirror of "DeviceControl" and the
    // sensor's resolution, colour mode and colour pattern.
    virtual void CreateCustomInfoElements();
    // "GenTL", "TransportLayer" (with the settings locked while streaming),
    // "AcquisitionMode", "FileExchange", "DeviceSpecificParameters" and
    // "AdvancedSettings" in "System"; what was built goes again on failure.
    void CreateCustomSystemElements() override;
    uint32_t GetInformationList() const { return informationList_; }
    // The Bayer phase of "SensorColorPattern": GR 0, RG 1, BG 2, GB 3; -1 without one.
    int32_t GetSensorColorCode() const { return sensorColorCode_; }
    void CreateBaseCustom() override = 0;
    virtual void CreateIOSubSystem() = 0;
    // Writes `record` into the selector's trigger source property.
    virtual void ApplyTriggerSource(uint32_t triggerSourceProperty, const CTriggerSourceRecord& record) = 0;

    // The first setting made from the base setting: the device's values.
    void OnBaseSettingCreated(uint32_t setting) override;
    void ReadCameraSettingsFromDevice(uint32_t setting);

    // ---- handlers --------------------------------------------------------------------------
    int32_t CamPropHandler(uint32_t changed) override;
    virtual int32_t CamPropHandlerCustom(uint32_t) { return 0; }
    void UpdateAutoControlVisibility(uint32_t cameraEntry, bool& gainAuto, bool& exposeAuto);
    void SyncAutoGainControl(uint32_t setting);
    uint32_t GetRawFormat(uint32_t setting) override;
    // The device's own auto control: visibility and who controls what.
    void ConfigureDeviceAutoControl(uint32_t cameraListEntry, uint32_t gainProperty, bool& agcOn,
                                    uint32_t exposureProperty, bool& aecOn) override;

    uint32_t GetConnectorList() const { return connectorList_; }
    const std::vector<std::string>& GetPinDescriptions() const { return pinDescriptions_; }
    // Trigger-source records of the model's I/O lists; each entry of the
    // trigger-source list points at one (component pointer attribute).
    void SetTriggerSourceList(uint32_t list) { triggerSourceList_ = list; }
    CTriggerSourceRecord* AddTriggerSourceRecord(int64_t value, const std::string& text);

    // ---- digital inputs and outputs ------------------------------------------------------
    // Refreshes an input pin's state from the device's LineStatus.
    int32_t OnDigitalInputsRead(uint32_t component) override;
    // Applies a changed output pin ("Mode", "State", "Inverter") to the
    // device; always 0 (failures are logged).
    int32_t OnDigitalOutputsChanged(uint32_t component);
    // The pin record of a pin property or of its list (null: none of ours).
    const CTriggerSourceRecord* PinRecordOf(uint32_t component) const;
    // Makes the read callback refresh `property` from the device.
    void AttachInputReadCallback(uint32_t property);

    // The binning factors of a "BinningMode" value (horizontal, vertical).
    static std::pair<int32_t, int32_t> BinningFactors(int32_t mode);

protected:
    void ReadSettingValues(CTorvaneData& data, CProcHead* request) override;
    bool IsCustomSettingUnchanged(const CAppliedSetting& setting, const CAppliedSetting& applied) override;
    void UpdateSensorCustom(const CAppliedSetting& setting, CAppliedSetting& applied) override;

    // The first entry of the "Camera" list of the setting whose first entry
    // is `settingFirst` (the template's without one).
    uint32_t CameraFirstOf(uint32_t settingFirst) const;

    // The Bayer phase of the first Bayer format the device offers; -1 without one.
    int32_t bayerParity_ = -1;

private:
    void ReadCaptureFormat(CTorvaneData& data, CProcHead* request, uint32_t camera);
    void WriteAutoSwitches(const CAppliedSetting& setting, CAppliedSetting& applied);
    void WriteTriggerRecords(const CAppliedSetting& setting, const CAppliedSetting& applied);

    uint32_t connectorList_ = 0xFFFFFFFFu;
    uint32_t informationList_ = 0xFFFFFFFFu;
    int32_t sensorColorCode_ = -1;
    std::vector<std::string> pinDescriptions_;
    uint32_t triggerSourceList_ = 0xFFFFFFFFu;
    std::vector<std::unique_ptr<CTriggerSourceRecord>> triggerSources_;
    std::set<const CTriggerSourceRecord*> triggerSourceSet_;
};

// Writes one integer value; true when the store took it. Never throws.
bool TryWriteIntProperty(uint32_t property, int32_t value);

} // namespace zk
