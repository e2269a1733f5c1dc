// The enumerator's construction, producer search and destruction.
#include "discovery/TorvaneEnumerator.h"

#include "discovery/DeviceProperties.h"
#include "discovery/FeaturesFile.h"
#include "foundation/Folders.h"
#include "foundation/GlobalConstants.h"
#include "foundation/LogMsgWriter.h"
#include "foundation/PropertyAccess.h"
#include "foundation/StringUtilities.h"
#include "zkGenTL/Consumer/GenTLProducerPaths.h"

#include <algorithm>

namespace zk {
namespace {

constexpr const char* kInit = "zk::TorvaneEnumerator::Init";
constexpr int32_t kPropertyMode = 6;

bool LessNoCase(const std::string& a, const std::string& b) {
    const int order = CompareNoCase(a, b);
    return order != 0 ? order < 0 : a < b;
}

} // namespace

TorvaneEnumerator::TorvaneEnumerator(uint32_t driverValue, LogMsgWriter* logWriter)
    : DeviceEnumerator(driverValue, logWriter) {}

TorvaneEnumerator::~TorvaneEnumerator() {
    const std::lock_guard<std::recursive_mutex> lock(tablesLock_);
    StoreProducerConfiguration();
    for (auto& entry : producers_)
        entry->DeregisterInterfaceUpdateCallback();
    for (auto& entry : producers_) {
        for (auto& [id, portData] : entry->interfaces) {
            portData->WaitForUpdate();
            CloseInterface(*portData, "zk::TorvaneEnumerator::~TorvaneEnumerator");
        }
        entry->interfaces.clear();
    }
    // The configuration's methods carry this object; the producers' lists
    // their adapters: neither may outlive what it calls.
    RemoveLibWideLists();
    producers_.clear();
    ignoredProducers_.clear();
    sLineMACs_.clear();
    DeleteDevices();
}

const std::string& TorvaneEnumerator::GetOwnProducerFileName() {
    static const std::string name = "zkGenTLProducer.cti";
    return name;
}

std::string TorvaneEnumerator::GetProducerConfigurationFilePath() {
    const std::string folder = GetDataDirectory();
    if (folder.empty())
        return std::string();
    return folder + GetPathSeparator() + kProducerConfigurationFileName;
}

std::string TorvaneEnumerator::GetProducerFileName(const GenTLProducerAdapter& adapter) {
    // The name it was found under on the search path (or loaded by): the
    // name users see and configure, whatever a link resolves to.
    const std::string& path = adapter.GetProducerName();
    const size_t separator = path.find_last_of("/\\");
    return separator == std::string::npos ? path : path.substr(separator + 1);
}

bool TorvaneEnumerator::IsProducerIgnored(const std::string& fileName) const {
    if (fileName.empty())
        return true;
    const std::string file = MakeLowerCase(fileName);
    return std::any_of(ignoredProducers_.begin(), ignoredProducers_.end(), [&](const std::string& entry) {
        return MakeLowerCase(entry).compare(0, file.size(), file) == 0;
    });
}

bool TorvaneEnumerator::CreatesInterfaceLists(const std::string& fileName) {
    return MakeLowerCase(fileName).find("ximea.gentl") == std::string::npos;
}

void TorvaneEnumerator::Init() {
    // A second call (a retry after a store that did not answer) finds the
    // producers loaded.
    if (initialised_)
        return;
    zkPropValue check{};
    if (const int32_t rc = zkPropLib_GetComponentInfo(ZKPROP_ROOT_HANDLE, ZKPROP_QUERY_STORE_CHECK, nullptr,
                                                      0, &check, 1, ZKPROP_ACCESS_DRIVER))
        ThrowComponentException(ZKPROP_ROOT_HANDLE, rc);
    bool unlockProductionFeatures = false;
    ReadSettings(unlockProductionFeatures);
    ProducerEntry* own = nullptr;
    LoadProducersFromPath(own);
    if (!own)
        own = LoadOwnProducerByName();
    if (own)
        ConfigureOwnProducer(*own, unlockProductionFeatures);
    initialised_ = true;
}

void TorvaneEnumerator::ReadSettings(bool& unlockProductionFeatures) {
    if (!FeaturesFileExists())
        return;
    try {
        const LoadedFeaturesFile file(ZKPROP_ROOT_HANDLE);
        const uint32_t section = file.DriverSection();
        if (section == kInvalidHandle)
            return;
        if (const uint32_t h = FindMember(section, "MACsToTreatAszkTorvane-S", kPropertyMode);
            h != kInvalidHandle)
            for (const std::string& mac : ReadStringValues(h))
                sLineMACs_.insert(MakeLowerCase(mac));
        if (const uint32_t h = FindMember(section, "ProducersToIgnore", kPropertyMode); h != kInvalidHandle)
            for (const std::string& name : ReadStringValues(h))
                ignoredProducers_.push_back(name);
        if (const uint32_t h = FindMember(section, "UnlockProductionFeatures", kPropertyMode);
            h != kInvalidHandle)
            unlockProductionFeatures = ReadIntProperty(h, 0) != 0;
    } catch (const Ezk& e) {
        // The search goes on with the settings read so far.
        GetLogWriter()->writeError("%s: Failed to read the settings of the features file '%s': %s(%d).\n",
                                   kInit, GetFeaturesFilePath().c_str(), e.getMessage().c_str(),
                                   e.getErrorCode());
    }
}

void TorvaneEnumerator::LoadProducersFromPath(ProducerEntry*& own) {
    LogMsgWriter* log = GetLogWriter();
    std::vector<std::string> folders;
    GetGenTLProducerPaths(folders);
    std::set<std::string> processed;
    for (std::string folder : folders) {
        if (!folder.empty() && folder.back() != GetPathSeparator())
            folder += GetPathSeparator();
        // Sorted as the Windows file system lists them, so that the order of
        // the producers does not depend on how the folder was written.
        std::vector<std::string> names = ListFiles(folder + "*.cti");
        std::sort(names.begin(), names.end(), LessNoCase);
        for (const std::string& name : names) {
            if (processed.count(name) != 0) {
                log->writeInformation(
                    "%s: Skipped processing of GenTL producer '%s' from '%s' as a file with the "
                    "same name has already been processed.\n",
                    kInit, name.c_str(), folder.c_str());
                continue;
            }
            if (IsProducerIgnored(name)) {
                log->writeInformation(
                    "%s: GenTL producer '%s' found at '%s' will not be loaded because it either "
                    "is listed in the 'ProducersToIgnore' property or is known to crash Halvora "
                    "Acquire because of compatibility issues.\n",
                    kInit, name.c_str(), folder.c_str());
                continue;
            }
            std::unique_ptr<GenTLProducerAdapter> adapter;
            try {
                adapter = std::make_unique<GenTLProducerAdapter>(log, folder + name);
            } catch (...) {
                log->writeInformation("%s: Could not load GenTL producer '%s' from '%s'.\n", kInit,
                                      name.c_str(), folder.c_str());
                continue;
            }
            auto entry = std::make_unique<ProducerEntry>(std::move(adapter));
            entry->createsInterfaceLists = CreatesInterfaceLists(name);
            log->writeInformation(
                "%s: GenTL producer '%s' found and loaded from '%s'. It implements version %u.%u "
                "of the GenTL standard according to its exported interface. Interface property "
                "lists will %sbe created!\n",
                kInit, name.c_str(), folder.c_str(), unsigned(entry->adapter->versionMajor_),
                unsigned(entry->adapter->versionMinor_), entry->createsInterfaceLists ? "" : "NOT ");
            producers_.push_back(std::move(entry));
            processed.insert(name);
            if (EndsWith(name, GetOwnProducerFileName())) {
                own = producers_.back().get();
                if (producers_.size() > 1)
                    std::swap(producers_.front(), producers_.back());
            }
        }
    }
}

ProducerEntry* TorvaneEnumerator::LoadOwnProducerByName() {
    LogMsgWriter* log = GetLogWriter();
    const std::string& name = GetOwnProducerFileName();
    std::unique_ptr<GenTLProducerAdapter> adapter;
    try {
        adapter = std::make_unique<GenTLProducerAdapter>(log, name);
    } catch (...) {
        log->writeInformation(
            "%s: Could not load our own GenTL producer '%s' from the systems search path. Our own "
            "GenTL producer will not be available.\n",
            kInit, name.c_str());
        return nullptr;
    }
    log->writeInformation("%s: GenTL producer '%s' found and loaded from '%s'.\n", kInit, name.c_str(),
                          adapter->GetProducerFullPath().c_str());
    producers_.push_back(std::make_unique<ProducerEntry>(std::move(adapter)));
    return producers_.back().get();
}

void TorvaneEnumerator::ConfigureOwnProducer(ProducerEntry& own, bool unlockProductionFeatures) {
    GenTLProducerAdapter& adapter = *own.adapter;
    if (!adapter.pTLIZK_GCSetParam_)
        return;
    GenTL::INFO_DATATYPE dataType = GenTL::INFO_DATATYPE_UNKNOWN;
    uint8_t legacyModeEnable = 1;
    size_t bufSize = 1;
    if (const GenTL::GC_ERROR rc =
            adapter.pTLIZK_GCSetParam_(GenTL::TL_INFO_LEGACY_MODE, &dataType, &legacyModeEnable, &bufSize)) {
        adapter.LogProducerCallError(kInit, "pTLIZK_GCSetParam_",
                                     "( GenTL::TL_INFO_LEGACY_MODE, &dataType, &legacyModeEnable, &bufSize )",
                                     rc);
        return;
    }
    if (!unlockProductionFeatures)
        return;
    dataType = GenTL::INFO_DATATYPE_UNKNOWN;
    uint8_t unlock = 1;
    bufSize = 1;
    if (const GenTL::GC_ERROR rc = adapter.pTLIZK_GCSetParam_(GenTL::TL_INFO_PRODUCTION_FEATURES_UNLOCKED,
                                                              &dataType, &unlock, &bufSize))
        adapter.LogProducerCallError(
            kInit, "pTLIZK_GCSetParam_",
            "( GenTL::TL_INFO_PRODUCTION_FEATURES_UNLOCKED, &dataType, &unlockProductionFeatures, &bufSize )",
            rc);
}

void TorvaneEnumerator::CloseInterface(InterfacePortData& portData, const char* function) {
    if (!portData.m_handle)
        return;
    if (const GenTL::GC_ERROR rc = portData.adapter->pIFClose_(portData.m_handle))
        portData.adapter->LogProducerCallError(function, "pIFClose_", "( it->second->m_handle )", rc);
    portData.m_handle = nullptr;
}

} // namespace zk
