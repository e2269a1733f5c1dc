// Enumeration: the interface lists of every enabled producer, the device
// lists of every enabled interface (in parallel), the device records and the
// device objects.
#include "discovery/TorvaneEnumerator.h"

#include "discovery/DeviceProperties.h"
#include "discovery/DeviceTorvane.h"
#include "foundation/LogMsgWriter.h"
#include "foundation/MACUtilities.h"
#include "foundation/PropertyAccess.h"
#include "zkGenTL/Consumer/GenICamNodeHelpers.h"
#include "zkGenTL/Consumer/GenTLInfoQueries.h"
#include "zkGenTL/Consumer/GenTLNames.h"

#include <algorithm>
#include <chrono>
#include <vector>

namespace zk {
namespace {

// Log prefix shared by the helpers of one enumeration run, so that their messages appear under the
// name of the entry point.
constexpr const char* kEnumerate = "zk::TorvaneEnumerator::Enumerate";
// Producers are asked one after another, so these waits add up: three producers that each use the
// full time cost about 3 seconds.
constexpr uint64_t kInterfaceListTimeoutMs = 1000;
// The value is also spelled out in the log text of UpdateDeviceList; change both together.
constexpr uint64_t kDeviceListTimeoutMs = 1100;
constexpr uint32_t kDeviceUpdatePolls = 20;
constexpr uint32_t kDeviceUpdatePollMs = 100;
// A device ID longer than this is no ID but a producer's bogus size.
constexpr size_t kMaxDeviceIDSize = 4096;

// Holds the store's library-wide lock for a scope.
class StoreLockScope {
public:
    // Only a zero result counts as locked. The destructor unlocks in that case alone, which keeps
    // lock and unlock calls paired.
    StoreLockScope()
        : locked_(zkPropLib_Lock(1) == 0) {}
    ~StoreLockScope() {
        if (locked_)
            zkPropLib_Unlock();
    }
    // A copy would carry locked_ along and unlock a second time.
    StoreLockScope(const StoreLockScope&) = delete;
    StoreLockScope& operator=(const StoreLockScope&) = delete;

private:
    bool locked_;
};

// The text of a size-queried buffer, up to its first NUL and never past the
// size the producer reported.
std::string BoundedText(const std::vector<char>& buffer, size_t reported) {
    // The smaller bound wins: a reported size of 300 for a buffer of 64 characters still reads no
    // more than 64.
    const size_t limit = std::min(reported, buffer.size());
    // Without a NUL, find returns the limit and the whole range is taken. The four characters 'a',
    // 'b', NUL, NUL give "ab".
    const auto end = std::find(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(limit), '\0');
    return std::string(buffer.begin(), end);
}

// Asks twice: first without a buffer to learn the size, then with one of that size. A failed call,
// a zero size and an oversized one all give an empty string, which UpdateInterfaceList takes as
// "skip this position".
std::string ReadInterfaceID(GenTLProducerAdapter& adapter, uint32_t index) {
    size_t size = 0;
    if (adapter.GetInterfaceID(index, nullptr, &size) != GenTL::GC_ERR_SUCCESS || size == 0 ||
        size > kMaxDeviceIDSize)
        return std::string();
    std::vector<char> buffer(size, '\0');
    // Passed as a separate in/out value, because the producer may write a different size on the
    // second call. BoundedText then limits it to the real buffer.
    size_t filled = size;
    if (adapter.GetInterfaceID(index, buffer.data(), &filled) != GenTL::GC_ERR_SUCCESS)
        return std::string();
    return BoundedText(buffer, filled);
}

} // namespace

// The argument of one device-list update thread.
struct TorvaneEnumerator::DeviceListUpdate {
    // Neither pointer is owned. The interface data must outlive the thread that uses it, which
    // ~InterfacePortData ensures by waiting for updateThread.
    TorvaneEnumerator* enumerator;
    InterfacePortData* portData;
};

// Runs the phases in a fixed order: reconcile the interfaces, update their device lists, collect
// records, create or refresh device objects, then handle the devices that were not found. The
// result counts the distinct device keys of this run, not the objects in devices_, which also
// holds devices seen earlier.
uint32_t TorvaneEnumerator::Enumerate() {
    // Held for the whole run. The mutex has to be recursive, since UpdateInterfaceList locks it
    // again on this thread, either called directly or through the command's callback.
    const std::lock_guard<std::recursive_mutex> lock(tablesLock_);
    if (producers_.empty()) {
        GetLogWriter()->writeError("%s: No valid GenTL producers attached.\n", kEnumerate);
        return 0;
    }
    // Belongs to one run: CollectDevices fills it and ProcessRemovedDevices reads it through
    // IsOnSkippedInterface. Old entries would keep vanished devices from being handled.
    skippedInterfaces_.clear();
    std::map<std::string, EnumeratedDeviceInfo> found;
    if (UpdateInterfaces() != 0) {
        const std::set<const InterfacePortData*> skipped = UpdateDeviceLists();
        CollectDevices(skipped, found);
        for (auto& [key, record] : found) {
            // Caught per device, so one that fails does not stop the others. Its key stays in
            // found, so it is still counted and is not treated as removed below.
            try {
                ProcessDetectedDevice(record);
            } catch (const Ezk& e) {
                GetLogWriter()->writeError(
                    "%s: Exception occurred while generating new device entry: %s(%d)\n", kEnumerate,
                    e.getMessage().c_str(), e.getErrorCode());
            }
        }
    }
    // Devices whose producers are switched off or whose interfaces are all
    // gone are not reachable either: they are marked like any other.
    std::set<std::string> keys;
    for (const auto& [key, record] : found)
        keys.insert(key);
    ProcessRemovedDevices(keys);
    return static_cast<uint32_t>(found.size());
}

// ---- interfaces -----------------------------------------------------------------------------

uint32_t TorvaneEnumerator::UpdateInterfaces() {
    // Sums what the producers report. A producer that is switched off or throws adds nothing, and
    // a total of 0 makes Enumerate leave out the device phases.
    uint32_t total = 0;
    for (auto& entry : producers_) {
        GenTLProducerAdapter& adapter = *entry->adapter;
        // The handlers sit inside the loop so that an exception from one producer leaves the
        // others to be enumerated.
        try {
            if (!IsProducerEnumerationEnabled(*entry))
                continue;
            // Starts at 0, so a call that does not write it counts as "no change".
            GenTL::bool8_t changed = 0;
            adapter.UpdateInterfaceList(&changed, kInterfaceListTimeoutMs);
            uint32_t count = 0;
            // The count alone is enough only when the table already has entries. An empty table is
            // reconciled even without a reported change, otherwise interfaces that were listed
            // before but never opened would stay out.
            if (!changed && !entry->interfaces.empty()) {
                count = GetInterfaceCount(adapter);
            } else if (entry->interfaceUpdateList.IsValid() && IsWritable(entry->interfaceUpdateList)) {
                // The command's callback reconciles the table; a node map that
                // does not call back leaves that to us.
                const uint32_t updates = entry->interfaceListUpdates;
                // Where the callback fires on this thread, it enters OnInterfaceUpdateList while
                // tablesLock_ is already held.
                entry->interfaceUpdateList->Execute(true);
                // A changed counter proves that the callback has run. If it was 4 before and is 5
                // now, only the count is read; if it is still 4, the table is reconciled here.
                // This avoids doing the work twice.
                count = entry->interfaceListUpdates != updates ? GetInterfaceCount(adapter)
                                                               : UpdateInterfaceList(*entry);
            } else {
                count = UpdateInterfaceList(*entry);
            }
            total += count;
        } catch (const Ezk& e) {
            GetLogWriter()->writeError(
                "%s: Exception while updating interface lists of producer '%s': %s(%d)\n", kEnumerate,
                adapter.GetProducerFullPath().c_str(), e.getMessage().c_str(), e.getErrorCode());
        } catch (const GenICam::GenericException& e) {
            GetLogWriter()->writeError("%s(%d): %s\n", kEnumerate, __LINE__,
                                       FormatGenApiExceptionText(e).c_str());
        }
    }
    return total;
}

uint32_t TorvaneEnumerator::GetInterfaceCount(GenTLProducerAdapter& adapter) {
    // A failed call is turned into 0 and gets the same warning as a producer without interfaces,
    // so callers need no error path.
    uint32_t count = 0;
    if (adapter.GetNumInterfaces(&count) != GenTL::GC_ERR_SUCCESS)
        count = 0;
    if (count == 0)
        GetLogWriter()->writeWarning("%s: No interfaces detected in producer '%s'.\n",
                                     "zk::TorvaneEnumerator::GetInterfaceCount",
                                     adapter.GetProducerFullPath().c_str());
    return count;
}

// Brings the interface table in line with the producer's current list. The IDs known before are
// copied to last, and each one met again is struck off; what remains in last has vanished and is
// closed and erased. New IDs are opened and appended.
uint32_t TorvaneEnumerator::UpdateInterfaceList(ProducerEntry& entry) {
    const std::lock_guard<std::recursive_mutex> lock(tablesLock_);
    LogMsgWriter* log = GetLogWriter();
    GenTLProducerAdapter& adapter = *entry.adapter;
    // UpdateInterfaces compares this counter before and after the command to see whether the
    // callback came here. It is only tested for a difference, so wrapping around does no harm.
    ++entry.interfaceListUpdates;
    const uint32_t count = GetInterfaceCount(adapter);
    // Holds copies of the IDs rather than iterators, because emplace_back and erase below would
    // invalidate those.
    std::vector<std::string> last;
    for (const auto& [id, portData] : entry.interfaces)
        last.push_back(id);
    for (uint32_t i = 0; i < count; ++i) {
        // An ID that cannot be read strikes nothing off, so an interface already open under it
        // remains in last and is closed below like one that has vanished.
        const std::string id = ReadInterfaceID(adapter, i);
        if (id.empty())
            continue;
        const auto it = std::find_if(entry.interfaces.begin(), entry.interfaces.end(),
                                     [&](const auto& e) { return e.first == id; });
        // Only an interface that opens enters the table. One that fails to open is still unknown
        // at the next reconciliation and is tried again then.
        if (it == entry.interfaces.end()) {
            GenTL::IF_HANDLE handle = nullptr;
            if (adapter.OpenInterface(id.c_str(), &handle) == GenTL::GC_ERR_SUCCESS)
                entry.interfaces.emplace_back(
                    id, std::make_unique<InterfacePortData>(handle, static_cast<uint16_t>(i), &adapter, log));
            continue;
        }
        const auto inLast = std::find(last.begin(), last.end(), id);
        // An ID that is in the table but not in last was handled earlier in this loop, so this
        // branch is reached when the producer lists the same ID twice: the first pass either
        // struck it off or opened it after last was filled.
        if (inLast == last.end()) {
            const char* function = "zk::TorvaneEnumerator::UpdateInterfaceList";
            log->writeError(
                "%s: BUG detected in interface handling. If this interface(%s) is missing in the list of "
                "interfaces detected last time there is a bug in the implementation. Starting to dump "
                "information:\n",
                function, id.c_str());
            log->writeError("%s:  Last Interface list:\n", function);
            for (const std::string& previous : last)
                log->writeError("%s:   Interface %s\n", function, previous.c_str());
            it->second->index = InterfacePortData::kInconsistentIndex;
            continue;
        }
        // Values cached in the interface's node map date from before the update; invalidating them
        // makes later reads fetch current ones.
        if (it->second->features.adapter)
            it->second->features.adapter->InvalidateNodes();
        // Positions move when an earlier interface goes. With A, B, C at 0, 1, 2 and B gone, C is
        // now at 1.
        it->second->index = static_cast<uint16_t>(i);
        last.erase(inLast);
    }
    // Held to the end of the function. It covers the lists that erase() removes through
    // ~InterfacePortData as well as the work of UpdateInterfaceFeatureLists.
    const StoreLockScope storeLock;
    for (const std::string& gone : last) {
        // Looked up afresh for each ID, since every erase shifts the entries behind it.
        const auto it = std::find_if(entry.interfaces.begin(), entry.interfaces.end(),
                                     [&](const auto& e) { return e.first == gone; });
        if (it == entry.interfaces.end())
            continue;
        // Released interfaces are closed first: their handles would leak.
        it->second->WaitForUpdate();
        // The wait above has to come before this, as the update thread passes m_handle to the
        // producer and must not find it closed during its call.
        CloseInterface(*it->second, "zk::TorvaneEnumerator::UpdateInterfaceList");
        entry.interfaces.erase(it);
    }
    // Comes last so that the feature lists are built from the final table, with its new positions
    // and without the vanished interfaces.
    if (entry.createsInterfaceLists)
        UpdateInterfaceFeatureLists(entry);
    // This is the producer's own count. It can be larger than the table when an ID was unreadable
    // or an interface did not open.
    return count;
}

// The node map passes only the node, so the producer is found by comparing it with each producer's
// command node. An Ezk is logged here instead of travelling back through the node map's callback
// code.
void TorvaneEnumerator::OnInterfaceUpdateList(GenApi::INode* node) {
    try {
        const std::lock_guard<std::recursive_mutex> lock(tablesLock_);
        for (auto& entry : producers_)
            if (entry->interfaceUpdateList.IsValid() && entry->interfaceUpdateList->GetNode() == node) {
                // Also raises interfaceListUpdates, which tells UpdateInterfaces that no second
                // reconciliation is needed.
                UpdateInterfaceList(*entry);
                return;
            }
    } catch (const Ezk& e) {
        GetLogWriter()->writeError("%s: %s(%d).\n", "zk::TorvaneEnumerator::OnInterfaceUpdateList",
                                   e.getMessage().c_str(), e.getErrorCode());
    }
}

// Null means that the adapter is not in the producer list or that the interface is not open. The
// handle stays with the table: UpdateInterfaceList closes it once the interface vanishes, and the
// lock here covers the lookup only.
GenTL::IF_HANDLE TorvaneEnumerator::GetInterfaceHandle(const GenTLProducerAdapter* adapter,
                                                       const std::string& interfaceID) {
    const std::lock_guard<std::recursive_mutex> lock(tablesLock_);
    for (const auto& entry : producers_) {
        if (entry->adapter.get() != adapter)
            continue;
        for (const auto& [id, portData] : entry->interfaces)
            if (id == interfaceID)
                return portData->m_handle;
        return nullptr;
    }
    return nullptr;
}

// ---- device lists ------------------------------------------------------------------------------

unsigned int TorvaneEnumerator::DeviceListUpdateThread(void* argument) {
    // Takes over the argument and deletes it at the end, whether it runs on its own thread or is
    // called directly by UpdateDeviceLists.
    auto* update = static_cast<DeviceListUpdate*>(argument);
    try {
        update->enumerator->UpdateDeviceList(*update->portData);
    } catch (...) {
        // Nothing leaves a thread; the device phase reads what the producer has.
    }
    // Reached after an exception too, because the handler above swallows everything.
    delete update;
    return 0;
}

// Starts one thread per enabled interface, then joins them. The returned set names the interfaces
// whose update is still running, from this run or an earlier one; their devices must not be read
// now.
std::set<const InterfacePortData*> TorvaneEnumerator::UpdateDeviceLists() {
    std::set<const InterfacePortData*> skipped;
    std::vector<InterfacePortData*> started;
    for (auto& entry : producers_) {
        for (auto& interfaceEntry : entry->interfaces) {
            InterfacePortData& portData = *interfaceEntry.second;
            try {
                if (!IsInterfaceEnumerationEnabled(*entry, interfaceEntry))
                    continue;
            } catch (const Ezk&) {
                // An interface whose setting cannot be read gets no update in this run. It is not
                // put in skipped either, so CollectDevices asks for the setting again.
                continue;
            }
            // The call also discards the thread object of an earlier update that has ended
            // meanwhile. Only then is updateThread free to take a new one.
            if (portData.IsUpdating()) {
                skipped.insert(&portData);
                GetLogWriter()->writeError(
                    "%s: The device list update of interface '%s' of producer '%s' started "
                    "earlier has not ended yet. Its devices are left out of this "
                    "enumeration.\n",
                    kEnumerate, interfaceEntry.first.c_str(), entry->adapter->GetProducerFullPath().c_str());
                continue;
            }
            portData.updateThread = std::make_unique<CThread>();
            auto* update = new DeviceListUpdate{this, &portData};
            // A successful start hands update over to the thread. When start fails the object
            // still belongs to this function, and the direct call below deletes it.
            if (portData.updateThread->start(&DeviceListUpdateThread, update)) {
                started.push_back(&portData);
            } else {
                // No thread to spare: the update runs here.
                portData.updateThread.reset();
                // Runs to its end before the next interface is started, and the common deadline
                // does not apply to it.
                DeviceListUpdateThread(update);
            }
        }
    }
    // Joined in start order, all against one deadline: the phase lasts as
    // long as the slowest interface, and a producer that hangs holds it up
    // no longer than the limit.
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(deviceListUpdateLimitMs_);
    for (InterfacePortData* portData : started) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        // With a limit of 3000 ms, a first join that takes 2000 ms leaves about 1000 ms for the
        // next. Once the deadline has passed the wait is 0, never negative, and stop(0) still
        // collects the threads that have already finished.
        const uint32_t wait = left.count() > 0 ? static_cast<uint32_t>(left.count()) : 0;
        if (portData->updateThread->stop(wait)) {
            portData->updateThread.reset();
            continue;
        }
        // updateThread is left in place on purpose: IsUpdating finds it in the next run, and
        // WaitForUpdate can still join it before the interface is closed.
        skipped.insert(portData);
        GetLogWriter()->writeError("%s: The device list update of an interface of producer '%s' did not end "
                                   "within %u ms. Its devices are left out of this enumeration.\n",
                                   kEnumerate, portData->adapter->GetProducerFullPath().c_str(),
                                   deviceListUpdateLimitMs_);
    }
    return skipped;
}

