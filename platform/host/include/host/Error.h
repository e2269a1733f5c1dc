// The one exception the host library throws: a message that says what failed
// and, when the store or the driver gave one, their status code.
#pragma once

#include "host/Export.h"

#include <cstdint>
#include <stdexcept>
#include <string>

namespace zkhost {

class ZKHOST_API Error : public std::runtime_error {
public:
    explicit Error(const std::string& message, int32_t code = 0);
    ~Error() override;

    // The status code of the store or the driver; 0 when the failure has none.
    int32_t code() const noexcept { return code_; }

private:
    int32_t code_;
};

} // namespace zkhost
