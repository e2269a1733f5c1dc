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
#include "zkGenTL/Consumer/FirmwarePackage.h"
#include "zkGenTL/Consumer/FirmwareUpdateHooks.h"
#include "zkGenTL/Consumer/GenTLFunc.h"

#include <atomic>
#include <memory>
#include <mutex>

namespace zk {

class CStopWatch;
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

    // ---- firmware update (FirmwareUpdate*.cpp) ----
    // The list "FirmwareUpdate" in "System" with "FileName" and "KeepUserSets".
    void CreateCustomSystemElements() override;
    // "UpdateDeviceFirmware@i": the device's family must have an update
    // procedure (-2126 otherwise), the package must hold a firmware file the
    // device may take (-2122), then the sequence of the family runs with
    // feature polling stopped; polling and "KeepUserSets" are as before
    // afterwards on every path. No exception leaves it.
    int32_t UpdateFirmware() override;
    // The clock of the update's waits and the boot programmer (tests put
    // in their own; null restores the defaults).
    void SetFirmwareUpdateClock(std::shared_ptr<FirmwareUpdateClock> clock);
    void SetBootProgrammer(std::shared_ptr<Pellix3BootProgrammer> bootProgrammer);

    int32_t GetSelectedFirmwareUpdateFileContent(ArrayHolder& content, const CStopWatch& watch);
    int32_t GetSuitableFirmwareUpdateFile(ZipArchiveReader* archive, const std::string& path,
                                          std::vector<FirmwareFileDescription>& suitable);
    std::vector<SuitableProductKey> FindMatchingProductKeys(const FirmwareFileDescription& file,
                                                            const std::string& product,
                                                            const std::string& manufacturerInfo);
    int32_t FilterFirmwareByVersionRules(const std::vector<FirmwareFileDescription>& suitable,
                                         std::vector<FirmwareFileDescription>& allowed);
    bool IsBreakingChange(const VersionInfo& current, const VersionInfo& candidate);
    // "KeepUserSets" off for this update, with a warning in the status text.
    void DropUserSetsForThisUpdate();
    // Reads from the archive the file was chosen from, never from a second
    // opening of "FileName".
    int32_t GetFirmwareUpdateFileContent(ZipArchiveReader* archive,
                                         const std::vector<FirmwareFileDescription>& allowed,
                                         std::string name, ArrayHolder& content);
    int32_t DoFirmwareUpdateTorvane(const ArrayHolder& content, uint32_t blockSize, const CStopWatch& watch);
    int32_t DoFirmwareUpdatePellix3(const ArrayHolder& content, uint32_t blockSize, const CStopWatch& watch);
    int32_t EraseDeviceFirmware();
    int32_t UploadFirmwareAndReboot(const ArrayHolder& content, uint32_t blockSize, const CStopWatch& watch);
    int32_t UploadFirmwareFile(const ArrayHolder& content, uint32_t blockSize, const CStopWatch& watch);
    int32_t RebootDevice();
    int32_t WaitForDeviceToReappear(const CStopWatch& watch);
    int32_t LoadUserSets(const std::string& name);

    uint32_t GetGenICamList() const { return genICamList_; }
    uint32_t GetGenTLList() const { return genTLList_; }

private:
    void CreateCameraList();
    void CreateFeatureLists(uint32_t camera) override;
    // -2128 with the store's last error while the transport layer is locked.
    // Both update sequences; `usb3` adds the boot programmer and the erase.
    int32_t DoFirmwareUpdateSequence(const ArrayHolder& content, uint32_t blockSize, const CStopWatch& watch,
                                     bool usb3, const char* function);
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
    // The device's values while the transport layer is locked, taken at the
    // lock. Their own lock, so that preparing a request never waits for the
    // engine lock a queueing or delivering thread holds.
    std::mutex liveLock_;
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
    std::shared_ptr<FirmwareUpdateClock> firmwareClock_;
    std::shared_ptr<Pellix3BootProgrammer> bootProgrammer_;
};

} // namespace zk
