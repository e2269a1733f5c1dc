// Readers of a producer's information items and of a port's description-file
// URLs.
//
// The string readers use the GenTL protocol (a size query, then the read)
// and never throw: every failure gives an empty string and one error line
// naming the call, the item and the GenTL error. A text is read only within
// the size the producer reported and the buffer allocated, so a missing
// terminator is never read past; a size above kMaxProducerTextSize counts as
// a failure.
//
// Thread safety: stateless; callable from any thread.
#pragma once

#include "gentl/GenTL.h"

#include <cstdint>
#include <string>

namespace zk {

class GenTLProducerAdapter;
class LogMsgWriter;

// GCGetInfo.
std::string GetSystemStringInfo(LogMsgWriter* log, GenTLProducerAdapter* adapter, GenTL::TL_INFO_CMD item);
// IFGetInfo.
std::string GetInterfaceStringInfo(LogMsgWriter* log, GenTLProducerAdapter* adapter, GenTL::IF_HANDLE hIface,
                                   GenTL::INTERFACE_INFO_CMD item);
// IFGetDeviceInfo: a device listed on an interface.
std::string GetDeviceStringInfo(LogMsgWriter* log, GenTLProducerAdapter* adapter, GenTL::IF_HANDLE hIface,
                                const std::string& deviceID, GenTL::DEVICE_INFO_CMD item);
// DevGetInfo: an opened device.
std::string GetDeviceStringInfo(LogMsgWriter* log, GenTLProducerAdapter* adapter, GenTL::DEV_HANDLE hDevice,
                                GenTL::DEVICE_INFO_CMD item);
// GCGetPortInfo.
std::string GetPortStringInfo(LogMsgWriter* log, GenTLProducerAdapter* adapter, GenTL::PORT_HANDLE hPort,
                              GenTL::PORT_INFO_CMD item);

// GCGetPortURLInfo of one URL. GC_ERR_NOT_IMPLEMENTED and GC_ERR_NO_DATA give
// an empty string without a line. With `keepWholeBuffer` the result is the
// whole reported block (its NUL included), else the text up to its NUL.
std::string GetPortURLStringInfo(LogMsgWriter* log, GenTLProducerAdapter* adapter, GenTL::PORT_HANDLE hPort,
                                 GenTL::URL_INFO_CMD item, uint32_t urlIndex, bool keepWholeBuffer);
// A 32-bit item of one URL; -1 when not available (silently for
// GC_ERR_NOT_IMPLEMENTED and GC_ERR_NO_DATA).
int32_t GetPortURLIntInfo(LogMsgWriter* log, GenTLProducerAdapter* adapter, GenTL::PORT_HANDLE hPort,
                          uint32_t urlIndex, GenTL::URL_INFO_CMD item);

// Every description-file URL of the port, each followed by a NUL, with one
// more NUL at the end; on producers of GenTL 1.1 and later each URL carries
// "?SchemaVersion=a.b.0" and, when known, "?FileVersion=a.b.c". Falls back
// to the single URL of GCGetPortURL (as the producer gave it, NUL-terminated)
// on older producers or when the list cannot be read. Returns the producer's
// status of that fallback, else 0.
GenTL::GC_ERROR GetPortURL(LogMsgWriter* log, GenTLProducerAdapter* adapter, GenTL::PORT_HANDLE hPort,
                           std::string& result);

} // namespace zk
