// A shared library loaded at run time.
//
// Versions: our own libraries carry a version marker (ZK_MODULE_VERSION of
// os/ModuleVersion.h); a library without one has no version (-1 parts,
// "unknown").
#pragma once

#include <array>
#include <string>

namespace zk {

class CLibrary {
public:
    using Version = std::array<int, 4>; // major, minor, build, revision; -1 when unknown

    // Loads `name` (a path, or a file name searched the system's way); with
    // `appendExtension` ".so" is appended unless the name already ends with
    // exactly ".so". A failure leaves the object not loaded.
    CLibrary(const std::string& name, bool appendExtension);
    ~CLibrary();
    CLibrary(const CLibrary&) = delete;
    CLibrary& operator=(const CLibrary&) = delete;

    bool isLoaded() const { return handle_ != nullptr; }
    const std::string& getName() const { return name_; }
    // The symbol's address, or null (also when not loaded).
    void* resolve(const std::string& symbol) const;
    // The loaded module's absolute file name, or an empty text.
    std::string getFullPath() const;
    // Read from the module's file on the first call.
    const Version& getVersion();

private:
    void* handle_ = nullptr;
    std::string name_;
    Version version_{-1, -1, -1, -1};
    bool versionRead_ = false;
};

// The version of a module as "major.minor.build.revision", loading it through
// CLibrary with the extension appended; "unknown" when it cannot be loaded or
// has no version.
std::string GetModuleVersionString(const std::string& moduleName);

// The base file name of the module (shared library or program) this code is
// linked into.
std::string GetOwnModuleName();
// Its absolute path.
std::string GetOwnModulePath();

} // namespace zk
