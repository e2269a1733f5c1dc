// Gives a filter step an output buffer for the duration of the step: the
// constructor installs a buffer in the layout (counting one user), the
// destructor releases that user again.
#pragma once

#include <cstdint>

namespace zk {

class CDriver;
class CImageLayout2D;

class BufferInstallationScope {
public:
    // Installation failures pass on; no scope exists then.
    BufferInstallationScope(CDriver& driver, CImageLayout2D& layout, int pixelFormat, int width, int height,
                            uint8_t releaseFlag = 0, int bufferKind = 0, uint32_t alignment = 0,
                            uint64_t dataOffset = 0);
    virtual ~BufferInstallationScope();
    BufferInstallationScope(const BufferInstallationScope&) = delete;
    BufferInstallationScope& operator=(const BufferInstallationScope&) = delete;

private:
    CImageLayout2D& layout_;
};

} // namespace zk
