/*
 * Binds a producer library's exports into the function table by name, then opens the library and
 * wraps its transport-layer calls with error logging. Construction runs in a fixed order: load,
 * mandatory entries, version tiers, maker entries, and only then the first calls into the
 * producer. The interface wrappers share TLHandle_ and send each failure to LogProducerCallError,
 * which fetches the producer's own error text through GetLastProducerError. The destructor closes
 * the handle before the library, the reverse of construction.
 */
#include "zkGenTL/Consumer/GenTLProducerAdapter.h"

#include "foundation/LogMsgWriter.h"
#include "foundation/LogText.h"
#include "zkGenTL/Consumer/GenTLErrors.h"
#include "zkGenTL/Consumer/GenTLNames.h"
#include "zkGenTL/Consumer/ProducerText.h"

#include <vector>

namespace zk {

GenTLProducerAdapter::GenTLProducerAdapter(LogMsgWriter* logWriter, const std::string& path)
    : logWriter_(logWriter)
    , library_(path, false) {
    // A throw from here or from ResolveMandatory leaves the constructor unfinished, so the
    // destructor body with its TLClose and GCCloseLib does not run; library_ is already a complete
    // member and is still destroyed.
    if (!library_.isLoaded())
        throw ELibraryNotFound(path);
    ResolveMandatory();
    ResolveTiers();
    ResolveMakerExtensions();
    // Needs the version numbers set by ResolveTiers, so it must stay after that call.
    chunkListSupported_ = IsVersionAtLeast(1, 3);

    const char* const function = "zk::GenTLProducerAdapter::GenTLProducerAdapter";
    if (const GenTL::GC_ERROR rc = pGCInitLib_(); rc != GenTL::GC_ERR_SUCCESS)
        LogProducerCallError(function, "pGCInitLib_", "()", rc);
    // Tried even when GCInitLib failed; on failure the object still exists, and later calls pass
    // on whatever TLHandle_ then holds.
    if (const GenTL::GC_ERROR rc = pTLOpen_(&TLHandle_); rc != GenTL::GC_ERR_SUCCESS)
        LogProducerCallError(function, "pTLOpen_", "( &TLHandle_ )", rc);
}

GenTLProducerAdapter::~GenTLProducerAdapter() {
    // Both calls are made whatever construction's GCInitLib and TLOpen gave.
    const char* const function = "zk::GenTLProducerAdapter::~GenTLProducerAdapter";
    try {
        // The handle goes first, while the library is still initialised. The try block is needed
        // because an exception leaving a destructor would end the program.
        if (const GenTL::GC_ERROR rc = pTLClose_(TLHandle_); rc != GenTL::GC_ERR_SUCCESS)
            LogProducerCallError(function, "pTLClose_", "( TLHandle_ )", rc);
        TLHandle_ = nullptr;
        if (const GenTL::GC_ERROR rc = pGCCloseLib_(); rc != GenTL::GC_ERR_SUCCESS)
            LogProducerCallError(function, "pGCCloseLib_", "()", rc);
    } catch (...) {
        // A line that could not be formatted is lost; the library is released all the same.
    }
}

void GenTLProducerAdapter::ResolveMandatory() {
// The macro turns a list name into both the member and the export: GCInitLib is looked up as
// "GCInitLib" and stored in pGCInitLib_.
#define ZK_RESOLVE_MANDATORY(name)                                                                           \
    if (!Resolve(p##name##_, #name))                                                                         \
        throw EExportedSymbolNotFound(#name, library_.getName());
    ZK_GENTL_MANDATORY_ENTRIES(ZK_RESOLVE_MANDATORY)
#undef ZK_RESOLVE_MANDATORY
}

void GenTLProducerAdapter::ResolveTiers() {
    versionMajor_ = 1;
    versionMinor_ = 0;
    // A later tier is looked up only when every earlier one is complete, so
    // its entries stay null on a producer that skipped a tier.
    bool complete = true;
// Resolve stands left of && so that it runs even after a miss. A producer without GCGetPortURLInfo
// still gets pGCReadPortStacked_ if it exports it, yet its version stays 1.0.
#define ZK_RESOLVE_OPTIONAL(name) complete = Resolve(p##name##_, #name) && complete;
    ZK_GENTL_TIER_1_1_ENTRIES(ZK_RESOLVE_OPTIONAL)
    if (!complete)
        return;
    // With all of tier 1.1 present but DSGetBufferChunkData missing, the version becomes 1.1 and
    // the tiers above are not looked up.
    ZK_GENTL_TIER_1_3_ENTRIES(ZK_RESOLVE_OPTIONAL)
    if (!complete) {
        versionMinor_ = 1;
        return;
    }
    ZK_GENTL_TIER_1_4_ENTRIES(ZK_RESOLVE_OPTIONAL)
    if (!complete) {
        versionMinor_ = 3;
        return;
    }
    ZK_GENTL_TIER_1_5_ENTRIES(ZK_RESOLVE_OPTIONAL)
    versionMinor_ = complete ? 5 : 4;
#undef ZK_RESOLVE_OPTIONAL
}

void GenTLProducerAdapter::ResolveMakerExtensions() {
// The result of Resolve is dropped on purpose: a missing maker entry is no error and just stays
// null.
#define ZK_RESOLVE_MAKER(name) Resolve(p##name##_, #name);
    ZK_GENTL_MAKER_ENTRIES(ZK_RESOLVE_MAKER)
#undef ZK_RESOLVE_MAKER
    // The parameter setters alone do not make the maker's producer.
    makerExtensionsPresent_ = pTLIZK_IFSetDeviceInfo_ || pTLIZK_DevSetParam_ || pTLIZK_DSQueueBufferEx_;
}

GenTL::GC_ERROR GenTLProducerAdapter::GetNumInterfaces(uint32_t* piNumIfaces) const {
    const GenTL::GC_ERROR rc = pTLGetNumInterfaces_(TLHandle_, piNumIfaces);
    if (rc != GenTL::GC_ERR_SUCCESS)
        LogProducerCallError("zk::GenTLProducerAdapter::GetNumInterfaces", "pTLGetNumInterfaces_",
                             "( TLHandle_, piNumIfaces )", rc);
    return rc;
}

GenTL::GC_ERROR GenTLProducerAdapter::GetInterfaceID(uint32_t iIndex, char* sID, size_t* piSize) const {
    const GenTL::GC_ERROR rc = pTLGetInterfaceID_(TLHandle_, iIndex, sID, piSize);
    if (rc != GenTL::GC_ERR_SUCCESS)
        LogProducerCallError("zk::GenTLProducerAdapter::GetInterfaceID", "pTLGetInterfaceID_",
                             "( TLHandle_, iIndex, sID, piSize )", rc);
    return rc;
}

GenTL::GC_ERROR GenTLProducerAdapter::OpenInterface(const char* sIfaceID, GenTL::IF_HANDLE* phIface) const {
    const GenTL::GC_ERROR rc = pTLOpenInterface_(TLHandle_, sIfaceID, phIface);
    if (rc != GenTL::GC_ERR_SUCCESS)
        LogProducerCallError("zk::GenTLProducerAdapter::OpenInterface", "pTLOpenInterface_",
                             "( TLHandle_, sIfaceID, phIface )", rc);
    return rc;
}

GenTL::GC_ERROR GenTLProducerAdapter::UpdateInterfaceList(GenTL::bool8_t* pbChanged,
                                                          uint64_t iTimeout) const {
    const GenTL::GC_ERROR rc = pTLUpdateInterfaceList_(TLHandle_, pbChanged, iTimeout);
    if (rc != GenTL::GC_ERR_SUCCESS)
        LogProducerCallError("zk::GenTLProducerAdapter::UpdateInterfaceList", "pTLUpdateInterfaceList_",
                             "( TLHandle_, pbChanged, iTimeout )", rc);
    return rc;
}

GenTL::GC_ERROR GenTLProducerAdapter::GetLastProducerError(std::string* text) const {
    GenTL::GC_ERROR code = GenTL::GC_ERR_SUCCESS;
    size_t size = 0;
    // With a null buffer the producer reports only the code and the size its text needs; the
    // second call fetches the text.
    GenTL::GC_ERROR rc = pGCGetLastError_(&code, nullptr, &size);
    if (rc != GenTL::GC_ERR_SUCCESS)
        return rc;
    if (text && size != 0) {
        // A producer that reports a huge size gets a bounded buffer; it
        // then answers "too small" and the text stays as it was.
        size = size < kMaxProducerTextSize ? size : kMaxProducerTextSize;
        std::vector<char> buffer(size, '\0');
        // The size goes in as capacity and comes back as the length written, so a copy is passed
        // and the buffer's own size stays intact.
        size_t filled = size;
        rc = pGCGetLastError_(&code, buffer.data(), &filled);
        if (rc != GenTL::GC_ERR_SUCCESS)
            return rc;
        *text = ProducerTextUpToNul(buffer, filled);
    }
    return code;
}

void GenTLProducerAdapter::LogProducerCallError(const char* function, const char* entry,
                                                const char* arguments, GenTL::GC_ERROR result) const {
    if (!logWriter_)
        return;
    std::string lastError;
    // The status is ignored: if the query fails, lastError stays empty and the line is written
    // without it. GetLastProducerError logs nothing itself, so this cannot recurse.
    GetLastProducerError(&lastError);
    logWriter_->writeError("%s: ERROR while calling %s%s: %s(Last error from producer '%s': %s).\n", function,
                           ReplaceXMLSpecialChars(entry, '#').c_str(),
                           ReplaceXMLSpecialChars(arguments, '#').c_str(), GCErrorToString(result),
                           library_.getName().c_str(), ReplaceXMLSpecialChars(lastError, '#').c_str());
}

} // namespace zk
