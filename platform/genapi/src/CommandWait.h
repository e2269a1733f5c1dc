// Runs a command and waits, with a time limit, until the device reports it done.
#pragma once

#include <cstdint>

#include "genapi/ICommand.h"

namespace GenApi_3_1::detail {

// Executes the command and polls IsDone until it answers true; after
// timeoutMs milliseconds without that, raises a TimeoutException naming `what`.
void ExecuteAndWait(ICommand& command, uint32_t timeoutMs, const char* what);

} // namespace GenApi_3_1::detail
