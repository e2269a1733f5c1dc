// The driver's folders and file listing.
//
// The data folder is "HALVORA_ACQUIRE_DATA_DIR" when that is set and not
// empty, otherwise "${XDG_DATA_HOME:-$HOME/.local/share}/QUORVAL/Halvora
// acquire". The buffer forms write a NUL-terminated text into a caller's
// buffer of `size` bytes and return whether they wrote anything; the string
// forms return the text (empty when unknown).
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace zk {

// The data folder, cut to the buffer when the variable is longer.
bool GetDataDirectory(char* buffer, size_t size);
std::string GetDataDirectory();

// The product folder below the user's data folder. When the user's data
// folder is unknown the buffer is left untouched; when the product folder
// does not fit, the buffer holds the user's data folder alone.
bool GetCommonDocumentsDirectory(char* buffer, size_t size);

// The data folder followed by "/Logs" and "/GenICam"; copied only when the
// whole text fits. When the data folder is unknown nothing is written
// (empty string): a log folder at the file system's root is never used.
bool GetLogDirectory(char* buffer, size_t size);
std::string GetLogDirectory();
bool GetGenICamDirectory(char* buffer, size_t size);
std::string GetGenICamDirectory();

char GetPathSeparator();

// The names (without folder) of the entries of the pattern's folder whose
// names match its last component ("folder/*.cti"), ignoring case as the
// Windows form does; in the order the system lists them, folders included,
// "." and ".." left out. No folder in the pattern means the current folder.
std::vector<std::string> ListFiles(const std::string& pattern);

} // namespace zk