// Uses the node map's update command where it is available and falls back to the GenTL call
// otherwise. It normally runs on a worker thread while Enumerate holds tablesLock_ and waits for
// it, so taking that lock here would block until the wait runs out.
void TorvaneEnumerator::UpdateDeviceList(InterfacePortData& portData) {
    const char* function = "zk::TorvaneEnumerator::UpdateDeviceList";
    GenTLProducerAdapter& adapter = *portData.adapter;
    LogMsgWriter* log = GetLogWriter();
    if (adapter.makerExtensionsPresent_ && portData.features.adapter) {
        try {
            GenApi::CNodeMapRef& map = portData.features.adapter->GetNodeMap();
            GenApi::CBooleanPtr autoDelete =
                GetNodeIfImplemented(map, "zkInterfaceAutoDeleteLostDevicesEnable");
            // Set before the update command is executed. A missing or read-only node is passed
            // over and the update goes on.
            if (autoDelete.IsValid() && IsWritable(autoDelete))
                autoDelete->SetValue(false, true);
            GenApi::CCommandPtr update = GetNodeIfImplemented(map, "DeviceUpdateList");
            // Only a command that reports success ends the function. A missing command, a false
            // result or an exception logged below all lead on to the GenTL call.
            if (update.IsValid() && ExecuteCommandAndWait(update, kDeviceUpdatePolls, kDeviceUpdatePollMs))
                return;
        } catch (const Ezk& e) {
            log->writeError("%s: %s(%d).\n", function, e.getMessage().c_str(), e.getErrorCode());
        } catch (const GenICam::GenericException& e) {
            log->writeError("%s(%d): %s\n", function, __LINE__, FormatGenApiExceptionText(e).c_str());
        }
    }
    // The call needs somewhere to put this flag, but the result is not used: CollectDevices reads
    // the device list in either case.
    GenTL::bool8_t hasChanged = 0;
    // GC_ERR_SUCCESS is 0, so the branch is taken for errors only. They are logged and not passed
    // on, and the device phase then works with the list the producer has.
    if (const GenTL::GC_ERROR rc =
            adapter.pIFUpdateDeviceList_(portData.m_handle, &hasChanged, kDeviceListTimeoutMs))
        adapter.LogProducerCallError(function, "pIFUpdateDeviceList_",
                                     "( pPortData->m_handle, &hasChanged, 1100 )", rc);
}

