#include "host/Error.h"

namespace zkhost {

Error::Error(const std::string& message, int32_t code)
    : std::runtime_error(message)
    , code_(code) {}

// Defined here so that the class's type information lives in the library
// and an Error thrown inside it is caught by its type everywhere.
Error::~Error() = default;

} // namespace zkhost
