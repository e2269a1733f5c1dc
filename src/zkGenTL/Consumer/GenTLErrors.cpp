#include "zkGenTL/Consumer/GenTLErrors.h"

namespace zk {

void ThrowGenTLException(const std::string& message, int32_t status) {
    switch (status) {
    case 0:
        return;
    case ETLGeneralError::kCode:
        throw ETLGeneralError(message);
    case ETLModuleNotInitialised::kCode:
        throw ETLModuleNotInitialised(message);
    case ETLNotImplemented::kCode:
        throw ETLNotImplemented(message);
    case ETLResourceAlreadyInUse::kCode:
        throw ETLResourceAlreadyInUse(message);
    case ETLAccessDenied::kCode:
        throw ETLAccessDenied(message);
    case ETLInvalidHandle::kCode:
        throw ETLInvalidHandle(message);
    case ETLInvalidID::kCode:
        throw ETLInvalidID(message);
    case ETLNoData::kCode:
        throw ETLNoData(message);
    case ETLInvalidParameter::kCode:
        throw ETLInvalidParameter(message);
    case ETLIOError::kCode:
        throw ETLIOError(message);
    case ETLTimeout::kCode:
        throw ETLTimeout(message);
    case ETLOperationAborted::kCode:
        throw ETLOperationAborted(message);
    case ETLInvalidBuffer::kCode:
        throw ETLInvalidBuffer(message);
    case ETLResourceOrDataNotAvailable::kCode:
        throw ETLResourceOrDataNotAvailable(message);
    case ETLInvalidAddress::kCode:
        throw ETLInvalidAddress(message);
    case ETLBufferTooSmall::kCode:
        throw ETLBufferTooSmall(message);
    case ETLInvalidIndex::kCode:
        throw ETLInvalidIndex(message);
    case ETLParsingChunkData::kCode:
        throw ETLParsingChunkData(message);
    case ETLInvalidValue::kCode:
        throw ETLInvalidValue(message);
    case ETLResourceExhausted::kCode:
        throw ETLResourceExhausted(message);
    case ETLOutOfMemory::kCode:
        throw ETLOutOfMemory(message);
    case ETLBusy::kCode:
        throw ETLBusy(message);
    default:
        throw ETransportLayer(message, status);
    }
}

int32_t TranslateGenTLError(int32_t status) {
    // Index: -1001 - status, for GC_ERR_ERROR (-1001) to GC_ERR_BUSY (-1022).
    static constexpr int32_t kDriverStatus[] = {
        -2124, // GC_ERR_ERROR
        -2104, // GC_ERR_NOT_INITIALIZED
        -2126, // GC_ERR_NOT_IMPLEMENTED
        -2102, // GC_ERR_RESOURCE_IN_USE
        -2140, // GC_ERR_ACCESS_DENIED
        -2108, // GC_ERR_INVALID_HANDLE
        -2108, // GC_ERR_INVALID_ID
        -2124, // GC_ERR_NO_DATA
        -2108, // GC_ERR_INVALID_PARAMETER
        -2136, // GC_ERR_IO
        -2134, // GC_ERR_TIMEOUT
        -2135, // GC_ERR_ABORT
        -2138, // GC_ERR_INVALID_BUFFER
        -2127, // GC_ERR_NOT_AVAILABLE
        -2112, // GC_ERR_INVALID_ADDRESS
        -2123, // GC_ERR_BUFFER_TOO_SMALL
        -2014, // GC_ERR_INVALID_INDEX: the store's "value index out of bounds"
        -2138, // GC_ERR_PARSING_CHUNK_DATA
        -2112, // GC_ERR_INVALID_VALUE
        -2147, // GC_ERR_RESOURCE_EXHAUSTED
        -2147, // GC_ERR_OUT_OF_MEMORY
        -2146, // GC_ERR_BUSY
    };
    if (status <= -1001 && status >= -1022)
        return kDriverStatus[-1001 - status];
    return status;
}

} // namespace zk
