// Errors of the driver core: the driver family of zk::Ezk.
#pragma once

#include "foundation/Ezk.h"

#include <string>

namespace zk {

// Base of the driver's own errors.
class EDriver : public Ezk {
public:
    using Ezk::Ezk;
};

// An error without a code of its own inside the driver (-2124).
class EInternalError : public EDriver {
public:
    static constexpr int kCode = -2124;
    explicit EInternalError(const std::string& message, int code = kCode)
        : EDriver(message, code) {}
};

// Errors of the request engine: message and code as given.
class ERequest : public EDriver {
public:
    using EDriver::EDriver;
};

// A device that cannot be opened with the access asked for (-2140); also a
// device that a driver object of this process holds already.
class EAccessDenied : public EDriver {
public:
    static constexpr int kCode = -2140;
    explicit EAccessDenied(const std::string& message, int code = kCode)
        : EDriver(message, code) {}
};

// A feature that the device or its interface layout lacks (-2127).
class EFeatureNotAvailable : public EDriver {
public:
    static constexpr int kCode = -2127;
    explicit EFeatureNotAvailable(const std::string& message, int code = kCode)
        : EDriver(message, code) {}
};

} // namespace zk
