// One loaded GenTL producer library (a ".cti" file).
//
// The adapter loads the file, resolves the producer's functions into a fixed
// table, works out the GenTL version level from the optional functions it
// exports, detects the maker's extensions, and initialises the producer
// (GCInitLib, TLOpen). Its destructor closes both again (TLClose,
// GCCloseLib) and releases the library, so every module handle obtained
// through it (interfaces, devices, streams, ports) must be closed first.
//
// The table, the transport-layer handle, the flags and the version are
// public: the rest of the driver calls the producer through them directly.
// A missing optional entry stays null; callers test it (or the version)
// before calling.
//
// Life cycle: constructed fully usable (a failed GCInitLib or TLOpen is only
// logged, and the producer's calls will then fail) or not at all (an
// exception). Thread safety: the fields are written only while
// constructing; afterwards any thread may read them and call the producer.
// Serialising calls on one module handle is the owner of that handle's job.
#pragma once

#include "foundation/CLibrary.h"
#include "gentl/GenTL.h"
#include "gentl/GenTLExtensions.h"
#include "gentl/GenTLFunctionList.h"

#include <cstdint>
#include <string>

namespace zk {

class LogMsgWriter;

// The table in resolve order: 47 mandatory entries, the optional ones by
// GenTL version tier, and the maker's five extensions.
#define ZK_GENTL_MANDATORY_ENTRIES(X) ZK_GENTL_MANDATORY_FUNCTIONS(X)
#define ZK_GENTL_TIER_1_1_ENTRIES(X)                                                                         \
    X(GCGetNumPortURLs) X(GCGetPortURLInfo) X(GCReadPortStacked) X(GCWritePortStacked)
#define ZK_GENTL_TIER_1_3_ENTRIES(X) X(DSGetBufferChunkData)
#define ZK_GENTL_TIER_1_4_ENTRIES(X) X(IFGetParentTL) X(DevGetParentIF) X(DSGetParentDev)
#define ZK_GENTL_TIER_1_5_ENTRIES(X) X(DSGetNumBufferParts) X(DSGetBufferPartInfo)
#define ZK_GENTL_MAKER_ENTRIES(X)                                                                            \
    X(TLIZK_GCSetParam)                                                                                      \
    X(TLIZK_IFSetDeviceInfo) X(TLIZK_DevSetParam) X(TLIZK_DSQueueBufferEx) X(TLIZK_DSSetStreamParam)

class GenTLProducerAdapter {
public:
    // Loads the producer from `path` exactly as given. Throws
    // ELibraryNotFound when the file does not load and
    // EExportedSymbolNotFound for the first mandatory export it lacks (the
    // library is then released and GCInitLib is not called).
    GenTLProducerAdapter(LogMsgWriter* logWriter, const std::string& path);
    ~GenTLProducerAdapter();
    GenTLProducerAdapter(const GenTLProducerAdapter&) = delete;
    GenTLProducerAdapter& operator=(const GenTLProducerAdapter&) = delete;

    bool IsVersionAtLeast(uint16_t major, uint16_t minor) const {
        return versionMajor_ > major || (versionMajor_ == major && versionMinor_ >= minor);
    }

    // The transport layer's interface calls. Each returns the producer's
    // status unchanged; a failure is logged first.
    GenTL::GC_ERROR GetNumInterfaces(uint32_t* piNumIfaces) const;
    GenTL::GC_ERROR GetInterfaceID(uint32_t iIndex, char* sID, size_t* piSize) const;
    GenTL::GC_ERROR OpenInterface(const char* sIfaceID, GenTL::IF_HANDLE* phIface) const;
    GenTL::GC_ERROR UpdateInterfaceList(GenTL::bool8_t* pbChanged, uint64_t iTimeout) const;

    // The producer's last error code (or the failure of GCGetLastError
    // itself, leaving `text` as it was); its text into `text` when given.
    GenTL::GC_ERROR GetLastProducerError(std::string* text = nullptr) const;

    // Writes the line of a failed producer call at error level:
    // "<function>: ERROR while calling <entry><arguments>: <error name>(Last
    // error from producer '<producer>': <last error text>).", with '"', '>'
    // and '&' replaced by '#' in the entry, the arguments and the text.
    void LogProducerCallError(const char* function, const char* entry, const char* arguments,
                              GenTL::GC_ERROR result) const;

    // The producer's name in every message: its path as given.
    const std::string& GetProducerName() const { return library_.getName(); }
    // The absolute path of the loaded library (found by the system's search
    // when it was loaded by a bare name); empty when unknown.
    std::string GetProducerFullPath() const { return library_.getFullPath(); }
    LogMsgWriter* GetLogWriter() const { return logWriter_; }

private:
    template <class F>
    bool Resolve(F& entry, const char* name) {
        entry = reinterpret_cast<F>(library_.resolve(name));
        return entry != nullptr;
    }
    void ResolveMandatory();
    void ResolveTiers();
    void ResolveMakerExtensions();

    LogMsgWriter* logWriter_;
    CLibrary library_;

public:
    // Version 1.3 or higher: delivered buffers list their chunks through the producer.
    bool chunkListSupported_ = false;
    // TLIZK_IFSetDeviceInfo, TLIZK_DevSetParam or TLIZK_DSQueueBufferEx
    // found: the maker's own producer.
    bool makerExtensionsPresent_ = false;
    // 1.0, 1.1, 1.3, 1.4 or 1.5, as far as this adapter uses it (never 1.2).
    uint16_t versionMajor_ = 0;
    uint16_t versionMinor_ = 0;
    GenTL::TL_HANDLE TLHandle_ = nullptr;

#define ZK_GENTL_TABLE_ENTRY(name) GenTL::P##name p##name##_ = nullptr;
    ZK_GENTL_MANDATORY_ENTRIES(ZK_GENTL_TABLE_ENTRY)
    ZK_GENTL_TIER_1_1_ENTRIES(ZK_GENTL_TABLE_ENTRY)
    ZK_GENTL_TIER_1_3_ENTRIES(ZK_GENTL_TABLE_ENTRY)
    ZK_GENTL_TIER_1_4_ENTRIES(ZK_GENTL_TABLE_ENTRY)
    ZK_GENTL_TIER_1_5_ENTRIES(ZK_GENTL_TABLE_ENTRY)
    ZK_GENTL_MAKER_ENTRIES(ZK_GENTL_TABLE_ENTRY)
#undef ZK_GENTL_TABLE_ENTRY
};

} // namespace zk
