// The enumerator of GenTL devices.
//
// Life cycle:
//
//   TorvaneEnumerator(driver value)   settings not read, no producer loaded
//     Init()                          features file read; every producer on
//                                     GENICAM_GENTL64_PATH loaded, the maker's first
//     RegisterLibWideFeatures(log)    "Callbacks", "GenTL" with each producer's
//                                     System and Interface features and
//                                     "ProducersConfiguration" (loaded from its file)
//     Enumerate() ...                 interfaces and devices brought up to date;
//                                     one DeviceTorvane per device key
//   ~TorvaneEnumerator()              configuration stored when it changed;
//                                     interfaces closed, published lists removed,
//                                     producers closed, device objects deleted
//
// Enumeration decides per producer and per interface whether to enumerate it
// (the producer configuration), refreshes the device lists of all enabled
// interfaces on one thread per interface in parallel, and marks the device
// objects whose devices are gone. A failing producer is logged and skipped;
// the others go on.
//
// Thread safety: the host calls DriverEnum, DriverEnumClose and the store's
// methods one at a time; the tables lock makes the interface tables safe
// against the "InterfaceUpdateList" command executed through the store while
// an enumeration runs. Lock order: the tables lock before the store's
// library-wide lock.
#pragma once

#include "discovery/DeviceEnumerator.h"
#include "discovery/EnumeratedDeviceInfo.h"
#include "discovery/ProducerEntry.h"
#include "propstore/zkPropHandling.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace zk {

class DeviceTorvane;

class TorvaneEnumerator : public DeviceEnumerator {
public:
    using ProducerList = std::vector<std::unique_ptr<ProducerEntry>>;

    // How long the device-list phase waits for the interfaces' updates
    // before it goes on without the ones that have not ended: well beyond
    // the longest update a producer should take (20 polls 100 ms apart of
    // "DeviceUpdateList", then IFUpdateDeviceList with 1100 ms).
    static constexpr uint32_t kDefaultDeviceListUpdateLimitMs = 10000;

    // `logWriter` null: the library's writer.
    explicit TorvaneEnumerator(uint32_t driverValue, LogMsgWriter* logWriter = nullptr);
    ~TorvaneEnumerator() override;

    // ---- producer search -------------------------------------------------------
    // Reads the settings of the features file and loads every producer on the
    // search path, once. Throws the zk::Ezk of a store that does not answer
    // (nothing is loaded then, and a later call tries again).
    void Init();
    static const std::string& GetOwnProducerFileName();
    // "GenTLProducerConfigurationData.xml" in the maker's folder of the
    // common documents folder; empty when that folder is unknown.
    static std::string GetProducerConfigurationFilePath();
    // The file name of the library the adapter was loaded from.
    static std::string GetProducerFileName(const GenTLProducerAdapter& adapter);
    bool IsProducerIgnored(const std::string& fileName) const;
    static bool CreatesInterfaceLists(const std::string& fileName);

    // ---- library-wide lists ---------------------------------------------------
    int32_t RegisterLibWideFeatures(LogMsgWriter* log) override;
    // Rebuilds the producer's "Interface%d" lists.
    void UpdateInterfaceFeatureLists(ProducerEntry& entry);

    // ---- producer configuration -------------------------------------------------
    // Each returns 0 or the store's error code (logged).
    int32_t CreateProducerConfigurationEntry(const std::string& producerFileName,
                                             uint32_t* outHandle = nullptr);
    int32_t CreateProducerInterfaceConfigurationEntry(const std::string& producerFileName,
                                                      const std::string& interfaceID);
    int32_t DeleteProducerConfigurationEntry(const std::string& producerFileName);
    int32_t DeleteProducerInterfaceConfigurationEntry(const std::string& producerFileName,
                                                      const std::string& interfaceID);
    bool IsProducerEnumerationEnabled(ProducerEntry& entry);
    bool IsInterfaceEnumerationEnabled(ProducerEntry& entry, InterfaceTable::value_type& interfaceEntry);

    // ---- enumeration ---------------------------------------------------------------
    uint32_t Enumerate() override;
    uint32_t GetInterfaceCount(GenTLProducerAdapter& adapter);
    uint32_t UpdateInterfaceList(ProducerEntry& entry);
    void OnInterfaceUpdateList(GenApi::INode* node);
    void UpdateDeviceList(InterfacePortData& portData);
    bool GetIPAndMAC(std::string& ip, uint64_t& mac, InterfacePortData& portData, uint32_t deviceIndex);
    // The handle of that interface of that producer, or null.
    GenTL::IF_HANDLE GetInterfaceHandle(const GenTLProducerAdapter* adapter, const std::string& interfaceID);
    void ParseManufacturerSpecificInfo(EnumeratedDeviceInfo& record) const;
    void ProcessDetectedDevice(EnumeratedDeviceInfo& record);
    void ProcessRemovedDevices(const std::set<std::string>& keysFound);

