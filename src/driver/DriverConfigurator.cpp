#include "driver/DriverConfigurator.h"

#include "discovery/DeviceTorvane.h"
#include "discovery/LibWideRoot.h"
#include "discovery/TorvaneEnumerator.h"
#include "driver/DriverExports.h"
#include "foundation/CLibrary.h"
#include "foundation/Ezk.h"
#include "foundation/LogMsgWriter.h"

#include <exception>
#include <string>

namespace zk {
namespace {

constexpr const char* kDoGetParam = "zk::DriverConfiguratorTorvane::DoGetParam";
constexpr int32_t kUnexpectedFailure = -2124;

// A record is read or written whole: a size below the record's would let a
// caller's short buffer be overrun.
bool HoldsRecord(const DriverParamValue* record, size_t size) {
    return record && size >= sizeof(DriverParamValue);
}

} // namespace

int32_t DriverConfigurator::GetParam(uint32_t hostContext, uint32_t param, DriverParamValue* in,
                                     size_t inSize, DriverParamValue* out, size_t outSize) noexcept {
    try {
        return DoGetParam(hostContext, param, in, inSize, out, outSize);
    } catch (const Ezk& e) {
        log_->writeError("%s(%d): Exception: %s(%d)\n", "zk::DriverConfigurator::GetParam", __LINE__,
                         e.getMessage().c_str(), e.getErrorCode());
        return e.getErrorCode();
    } catch (const std::exception& e) {
        log_->writeError("%s(%d): Exception: %s(%d)\n", "zk::DriverConfigurator::GetParam", __LINE__,
                         e.what(), kUnexpectedFailure);
    } catch (...) {
    }
    return kUnexpectedFailure;
}

int32_t DriverConfigurator::SetParam(uint32_t hostContext, uint32_t param, DriverParamValue* data,
                                     size_t size) noexcept {
    if (!data)
        return kDriverStatusNoData;
    try {
        return DoSetParam(hostContext, param, data, size);
    } catch (const Ezk& e) {
        log_->writeError("%s(%d): Exception: %s(%d)\n", "zk::DriverConfigurator::SetParam", __LINE__,
                         e.getMessage().c_str(), e.getErrorCode());
        return e.getErrorCode();
    } catch (const std::exception& e) {
        log_->writeError("%s(%d): Exception: %s(%d)\n", "zk::DriverConfigurator::SetParam", __LINE__,
                         e.what(), kUnexpectedFailure);
    } catch (...) {
    }
    return kUnexpectedFailure;
}

int32_t DriverConfigurator::DoGetParam(uint32_t, uint32_t, DriverParamValue*, size_t, DriverParamValue*,
                                       size_t) {
    return kDriverStatusNotSupported;
}

int32_t DriverConfigurator::DoSetParam(uint32_t, uint32_t, DriverParamValue*, size_t) {
    return kDriverStatusNotSupported;
}

int32_t DriverConfiguratorWithCustomFeatureListSupport::DoSetParam(uint32_t, uint32_t param,
                                                                   DriverParamValue* data, size_t size) {
    if (param != kDriverParamCustomFeatureList)
        return kDriverStatusNotSupported;
    if (!HoldsRecord(data, size) || data->type != kDriverParamTypeHandle)
        return kDriverStatusInvalidParameter;
    SetLibWideRootHandle(data->value);
    return 0;
}

int32_t DriverConfiguratorTorvane::DoGetParam(uint32_t, uint32_t param, DriverParamValue* in, size_t inSize,
                                              DriverParamValue* out, size_t outSize) {
    switch (param) {
    case kDriverParamConstantTrue:
    case kDriverParamConstantTrue2:
        return AnswerTrue(param, out, outSize);
    case kDriverParamDeviceInUse:
        return AnswerInUse(in, inSize, out, outSize);
    default:
        return kDriverStatusNotSupported;
    }
}

int32_t DriverConfiguratorTorvane::AnswerTrue(uint32_t param, DriverParamValue* out, size_t outSize) {
    if (!HoldsRecord(out, outSize)) {
        Log()->writeError("%s(%s): Invalid output parameter: %p %zu for parameter %d!\n", kDoGetParam,
                          GetOwnModuleName().c_str(), static_cast<void*>(out), outSize,
                          static_cast<int>(param));
        return kDriverStatusInvalidParameter;
    }
    out->type = kDriverParamTypeBool;
    out->value = 1;
    return 0;
}

int32_t DriverConfiguratorTorvane::AnswerInUse(DriverParamValue* in, size_t inSize, DriverParamValue* out,
                                               size_t outSize) {
    const std::string module = GetOwnModuleName();
    if (!HoldsRecord(in, inSize) || !HoldsRecord(out, outSize)) {
        Log()->writeError("%s(%s): Invalid parameter: %p %zu %p %zu for parameter %d!\n", kDoGetParam,
                          module.c_str(), static_cast<void*>(in), inSize, static_cast<void*>(out), outSize,
                          static_cast<int>(kDriverParamDeviceInUse));
        return kDriverStatusInvalidParameter;
    }
    out->type = kDriverParamTypeBool;
    out->value = 0;
    if (in->type != kDriverParamTypeHandle) {
        Log()->writeError("%s(%s): Invalid input parameter type: got: %d expected: %d for parameter %d!\n",
                          kDoGetParam, module.c_str(), static_cast<int>(in->type),
                          static_cast<int>(kDriverParamTypeHandle),
                          static_cast<int>(kDriverParamDeviceInUse));
        return kDriverStatusInvalidParameter;
    }
    return WithLibraryDevice(in->value, [&](bool enumerated, DeviceBase* found) {
        if (!enumerated) {
            Log()->writeError("%s(%s): This device driver library has not been initialised so far!\n",
                              kDoGetParam, module.c_str());
            return kDriverStatusDeviceNotFound;
        }
        auto* device = dynamic_cast<DeviceTorvane*>(found);
        if (!device) {
            Log()->writeError("%s(%s): Device not found (0x%x) during processing of parameter %d!\n",
                              kDoGetParam, module.c_str(), in->value,
                              static_cast<int>(kDriverParamDeviceInUse));
            return kDriverStatusDeviceNotFound;
        }
        // A driver object of this library, or any other user of the device.
        out->value = IsDeviceOpenedByLibrary(device) || device->IsInUse() ? 1 : 0;
        return 0;
    });
}

} // namespace zk
