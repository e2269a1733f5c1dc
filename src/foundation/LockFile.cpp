/*
 * Implements lock files on flock: a name is turned into a path below a folder of the user, and a
 * LockFile opens that path and locks the descriptor. LockFilePath yields an empty path when there
 * is no usable folder, and open and IsLocked both answer false to that, so the failure travels on
 * by itself. Waiting with a time limit is done by polling tryLock.
 */
#include "foundation/LockFile.h"

#include "foundation/CSHA1.h"
#include "os/Folders.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace zk {
namespace {

// Encoded names longer than this are shortened to keep below NAME_MAX.
constexpr size_t kMaxEncodedName = 160;

// Repeats calls interrupted by a signal. On failure errno still holds the reason from flock, which
// lock and IsLocked read right after.
bool FlockRetry(int fd, int operation) {
    for (;;) {
        if (::flock(fd, operation) == 0)
            return true;
        if (errno != EINTR)
            return false;
    }
}

} // namespace

Deadline DeadlineIn(uint32_t milliseconds) {
    if (milliseconds == 0xFFFFFFFFu)
        return std::nullopt;
    return std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
}

std::string LockDirectory(bool create) {
    const std::string dir = zkos::RuntimeDirectory() + "/zklocks-" + std::to_string(::geteuid());
    // EEXIST is no failure here: another process may have made the folder first. What exists is
    // checked below, with lstat so that a link is not taken for the folder it points to.
    if (create && ::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST)
        return std::string();
    struct stat st {};
    if (::lstat(dir.c_str(), &st) != 0)
        return create ? std::string() : dir;
    if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid())
        return std::string();
    return dir;
}

std::string LockFilePath(const std::string& kind, const std::string& name, bool create) {
    const std::string dir = LockDirectory(create);
    if (dir.empty())
        return std::string();
    std::string encoded = zkos::EncodePathComponent(name);
    if (encoded.size() > kMaxEncodedName) {
        CSHA1 sha;
        sha.update(name.data(), static_cast<uint32_t>(name.size()));
        sha.final();
        // 119 characters of the encoded name, the "~" and 40 hex digits make exactly 160. The
        // digest covers the unencoded name, so long names with the same beginning still get
        // different files.
        encoded = encoded.substr(0, kMaxEncodedName - 41) + "~" + sha.getDigestHex();
    }
    return dir + "/" + kind + "-" + encoded;
}

LockFile::~LockFile() {
    if (fd_ >= 0)
        ::close(fd_);
}

bool LockFile::open(const std::string& path) {
    if (fd_ >= 0 || path.empty())
        return false;
    fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    return fd_ >= 0;
}

bool LockFile::tryLock(bool exclusive) {
    return fd_ >= 0 && FlockRetry(fd_, (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB);
}

bool LockFile::lock(bool exclusive, const Deadline& deadline) {
    if (fd_ < 0)
        return false;
    if (!deadline)
        return FlockRetry(fd_, exclusive ? LOCK_EX : LOCK_SH);
    // flock has no time-out: poll, backing off from 20 us to 2 ms.
    auto pause = std::chrono::microseconds(20);
    for (;;) {
        if (tryLock(exclusive))
            return true;
        if (errno != EWOULDBLOCK)
            return false;
        const auto now = std::chrono::steady_clock::now();
        // Tested after an attempt, so a deadline already reached still gets one try.
        if (now >= *deadline)
            return false;
        const auto left = std::chrono::duration_cast<std::chrono::microseconds>(*deadline - now);
        std::this_thread::sleep_for(pause < left ? pause : left);
        if (pause < std::chrono::milliseconds(2))
            pause *= 2;
    }
}

void LockFile::unlock() {
    if (fd_ >= 0)
        FlockRetry(fd_, LOCK_UN);
}

bool LockFile::IsLocked(const std::string& path) {
    if (path.empty())
        return false;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return false;
    // The probe itself takes the lock for a moment when the file is free; closing the descriptor
    // gives it back.
    const bool locked = !FlockRetry(fd, LOCK_EX | LOCK_NB) && errno == EWOULDBLOCK;
    ::close(fd);
    return locked;
}

} // namespace zk
