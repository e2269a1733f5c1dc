/*
 * Reads text and integer items from a GenTL producer through the adapter's function pointers, and
 * builds a port's list of description-file URLs. The string readers each wrap one producer call
 * and its log text in two lambdas and hand them to a shared reader, which asks for the size,
 * checks it, allocates, reads and trims. GetPortURL sits on top: it tries the indexed URL list
 * first and turns to the single-URL call when the list is not offered or not wholly readable.
 * Failures end as an empty string, -1 or a GenTL code, and nothing is kept between calls.
 */
#include "zkGenTL/Consumer/GenTLInfoQueries.h"

#include "foundation/FormatString.h"
#include "foundation/LogMsgWriter.h"
#include "zkGenTL/Consumer/GenTLNames.h"
#include "zkGenTL/Consumer/GenTLProducerAdapter.h"
#include "zkGenTL/Consumer/ProducerText.h"

#include <vector>

namespace zk {
namespace {

// Ends with a newline because Log's format adds none; each tail passed to Log has to bring its
// own.
const char* const kZeroSize =
    "Even though no error has been reported the size for the parameter to query has been returned as 0.\n";

// What differs between the string readers: the call, the text that names it
// in error lines up to the buffer argument, and the URL readers' quirks.
template <class Query, class Head>
struct StringItemRead {
    // May be null: the reads then run the same way and no lines are written.
    LogMsgWriter* log;
    const char* function;
    Query query;                    // GC_ERROR(INFO_DATATYPE*, void* buffer, size_t* size)
    Head head;                      // std::string(INFO_DATATYPE): "Call( args, " before the buffer
    bool silentUnavailable = false; // NOT_IMPLEMENTED and NO_DATA give "" without a line
    // Chooses between ProducerBlock and ProducerTextUpToNul. For a reported block "a\0b\0" of 4
    // bytes, true gives all 4 and false gives "a".
    bool keepWholeBuffer = false;
    bool doubledColon = false; // the URL readers' zero-size line of the size query

    // The line number is a parameter so that __LINE__ names the failing step in Run, not this
    // function. A null buffer is printed as "0" by hand because the text %p gives for null depends
    // on the C library. The last pointer printed is the address of the size variable, as in the
    // call itself, not the size.
    void Log(int line, GenTL::INFO_DATATYPE type, const void* buffer, const size_t* size,
             const std::string& tail) const {
        if (!log)
            return;
        const std::string bufferText = buffer ? FormatString("%p", buffer) : std::string("0");
        log->writeError("%s(%d): ERROR during call to %s%s, %p ): %s", function, line, head(type).c_str(),
                        bufferText.c_str(), static_cast<const void*>(size), tail.c_str());
    }
    // GC_ERR_SUCCESS is never silent, so a successful call that reports size 0 is still logged,
    // even for readers with silentUnavailable set.
    bool Silent(GenTL::GC_ERROR rc) const {
        return silentUnavailable && (rc == GenTL::GC_ERR_NOT_IMPLEMENTED || rc == GenTL::GC_ERR_NO_DATA);
    }
    static std::string ErrorTail(GenTL::GC_ERROR rc) { return std::string(GCErrorToString(rc)) + ".\n"; }

