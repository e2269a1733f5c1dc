// What the enumerator keeps of each loaded producer and of each opened
// interface.
//
// Both own the feature objects of their module (the GenICam adapter over the
// module's description, its port, the published list and the list's changed
// method). Releasing them removes the list and the method first, so nothing
// the host can reach calls into a deleted adapter.
#pragma once

#include "foundation/CThread.h"
#include "genapi/GenApi.h"
#include "gentl/GenTL.h"
#include "zkGenTL/Consumer/GenICamAdapter.h"
#include "zkGenTL/Consumer/GenTLPort.h"
#include "zkGenTL/Consumer/GenTLProducerAdapter.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace zk {

class LogMsgWriter;

// The feature objects of one module.
struct ModuleFeatures {
    std::unique_ptr<GenTLPort> port;
    std::unique_ptr<GenICamAdapterTLI> adapter;
    uint32_t list = 0xFFFFFFFFu;          // the published list, ~0 when none
    uint32_t changedMethod = 0xFFFFFFFFu; // its changed method in "Callbacks"

    ModuleFeatures() = default;
    ~ModuleFeatures() { Release(); }
    ModuleFeatures(const ModuleFeatures&) = delete;
    ModuleFeatures& operator=(const ModuleFeatures&) = delete;

    // Removes the list and the method, then deletes the adapter and the port.
    void Release();
};

// One opened interface. Releasing it does not close its handle: the owner
// closes it (IFClose) first.
struct InterfacePortData {
    GenTL::IF_HANDLE m_handle = nullptr;
    // The interface's position in the producer's latest interface list;
    // kInconsistentIndex marks an entry found where it should not be.
    uint16_t index = 0;
    ModuleFeatures features;
    GenTLProducerAdapter* adapter = nullptr; // not owned
    LogMsgWriter* log = nullptr;
    // The device-list update of the current enumeration; kept across
    // enumerations while it has not ended (a producer that hangs).
    std::unique_ptr<CThread> updateThread;

    static constexpr uint16_t kInconsistentIndex = 0xFFFE;

    InterfacePortData(GenTL::IF_HANDLE handle, uint16_t position, GenTLProducerAdapter* producer,
                      LogMsgWriter* writer)
        : m_handle(handle)
        , index(position)
        , adapter(producer)
        , log(writer) {}
    // Waits for the device-list update, then releases the features.
    ~InterfacePortData();
    InterfacePortData(const InterfacePortData&) = delete;
    InterfacePortData& operator=(const InterfacePortData&) = delete;

    // Waits without limit for a device-list update that is still running.
    void WaitForUpdate();
    // True while a device-list update started for this interface runs.
    bool IsUpdating();
};

using InterfaceTable = std::vector<std::pair<std::string, std::unique_ptr<InterfacePortData>>>;

// One loaded producer, in load order in the enumerator's producer list.
struct ProducerEntry {
    // Declared first, destroyed last: closes the producer.
    std::unique_ptr<GenTLProducerAdapter> adapter;
    // The System module's features ("System" in the producer's list).
    ModuleFeatures system;
    // The System module's "InterfaceUpdateList" command and the callback
    // registered on it; empty when the module has none.
    GenApi::CCommandPtr interfaceUpdateList;
    GenApi::CallbackHandleType interfaceUpdateListCallback = 0;
    InterfaceTable interfaces;
    // The position of the producer's "Producer%u" list in "Producers";
    // kOwnLists for the maker's producer, whose lists are in "GenTL" itself.
    uint16_t listIndex = kOwnLists;
    // The list that holds the producer's "System" and "Interfaces" lists, and
    // its "Interfaces" list; ~0 while not published. `ownsTarget`: the
    // target was made for this producer ("Producer%u").
    uint32_t targetList = 0xFFFFFFFFu;
    uint32_t interfacesList = 0xFFFFFFFFu;
    bool ownsTarget = false;
    // True when per-interface property lists are made for this producer.
    bool createsInterfaceLists = true;
    // How often the interface table was reconciled with the producer's list.
    uint32_t interfaceListUpdates = 0;

    static constexpr uint16_t kOwnLists = 0xFFFF;

    explicit ProducerEntry(std::unique_ptr<GenTLProducerAdapter> producer)
        : adapter(std::move(producer)) {}
    // Releases the interfaces' and the System module's features, and what
    // it published, before the producer is closed.
    ~ProducerEntry();
    ProducerEntry(const ProducerEntry&) = delete;
    ProducerEntry& operator=(const ProducerEntry&) = delete;

    // Deregisters the callback on "InterfaceUpdateList" and forgets the node.
    void DeregisterInterfaceUpdateCallback();
    // Removes the published lists and releases the System module's features.
    void ReleasePublishedFeatures();
};

} // namespace zk
