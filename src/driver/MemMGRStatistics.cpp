// Publication of the memory manager's statistics in the property store.
#include "driver/MemMGR.h"

#include "foundation/Ezk.h"
#include "foundation/LogMsgWriter.h"
#include "foundation/PropertyAccess.h"

namespace zk {

bool CMemMGR::UpdateStatistics() {
    const uint32_t list = GetStatisticsHandle(kStatisticsList);
    MemPoolUsage usage{};
    if (list == 0 || list == kInvalidHandle || !GetActivePoolUsage(usage))
        return false;
    try {
        if (!IsComponentValid(list))
            return false;
        const uint32_t first = GetFirstChild(list);
        const uint32_t listBits = first & 0xFFFF0000u;
        WriteInt64Property(listBits | kBytesInUseComponent, static_cast<int64_t>(usage.bytesInUse));
        WriteIntProperty(listBits | kBlocksInUseComponent, usage.blocksInUse);
        return true;
    } catch (const Ezk& e) {
        if (logWriter_)
            logWriter_->writeError("%s: ERROR!!! %s(%d)\n", "zk::CMemMGR::UpdateStatistics",
                                   e.getMessage().c_str(), e.getErrorCode());
        return false;
    }
}

} // namespace zk