    // ---- what tests and the driver read ---------------------------------------------
    const ProducerList& GetProducers() const { return producers_; }
    uint32_t GetMasterEnumerationBehaviourHandle() const { return masterEnumerationBehaviour_; }
    uint32_t GetConfigurationDataHandle() const { return configurationData_; }
    uint32_t GetDeviceCounter() const { return deviceCounter_; }
    void SetDeviceListUpdateLimit(uint32_t milliseconds) { deviceListUpdateLimitMs_ = milliseconds; }

private:
    struct DeviceListUpdate;

    // Init's steps.
    void ReadSettings(bool& unlockProductionFeatures);
    void LoadProducersFromPath(ProducerEntry*& own);
    ProducerEntry* LoadOwnProducerByName();
    void ConfigureOwnProducer(ProducerEntry& own, bool unlockProductionFeatures);

    // The configuration's list, its methods and the file.
    void BuildProducerConfiguration(uint32_t genTL);
    void LoadProducerConfiguration(uint32_t configuration);
    void CreateConfigurationMethods(uint32_t configuration);
    void StoreProducerConfiguration();
    void WriteConfigurationFile(const std::string& path);
    uint32_t FindProducerConfigurationEntry(const std::string& producerFileName);
    int32_t ReadMasterEnumerationBehaviour();
    void CreateInterfaceEntriesForProducer(ProducerEntry& entry);

    // Library-wide lists.
    void PublishProducerFeatures(ProducerEntry& entry, uint32_t genTL);
    uint32_t FindProducerInterfacesList(const ProducerEntry& entry);
    void RemoveLibWideLists();

    // Enumerate's phases.
    uint32_t UpdateInterfaces();
    std::set<const InterfacePortData*> UpdateDeviceLists();
    void CollectDevices(const std::set<const InterfacePortData*>& skipped,
                        std::map<std::string, EnumeratedDeviceInfo>& found);
    void CollectInterfaceDevices(ProducerEntry& entry, InterfaceTable::value_type& interfaceEntry,
                                 std::map<std::string, EnumeratedDeviceInfo>& found);
    std::string ReadDeviceID(ProducerEntry& entry, InterfacePortData& portData, uint32_t index);
    std::string MakeDeviceKey(ProducerEntry& entry, InterfacePortData& portData, const std::string& deviceID);
    void FillRecord(EnumeratedDeviceInfo& record, ProducerEntry& entry, InterfacePortData& portData,
                    uint32_t deviceIndex);
    void CloseInterface(InterfacePortData& portData, const char* function);
    bool IsOnSkippedInterface(const DeviceTorvane& device) const;

    static unsigned int DeviceListUpdateThread(void* argument);

    // The configuration methods' entries (C boundary: nothing is thrown).
    static int32_t CreateProducerConfigurationEntryStub(const zkPropCallContext* call, zkPropValue* params,
                                                        int32_t count, zkPropValue* result);
    static int32_t DeleteProducerConfigurationEntryStub(const zkPropCallContext* call, zkPropValue* params,
                                                        int32_t count, zkPropValue* result);
    static int32_t CreateProducerInterfaceConfigurationEntryStub(const zkPropCallContext* call,
                                                                 zkPropValue* params, int32_t count,
                                                                 zkPropValue* result);
    static int32_t DeleteProducerInterfaceConfigurationEntryStub(const zkPropCallContext* call,
                                                                 zkPropValue* params, int32_t count,
                                                                 zkPropValue* result);

    bool initialised_ = false;
    uint32_t deviceCounter_ = 0;
    std::set<std::string> sLineMACs_;
    ProducerList producers_;
    std::vector<std::string> ignoredProducers_;
    uint32_t masterEnumerationBehaviour_ = 0xFFFFFFFFu;
    uint32_t configurationData_ = 0xFFFFFFFFu;
    uint32_t savedChangeCount_ = 0;
    // The library-wide lists this enumerator made ("GenTL" only when it was
    // not there yet) and "ProducersConfiguration".
    uint32_t genTLList_ = 0xFFFFFFFFu;
    bool ownsGenTLList_ = false;
    uint32_t producersConfiguration_ = 0xFFFFFFFFu;
    uint32_t producersList_ = 0xFFFFFFFFu;
    bool ownsProducersList_ = false;
    uint32_t deviceListUpdateLimitMs_ = kDefaultDeviceListUpdateLimitMs;
    // (adapter, interface ID) of the interfaces whose device-list update did
    // not end in time during the current enumeration.
    std::set<std::pair<const GenTLProducerAdapter*, std::string>> skippedInterfaces_;
    std::recursive_mutex tablesLock_;
};

} // namespace zk
