#include "discovery/DeviceEnumerator.h"

#include "discovery/DeviceProperties.h"
#include "discovery/LibWideRoot.h"
#include "foundation/CPUFeatures.h"
#include "foundation/LogMsgWriter.h"
#include "foundation/PropertyAccess.h"

#include <sstream>

#ifdef _OPENMP
#include <omp.h>
#endif

namespace zk {
namespace {

constexpr int32_t kNoLibWideRoot = -2133;
constexpr uint32_t kCallbacksListFlags = 19;

} // namespace

DeviceEnumerator::DeviceEnumerator(uint32_t driverValue, LogMsgWriter* logWriter)
    : driverValue_(driverValue)
    , logWriter_(logWriter ? logWriter : &GlobalLogWriter()) {
    std::ostringstream features;
    const bool known = LogCPUFeatures(nullptr, &features);
    const std::string text = features.str();
    if (known)
        logWriter_->writeInformation("%s(%d): %s.\n", "zk::DeviceEnumerator::DeviceEnumerator", __LINE__,
                                     text.c_str());
    else
        logWriter_->writeError("%s(%d): %s.\n", "zk::DeviceEnumerator::DeviceEnumerator", __LINE__,
                               text.c_str());
#ifdef _OPENMP
    omp_set_dynamic(1);
#endif
}

DeviceEnumerator::~DeviceEnumerator() {
    DeleteDevices();
    // The list holds callback methods of objects that are gone now.
    RemoveComponentIfExists(callbacksList_);
}

void DeviceEnumerator::DeleteDevices() {
    devices_.clear();
}

DeviceBase* DeviceEnumerator::FindDevice(const std::string& key) const {
    const auto it = devices_.find(key);
    return it == devices_.end() ? nullptr : it->second.get();
}

int32_t DeviceEnumerator::RegisterLibWideFeatures(LogMsgWriter* log) {
    if (!log)
        log = logWriter_;
    const uint32_t root = GetLibWideRootHandle();
    if (!IsExistingList(root)) {
        log->writeInformation("%s: Driver has not been configured for the registration of lib-wide features. "
                              "Please update your device manager.\n",
                              "zk::DeviceEnumerator::RegisterLibWideFeatures");
        return kNoLibWideRoot;
    }
    // A second registration keeps the list it made the first time.
    if (!IsExistingList(callbacksList_)) {
        CreateList(root, callbacksList_, "Callbacks", 0, kCallbacksListFlags, ZKPROP_ANY_POSITION);
        SetComponentDocString(
            callbacksList_, "This list is meant as a container for the various callback handlers registered "
                            "by the driver");
        SetComponentAttribute25(callbacksList_, "Store callback handler here! ");
    }
    return 0;
}

} // namespace zk