// Points the interface's device selector at one device, reads both address nodes and puts the
// selector back. True means that the selection worked, not that both values were read: an
// unreadable node leaves ip or mac as the caller set it, which is why FillRecord presets them.
bool TorvaneEnumerator::GetIPAndMAC(std::string& ip, uint64_t& mac, InterfacePortData& portData,
                                    uint32_t deviceIndex) {
    if (!portData.features.adapter)
        return false;
    try {
        GenApi::CNodeMapRef& map = portData.features.adapter->GetNodeMap();
        GenApi::CIntegerPtr selector = GetNodeIfImplemented(map, "DeviceSelector");
        if (!selector.IsValid() || !IsWritable(selector))
            return false;
        // The selector is state shared by everyone who uses this node map, so its value is
        // remembered and restored on both ways out.
        const int64_t previous = selector->GetValue();
        // Has to come before the reads, because the address nodes show the device that is
        // currently selected.
        selector->SetValue(deviceIndex, true);
        try {
            GenApi::CIntegerPtr address = GetNodeIfImplemented(map, "GevDeviceIPAddress");
            if (address.IsValid() && IsReadable(address))
                ip = IPv4ToString(static_cast<uint32_t>(address->GetValue()));
            GenApi::CIntegerPtr macAddress = GetNodeIfImplemented(map, "GevDeviceMACAddress");
            if (macAddress.IsValid() && IsReadable(macAddress))
                mac = static_cast<uint64_t>(macAddress->GetValue());
        } catch (...) {
            // The selector is put back whatever a read did.
            selector->SetValue(previous, true);
            // Hands the exception to the outer handler, which logs a GenericException and returns
            // false. Other types go on to the caller.
            throw;
        }
        selector->SetValue(previous, true);
        return true;
    } catch (const GenICam::GenericException& e) {
        GetLogWriter()->writeError("%s(%d): %s\n", "zk::TorvaneEnumerator::GetIPAndMAC", __LINE__,
                                   FormatGenApiExceptionText(e).c_str());
        return false;
    }
}

