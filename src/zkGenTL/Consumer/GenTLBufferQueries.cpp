#include "zkGenTL/Consumer/GenTLBufferQueries.h"

#include "foundation/LogMsgWriter.h"
#include "zkGenTL/Consumer/GenTLNames.h"
#include "zkGenTL/Consumer/GenTLProducerAdapter.h"

namespace zk {

template <class T>
bool GetBufferPODInfo(GenTLProducerAdapter* adapter, LogMsgWriter* log, GenTL::DS_HANDLE hDS,
                      GenTL::BUFFER_HANDLE hBuf, GenTL::BUFFER_INFO_CMD item, T& target) {
    static_assert(sizeof(T) == 1 || sizeof(T) == 8, "1-byte and 8-byte items");
    GenTL::INFO_DATATYPE dataType = GenTL::INFO_DATATYPE_UNKNOWN;
    T value = 0;
    size_t size = sizeof(value);
    const GenTL::GC_ERROR rc = adapter->pDSGetBufferInfo_(hDS, hBuf, item, &dataType, &value, &size);
    if (rc == GenTL::GC_ERR_SUCCESS) {
        target = value;
        return true;
    }
    if (rc == GenTL::GC_ERR_NOT_IMPLEMENTED)
        return true;
    if (log)
        log->writeError("%s(%d): ERROR during call to DSGetBufferInfo( %p %p, %s, %s, %p, %d ): %s.\n",
                        "zk::GetBufferPODInfo", __LINE__, hDS, hBuf, GenTLBufferInfoCmdToString(item),
                        GenTLInfoDataTypeToString(dataType), static_cast<void*>(&target),
                        static_cast<int>(sizeof(T)), GCErrorToString(rc));
    return false;
}

template bool GetBufferPODInfo<uint8_t>(GenTLProducerAdapter*, LogMsgWriter*, GenTL::DS_HANDLE,
                                        GenTL::BUFFER_HANDLE, GenTL::BUFFER_INFO_CMD, uint8_t&);
template bool GetBufferPODInfo<uint64_t>(GenTLProducerAdapter*, LogMsgWriter*, GenTL::DS_HANDLE,
                                         GenTL::BUFFER_HANDLE, GenTL::BUFFER_INFO_CMD, uint64_t&);

bool GetBufferPartPODInfo(GenTLProducerAdapter* adapter, LogMsgWriter* log, GenTL::DS_HANDLE hDS,
                          GenTL::BUFFER_HANDLE hBuf, uint32_t partIndex, GenTL::BUFFER_PART_INFO_CMD item,
                          uint64_t& target) {
    GenTL::INFO_DATATYPE dataType = GenTL::INFO_DATATYPE_UNKNOWN;
    uint64_t value = 0;
    size_t size = sizeof(value);
    const GenTL::GC_ERROR rc =
        adapter->pDSGetBufferPartInfo_(hDS, hBuf, partIndex, item, &dataType, &value, &size);
    if (rc == GenTL::GC_ERR_SUCCESS) {
        target = value;
        return true;
    }
    if (log)
        log->writeError(
            "%s(%d): ERROR during call to DSGetBufferPartInfo( %p %p, %u, %s, %s, %p, %d ): %s.\n",
            "zk::GetBufferPartPODInfo", __LINE__, hDS, hBuf, partIndex, GenTLBufferPartInfoCmdToString(item),
            GenTLInfoDataTypeToString(dataType), static_cast<void*>(&target), static_cast<int>(sizeof(value)),
            GCErrorToString(rc));
    return false;
}

} // namespace zk
