/*
 * Loads the driver with dlopen and fills one function pointer per export, so that a constructed
 * object has all of them set. The library stays loaded as long as the object lives, and the
 * pointers must not be used after that.
 */
#include "DriverLibrary.h"

#include "host/Error.h"

#include <dlfcn.h>

namespace zkhost {

DriverLibrary::DriverLibrary(const std::string& path)
    : path_(path) {
    // RTLD_LOCAL keeps the driver's symbols to itself; RTLD_NOW reports a
    // missing dependency here rather than at the first call.
    handle_ = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle_) {
        const char* why = ::dlerror();
        throw Error("cannot load the driver '" + path + "': " + (why ? why : "unknown reason"));
    }
    // The destructor does not run for an object whose constructor throws, so a missing export has
    // to unload the library here.
    try {
        Enum = reinterpret_cast<DriverEnumFn>(Resolve("DriverEnum"));
        EnumClose = reinterpret_cast<DriverEnumCloseFn>(Resolve("DriverEnumClose"));
        Init = reinterpret_cast<DriverInitFn>(Resolve("DriverInit"));
        Close = reinterpret_cast<DriverCloseFn>(Resolve("DriverClose"));
        GetParam = reinterpret_cast<DriverGetParamFn>(Resolve("DriverGetParam"));
        SetParam = reinterpret_cast<DriverSetParamFn>(Resolve("DriverSetParam"));
    } catch (...) {
        ::dlclose(handle_);
        throw;
    }
}

DriverLibrary::~DriverLibrary() {
    ::dlclose(handle_);
}

void* DriverLibrary::Resolve(const char* name) {
    ::dlerror();
    // A null address counts as missing, so callers need not test the pointers.
    void* symbol = ::dlsym(handle_, name);
    if (!symbol)
        throw Error("'" + path_ + "' is not a driver library: it lacks the export '" + name + "'");
    return symbol;
}

} // namespace zkhost
