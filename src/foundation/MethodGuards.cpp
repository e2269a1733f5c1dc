#include "foundation/MethodGuards.h"

#include <stdexcept>

namespace zk::detail {

void SetGuardLastError(int32_t code, const std::string& message) noexcept {
    zkPropLib_SetLastError(code, message.c_str());
}

std::string DescribeForeignException(std::exception_ptr error) noexcept {
    try {
        try {
            std::rethrow_exception(error);
        } catch (const std::exception& e) {
            return std::string("Unexpected exception: ") + e.what();
        } catch (...) {
            return "Unexpected exception of an unknown type";
        }
    } catch (...) {
        return std::string();
    }
}

} // namespace zk::detail
