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
    // A trigger source the model line offers under a classic "TriggerSource"
    // name; ApplyTriggerSource writes it into a selector's source.
    struct CTriggerSourceRecord {
        int64_t value = 0;
        std::string text;
    };

    explicit CTorvaneStandardFunc(CDriver* driver);
    ~CTorvaneStandardFunc() override;

    // ---- construction ------------------------------------------------------------------
    void Construct();
    void CreateConnector(uint32_t parentList, const std::string& name, uint32_t channelCount);
    void RegisterCameraPropertyCallbacks();
    // The information list's camera entries (the model lines build them).
    virtual void CreateCustomInfoElements() {}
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
    std::vector<std::string> pinDescriptions_;
    uint32_t triggerSourceList_ = 0xFFFFFFFFu;
    std::vector<std::unique_ptr<CTriggerSourceRecord>> triggerSources_;
    std::set<const CTriggerSourceRecord*> triggerSourceSet_;
};

// Writes one integer value; true when the store took it. Never throws.
bool TryWriteIntProperty(uint32_t property, int32_t value);

} // namespace zk
