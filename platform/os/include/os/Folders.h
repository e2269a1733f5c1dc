// Where the framework keeps its files on this system.
//
// On Windows these folders come from the registry ("Common Documents"); here
// they follow environment variables, so that one variable redirects every
// file the driver, the store and the host write:
//
//   HALVORA_ACQUIRE_DATA_DIR, when set and not empty, is the data folder;
//   otherwise the data folder is CommonDocumentsDirectory() followed by
//   "/QUORVAL/Halvora acquire", where the common documents folder is
//   ${XDG_DATA_HOME:-$HOME/.local/share}.
//
// Named system objects (mutexes, semaphores) live as lock files below
// RuntimeDirectory(): ${XDG_RUNTIME_DIR:-/tmp}.
#pragma once

#include <string>

namespace zkos {

// "${XDG_DATA_HOME:-$HOME/.local/share}"; empty when neither variable is set.
std::string CommonDocumentsDirectory();

// The product's folder below the common documents folder:
// CommonDocumentsDirectory() + "/QUORVAL/Halvora acquire", empty when the
// common documents folder is unknown.
std::string ProductDataDirectory();

// HALVORA_ACQUIRE_DATA_DIR when set and not empty, else ProductDataDirectory().
std::string DataDirectory();

// "${XDG_RUNTIME_DIR:-/tmp}".
std::string RuntimeDirectory();

// Turns any text (a device serial, a setting's name, a file path) into one
// file-name component that cannot leave its folder: every byte outside
// [A-Za-z0-9_.-] becomes "%XX" (upper-case hex), a leading '.' is encoded too
// (so "." and ".." cannot result), and the empty text becomes "%". The
// mapping is one-to-one, so distinct names never share a file.
std::string EncodePathComponent(const std::string& name);

// The inverse of EncodePathComponent; returns false for a text that it
// cannot have produced.
bool DecodePathComponent(const std::string& encoded, std::string& name);

// Creates `path` and every missing parent folder (mode 0755). Returns false
// when a component exists and is not a folder, or cannot be created.
bool CreateDirectories(const std::string& path);

} // namespace zkos
