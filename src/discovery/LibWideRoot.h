// The library-wide root handle: the list below which the driver publishes its
// library-wide lists ("Callbacks", "GenTL"). The host hands it over with
// DriverSetParam parameter 2 (the driver's custom feature list handle) before
// its first DriverEnum; ~0 until then.
//
// Thread safety: any thread may read or set it.
#pragma once

#include <cstdint>

namespace zk {

uint32_t GetLibWideRootHandle();
void SetLibWideRootHandle(uint32_t handle);

} // namespace zk
