/*
 * Tears down what the enumerator holds for a producer and its interfaces, in an order that lets
 * nothing outlive what it depends on. An interface waits for its update thread before its features
 * go; a producer drops its callback, then its interfaces, then its published lists. The release
 * functions reset what they free, so the destructors can run them again.
 */
#include "discovery/ProducerEntry.h"

#include "foundation/PropertyAccess.h"
#include "foundation/SyncObjects.h"
#include "zkGenTL/Consumer/GenICamNodeHelpers.h"

namespace zk {

void ModuleFeatures::Release() {
    // The list's properties and the method call into the adapter: they go first.
    RemoveComponentIfExists(list);
    RemoveComponentIfExists(changedMethod);
    list = kInvalidHandle;
    changedMethod = kInvalidHandle;
    adapter.reset();
    port.reset();
}

InterfacePortData::~InterfacePortData() {
    WaitForUpdate();
    features.Release();
}

void InterfacePortData::WaitForUpdate() {
    if (updateThread) {
        updateThread->stop(kInfinite);
        updateThread.reset();
    }
}

bool InterfacePortData::IsUpdating() {
    if (!updateThread)
        return false;
    // stop(0) only polls: false means the thread still runs, so its object is kept.
    if (!updateThread->stop(0))
        return true;
    updateThread.reset();
    return false;
}

ProducerEntry::~ProducerEntry() {
    DeregisterInterfaceUpdateCallback();
    interfaces.clear();
    ReleasePublishedFeatures();
}

void ProducerEntry::DeregisterInterfaceUpdateCallback() {
    try {
        if (interfaceUpdateList.IsValid())
            DeregisterNodeCallback(interfaceUpdateList->GetNode(), interfaceUpdateListCallback);
    } catch (const GenICam::GenericException&) {
        // The node map refuses to let go of a callback only while it is gone itself.
    }
    interfaceUpdateListCallback = 0;
    interfaceUpdateList = nullptr;
}

void ProducerEntry::ReleasePublishedFeatures() {
    // The callback sits on a System module node, so it goes before system.Release() deletes the
    // adapter.
    DeregisterInterfaceUpdateCallback();
    system.Release();
    RemoveComponentIfExists(interfacesList);
    interfacesList = kInvalidHandle;
    if (ownsTarget)
        RemoveComponentIfExists(targetList);
    targetList = kInvalidHandle;
    ownsTarget = false;
}

} // namespace zk
