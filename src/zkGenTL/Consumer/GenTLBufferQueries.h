// Single items of a delivered buffer (DSGetBufferInfo) and of one of its
// parts (DSGetBufferPartInfo).
//
// GetBufferPODInfo reads a 1-byte (uint8_t) or 8-byte (uint64_t) item:
// success and GC_ERR_NOT_IMPLEMENTED return true (the target then keeps what
// it held); any other failure is logged and returns false, the target
// untouched. GetBufferPartPODInfo reads an 8-byte part item; every failure,
// GC_ERR_NOT_IMPLEMENTED included, is logged and returns false. What the
// producer wrote during a failed call is never used.
#pragma once

#include "gentl/GenTL.h"

#include <cstdint>

namespace zk {

class GenTLProducerAdapter;
class LogMsgWriter;

template <class T>
bool GetBufferPODInfo(GenTLProducerAdapter* adapter, LogMsgWriter* log, GenTL::DS_HANDLE hDS,
                      GenTL::BUFFER_HANDLE hBuf, GenTL::BUFFER_INFO_CMD item, T& target);
extern template bool GetBufferPODInfo<uint8_t>(GenTLProducerAdapter*, LogMsgWriter*, GenTL::DS_HANDLE,
                                               GenTL::BUFFER_HANDLE, GenTL::BUFFER_INFO_CMD, uint8_t&);
extern template bool GetBufferPODInfo<uint64_t>(GenTLProducerAdapter*, LogMsgWriter*, GenTL::DS_HANDLE,
                                                GenTL::BUFFER_HANDLE, GenTL::BUFFER_INFO_CMD, uint64_t&);

bool GetBufferPartPODInfo(GenTLProducerAdapter* adapter, LogMsgWriter* log, GenTL::DS_HANDLE hDS,
                          GenTL::BUFFER_HANDLE hBuf, uint32_t partIndex, GenTL::BUFFER_PART_INFO_CMD item,
                          uint64_t& target);

} // namespace zk
