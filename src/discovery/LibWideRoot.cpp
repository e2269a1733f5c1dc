/*
 * Keeps the handle in one process-wide atomic, so getter and setter need no lock.
 */
#include "discovery/LibWideRoot.h"

#include <atomic>

namespace zk {
namespace {

std::atomic<uint32_t> g_rootHandle{0xFFFFFFFFu};

} // namespace

uint32_t GetLibWideRootHandle() {
    return g_rootHandle.load();
}

void SetLibWideRootHandle(uint32_t handle) {
    g_rootHandle.store(handle);
}

} // namespace zk