// ---- devices --------------------------------------------------------------------------------------

void TorvaneEnumerator::CollectDevices(const std::set<const InterfacePortData*>& skipped,
                                       std::map<std::string, EnumeratedDeviceInfo>& found) {
    // Exceptions are caught per producer: one thrown at an interface drops that producer's
    // remaining interfaces from this run, while the records already collected and the other
    // producers are kept.
    for (auto& entry : producers_) {
        try {
            for (auto& interfaceEntry : entry->interfaces) {
                if (skipped.count(interfaceEntry.second.get()) != 0) {
                    // Stored as adapter and interface ID, not as a pointer to the table entry,
                    // because those two are what a device object can be matched against later.
                    skippedInterfaces_.emplace(entry->adapter.get(), interfaceEntry.first);
                    continue;
                }
                if (IsInterfaceEnumerationEnabled(*entry, interfaceEntry))
                    CollectInterfaceDevices(*entry, interfaceEntry, found);
            }
        } catch (const Ezk& e) {
            GetLogWriter()->writeError(
                "%s: Exception while processing the detected devices of producer '%s' %s(%d)\n", kEnumerate,
                entry->adapter->GetProducerFullPath().c_str(), e.getMessage().c_str(), e.getErrorCode());
        } catch (const GenICam::GenericException& e) {
            GetLogWriter()->writeError("%s(%d): %s\n", kEnumerate, __LINE__,
                                       FormatGenApiExceptionText(e).c_str());
        }
    }
}

