// The device function object of the "GenICam" interface layout: the GenTL
// device function object plus the device's features as property lists
// ("Camera" in the setting template, with "GenICam" holding every feature
// of the description file and "GenTL" the producer's Device module and the
// data streams), the transport-layer lock while acquisition runs, the
// per-request device values and the "TriggerSoftware" command.
//
// Threads: as zk::CGenTLFunc; PrepareRequestDeviceData on the thread that
// prepares a request, LockTransportLayerParameters on the thread that
// starts or stops the acquisition (under the engine lock).
#pragma once

#include "genapi/GCTypes.h"
#include "genapi/Pointer.h"
#include "zkGenTL/Consumer/GenTLFunc.h"

#include <atomic>
#include <memory>

namespace zk {

class GenICamAdapterTLI;
class GenTLPort;

class CGenICamFunc : public CGenTLFunc {
public:
    class CDataGenICam : public CGenICamDeviceData {
    public:
        uint32_t exposureTime_us = 0xFFFFFFFFu;
    };

    explicit CGenICamFunc(CDriver* driver);
    ~CGenICamFunc() override;

    int32_t Execute(CProcHead* request) override;
    CFuncObjData* CreateData() override;
    uint32_t GetRawFormat(uint32_t settingList) override;
    void InitExternalListAccess(uint32_t list) override;
    void RegisterAdditionalRequestProperties(uint32_t requestTemplate, RequestInfoMap& entries) override;

    void ReleasePendingRequestWaiters() override;
    void CheckAcquisitionIdleTime(uint32_t& idleTime_ms) override;
    void PrepareRequestDeviceData(CProcHead* request) override;
    void LockTransportLayerParameters(bool lock) override;
    bool AreTransportLayerParametersLocked() const override { return tlLocked_; }

    void UpdateDataFromDevice(CGenICamDeviceData& data, uint32_t* exposure_us);
    // The "TriggerSoftware" command: waits for pending requests, then runs it.
    int32_t OnTriggerSoftware(uint32_t method);
    void InvalidateDeviceModuleNodes() override;
    // The lists below "GenICam" and "GenTL" of the base setting's "Camera",
    // each a class bound to a setting; the data streams once, by index.
    void GenerateCodeForLists(CodeGenerator& generator) override;

    // ---- settings as feature bags (GenICamFuncSettings.cpp) ----
    // The device part of a stored setting is the text of a feature bag (or,
    // with 0x80000/0x40000, of a bagger with the user/sequencer sets) in the
    // property kFeatureBagProperty, which replaces "GenICam" in the stored
    // copy. Settings stored with one property per feature load through the
    // unrolled tree. Both refuse with -2128 while TLParamsLocked is set.
    static constexpr const char* kFeatureBagProperty =
        "GenICamFeatureBag_91473E04-B76B-422d-8F52-A5D5A768C984";
    int32_t SaveSettings(uint32_t list, const std::string& name, int32_t flags, int32_t mode) override;
    int32_t LoadSettings(uint32_t list, const std::string& name, int32_t flags, int32_t mode) override;
    // A temporary copy of the setting (below "Invisible") whose "Camera"
    // holds the feature-bag property instead of "GenICam".
    void CreateFeatureBagSettingCopy(uint32_t setting, uint32_t& bagProperty, uint32_t& copy);
    // A temporary copy whose "Camera" holds "GenICamUnrolled".
    void CreateUnrolledSettingCopy(uint32_t setting, uint32_t& copy);
    void UpdateSettingFromUnrolledRepresentation(uint32_t target, uint32_t source);
    void LogFeatureBagErrors(const GenApi::gcstring_vector& errors);
    // Stores the current setting with the user sets under a name made of the
    // Serial and a counter; 0 or -2136.
    int32_t SaveUserSets(std::string& name);

    uint32_t GetGenICamList() const { return genICamList_; }
    uint32_t GetGenTLList() const { return genTLList_; }

private:
    void CreateCameraList();
    void CreateFeatureLists(uint32_t camera) override;
    // -2128 with the store's last error while the transport layer is locked.
    int32_t RefuseWhileStreaming(const char* function, int line, const char* text);
    int32_t LoadFromFeatureBagText(const std::string& text);
    static int32_t TriggerSoftwareEntry(const zkPropCallContext* call, zkPropValue* params, int32_t count,
                                        zkPropValue* result);

    // Read by preparing threads while a starting thread changes it.
    std::atomic<bool> tlLocked_{false};
    GenApi::CIntegerPtr offsetX_;
    GenApi::CIntegerPtr offsetY_;
    GenApi::CIntegerPtr tlParamsLocked_;
    uint16_t timeoutPosition_ = 0xFFFF;
    uint32_t baseTimeout_ = 0xFFFFFFFFu;
    CDataGenICam live_;
    std::unique_ptr<GenTLPort> deviceModulePort_;
    std::unique_ptr<GenICamAdapterTLI> deviceModuleAdapter_;
    uint32_t deviceModuleList_ = 0xFFFFFFFFu;
    uint32_t deviceModuleMethod_ = 0xFFFFFFFFu;
    uint32_t genICamList_ = 0xFFFFFFFFu;
    uint32_t genTLList_ = 0xFFFFFFFFu;
    uint32_t dataStreamsList_ = 0xFFFFFFFFu;
    std::vector<uint32_t> streamLists_;
    uint32_t userSetSaves_ = 0;
};

} // namespace zk
