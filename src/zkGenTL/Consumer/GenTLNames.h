// Names of the GenTL standard's enumeration values, for log lines.
//
// Each function returns the standard's enumerator name (and the names of the
// maker's custom items) for a known value, and "UNKNOWN OR CUSTOM <type>(<n>)"
// for any other. Known values give constant texts; the fallback text lives in
// a 64-byte buffer of the calling thread that belongs to that one function,
// so it stays valid until the same thread formats that function's next
// unknown value.
//
// Thread safety: every function may be called from any thread.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zk {

const char* GCErrorToString(int32_t value);
const char* GenTLInfoDataTypeToString(int32_t value);
const char* GenTLAcqQueueTypeToString(int32_t value);
const char* GenTLBufferInfoCmdToString(int32_t value);
const char* GenTLBufferPartInfoCmdToString(int32_t value);
const char* GenTLDeviceInfoCmdToString(int32_t value);
const char* GenTLEventInfoCmdToString(int32_t value);
const char* GenTLEventTypeToString(int32_t value);
const char* GenTLInterfaceInfoCmdToString(int32_t value);
const char* GenTLPortInfoCmdToString(int32_t value);
const char* GenTLStreamInfoCmdToString(int32_t value);
const char* GenTLTLInfoCmdToString(int32_t value);
const char* GenTLURLInfoCmdToString(int32_t value);

// printf-style formatting into a fixed buffer: what does not fit is cut off
// and the text is always terminated (nothing is written for a size of 0).
void FormatIntoBuffer(char* buffer, size_t size, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

} // namespace zk
