// Turning property-store statuses into the zk::Ezk family, and reading the
// store's last-error text.
#pragma once

#include "foundation/Ezk.h"

#include <cstdint>
#include <string>

namespace zk {

// Throws the leaf of `status` (-2038..-2000) built from the component's name
// or the store's last-error text, as the leaf's message needs; any other
// status throws a plain zk::Ezk "unknown errorCode occurred during processing
// of component <name>" with the status as its code. The name is read when the
// exception is built; when that read fails, the read's own error is thrown
// instead.
[[noreturn]] void ThrowComponentException(const uint32_t& component, int32_t status);

// The calling thread's last-error text of the store; empty when it cannot be
// read.
std::string GetLastErrorText();

// The same, also passing back the last-error code (0 when it cannot be read).
std::string GetLastError(int32_t& code);

} // namespace zk