    // Calls query twice: first with a null buffer to learn the size, then with a buffer of that
    // size. Both calls share `size`, which the producer may rewrite each time, so it is checked
    // again after the second one.
    std::string Run() const {
        GenTL::INFO_DATATYPE type = GenTL::INFO_DATATYPE_STRING;
        size_t size = 0;
        GenTL::GC_ERROR rc = query(&type, nullptr, &size);
        if (rc != GenTL::GC_ERR_SUCCESS) {
            if (!Silent(rc))
                Log(__LINE__, type, nullptr, &size, ErrorTail(rc));
            return std::string();
        }
        if (size == 0) {
            // With doubledColon the line reads "... ): : Even though no error ...", otherwise "...
            // ): Even though no error ...". The zero-size line of the second call has no such
            // variant.
            Log(__LINE__, type, nullptr, &size, doubledColon ? std::string(": ") + kZeroSize : kZeroSize);
            return std::string();
        }
        // Has to come before the allocation, since the size is whatever the producer wrote and
        // would otherwise decide how much memory is requested. A size equal to the limit still
        // passes.
        if (size > kMaxProducerTextSize) {
            Log(__LINE__, type, nullptr, &size,
                FormatString(
                    "The size reported for the parameter to query (%zu bytes) is larger than %zu bytes.\n",
                    size, kMaxProducerTextSize));
            return std::string();
        }
        std::vector<char> buffer(size, '\0');
        // The size query received a pointer to type and may have changed it, so it is set again
        // before the read.
        type = GenTL::INFO_DATATYPE_STRING;
        // On entry size holds the buffer's capacity, on return what the producer says it wrote.
        // That second value may differ from buffer.size(), which is why the trimming helpers get
        // both.
        rc = query(&type, buffer.data(), &size);
        if (rc != GenTL::GC_ERR_SUCCESS || size == 0) {
            if (!Silent(rc))
                Log(__LINE__, type, buffer.data(), &size,
                    rc != GenTL::GC_ERR_SUCCESS ? ErrorTail(rc) : kZeroSize);
            return std::string();
        }
        return keepWholeBuffer ? ProducerBlock(buffer, size) : ProducerTextUpToNul(buffer, size);
    }
};

// Exists so that the two lambda types are deduced; they have no names a caller could write out.
template <class Query, class Head>
StringItemRead<Query, Head> MakeRead(LogMsgWriter* log, const char* function, Query query, Head head) {
    // Aggregate initialization in field order: log, function, query, head. Reordering those fields
    // breaks this line, and the three flags after them keep their false defaults.
    return StringItemRead<Query, Head>{log, function, query, head};
}

const char* TypeName(GenTL::INFO_DATATYPE type) {
    return GenTLInfoDataTypeToString(type);
}

} // namespace

std::string GetSystemStringInfo(LogMsgWriter* log, GenTLProducerAdapter* adapter, GenTL::TL_INFO_CMD item) {
    // The lambdas capture the parameters by reference. That holds because Run finishes before this
    // function returns; a reader kept for later would refer to dead parameters. The other string
    // readers depend on the same thing.
    return MakeRead(
               log, "zk::GetSystemStringInfo",
               [&](GenTL::INFO_DATATYPE* type, void* buffer, size_t* size) {
                   return adapter->pGCGetInfo_(item, type, buffer, size);
               },
               [&](GenTL::INFO_DATATYPE type) {
                   // Evaluated only when a line is logged, so a successful read formats nothing.
                   // The type shown is the one the producer left after the failing call.
                   return FormatString("GCGetInfo( %s, %s, ", GenTLTLInfoCmdToString(item), TypeName(type));
               })
        .Run();
}

std::string GetInterfaceStringInfo(LogMsgWriter* log, GenTLProducerAdapter* adapter, GenTL::IF_HANDLE hIface,
                                   GenTL::INTERFACE_INFO_CMD item) {
    return MakeRead(
               log, "zk::GetInterfaceStringInfo",
               [&](GenTL::INFO_DATATYPE* type, void* buffer, size_t* size) {
                   return adapter->pIFGetInfo_(hIface, item, type, buffer, size);
               },
               [&](GenTL::INFO_DATATYPE type) {
                   return FormatString("%s( %p, %s, %s, ", "IFGetInfo", hIface,
                                       GenTLInterfaceInfoCmdToString(item), TypeName(type));
               })
        .Run();
}

std::string GetDeviceStringInfo(LogMsgWriter* log, GenTLProducerAdapter* adapter, GenTL::IF_HANDLE hIface,
                                const std::string& deviceID, GenTL::DEVICE_INFO_CMD item) {
    return MakeRead(
               log, "zk::GetDeviceStringInfo",
               [&](GenTL::INFO_DATATYPE* type, void* buffer, size_t* size) {
                   // The device is addressed by its interface and ID, so no device handle is
                   // needed; the ID string must stay unchanged across both calls of Run.
                   return adapter->pIFGetDeviceInfo_(hIface, deviceID.c_str(), item, type, buffer, size);
               },
               [&](GenTL::INFO_DATATYPE type) {
                   return FormatString("IFGetDeviceInfo( %p, %s, %s, %s, ", hIface, deviceID.c_str(),
                                       GenTLDeviceInfoCmdToString(item), TypeName(type));
               })
        .Run();
}

// Told apart from the overload above by the missing deviceID. Both log under the same function
// name, so the call named in the line, DevGetInfo or IFGetDeviceInfo, shows which one failed.
std::string GetDeviceStringInfo(LogMsgWriter* log, GenTLProducerAdapter* adapter, GenTL::DEV_HANDLE hDevice,
                                GenTL::DEVICE_INFO_CMD item) {
    return MakeRead(
               log, "zk::GetDeviceStringInfo",
               [&](GenTL::INFO_DATATYPE* type, void* buffer, size_t* size) {
                   return adapter->pDevGetInfo_(hDevice, item, type, buffer, size);
               },
               [&](GenTL::INFO_DATATYPE type) {
                   return FormatString("%s( %p, %s, %s, ", "DevGetInfo", hDevice,
                                       GenTLDeviceInfoCmdToString(item), TypeName(type));
               })
        .Run();
}

std::string GetPortStringInfo(LogMsgWriter* log, GenTLProducerAdapter* adapter, GenTL::PORT_HANDLE hPort,
                              GenTL::PORT_INFO_CMD item) {
    return MakeRead(
               log, "zk::GetPortStringInfo",
               [&](GenTL::INFO_DATATYPE* type, void* buffer, size_t* size) {
                   return adapter->pGCGetPortInfo_(hPort, item, type, buffer, size);
               },
               [&](GenTL::INFO_DATATYPE type) {
                   return FormatString("%s( %p, %s, %s, ", "GCGetPortInfo", hPort,
                                       GenTLPortInfoCmdToString(item), TypeName(type));
               })
        .Run();
}

std::string GetPortURLStringInfo(LogMsgWriter* log, GenTLProducerAdapter* adapter, GenTL::PORT_HANDLE hPort,
                                 GenTL::URL_INFO_CMD item, uint32_t urlIndex, bool keepWholeBuffer) {
    auto read = MakeRead(
        log, "zk::GetPortURLStringInfo",
        [&](GenTL::INFO_DATATYPE* type, void* buffer, size_t* size) {
            return adapter->pGCGetPortURLInfo_(hPort, urlIndex, item, type, buffer, size);
        },
        [&](GenTL::INFO_DATATYPE type) {
            return FormatString("GCGetPortURLInfo( %p, %d, %s, %s, ", hPort, static_cast<int>(urlIndex),
                                GenTLURLInfoCmdToString(item), TypeName(type));
        });
    // MakeRead fills just the first four fields, so the flags are set here, before Run reads them.
    read.silentUnavailable = true;
    read.keepWholeBuffer = keepWholeBuffer;
    read.doubledColon = true;
    return read.Run();
}

int32_t GetPortURLIntInfo(LogMsgWriter* log, GenTLProducerAdapter* adapter, GenTL::PORT_HANDLE hPort,
                          uint32_t urlIndex, GenTL::URL_INFO_CMD item) {
    // The value has a fixed size of 4 bytes, so one call is enough and no size query comes first.
    GenTL::INFO_DATATYPE type = GenTL::INFO_DATATYPE_INT32;
    int32_t value = 0;
    size_t size = sizeof(value);
    const GenTL::GC_ERROR rc = adapter->pGCGetPortURLInfo_(hPort, urlIndex, item, &type, &value, &size);
    if (rc == GenTL::GC_ERR_SUCCESS)
        return value;
    if (rc != GenTL::GC_ERR_NO_DATA && rc != GenTL::GC_ERR_NOT_IMPLEMENTED && log)
        log->writeError("%s(%d): ERROR during call to GCGetPortURLInfo( %p, %d, %s, %s, %p, %p ): %s.\n",
                        "zk::GetPortURLIntInfo", __LINE__, hPort, static_cast<int>(urlIndex),
                        GenTLURLInfoCmdToString(item), TypeName(type), static_cast<void*>(&value),
                        static_cast<void*>(&size), GCErrorToString(rc));
    // An item whose real value is -1 looks the same as a missing one; ListPortURLs treats negative
    // major versions as not available.
    return -1;
}

namespace {

// The URLs listed by GCGetNumPortURLs and GCGetPortURLInfo with their version
// parts; false when the list cannot be read completely.
bool ListPortURLs(LogMsgWriter* log, GenTLProducerAdapter* adapter, GenTL::PORT_HANDLE hPort,
                  std::vector<std::string>& urls) {
    uint32_t count = 0;
    const GenTL::GC_ERROR rc = adapter->pGCGetNumPortURLs_(hPort, &count);
    if (rc != GenTL::GC_ERR_SUCCESS) {
        if (log)
            log->writeError("%s(%d): ERROR while calling GCGetNumPortURLs( hPort, ref numURLs ): %s.\n",
                            "zk::GetPortURL", __LINE__, GCErrorToString(rc));
        return false;
    }
    for (uint32_t i = 0; i < count; ++i) {
        // The text must stop before its NUL (false), because the version suffixes are appended to
        // it. Note that this reader takes the item before the index, while GetPortURLIntInfo takes
        // the index first.
        std::string url = GetPortURLStringInfo(log, adapter, hPort, GenTL::URL_INFO_URL, i, false);
        if (url.empty())
            return false; // one unreadable URL drops the whole list
        // A missing major version is written as 1.0.0. A major of 1 with a minor of 1 gives
        // "?SchemaVersion=1.1.0".
        const int32_t schemaMajor =
            GetPortURLIntInfo(log, adapter, hPort, i, GenTL::URL_INFO_SCHEMA_VER_MAJOR);
        if (schemaMajor < 0)
            url += "?SchemaVersion=1.0.0";
        else
            url += FormatString("?SchemaVersion=%d.%d.0", schemaMajor,
                                GetPortURLIntInfo(log, adapter, hPort, i, GenTL::URL_INFO_SCHEMA_VER_MINOR));
        // Without a file major version the suffix is left out instead of getting a default. With
        // file version 2.0.3 a URL ends in "?SchemaVersion=1.1.0?FileVersion=2.0.3", the second
        // part also starting with '?'.
        const int32_t fileMajor = GetPortURLIntInfo(log, adapter, hPort, i, GenTL::URL_INFO_FILE_VER_MAJOR);
        if (fileMajor >= 0)
            url += FormatString("?FileVersion=%d.%d.%d", fileMajor,
                                GetPortURLIntInfo(log, adapter, hPort, i, GenTL::URL_INFO_FILE_VER_MINOR),
                                GetPortURLIntInfo(log, adapter, hPort, i, GenTL::URL_INFO_FILE_VER_SUBMINOR));
        urls.push_back(std::move(url));
    }
    // An empty list counts as unreadable, so a producer that reports 0 URLs is still asked through
    // GCGetPortURL.
    return count != 0;
}

// The single URL of GCGetPortURL.
GenTL::GC_ERROR ReadOldPortURL(LogMsgWriter* log, GenTLProducerAdapter* adapter, GenTL::PORT_HANDLE hPort,
                               std::string& result) {
    size_t size = 0;
    GenTL::GC_ERROR rc = adapter->pGCGetPortURL_(hPort, nullptr, &size);
    if (rc != GenTL::GC_ERR_SUCCESS) {
        if (log)
            log->writeError("%s(%d): ERROR while calling GCGetPortURL( hPort, 0, ref stringSize ): %s.\n",
                            "zk::GetPortURL", __LINE__, GCErrorToString(rc));
        return rc;
    }
    if (size == 0) {
        if (log)
            log->writeError(
                "%s(%d): ERROR while calling GCGetPortURL( hPort, 0, ref stringSize ): Call succeeded, "
                "but returned string size is 0.\n",
                "zk::GetPortURL", __LINE__);
        // Success with result left untouched, which is empty because GetPortURL cleared it. A
        // caller has to check for an empty result as well as the code.
        return GenTL::GC_ERR_SUCCESS;
    }
    if (size > kMaxProducerTextSize) {
        if (log)
            log->writeError(
                "%s(%d): ERROR while calling GCGetPortURL( hPort, 0, ref stringSize ): Call succeeded, "
                "but returned string size %zu is larger than %zu.\n",
                "zk::GetPortURL", __LINE__, size, kMaxProducerTextSize);
        // This code is chosen here; the producer's own call had succeeded.
        return GenTL::GC_ERR_INVALID_BUFFER;
    }
    std::vector<char> buffer(size, '\0');
    rc = adapter->pGCGetPortURL_(hPort, buffer.data(), &size);
    if (rc != GenTL::GC_ERR_SUCCESS) {
        if (log)
            log->writeError("%s(%d): ERROR while calling GCGetPortURL( hPort, pStringBuffer.get(), ref "
                            "stringSize ): %s.\n",
                            "zk::GetPortURL", __LINE__, GCErrorToString(rc));
        return rc;
    }
    // Keeps the block as reported, without version suffixes and without the extra closing NUL of
    // the list form: a URL "A" gives "A\0" here but "A...\0\0" from the list.
    result = ProducerBlock(buffer, size);
    // Readers of the list rely on its NUL; a producer that left it out gets one.
    if (result.empty() || result.back() != '\0')
        result.push_back('\0');
    return GenTL::GC_ERR_SUCCESS;
}

} // namespace

GenTL::GC_ERROR GetPortURL(LogMsgWriter* log, GenTLProducerAdapter* adapter, GenTL::PORT_HANDLE hPort,
                           std::string& result) {
    result.clear();
    if (adapter->IsVersionAtLeast(1, 1)) {
        std::vector<std::string> urls;
        // The list goes into a local vector first, so a failure halfway leaves result empty for
        // the fallback. Lines already logged for the failed list remain, even if the fallback then
        // succeeds.
        if (ListPortURLs(log, adapter, hPort, urls)) {
            for (const std::string& url : urls) {
                result += url;
                result.push_back('\0');
            }
            // The additional NUL marks the end of the list: URLs A and B become "A\0B\0\0".
            result.push_back('\0');
            return GenTL::GC_ERR_SUCCESS;
        }
    }
    return ReadOldPortURL(log, adapter, hPort, result);
}

} // namespace zk
