// Lock files behind the named system objects.
//
// A named mutex or semaphore of the driver is a set of small files in the
// lock folder, held with flock(2): the kernel releases such a lock when its
// holder closes the file or dies, so no crashed process can leave an object
// held for ever. Names are encoded into one file-name component, so no
// object name (a device serial, a file path) can address a file outside the
// lock folder.
#pragma once

#include <chrono>
#include <optional>
#include <string>

namespace zk {

using Deadline = std::optional<std::chrono::steady_clock::time_point>; // none: no limit

// The deadline `milliseconds` from now; 0xFFFFFFFF means no limit.
Deadline DeadlineIn(uint32_t milliseconds);

// The lock folder: "<runtime folder>/zklocks-<uid>", created (mode 0700) when
// `create` is set. Empty when it cannot be created or is not a folder of
// this user (another user's folder is never used).
std::string LockDirectory(bool create);

// The path of the lock file for `kind` ("mutex", "sem", ...) and an object
// name, below LockDirectory(create); empty when there is no lock folder.
// Long names are shortened with a SHA-1 of the whole name.
std::string LockFilePath(const std::string& kind, const std::string& name, bool create);

// One open lock file (one open file description, so two objects of one
// process exclude each other like two processes do).
class LockFile {
public:
    LockFile() = default;
    ~LockFile();
    LockFile(const LockFile&) = delete;
    LockFile& operator=(const LockFile&) = delete;

    // Opens (creating when needed) the file at `path`; false on failure.
    bool open(const std::string& path);
    bool isOpen() const { return fd_ >= 0; }

    // Takes the lock, shared or exclusive, trying until the deadline.
    bool lock(bool exclusive, const Deadline& deadline);
    bool tryLock(bool exclusive);
    void unlock();

    // True when some open file description anywhere holds a lock on the file
    // at `path`; never creates the file.
    static bool IsLocked(const std::string& path);

private:
    int fd_ = -1;
};

} // namespace zk
