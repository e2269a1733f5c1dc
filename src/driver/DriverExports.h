// The six entry points of the driver library and the library-wide state
// behind them: the one device enumerator, the driver objects DriverInit
// created, and the custom feature list handle (discovery/LibWideRoot.h).
//
// Library state:
//
//   no enumerator --DriverEnum--> enumerator (Init and the library-wide
//        ^                        lists retried by each DriverEnum until
//        |                        they succeed once), then Enumerate
//        +------DriverEnumClose--- (closes the driver objects still open,
//                                   then deletes the enumerator)
//
// No exception leaves an export: a failure becomes a negative status (0 for
// DriverEnum), one error line of the library's log writer and the store's
// last-error text.
//
// Thread safety: every export may be called from any thread, also while
// another runs. The framework's host calls them from one thread; a host that
// does not must not crash the library. The shared state (the enumerator and
// the driver objects) has one lock, held only to look up and hand over, never
// while calling out. DriverEnum and DriverEnumClose run one at a time; the
// enumerator's device objects serve one export at a time, and the close
// waits for the exports still using them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#define ZK_DRIVER_EXPORT extern "C" __attribute__((visibility("default")))

namespace zk {

class CDriver;
class DeviceBase;
class DeviceEnumerator;
class TorvaneEnumerator;
struct DriverParamValue;

// The device object whose list `id` is (the device lists are named after the
// keys of the enumerator's device map), or null when the component's name is
// no key. Throws the zk::Ezk of a handle that names no component.
DeviceBase* FindDeviceByID(const DeviceEnumerator& enumerator, uint32_t id);

// Runs `use` with the device object whose list `id` is (null when it names
// none), while no enumeration changes the device table and the enumerator
// cannot go away; `enumerated` is false before the first DriverEnum and after
// DriverEnumClose. Returns what `use` returns.
int32_t WithLibraryDevice(uint32_t id,
                          const std::function<int32_t(bool enumerated, DeviceBase* device)>& use);

// Whether a driver object that DriverInit created and DriverClose has not
// destroyed yet holds `device`.
bool IsDeviceOpenedByLibrary(const DeviceBase* device);

} // namespace zk

// The number of devices found; 0 and the store's last error on failure.
ZK_DRIVER_EXPORT uint32_t DriverEnum(uint32_t hostHandle);
ZK_DRIVER_EXPORT int32_t DriverEnumClose();
// Opens the device whose list handle `deviceId` is; writes the driver
// object's handle (its "DriverData" list) only on success.
ZK_DRIVER_EXPORT int32_t DriverInit(uint32_t deviceId, uint32_t* outHandle);
// Destroys the driver object that DriverInit created for `driverHandle`;
// any other handle destroys nothing and returns a negative status.
ZK_DRIVER_EXPORT int32_t DriverClose(uint32_t driverHandle);
ZK_DRIVER_EXPORT int32_t DriverGetParam(uint32_t hostContext, uint32_t param, zk::DriverParamValue* in,
                                        size_t inSize, zk::DriverParamValue* out, size_t outSize);
ZK_DRIVER_EXPORT int32_t DriverSetParam(uint32_t hostContext, uint32_t param, zk::DriverParamValue* data,
                                        size_t size);
