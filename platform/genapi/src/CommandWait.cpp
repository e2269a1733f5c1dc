/*
 * Polls a command with growing pauses until it is done or its deadline has passed.
 */
#include "CommandWait.h"

#include <chrono>
#include <thread>

#include "genapi/GCException.h"

namespace GenApi_3_1::detail {

void ExecuteAndWait(ICommand& command, uint32_t timeoutMs, const char* what) {
    command.Execute(true);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    // Short first pauses: most devices finish a command within microseconds.
    auto pause = std::chrono::microseconds(50);
    while (!command.IsDone(true)) {
        // The deadline is tested after IsDone, so even a timeout of 0 polls once.
        if (std::chrono::steady_clock::now() >= deadline)
            throw TIMEOUT_EXCEPTION("%s did not finish within %u ms", what, timeoutMs);
        std::this_thread::sleep_for(pause);
        // Doubles from 50 to 6400 microseconds, then stays at 10000.
        pause = std::min<std::chrono::microseconds>(pause * 2, std::chrono::milliseconds(10));
    }
}

} // namespace GenApi_3_1::detail
