// Errors of GenTL access.
//
// zk::ETransportLayer is the family of failed producer calls: one leaf per
// GenTL GC_ERROR code, each carrying the GenTL code itself (not a driver
// code) as its status. ThrowGenTLException turns a failed call into the
// matching leaf; TranslateGenTLError maps a GenTL code to the driver's own
// status where a failure leaves the driver as a status code.
//
// ELibraryNotFound and EExportedSymbolNotFound are raised while a producer
// library is loaded (zk::GenTLProducerAdapter).
#pragma once

#include "driver/EDriver.h"
#include "foundation/Ezk.h"

#include <cstdint>
#include <string>

namespace zk {

class ETransportLayer : public Ezk {
public:
    ETransportLayer(const std::string& message, int code)
        : Ezk(message, code) {}
};

#define ZK_TL_LEAF(Class, Code)                                                                              \
    class Class : public ETransportLayer {                                                                   \
    public:                                                                                                  \
        static constexpr int kCode = Code;                                                                   \
        explicit Class(const std::string& message)                                                           \
            : ETransportLayer(message, kCode) {}                                                             \
    };

ZK_TL_LEAF(ETLGeneralError, -1001)
ZK_TL_LEAF(ETLModuleNotInitialised, -1002)
ZK_TL_LEAF(ETLNotImplemented, -1003)
ZK_TL_LEAF(ETLResourceAlreadyInUse, -1004)
ZK_TL_LEAF(ETLAccessDenied, -1005)
ZK_TL_LEAF(ETLInvalidHandle, -1006)
ZK_TL_LEAF(ETLInvalidID, -1007)
ZK_TL_LEAF(ETLNoData, -1008)
ZK_TL_LEAF(ETLInvalidParameter, -1009)
ZK_TL_LEAF(ETLIOError, -1010)
ZK_TL_LEAF(ETLTimeout, -1011)
ZK_TL_LEAF(ETLOperationAborted, -1012)
ZK_TL_LEAF(ETLInvalidBuffer, -1013)
ZK_TL_LEAF(ETLResourceOrDataNotAvailable, -1014)
ZK_TL_LEAF(ETLInvalidAddress, -1015)
ZK_TL_LEAF(ETLBufferTooSmall, -1016)
ZK_TL_LEAF(ETLInvalidIndex, -1017)
ZK_TL_LEAF(ETLParsingChunkData, -1018)
ZK_TL_LEAF(ETLInvalidValue, -1019)
ZK_TL_LEAF(ETLResourceExhausted, -1020)
ZK_TL_LEAF(ETLOutOfMemory, -1021)
ZK_TL_LEAF(ETLBusy, -1022)

#undef ZK_TL_LEAF

// Returns for 0; throws the leaf of a code from -1022 to -1001 with the
// message unchanged, and ETransportLayer carrying any other status.
void ThrowGenTLException(const std::string& message, int32_t status);

// The driver's status for a GenTL status: 0 and positive values unchanged,
// -1001..-1022 by the driver's table, every other negative value unchanged.
int32_t TranslateGenTLError(int32_t status);

// A producer file that could not be loaded (-2125).
class ELibraryNotFound : public EDriver {
public:
    static constexpr int kCode = -2125;
    explicit ELibraryNotFound(const std::string& path)
        : EDriver("Dynamic Library " + path + " not found on the system", kCode) {}
};

// A mandatory export that a producer lacks (-2109).
class EExportedSymbolNotFound : public EDriver {
public:
    static constexpr int kCode = -2109;
    EExportedSymbolNotFound(const std::string& symbol, const std::string& library)
        : EDriver("The symbol " + symbol + " couldn't be found in " + library, kCode) {}
};

} // namespace zk
