/*
 * Ties one user of a layout's buffer to a C++ scope: construction has the driver install the
 * buffer, destruction unlocks it through the stored reference, so the layout must outlive the
 * scope.
 */
#include "driver/BufferInstallationScope.h"

#include "driver/Driver.h"
#include "driver/ImageLayout.h"

namespace zk {

BufferInstallationScope::BufferInstallationScope(CDriver& driver, CImageLayout2D& layout, int pixelFormat,
                                                 int width, int height, uint8_t releaseFlag, int bufferKind,
                                                 uint32_t alignment, uint64_t dataOffset)
    : layout_(layout) {
    driver.InstallLayoutBuffer(&layout, pixelFormat, width, height, releaseFlag, bufferKind, alignment,
                               dataOffset, true);
}

BufferInstallationScope::~BufferInstallationScope() {
    layout_.UnlockBuffer();
}

} // namespace zk