void TorvaneEnumerator::CollectInterfaceDevices(ProducerEntry& entry,
                                                InterfaceTable::value_type& interfaceEntry,
                                                std::map<std::string, EnumeratedDeviceInfo>& found) {
    GenTLProducerAdapter& adapter = *entry.adapter;
    InterfacePortData& portData = *interfaceEntry.second;
    const std::string& interfaceID = interfaceEntry.first;
    uint32_t count = 0;
    // On an error this interface adds no records, and CollectDevices goes on with the next one.
    if (const GenTL::GC_ERROR rc = adapter.pIFGetNumDevices_(portData.m_handle, &count)) {
        GetLogWriter()->writeError("%s: ERROR during call to IFGetNumDevices( %p, %d ): %s.\n", kEnumerate,
                                   portData.m_handle, static_cast<int>(count), GCErrorToString(rc));
        return;
    }
    for (uint32_t i = 0; i < count; ++i) {
        const std::string deviceID = ReadDeviceID(entry, portData, i);
        if (deviceID.empty())
            continue;
        // The key, not the device ID, decides whether two interfaces see the same device, as the
        // ID may differ from one interface to the next.
        const std::string key = MakeDeviceKey(entry, portData, deviceID);
        std::string adapterName;
        bool switchover = false;
        if (adapter.makerExtensionsPresent_) {
            adapterName = GetDeviceStringInfo(GetLogWriter(), &adapter, portData.m_handle, deviceID,
                                              GenTL::DEVICE_INFO_ADAPTERNAME);
            GenTL::INFO_DATATYPE dataType = GenTL::INFO_DATATYPE_UNKNOWN;
            uint8_t primaryApplicationSwitchoverSupported = 0;
            // Has to match the one-byte variable above, since the producer takes it as the room it
            // may write to.
            size_t querySize = 1;
            if (const GenTL::GC_ERROR rc = adapter.pIFGetDeviceInfo_(
                    portData.m_handle, deviceID.c_str(), GenTL::DEVICE_INFO_PRIMARY_APP_SWITCHOVER_SUPPORTED,
                    &dataType, &primaryApplicationSwitchoverSupported, &querySize))
                adapter.LogProducerCallError(
                    kEnumerate, "pIFGetDeviceInfo_",
                    "( itInterfaces->second->m_handle, deviceID.c_str(), "
                    "GenTL::DEVICE_INFO_PRIMARY_APP_SWITCHOVER_SUPPORTED, &dataType, "
                    "&primaryApplicationSwitchoverSupported, &querySize )",
                    rc);
            else
                switchover = primaryApplicationSwitchoverSupported != 0;
        }
        // Covers producers without the maker extensions as well as a query that gave no name, so
        // the interface map never holds an empty name unless the ID is empty.
        if (adapterName.empty())
            adapterName = interfaceID;
        // A device with key "1234" seen through if0 and if1 gives one record with two interface
        // entries. All other fields stay as the first interface filled them.
        if (const auto it = found.find(key); it != found.end()) {
            it->second.interfaces[interfaceID] = adapterName;
            continue;
        }
        EnumeratedDeviceInfo record;
        record.deviceID = deviceID;
        record.deviceKey = key;
        record.primaryApplicationSwitchoverSupported = switchover;
        // Reads record.deviceID, so that field must be set before this call.
        FillRecord(record, entry, portData, i);
        record.interfaces[interfaceID] = adapterName;
        // The search above has just missed this key, so the insertion is expected to succeed; the
        // message only reports a broken assumption.
        if (!found.emplace(key, std::move(record)).second)
            GetLogWriter()->writeError("%s: Internal ERROR!!! This device has been inserted already.\n",
                                       kEnumerate);
    }
}

