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

    uint32_t GetGenICamList() const { return genICamList_; }
    uint32_t GetGenTLList() const { return genTLList_; }

private:
    void CreateCameraList();
    void CreateFeatureLists(uint32_t camera) override;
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
};

} // namespace zk
