// The item of the driver's queues: the request queue, the control queue and
// the result queues of a driver object, and the request queue of a camera
// feature set. Items are copied by value into and out of a queue.
#pragma once

#include <cstdint>

namespace zk {

class CEvent;

struct CRQItem {
    // Item codes.
    static constexpr uint32_t kCaptureDone = 5;      // control: first request, second result
    static constexpr uint32_t kResultReady = 6;      // result queue: first request number
    static constexpr uint32_t kRequestQueued = 7;    // request: first request
    static constexpr uint32_t kReset = 9;            // control: the two reset arguments
    static constexpr uint32_t kDeviceControl = 10;   // control: first code, second parameter
    static constexpr uint32_t kRequestUnlocked = 11; // control: wakes the worker only
    static constexpr uint32_t kRequestReturned = 13; // control: first request, second result

    uint32_t code = 0;
    // A request pointer, a request number, a device-control code or the first
    // reset argument.
    uint64_t first = 0;
    // A result code, a device-control parameter or the second reset argument.
    uint64_t second = 0;
    // Items 5 and 13: count the request in the error statistics.
    uint8_t counted = 0;
    // Set by the worker once it has executed the item; may be null.
    CEvent* completion = nullptr;
};

// Device controls (the code of a kDeviceControl item).
enum TDeviceControl : int32_t {
    dcUNDEFINED = 0,
    dcArrival = 1,
    dcRemoval = 2,
    dcUpdateSystemSetting = 3,
    dcAbort = 4
};

// "dcUNDEFINED", "dcArrival", ... or "UNKNOWN DEVICE CONTROL(0x%04x)". The
// text of an unknown code lives in a buffer of the calling thread, valid
// until that thread asks for the next unknown code.
const char* DeviceControlToString(int32_t code);

} // namespace zk
