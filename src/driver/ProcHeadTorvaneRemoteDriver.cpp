#include "driver/ProcHeadTorvaneRemoteDriver.h"

namespace zk {

ProcHeadTorvaneRemoteDriver::ProcHeadTorvaneRemoteDriver(uint32_t requestList, CDriver* driver)
    : CProcHead(requestList, driver) {}

ProcHeadTorvaneRemoteDriver::~ProcHeadTorvaneRemoteDriver() = default;

void ProcHeadTorvaneRemoteDriver::ResetStreamFields() {
    announcedSize = 0;
    pending = 0;
    stream = nullptr;
    streamGeneration = 0;
}

} // namespace zk
