// A driver library loaded with dlopen, and its six exports.
#pragma once

#include "host/DriverExports.h"

#include <string>

namespace zkhost {

class DriverLibrary {
public:
    // Loads the library and resolves the six exports; throws Error naming the
    // file when it cannot be loaded or lacks one of them.
    explicit DriverLibrary(const std::string& path);
    ~DriverLibrary();
    DriverLibrary(const DriverLibrary&) = delete;
    DriverLibrary& operator=(const DriverLibrary&) = delete;

    const std::string& Path() const { return path_; }

    DriverEnumFn Enum = nullptr;
    DriverEnumCloseFn EnumClose = nullptr;
    DriverInitFn Init = nullptr;
    DriverCloseFn Close = nullptr;
    DriverGetParamFn GetParam = nullptr;
    DriverSetParamFn SetParam = nullptr;

private:
    void* Resolve(const char* name);

    std::string path_;
    void* handle_ = nullptr;
};

} // namespace zkhost