// The same two-step query as in ReadInterfaceID, but through the producer's function pointer and
// with failed calls logged. An empty result makes the caller skip this index and go on with the
// next.
std::string TorvaneEnumerator::ReadDeviceID(ProducerEntry& entry, InterfacePortData& portData,
                                            uint32_t index) {
    GenTLProducerAdapter& adapter = *entry.adapter;
    size_t size = 0;
    if (const GenTL::GC_ERROR rc = adapter.pIFGetDeviceID_(portData.m_handle, index, nullptr, &size)) {
        GetLogWriter()->writeError("%s: ERROR during call to IFGetDeviceID( %p, %d, 0, %p ): %s.\n",
                                   kEnumerate, portData.m_handle, static_cast<int>(index),
                                   static_cast<void*>(&size), GCErrorToString(rc));
        return std::string();
    }
    if (size == 0 || size > kMaxDeviceIDSize)
        return std::string();
    std::vector<char> buffer(size, '\0');
    size_t filled = size;
    if (const GenTL::GC_ERROR rc =
            adapter.pIFGetDeviceID_(portData.m_handle, index, buffer.data(), &filled)) {
        GetLogWriter()->writeError("%s: ERROR during call to IFGetDeviceID( %p, %d, %p, %p ): %s.\n",
                                   kEnumerate, portData.m_handle, static_cast<int>(index),
                                   static_cast<void*>(buffer.data()), static_cast<void*>(&filled),
                                   GCErrorToString(rc));
        return std::string();
    }
    return BoundedText(buffer, filled);
}

