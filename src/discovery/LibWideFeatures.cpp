// The library-wide lists: "GenTL" with the System and Interface features of
// every producer, the producers' interface lists and the producer
// configuration, below the root the host handed over.
#include "discovery/TorvaneEnumerator.h"

#include "discovery/DeviceProperties.h"
#include "discovery/LibWideRoot.h"
#include "foundation/FormatString.h"
#include "foundation/LogMsgWriter.h"
#include "foundation/PropertyAccess.h"
#include "foundation/StringUtilities.h"
#include "zkGenTL/Consumer/GenICamNodeHelpers.h"
#include "zkGenTL/Consumer/GenTLModuleFeatures.h"

namespace zk {
namespace {

constexpr const char* kRegister = "zk::TorvaneEnumerator::RegisterLibWideFeatures";
constexpr uint32_t kListFlags = 3;
constexpr uint16_t kModuleMethodPosition = ZKPROP_APPEND_POSITION;

} // namespace

// Runs the base class's registration first and hands its error back unchanged. The rest works from
// the top down under tablesLock_, because each level needs the handle of the one above: "GenTL",
// then the producer configuration, then the list of each producer.
int32_t TorvaneEnumerator::RegisterLibWideFeatures(LogMsgWriter* log) {
    if (const int32_t rc = DeviceEnumerator::RegisterLibWideFeatures(log))
        return rc;
    const std::lock_guard<std::recursive_mutex> lock(tablesLock_);
    if (producers_.empty()) {
        GetLogWriter()->writeError(
            "%s: No valid GenTL producer is attached. Cannot create features. Make sure that "
            "at least one producer library is installed on your system.\n",
            kRegister);
        // The status stays 0 although an error line was written: a system without a producer is
        // not a failed registration.
        return 0;
    }
    if (!IsExistingList(genTLList_)) {
        const uint32_t root = GetLibWideRootHandle();
        // A "GenTL" list already below the root is adopted, and ownsGenTLList_ is then left as it
        // is. Only creating the list here sets the flag, and RemoveLibWideLists deletes the list
        // only when the flag is set.
        genTLList_ = FindBelow(root, "GenTL");
        if (!IsExistingList(genTLList_)) {
            CreateList(root, genTLList_, "GenTL", 0, kListFlags, ZKPROP_ANY_POSITION);
            ownsGenTLList_ = true;
            SetComponentDocString(genTLList_,
                                  "For all GenTL producers detected on this system this list contains all "
                                  "'System' and 'Interface' module specific GenICam GenTL related "
                                  "features that have been extracted from the GenTL producers GenICam "
                                  "description files");
        }
    }
    if (!IsExistingList(producersConfiguration_))
        BuildProducerConfiguration(genTLList_);
    // This only looks for the list. When there is none, PublishProducerFeatures creates it for the
    // first producer that needs it, so a system with nothing but the driver's own producer gets no
    // empty "Producers" list.
    if (!IsExistingList(producersList_))
        producersList_ = FindBelow(genTLList_, "Producers");
    // A second registration publishes only what is missing.
    for (auto& entry : producers_)
        if (!IsExistingList(entry->targetList))
            PublishProducerFeatures(*entry, genTLList_);
    return 0;
}

// Chooses the list a producer publishes into, fills it with the "System" features, adds an empty
// "Interfaces" list and subscribes to the producer's interface update node. The interface features
// themselves are filled in by UpdateInterfaceFeatureLists.
void TorvaneEnumerator::PublishProducerFeatures(ProducerEntry& entry, uint32_t genTL) {
    uint32_t& producers = producersList_;
    GenTLProducerAdapter& adapter = *entry.adapter;
    LogMsgWriter* log = GetLogWriter();
    try {
        // The own producer needs both signs, the maker extensions and the file name at the end of
        // its path. It publishes straight into "GenTL", a list shared with others, which is why
        // ownsTarget is false.
        if (adapter.makerExtensionsPresent_ &&
            EndsWith(adapter.GetProducerFullPath(), GetOwnProducerFileName())) {
            entry.targetList = genTL;
            entry.listIndex = ProducerEntry::kOwnLists;
            entry.ownsTarget = false;
        } else {
            if (!IsExistingList(producers)) {
                CreateList(genTL, producers, "Producers", 0, kListFlags, 2);
                ownsProducersList_ = true;
                SetComponentDocString(
                    producers, "For all third party GenTL producers detected on this system this list "
                               "contains a sublist containing all 'System' and 'Interface' module specific "
                               "GenICam GenTL related features that have been extracted from the GenTL "
                               "producers GenICam description files");
            }
            // The number has to be read before the new list is added, since it becomes part of
            // that list's name: a value of 2 gives "Producer2".
            const int32_t count = GetComponentParam12(producers);
            CreateList(producers, entry.targetList, FormatString("Producer%d", count), 0, kListFlags,
                       ZKPROP_ANY_POSITION);
            // The index is the low 16 bits of the handle, so a handle of 0x00120003 gives 3.
            entry.listIndex = static_cast<uint16_t>(entry.targetList & 0xFFFF);
            entry.ownsTarget = true;
        }
        const std::string file = GetProducerFileName(adapter);
        SetComponentDocString(
            entry.targetList,
            FormatString("This list contains features that have been extracted from the GenICam "
                         "description files of the '%s' GenTL producer library",
                         file.c_str()));
        SetComponentAttribute25(
            entry.targetList,
            FormatString("Features extracted from the '%s' GenTL producer library", file.c_str()));
        ModuleFeatures& system = entry.system;
        CreateFeaturesFromXML(system.list, log, &adapter, adapter.TLHandle_, system.port, system.adapter,
                              GetCallbacksListHandle(), "System", "System", kModuleMethodPosition,
                              entry.targetList, 0, &system.changedMethod);
        // A failed description can show up as an invalid list instead of an exception. Returning
        // here leaves the producer without an "Interfaces" list and without the update callback.
        if (!IsComponentValid(system.list)) {
            log->writeError(
                "%s: Failed to create 'System' list for GenTL Producer '%s'. There might be a problem "
                "with loading the GenICam runtime..\n",
                kRegister, adapter.GetProducerFullPath().c_str());
            return;
        }
        CreateList(entry.targetList, entry.interfacesList, "Interfaces", 0, kListFlags, 1);
        SetComponentDocString(entry.interfacesList,
                              "This list contains one or multiple lists with features to "
                              "control the different interfaces reported by the GenICam GenTL "
                              "producer");
        // The node is optional: a producer that does not implement it gets no callback. With
        // cbPostOutsideLock GenApi calls OnInterfaceUpdateList after the node map's lock has been
        // released, so the handler does not run under that lock.
        if (GenApi::INode* node = GetNodeIfImplemented(system.adapter->GetNodeMap(), "InterfaceUpdateList")) {
            entry.interfaceUpdateList = node;
            if (entry.interfaceUpdateList.IsValid())
                entry.interfaceUpdateListCallback = GenApi::Register(
                    node, *this, &TorvaneEnumerator::OnInterfaceUpdateList, GenApi::cbPostOutsideLock);
        }
    } catch (const GenICam::GenericException& e) {
        // The exception ends here, so the loop in RegisterLibWideFeatures goes on with the next
        // producer.
        log->writeError("%s(%d): %s\n", kRegister, __LINE__, FormatGenApiExceptionText(e).c_str());
    }
}

uint32_t TorvaneEnumerator::FindProducerInterfacesList(const ProducerEntry& entry) {
    return IsExistingList(entry.interfacesList) ? entry.interfacesList : kInvalidHandle;
}

// Rebuilds the feature lists of all interfaces in a fixed order: release what the old features
// hold, remove the old lists, then create new ones from the current interface table.
void TorvaneEnumerator::UpdateInterfaceFeatureLists(ProducerEntry& entry) {
    // A producer whose System description failed has no "Interfaces" list to
    // rebuild.
    const uint32_t interfaces = FindProducerInterfacesList(entry);
    if (interfaces == kInvalidHandle)
        return;
    for (auto& [id, portData] : entry.interfaces) {
        // Waiting comes first, so that a running update of the interface has ended before the
        // features it may use are released.
        portData->WaitForUpdate();
        portData->features.Release();
    }
    // Each round asks for the first child again, because the handle just removed can no longer
    // lead to its sibling.
    for (uint32_t h = GetFirstChild(interfaces); IsComponentValid(h); h = GetFirstChild(interfaces))
        RemoveComponentIfExists(h);
    LogMsgWriter* log = GetLogWriter();
    for (auto& [id, portData] : entry.interfaces) {
        ModuleFeatures& features = portData->features;
        // The interface's index serves both as the number in the name and as the position in the
        // list, so index 2 becomes "Interface2" at position 2.
        CreateFeaturesFromXML(features.list, log, entry.adapter.get(), portData->m_handle, features.port,
                              features.adapter, GetCallbacksListHandle(), "Interface",
                              FormatString("Interface%d", int(portData->index)), kModuleMethodPosition,
                              interfaces, portData->index, &features.changedMethod);
    }
}

// Takes down everything published, features before lists. The configuration list goes too, so
// StoreProducerConfiguration has to run earlier; afterwards it finds no valid list and writes
// nothing.
void TorvaneEnumerator::RemoveLibWideLists() {
    for (auto& entry : producers_) {
        for (auto& [id, portData] : entry->interfaces)
            portData->features.Release();
        entry->ReleasePublishedFeatures();
    }
    RemoveComponentIfExists(producersConfiguration_);
    // The two handles cleared below belong to components inside the removed list, so they end with
    // it. Clearing all of them lets a later registration build the configuration again.
    producersConfiguration_ = kInvalidHandle;
    masterEnumerationBehaviour_ = kInvalidHandle;
    configurationData_ = kInvalidHandle;
    // When "GenTL" is owned as well, "Producers" goes with it below. It needs its own removal only
    // inside a "GenTL" list that was adopted and stays.
    if (ownsProducersList_ && !ownsGenTLList_)
        RemoveComponentIfExists(producersList_);
    ownsProducersList_ = false;
    if (ownsGenTLList_)
        RemoveComponentIfExists(genTLList_);
    genTLList_ = kInvalidHandle;
    ownsGenTLList_ = false;
    producersList_ = kInvalidHandle;
}

} // namespace zk
