// What a firmware update tells the application's progress listener.
#pragma once

#include <cstdint>

namespace zk {

// The 20-byte record the listener receives (no padding).
#pragma pack(push, 1)
struct FirmwareUpdateProgress {
    uint32_t size = 20;
    int32_t step = 0;    // the current step's value; -1 with a new error or warning text
    int32_t percent = 0; // the overall progress (differs from step during the upload)
    double elapsed_s = 0.0;
};
#pragma pack(pop)
static_assert(sizeof(FirmwareUpdateProgress) == 20, "the listener's record has no padding");

// (user data, record, record size) -> 0 to go on ('fuaContinue').
using FirmwareUpdateListener = int32_t (*)(void* userData, const FirmwareUpdateProgress* progress,
                                           uint32_t size);

} // namespace zk
