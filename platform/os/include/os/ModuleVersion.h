// Module versions on Linux.
//
// Each of our shared libraries carries its version in a section of its own
// (".zkversion"), so that the version can be read from the file without
// loading it and without adding a dynamic symbol to the library's interface.
// A library states its version once, in one of its source files:
//
//     ZK_MODULE_VERSION(1, 0, 0, 0);
//
// ReadModuleVersion() finds that section in an ELF file and returns the four
// parts; a file without one (any library that is not ours) has no version.
#pragma once

#include <array>
#include <optional>
#include <string>

#define ZK_MODULE_VERSION_STRINGIFY2(x) #x
#define ZK_MODULE_VERSION_STRINGIFY(x) ZK_MODULE_VERSION_STRINGIFY2(x)
#define ZK_MODULE_VERSION(major, minor, build, revision)                                                     \
    __attribute__((section(".zkversion"), used)) static const char zk_module_version[] =                    \
        "ZKVERSION=" ZK_MODULE_VERSION_STRINGIFY(major) "." ZK_MODULE_VERSION_STRINGIFY(                     \
            minor) "." ZK_MODULE_VERSION_STRINGIFY(build) "." ZK_MODULE_VERSION_STRINGIFY(revision);

namespace zkos {

using ModuleVersion = std::array<int, 4>; // major, minor, build, revision

// Reads the version that ZK_MODULE_VERSION placed in the ELF file at `path`.
// Returns nothing when the file cannot be read, is not a 64-bit ELF file or
// carries no version section.
std::optional<ModuleVersion> ReadModuleVersion(const std::string& path);

} // namespace zkos
