// What the tests do as an application: the driver's request methods
// through the store, and a log writer whose lines they can read.
#pragma once

#include "LogCapture.h"

#include "DriverTestSupport.h"
#include "foundation/LogMsgWriter.h"

#include <memory>
#include <string>

namespace drivertest {

// The driver's request methods through the store, as an application calls them.
class Application {
public:
    explicit Application(zk::CDriver& driver)
        : driver_(driver) {}
    int32_t Single(int32_t requestControl = 0);
    int32_t WaitFor(int32_t timeout_ms, int32_t queue = 0);
    int32_t Unlock(int32_t requestNumber);
    int32_t Configure(int32_t requestNumber);
    // "Entry n" of "Requests", its "Image" list and its "Info" list.
    Handle RequestList(int32_t requestNumber);
    Handle ImageList(int32_t requestNumber);
    Handle InfoList(int32_t requestNumber);
    // The published result of the chain element of that name.
    int32_t ProcessingResult(int32_t requestNumber, const std::string& element);
    // Configures the request to deliver into `memory` (MemoryMode "User").
    int32_t SupplyBuffer(int32_t requestNumber, void* memory, int64_t size);

private:
    Handle Method(const char* name);
    zk::CDriver& driver_;
};

// A log writer with every level on that writes to standard output, and the
// lines written between Start and Text (without the writer's prefixes).
class LogCapture : public zktest::LogCapture {
public:
    LogCapture();
};

} // namespace drivertest
