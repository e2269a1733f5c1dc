// What a Host and its open Devices share: the loaded driver, the lock that
// serialises calls into its exports and the set of open devices. Devices keep
// the session alive, so the library stays loaded while any of them exists.
#pragma once

#include "DriverLibrary.h"

#include <mutex>
#include <set>
#include <string>

namespace zkhost {

class Device;

class Session {
public:
    explicit Session(const std::string& path)
        : library(path) {}

    DriverLibrary library;
    std::mutex mutex;       // held around every call into the driver's exports
    std::set<Device*> open; // devices between DriverInit and DriverClose (under mutex)
    bool closed = false;    // DriverEnumClose has run (under mutex)
};

} // namespace zkhost