// Builds the name under which a device is kept in found and devices_. It has to come out the same
// in every run, otherwise a known device would be taken as removed and created again.
std::string TorvaneEnumerator::MakeDeviceKey(ProducerEntry& entry, InterfacePortData& portData,
                                             const std::string& deviceID) {
    GenTLProducerAdapter& adapter = *entry.adapter;
    std::string key;
    // The serial number is asked only of producers that report GenTL 1.4 or later. Older ones, and
    // devices that give no serial number, are keyed by their device ID.
    if (adapter.IsVersionAtLeast(1, 4))
        key = GetDeviceStringInfo(GetLogWriter(), &adapter, portData.m_handle, deviceID,
                                  GenTL::DEVICE_INFO_SERIAL_NUMBER);
    if (key.empty())
        key = deviceID;
    // Keeps equal serial numbers of different producers apart: "1234" becomes "1234(abc.cti)" if
    // the file name is abc.cti. Producers with the maker extensions get no suffix, so a device
    // reached through two of them shares one key.
    if (!adapter.makerExtensionsPresent_)
        key += "(" + GetProducerFileName(adapter) + ")";
    return key;
}

// Sets defaults first, then tries the interface's node map, and asks the producer's info queries
// only for the addresses still missing.
void TorvaneEnumerator::FillRecord(EnumeratedDeviceInfo& record, ProducerEntry& entry,
                                   InterfacePortData& portData, uint32_t deviceIndex) {
    GenTLProducerAdapter& adapter = *entry.adapter;
    LogMsgWriter* log = GetLogWriter();
    GenTL::IF_HANDLE handle = portData.m_handle;
    const std::string& id = record.deviceID;
    record.adapter = &adapter;
    record.tlType = GetDeviceStringInfo(log, &adapter, handle, id, GenTL::DEVICE_INFO_TLTYPE);
    // Also serves as the mark for "no address yet" in the comparison further down, so both texts
    // must stay equal.
    record.ipAddress = "Unavailable";
    record.macAddress = 0;
    // The result can be ignored, because on failure the defaults set above remain and trigger the
    // queries below.
    GetIPAndMAC(record.ipAddress, record.macAddress, portData, deviceIndex);
    record.model = GetDeviceStringInfo(log, &adapter, handle, id, GenTL::DEVICE_INFO_MODEL);
    record.version = "Unavailable";
    record.logWriterName = log->getName();
    if (adapter.makerExtensionsPresent_) {
        // USB3 Vision and PCI devices are not reached over a network and have neither address, so
        // the queries are left out for them.
        if (record.tlType != "U3V" && record.tlType != "PCI") {
            // Zero stands for "unknown"; an address read from the node map is kept and saves the
            // query.
            if (record.macAddress == 0) {
                GenTL::INFO_DATATYPE dataType = GenTL::INFO_DATATYPE_UNKNOWN;
                uint64_t MACAddress = 0;
                // The room offered to the producer, 8 bytes for the 64-bit value.
                size_t querySize = sizeof MACAddress;
                if (const GenTL::GC_ERROR rc = adapter.pIFGetDeviceInfo_(
                        handle, id.c_str(), GenTL::DEVICE_INFO_MAC, &dataType, &MACAddress, &querySize))
                    adapter.LogProducerCallError(
                        kEnumerate, "pIFGetDeviceInfo_",
                        "( itInterfaces->second->m_handle, deviceID.c_str(), "
                        "GenTL::DEVICE_INFO_MAC, &dataType, &MACAddress, &querySize )",
                        rc);
                else
                    record.macAddress = MACAddress;
            }
            if (record.ipAddress == "Unavailable") {
                const std::string ip =
                    GetDeviceStringInfo(log, &adapter, handle, id, GenTL::DEVICE_INFO_IP_STRING);
                // An empty answer must not replace the default text, which is what the device
                // object is given when no address is known.
                if (!ip.empty())
                    record.ipAddress = ip;
            }
        }
        record.version = GetDeviceStringInfo(log, &adapter, handle, id, GenTL::DEVICE_INFO_VERSION);
        record.manufacturerInfo =
            GetDeviceStringInfo(log, &adapter, handle, id, GenTL::DEVICE_INFO_MANUFACTURER_SPECIFIC_INFO);
        record.logWriterName =
            GetDeviceStringInfo(log, &adapter, handle, id, GenTL::DEVICE_INFO_LOGMSGWRITER_NAME);
        record.userDefinedName =
            GetDeviceStringInfo(log, &adapter, handle, id, GenTL::DEVICE_INFO_USER_DEFINED_NAME);
    }
    record.vendor = GetDeviceStringInfo(log, &adapter, handle, id, GenTL::DEVICE_INFO_VENDOR);
}

