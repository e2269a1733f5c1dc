#include "LastError.h"

#include <cstring>

namespace zksim {
namespace {

// Trivially destructible, so a thread that outlives an unloaded producer
// leaves nothing behind to run.
struct ThreadLastError {
    GenTL::GC_ERROR code = GenTL::GC_ERR_SUCCESS;
    char text[512] = {};
};

thread_local ThreadLastError tLast;

} // namespace

void SetLastError(GenTL::GC_ERROR code, const char* text) {
    tLast.code = code;
    std::strncpy(tLast.text, text ? text : "", sizeof tLast.text - 1);
    tLast.text[sizeof tLast.text - 1] = '\0';
}

GenTL::GC_ERROR LastErrorCode() {
    return tLast.code;
}
std::string LastErrorText() {
    return tLast.text;
}

} // namespace zksim
