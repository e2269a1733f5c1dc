// The entries through which the property store reaches the driver object's
// methods and change handlers. Each is a one-line forwarder into a method
// guard (foundation/MethodGuards.h): the guard finds the driver object in
// the call's instance record, runs the handler and turns anything it throws
// into a status and the store's last error, so nothing crosses the store's
// C boundary.
#pragma once

#include "propstore/zkPropHandling.h"

namespace zk {

#define ZK_DRIVER_METHOD_ENTRY(Name)                                                                         \
    int32_t Name(const zkPropCallContext* call, zkPropValue* params, int32_t count,                          \
                 zkPropValue* result) noexcept;

ZK_DRIVER_METHOD_ENTRY(DriverAOIPropChangedStub)
ZK_DRIVER_METHOD_ENTRY(DriverRequestControlPropChangedStub)
ZK_DRIVER_METHOD_ENTRY(DriverUpdateSystemSettingsStub)
ZK_DRIVER_METHOD_ENTRY(MemoryInitFeatureChangedStub)
ZK_DRIVER_METHOD_ENTRY(MemoryInitPatternLoadStub)
ZK_DRIVER_METHOD_ENTRY(DriverCreateRequestControlStub)
ZK_DRIVER_METHOD_ENTRY(DriverCreateSettingStub)
ZK_DRIVER_METHOD_ENTRY(GetInstanceStub)
ZK_DRIVER_METHOD_ENTRY(ImageRequestConfigureStub)
ZK_DRIVER_METHOD_ENTRY(ImageRequestResultQueueElementCountStub)
ZK_DRIVER_METHOD_ENTRY(ImageRequestResetStub)
ZK_DRIVER_METHOD_ENTRY(ImageRequestSingleStub)
ZK_DRIVER_METHOD_ENTRY(ImageRequestUnlockStub)
ZK_DRIVER_METHOD_ENTRY(ImageRequestWaitForStub)
ZK_DRIVER_METHOD_ENTRY(LoadDocFileStub)
ZK_DRIVER_METHOD_ENTRY(DriverLoadSettingsStub)
ZK_DRIVER_METHOD_ENTRY(LoadSettingsFromDefaultStub)
ZK_DRIVER_METHOD_ENTRY(SaveDocFileStub)
ZK_DRIVER_METHOD_ENTRY(DriverSaveSettingsStub)
ZK_DRIVER_METHOD_ENTRY(SaveSettingsToDefaultStub)
ZK_DRIVER_METHOD_ENTRY(SaveSystemToDefaultStub)
ZK_DRIVER_METHOD_ENTRY(ResetStatisticsStub)
ZK_DRIVER_METHOD_ENTRY(AcquisitionStartStub)
ZK_DRIVER_METHOD_ENTRY(AcquisitionStopStub)

#undef ZK_DRIVER_METHOD_ENTRY

} // namespace zk