// Creates the device object on first sight or refreshes the existing one; both ways end in the
// same connection, access and description updates.
void TorvaneEnumerator::ProcessDetectedDevice(EnumeratedDeviceInfo& record) {
    if (record.deviceKey.empty())
        return;
    // Done before the record is handed on, so that the constructor and UpdateFromRecord both work
    // with the parsed record.
    ParseManufacturerSpecificInfo(record);
    DeviceTorvane* device = nullptr;
    if (const auto it = devices_.find(record.deviceKey); it == devices_.end()) {
        // The counter is raised only after the constructor has returned, so one that throws uses
        // up no number. With the counter at 3 the new device gets 3 and the next one 4.
        auto created = std::make_unique<DeviceTorvane>(*this, GetDriverValue(), record, deviceCounter_);
        ++deviceCounter_;
        // Taken before the move below empties created. The object itself does not move, so the
        // pointer stays valid in the table.
        device = created.get();
        devices_.emplace(record.deviceKey, std::move(created));
    } else {
        device = dynamic_cast<DeviceTorvane*>(it->second.get());
        if (!device) {
            GetLogWriter()->writeLevel4Message("%s: Internal error! Invalid device pointer detected.\n",
                                               "zk::TorvaneEnumerator::ProcessDetectedDevice");
            return;
        }
        // The existing object is refreshed in place, so pointers to it held elsewhere remain valid
        // across enumerations.
        device->UpdateFromRecord(record);
    }
    // Receives the text "Unavailable" when no address was found, so it cannot count on a real
    // address.
    device->ValidateConnection(record.ipAddress);
    // The flag tells whether the device already has an open handle.
    device->UpdateAccessState(device->GetDeviceHandle() != nullptr);
    device->UpdateDescriptionURLInfo();
}

// One skipped interface is enough, even if the device's other interfaces did answer. The adapter
// is part of the lookup because two producers may use the same interface ID.
bool TorvaneEnumerator::IsOnSkippedInterface(const DeviceTorvane& device) const {
    for (const auto& [id, adapterName] : device.GetInterfaces())
        if (skippedInterfaces_.count({device.GetProducerAdapter(), id}) != 0)
            return true;
    return false;
}

// Objects are told that their device is gone but are not erased, so a device that returns under
// the same key is found again by ProcessDetectedDevice. A device that stays away comes through
// here in each run, so OnDeviceRemoved has to cope with repeated calls.
void TorvaneEnumerator::ProcessRemovedDevices(const std::set<std::string>& keysFound) {
    for (auto& [key, object] : devices_) {
        if (keysFound.count(key) != 0)
            continue;
        auto* device = dynamic_cast<DeviceTorvane*>(object.get());
        if (!device) {
            GetLogWriter()->writeLevel4Message("%s: Internal error! Invalid device pointer detected.\n",
                                               "zk::TorvaneEnumerator::ProcessRemovedDevices");
            continue;
        }
        // A device behind an interface that did not answer in time is not
        // known to be gone.
        if (IsOnSkippedInterface(*device))
            continue;
        // Caught per device, so that a failing one does not keep the rest from being told.
        try {
            device->OnDeviceRemoved();
        } catch (const Ezk& e) {
            GetLogWriter()->writeError("%s: %s(%d).\n", "zk::TorvaneEnumerator::ProcessRemovedDevices",
                                       e.getMessage().c_str(), e.getErrorCode());
        }
    }
}

} // namespace zk
