// One registration of a GenTL event on a module handle, with a data buffer
// sized for the largest event of its type.
//
// The constructor registers (GCRegisterEvent) and never throws: a producer
// that refuses leaves the object unregistered (IsRegistered() false), and it
// must then not be waited on. The destructor unregisters when both the
// module handle and the event handle are set; an owner whose module is
// already closed clears the module handle first.
//
// One thread waits on an event at a time; the data buffer belongs to it
// between Wait and its use of the data. Kill may be called from any thread.
#pragma once

#include "gentl/GenTL.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace zk {

class GenTLProducerAdapter;
class LogMsgWriter;

template <class T>
class GenTLEvent {
public:
    GenTLEvent(GenTLProducerAdapter* producer, void* sourceHandle, GenTL::EVENT_TYPE type, LogMsgWriter* log);
    ~GenTLEvent();
    GenTLEvent(const GenTLEvent&) = delete;
    GenTLEvent& operator=(const GenTLEvent&) = delete;

    // Waits up to `timeoutMs` (GENTL_INFINITE: no limit) for one event: 0
    // with the event's data in the buffer; GC_ERR_TIMEOUT, GC_ERR_ABORT and
    // GC_ERR_NO_DATA without a line; any other status is logged and followed
    // by a 10 ms pause.
    GenTL::GC_ERROR Wait(uint64_t timeoutMs);
    // Ends the current wait (or the next) with GC_ERR_ABORT.
    GenTL::GC_ERROR Kill();

    // An item of the last event's data (EventGetDataInfo): its size first,
    // then its value. False (nothing logged) when the producer refuses.
    bool GetDataInfoBuffer(GenTL::EVENT_DATA_INFO_CMD item, std::vector<unsigned char>& value);
    bool GetDataInfoString(GenTL::EVENT_DATA_INFO_CMD item, std::string& value);

    bool IsRegistered() const { return eventHandle_ != nullptr; }
    GenTL::EVENT_HANDLE GetEventHandle() const { return eventHandle_; }
    void* GetSourceHandle() const { return sourceHandle_; }
    // The module was closed: the destructor must not unregister on it.
    void ClearSourceHandle() { sourceHandle_ = nullptr; }

    const T* GetData() const { return buffer_.empty() ? nullptr : buffer_.data(); }
    size_t GetBufferSize() const { return buffer_.size(); }
    // Bytes of the last event's data.
    size_t GetFilledSize() const { return filledSize_; }

private:
    GenTLProducerAdapter* producer_;
    void* sourceHandle_;
    GenTL::EVENT_TYPE type_;
    GenTL::EVENT_HANDLE eventHandle_ = nullptr;
    LogMsgWriter* log_;
    std::vector<T> buffer_;
    size_t filledSize_ = 0;
};

extern template class GenTLEvent<unsigned char>;

} // namespace zk
