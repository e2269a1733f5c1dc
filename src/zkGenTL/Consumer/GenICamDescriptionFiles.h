// Description files on the host: the cache folder, reading a whole file and
// writing a cached copy.
//
// Thread safety: every function may be called from any thread; two threads
// writing one cached file at once leave one of the two copies.
#pragma once

#include "foundation/ByteBuffer.h"

#include <cstdint>
#include <string>

namespace zk {

class LogMsgWriter;

// True when the name has an extension after its last '.' (the empty one
// included); `zipped` then tells whether that extension is "zip" (case
// ignored). Logs "Invalid file extension" otherwise.
bool ValidateFilename(const std::string& fileName, bool& zipped, LogMsgWriter* writer);

// Reads the whole file into `buffer`; false (logged, buffer empty) when it
// cannot be opened or read completely.
bool ReadDescriptionDataFromFile(const std::string& path, ByteBuffer& buffer, LogMsgWriter* writer);

// Writes `size` bytes to folder + "/" + the name with every '\' and '/'
// replaced by '@', so a name cannot leave the folder. Missing folders are
// created. False when the folder is empty or the file cannot be written.
bool WriteDescriptionDataToDirectory(const std::string& folder, const std::string& fileName, const void* data,
                                     uint64_t size);

// The cache folder of description files: the custom data folder followed by
// "/genicam" (no second separator when it ends with one), or the
// installation's GenICam folder when the custom folder is empty.
std::string GetDescriptionFileCacheDirectory(const std::string& customDataDirectory);

// The file name under which a description is cached: '\' and '/' become '@'.
std::string MakeCachedDescriptionFileName(const std::string& fileName);

} // namespace zk
