// Handlers of methods whose work belongs to the memory initialisation of the
// driver object. Until it exists each reports -2124 with a text that names
// the method, so a caller learns that nothing was done.
#include "driver/Driver.h"
#include "driver/EDriver.h"

namespace zk {
namespace {

[[noreturn]] void NotAvailable(const char* method) {
    throw EInternalError(std::string("The method '") + method + "' is not available in this driver instance");
}

} // namespace

int32_t CDriver::MemoryInitPatternLoad(const zkPropCallContext*, zkPropValue*, int32_t, zkPropValue*) {
    NotAvailable("MemoryInitPatternLoad@i");
}

} // namespace zk
