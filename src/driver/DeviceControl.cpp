#include "driver/RQItem.h"

#include <cstdio>

namespace zk {

const char* DeviceControlToString(int32_t code) {
    switch (code) {
    case dcUNDEFINED:
        return "dcUNDEFINED";
    case dcArrival:
        return "dcArrival";
    case dcRemoval:
        return "dcRemoval";
    case dcUpdateSystemSetting:
        return "dcUpdateSystemSetting";
    case dcAbort:
        return "dcAbort";
    default:
        break;
    }
    // One buffer per thread, so that two threads logging unknown codes do
    // not write into each other's text.
    thread_local char text[64];
    std::snprintf(text, sizeof(text), "UNKNOWN DEVICE CONTROL(0x%04x)", static_cast<unsigned>(code));
    return text;
}

} // namespace zk
