#include "zkGenTL/Consumer/GenTLEvent.h"

#include "foundation/LogMsgWriter.h"
#include "foundation/LogText.h"
#include "foundation/SystemHelpers.h"
#include "zkGenTL/Consumer/GenTLNames.h"
#include "zkGenTL/Consumer/GenTLProducerAdapter.h"

#include <string>

namespace zk {
namespace {

constexpr size_t kDefaultEventBufferSize = 8192;
// Larger answers to EVENT_SIZE_MAX are taken as nonsense.
constexpr size_t kMaxEventBufferSize = size_t(16) << 20;

std::string LastError(const GenTLProducerAdapter* producer) {
    std::string text;
    producer->GetLastProducerError(&text);
    return ReplaceXMLSpecialChars(text, '#');
}

} // namespace

template <class T>
GenTLEvent<T>::GenTLEvent(GenTLProducerAdapter* producer, void* sourceHandle, GenTL::EVENT_TYPE type,
                          LogMsgWriter* log)
    : producer_(producer)
    , sourceHandle_(sourceHandle)
    , type_(type)
    , log_(log) {
    const char* const function = "zk::GenTLEvent<unsigned char>::GenTLEvent";
    GenTL::EVENT_HANDLE handle = nullptr;
    const GenTL::GC_ERROR rc = producer_->pGCRegisterEvent_(sourceHandle_, type_, &handle);
    size_t size = kDefaultEventBufferSize;
    if (rc != GenTL::GC_ERR_SUCCESS) {
        if (log_ && rc == GenTL::GC_ERR_NOT_IMPLEMENTED)
            log_->writeInformation("%s: Event of type %s could not be registered as it is not supported.\n",
                                   function, GenTLEventTypeToString(type_));
        else if (log_)
            log_->writeError("%s: ERROR during call to GCRegisterEvent( %p, %s, %p ): %s.\n", function,
                             sourceHandle_, GenTLEventTypeToString(type_), static_cast<void*>(&handle),
                             GCErrorToString(rc));
    } else {
        eventHandle_ = handle;
        if (producer_->IsVersionAtLeast(1, 2)) {
            GenTL::INFO_DATATYPE dataType = GenTL::INFO_DATATYPE_SIZET;
            size_t maxSize = 0;
            size_t infoSize = sizeof(maxSize);
            const GenTL::GC_ERROR info = producer_->pEventGetInfo_(eventHandle_, GenTL::EVENT_SIZE_MAX,
                                                                   &dataType, &maxSize, &infoSize);
            if (info == GenTL::GC_ERR_SUCCESS && maxSize <= kMaxEventBufferSize) {
                size = maxSize;
            } else if (log_) {
                log_->writeError(
                    "%s(%d): ERROR during call to EventGetInfo( %p, EVENT_SIZE_MAX, 0, %p, %p ): %s. "
                    "Using default event buffer size of %zu bytes.\n",
                    function, __LINE__, eventHandle_, static_cast<void*>(&maxSize),
                    static_cast<void*>(&infoSize),
                    info == GenTL::GC_ERR_SUCCESS ? "size too large" : GCErrorToString(info),
                    kDefaultEventBufferSize);
            }
        }
    }
    buffer_.resize(size);
}

template <class T>
GenTLEvent<T>::~GenTLEvent() {
    if (!sourceHandle_ || !eventHandle_)
        return;
    const GenTL::GC_ERROR rc = producer_->pGCUnregisterEvent_(sourceHandle_, type_);
    if (rc != GenTL::GC_ERR_SUCCESS && log_) {
        try {
            log_->writeError("%s: ERROR during call to GCUnregisterEvent( %p, %s, %p ): %s.\n",
                             "zk::GenTLEvent<unsigned char>::~GenTLEvent", sourceHandle_,
                             GenTLEventTypeToString(type_), eventHandle_, GCErrorToString(rc));
        } catch (...) {
        }
    }
}

template <class T>
GenTL::GC_ERROR GenTLEvent<T>::Wait(uint64_t timeoutMs) {
    size_t filled = buffer_.size() * sizeof(T);
    const GenTL::GC_ERROR rc = producer_->pEventGetData_(
        eventHandle_, buffer_.empty() ? nullptr : buffer_.data(), &filled, timeoutMs);
    if (rc == GenTL::GC_ERR_SUCCESS) {
        // A producer reporting more than the buffer holds gets no credit for it.
        filledSize_ = filled < buffer_.size() * sizeof(T) ? filled : buffer_.size() * sizeof(T);
        return rc;
    }
    filledSize_ = 0;
    if (rc == GenTL::GC_ERR_NO_DATA || rc == GenTL::GC_ERR_TIMEOUT || rc == GenTL::GC_ERR_ABORT)
        return rc;
    if (log_)
        log_->writeError(
            "%s(%d): ERROR! Unexpected wait result during call to EventGetData( %p, %p, %p )(type: "
            "%s): %s(%s).\n",
            "zk::GenTLEvent<unsigned char>::Wait", __LINE__, eventHandle_, static_cast<void*>(buffer_.data()),
            static_cast<void*>(&filled), GenTLEventTypeToString(type_), GCErrorToString(rc),
            LastError(producer_).c_str());
    SleepMilliseconds(10);
    return rc;
}

template <class T>
GenTL::GC_ERROR GenTLEvent<T>::Kill() {
    return eventHandle_ ? producer_->pEventKill_(eventHandle_) : GenTL::GC_ERR_INVALID_HANDLE;
}

template <class T>
bool GenTLEvent<T>::GetDataInfoBuffer(GenTL::EVENT_DATA_INFO_CMD item, std::vector<unsigned char>& value) {
    value.clear();
    if (!eventHandle_ || filledSize_ == 0)
        return false;
    GenTL::INFO_DATATYPE type = GenTL::INFO_DATATYPE_UNKNOWN;
    size_t size = 0;
    if (producer_->pEventGetDataInfo_(eventHandle_, buffer_.data(), filledSize_, item, &type, nullptr,
                                      &size) != GenTL::GC_ERR_SUCCESS)
        return false;
    value.resize(size);
    if (size == 0)
        return true;
    if (producer_->pEventGetDataInfo_(eventHandle_, buffer_.data(), filledSize_, item, &type, value.data(),
                                      &size) != GenTL::GC_ERR_SUCCESS) {
        value.clear();
        return false;
    }
    value.resize(size < value.size() ? size : value.size());
    return true;
}

template <class T>
bool GenTLEvent<T>::GetDataInfoString(GenTL::EVENT_DATA_INFO_CMD item, std::string& value) {
    std::vector<unsigned char> bytes;
    if (!GetDataInfoBuffer(item, bytes))
        return false;
    // The text ends at its NUL, or at the end of what the producer gave.
    size_t length = 0;
    while (length < bytes.size() && bytes[length] != 0)
        ++length;
    value.assign(reinterpret_cast<const char*>(bytes.data()), length);
    return true;
}

template class GenTLEvent<unsigned char>;

} // namespace zk
