// Library, port and event functions.
#include "Call.h"
#include "Info.h"
#include "Producer.h"
#include "Variant.h"

#include "gentl/GenTLExtensions.h"

using namespace GenTL;
using namespace zksim;

namespace {

// The port behind a handle. Module ports are used under the producer's lock
// (their hooks reach module state); the remote device's port is not, so a
// slow register access on one camera holds up nothing else.
struct PortAccess {
    // Owns the module for as long as the raw port pointer below is in use, even if the handle is
    // unregistered meanwhile.
    std::shared_ptr<Module> module;
    Port* port = nullptr;
    bool remote = false;
};

// Resolves a handle to its port or throws. An unknown handle and a module without a port both give
// GC_ERR_INVALID_HANDLE, except that a buffer's handle is valid and gets GC_ERR_NOT_IMPLEMENTED.
PortAccess PortOf(PORT_HANDLE hPort) {
    PortAccess a;
    a.module = Producer::Instance().Lookup(hPort);
    if (!a.module)
        Fail(GC_ERR_INVALID_HANDLE, "invalid port handle");
    a.port = a.module->port();
    if (!a.port) {
        if (a.module->type() == Module::Type::Buffer)
            Fail(GC_ERR_NOT_IMPLEMENTED, "buffers have no port");
        Fail(GC_ERR_INVALID_HANDLE, "the handle names no port");
    }
    a.remote = a.module->type() == Module::Type::RemoteDevice;
    return a;
}

// Runs f on the port while the local PortAccess keeps the module alive, so f must not store the
// reference. For a remote device f runs with no lock taken here; otherwise the producer's
// recursive mutex is held until f returns or throws.
template <class F>
void WithPort(PORT_HANDLE hPort, F&& f) {
    PortAccess a = PortOf(hPort);
    if (a.remote) {
        f(*a.port);
    } else {
        std::lock_guard<std::recursive_mutex> lock(Producer::Instance().mutex());
        f(*a.port);
    }
}

// Returns a copy, as the list it indexes is local. With two URLs, indexes 0 and 1 are valid and 2
// gives GC_ERR_INVALID_INDEX; an empty list rejects index 0 too.
UrlInfo UrlAt(Port& port, uint32_t index) {
    const std::vector<UrlInfo> urls = port.Urls();
    if (index >= urls.size())
        Fail(GC_ERR_INVALID_INDEX,
             "URL index " + std::to_string(index) + " of " + std::to_string(urls.size()));
    return urls[index];
}

// Answers one item from the port's identity and register space. The two byte-order items are exact
// opposites of one flag. Reading is always reported as possible, and the NA and NI items are
// always false, so only write access varies between ports.
InfoValue PortInfo(Port& port, PORT_INFO_CMD cmd) {
    const PortIdentity id = port.Identity();
    switch (cmd) {
    case PORT_INFO_ID:
        return InfoValue::String(id.id);
    case PORT_INFO_VENDOR:
        return InfoValue::String(id.vendor);
    case PORT_INFO_MODEL:
        return InfoValue::String(id.model);
    case PORT_INFO_TLTYPE:
        return InfoValue::String(id.tlType);
    case PORT_INFO_MODULE:
        return InfoValue::String(id.moduleName);
    case PORT_INFO_LITTLE_ENDIAN:
        return InfoValue::Bool8(!port.Space().bigEndian());
    case PORT_INFO_BIG_ENDIAN:
        return InfoValue::Bool8(port.Space().bigEndian());
    case PORT_INFO_ACCESS_READ:
        return InfoValue::Bool8(true);
    case PORT_INFO_ACCESS_WRITE:
        return InfoValue::Bool8(port.Writable());
    case PORT_INFO_ACCESS_NA:
    case PORT_INFO_ACCESS_NI:
        return InfoValue::Bool8(false);
    case PORT_INFO_VERSION:
        return InfoValue::String(id.version);
    case PORT_INFO_PORTNAME:
        return InfoValue::String(id.portName);
    default:
        Fail(GC_ERR_NOT_IMPLEMENTED, "PORT_INFO_CMD " + std::to_string(cmd) + " is not available");
    }
}

// Picks one property of a URL. Items behind an AtLeast gate that does not hold leave the switch
// and end in GC_ERR_NOT_IMPLEMENTED, just like an unknown command. GC_ERR_NO_DATA is different:
// the item is supported, but this particular location has no value for it.
InfoValue UrlItem(const UrlInfo& u, URL_INFO_CMD cmd) {
    const bool local = u.scheme == URL_SCHEME_LOCAL;
    switch (cmd) {
    case URL_INFO_URL:
        return InfoValue::String(u.url);
    case URL_INFO_SCHEMA_VER_MAJOR:
        return InfoValue::Int32(int32_t(u.schemaMajor));
    case URL_INFO_SCHEMA_VER_MINOR:
        return InfoValue::Int32(int32_t(u.schemaMinor));
    case URL_INFO_FILE_VER_MAJOR:
        return InfoValue::Int32(int32_t(u.fileMajor));
    case URL_INFO_FILE_VER_MINOR:
        return InfoValue::Int32(int32_t(u.fileMinor));
    case URL_INFO_FILE_VER_SUBMINOR:
        return InfoValue::Int32(int32_t(u.fileSubMinor));
    case URL_INFO_FILE_SHA1_HASH:
        if (AtLeast(1, 4)) {
            if (!u.hasSha1)
                Fail(GC_ERR_NO_DATA, "no digest is known for this location");
            return InfoValue::Bytes(u.sha1.data(), u.sha1.size());
        }
        break;
    case URL_INFO_FILE_REGISTER_ADDRESS:
    case URL_INFO_FILE_SIZE:
        if (AtLeast(1, 5)) {
            // Address and size are given only for files with the local scheme; other locations
            // would have no meaningful register address.
            if (!local)
                Fail(GC_ERR_NO_DATA, "the file is not in device memory");
            return InfoValue::UInt64(cmd == URL_INFO_FILE_SIZE ? u.size : u.address);
        }
        break;
    case URL_INFO_SCHEME:
        if (AtLeast(1, 5))
            return InfoValue::Int32(u.scheme);
        break;
    case URL_INFO_FILENAME:
        if (AtLeast(1, 5))
            return InfoValue::String(u.fileName);
        break;
    default:
        break;
    }
    Fail(GC_ERR_NOT_IMPLEMENTED, "URL_INFO_CMD " + std::to_string(cmd) + " is not available");
}

// The returned shared pointer keeps the event alive for the caller, which matters while a wait is
// under way and another thread unregisters it.
std::shared_ptr<EventObject> EventOf(EVENT_HANDLE hEvent) {
    return Producer::Instance().Get<EventObject>(hEvent, Module::Type::Event);
}

// Remote devices and events themselves are not sources. Occurrences of the remote device are
// registered on the Device module instead, as CheckEventSupported shows.
bool CanBeEventSource(const Module& m) {
    return m.type() == Module::Type::System || m.type() == Module::Type::Interface ||
           m.type() == Module::Type::Device || m.type() == Module::Type::DataStream ||
           m.type() == Module::Type::Buffer;
}

// Returns if the module can deliver the type and throws otherwise. GCRegisterEvent relies on it
// for its unchecked casts: EVENT_NEW_BUFFER passes only for a DataStream, EVENT_REMOTE_DEVICE only
// for a Device. A type added here that needs a cast there must keep that match.
void CheckEventSupported(Module& source, EVENT_TYPE type) {
    switch (type) {
    case EVENT_ERROR:
        return;
    case EVENT_NEW_BUFFER:
        if (source.type() == Module::Type::DataStream)
            return;
        break;
    case EVENT_REMOTE_DEVICE:
        // The type test must come first, since the cast is valid only for a Device. The camera's
        // parameters can still switch remote events off.
        if (source.type() == Module::Type::Device &&
            static_cast<DeviceModule&>(source).camera()->params().remoteEvents)
            return;
        break;
    case EVENT_MODULE:
        if (AtLeast(1, 4) && source.type() == Module::Type::Device)
            return;
        break;
    default:
        break;
    }
    Fail(GC_ERR_NOT_IMPLEMENTED, "event type " + std::to_string(type) + " is not supported by this module");
}

} // namespace

// The GenTL functions are the library's interface; everything else stays hidden.
#pragma GCC visibility push(default)
extern "C" {

GC_ERROR GC_CALLTYPE GCInitLib(void) {
    return Call(Fn::GCInitLib, 0, 0, 0, [&](CallContext&) { Producer::Instance().InitLib(); });
}

GC_ERROR GC_CALLTYPE GCCloseLib(void) {
    return Call(Fn::GCCloseLib, 0, 0, 0, [&](CallContext&) { Producer::Instance().CloseLib(); });
}

// Takes no handle: the answer comes from a static function of SystemModule, so no open system is
// needed to ask.
GC_ERROR GC_CALLTYPE GCGetInfo(TL_INFO_CMD iInfoCmd, INFO_DATATYPE* piType, void* pBuffer, size_t* piSize) {
    return Call(Fn::GCGetInfo, Arg(iInfoCmd), Arg(pBuffer), Arg(piSize), [&](CallContext&) {
        std::lock_guard<std::recursive_mutex> lock(Producer::Instance().mutex());
        SystemModule::StaticInfo(iInfoCmd).Answer(piType, pBuffer, piSize);
    });
}

// Both the code and the size pointer are required. The function has no type output, hence the
// nullptr given to Answer.
GC_ERROR GC_CALLTYPE GCGetLastError(GC_ERROR* piErrorCode, char* sErrText, size_t* piSize) {
    return Call(Fn::GCGetLastError, Arg(piErrorCode), Arg(sErrText), Arg(piSize), [&](CallContext&) {
        RequirePointer(piErrorCode, "piErrorCode");
        RequirePointer(piSize, "piSize");
        *piErrorCode = LastErrorCode();
        InfoValue::String(LastErrorText()).Answer(nullptr, sErrText, piSize);
    });
}

// On return the size tells how much was transferred: the requested size is saved, zeroed before
// the access and restored only after Read returns. A caller asking for 64 bytes thus sees 0 after
// a failed read, including one that fails on the handle.
GC_ERROR GC_CALLTYPE GCReadPort(PORT_HANDLE hPort, uint64_t iAddress, void* pBuffer, size_t* piSize) {
    // The arguments of Call are evaluated before the lambda runs its pointer checks, so a NULL
    // piSize has to be handled here as well.
    return Call(Fn::GCReadPort, Arg(hPort), iAddress, Arg(piSize ? *piSize : 0), [&](CallContext&) {
        RequirePointer(piSize, "piSize");
        RequirePointer(pBuffer, "pBuffer");
        const size_t size = *piSize;
        *piSize = 0;
        WithPort(hPort, [&](Port& p) { p.Read(iAddress, pBuffer, size); });
        *piSize = size;
    });
}

GC_ERROR GC_CALLTYPE GCWritePort(PORT_HANDLE hPort, uint64_t iAddress, const void* pBuffer, size_t* piSize) {
    return Call(Fn::GCWritePort, Arg(hPort), iAddress, Arg(piSize ? *piSize : 0), [&](CallContext&) {
        RequirePointer(piSize, "piSize");
        RequirePointer(pBuffer, "pBuffer");
        const size_t size = *piSize;
        *piSize = 0;
        // As in GCReadPort, an exception from Write leaves the reported size at 0.
        WithPort(hPort, [&](Port& p) { p.Write(iAddress, pBuffer, size); });
        *piSize = size;
    });
}

// Reads the entries in order and stops at the first failure. The count is updated after each
// entry, so it gives the number completed: if the second of three fails, the caller finds 1, and
// the buffer of the first is filled.
GC_ERROR GC_CALLTYPE GCReadPortStacked(PORT_HANDLE hPort, PORT_REGISTER_STACK_ENTRY* pEntries,
                                       size_t* piNumEntries) {
    return Call(Fn::GCReadPortStacked, Arg(hPort), Arg(pEntries), Arg(piNumEntries), [&](CallContext&) {
        RequirePointer(pEntries, "pEntries");
        RequirePointer(piNumEntries, "piNumEntries");
        const size_t n = *piNumEntries;
        *piNumEntries = 0;
        // The whole batch runs inside one WithPort, so on a module port no other holder of the
        // producer's lock comes between two entries.
        WithPort(hPort, [&](Port& p) {
            for (size_t i = 0; i < n; ++i) {
                RequirePointer(pEntries[i].pBuffer, "an entry's pBuffer");
                p.Read(pEntries[i].Address, pEntries[i].pBuffer, pEntries[i].Size);
                *piNumEntries = i + 1;
            }
        });
    });
}

// Writes in array order with the same running count. Entries already written are not undone when a
// later one fails; the count tells the caller where to resume.
GC_ERROR GC_CALLTYPE GCWritePortStacked(PORT_HANDLE hPort, PORT_REGISTER_STACK_ENTRY* pEntries,
                                        size_t* piNumEntries) {
    return Call(Fn::GCWritePortStacked, Arg(hPort), Arg(pEntries), Arg(piNumEntries), [&](CallContext&) {
        RequirePointer(pEntries, "pEntries");
        RequirePointer(piNumEntries, "piNumEntries");
        const size_t n = *piNumEntries;
        *piNumEntries = 0;
        WithPort(hPort, [&](Port& p) {
            for (size_t i = 0; i < n; ++i) {
                // Checked per entry and not up front, so a NULL in the third entry is found after
                // the first two have been written.
                RequirePointer(pEntries[i].pBuffer, "an entry's pBuffer");
                p.Write(pEntries[i].Address, pEntries[i].pBuffer, pEntries[i].Size);
                *piNumEntries = i + 1;
            }
        });
    });
}

// Gives the first URL only; the indexed form is GCGetPortURLInfo. A port without URLs fails with
// GC_ERR_INVALID_INDEX through UrlAt.
GC_ERROR GC_CALLTYPE GCGetPortURL(PORT_HANDLE hPort, char* sURL, size_t* piSize) {
    return Call(Fn::GCGetPortURL, Arg(hPort), Arg(sURL), Arg(piSize), [&](CallContext&) {
        WithPort(hPort, [&](Port& p) {
            p.CheckUsable();
            InfoValue::String(UrlAt(p, 0).url).Answer(nullptr, sURL, piSize);
        });
    });
}

GC_ERROR GC_CALLTYPE GCGetPortInfo(PORT_HANDLE hPort, PORT_INFO_CMD iInfoCmd, INFO_DATATYPE* piType,
                                   void* pBuffer, size_t* piSize) {
    return Call(Fn::GCGetPortInfo, Arg(hPort), Arg(iInfoCmd), Arg(pBuffer), [&](CallContext&) {
        WithPort(hPort, [&](Port& p) {
            p.CheckUsable();
            PortInfo(p, iInfoCmd).Answer(piType, pBuffer, piSize);
        });
    });
}

// The count bounds the indexes GCGetPortURLInfo accepts: 0 to count - 1.
GC_ERROR GC_CALLTYPE GCGetNumPortURLs(PORT_HANDLE hPort, uint32_t* piNumURLs) {
    return Call(Fn::GCGetNumPortURLs, Arg(hPort), Arg(piNumURLs), 0, [&](CallContext&) {
        RequirePointer(piNumURLs, "piNumURLs");
        WithPort(hPort, [&](Port& p) {
            p.CheckUsable();
            *piNumURLs = static_cast<uint32_t>(p.Urls().size());
        });
    });
}

GC_ERROR GC_CALLTYPE GCGetPortURLInfo(PORT_HANDLE hPort, uint32_t iURLIndex, URL_INFO_CMD iInfoCmd,
                                      INFO_DATATYPE* piType, void* pBuffer, size_t* piSize) {
    return Call(Fn::GCGetPortURLInfo, Arg(hPort), iURLIndex, Arg(iInfoCmd), [&](CallContext&) {
        WithPort(hPort, [&](Port& p) {
            p.CheckUsable();
            UrlItem(UrlAt(p, iURLIndex), iInfoCmd).Answer(piType, pBuffer, piSize);
        });
    });
}

// Creates an event, publishes its handle and connects it to its source. All checks come before the
// event is made, so a rejected call leaves no registration behind. The producer's lock is held
// throughout, which keeps the duplicate test and the insertion together as one step.
GC_ERROR GC_CALLTYPE GCRegisterEvent(EVENTSRC_HANDLE hEventSrc, EVENT_TYPE iEventID, EVENT_HANDLE* phEvent) {
    return Call(Fn::GCRegisterEvent, Arg(hEventSrc), Arg(iEventID), Arg(phEvent), [&](CallContext&) {
        RequirePointer(phEvent, "phEvent");
        Producer& producer = Producer::Instance();
        std::lock_guard<std::recursive_mutex> lock(producer.mutex());
        std::shared_ptr<Module> source = producer.Lookup(hEventSrc);
        if (!source || !CanBeEventSource(*source))
            Fail(GC_ERR_INVALID_HANDLE, "invalid event source handle");
        // Not every source has a port; a buffer has none and skips this check.
        if (source->port())
            source->port()->CheckUsable();
        CheckEventSupported(*source, iEventID);
        // A module holds at most one event of each type, as its events map is keyed by type.
        if (source->events.count(iEventID))
            Fail(GC_ERR_RESOURCE_IN_USE, "this event is registered on the module already");
        auto event = std::make_shared<EventObject>(iEventID, hEventSrc);
        *phEvent = producer.Register(event);
        source->events[iEventID] = event;
        // Only these two types are connected to a supplier here. The casts are valid because
        // CheckEventSupported has accepted the pair of module and type.
        if (iEventID == EVENT_NEW_BUFFER)
            static_cast<DataStreamModule&>(*source).SetNewBufferEvent(event);
        else if (iEventID == EVENT_REMOTE_DEVICE)
            static_cast<DeviceModule&>(*source).camera()->AddEventSink(event);
    });
}

// Undoes a registration under the producer's lock. It does not call CheckUsable, so an event can
// be removed even from a port that would no longer pass that check.
GC_ERROR GC_CALLTYPE GCUnregisterEvent(EVENTSRC_HANDLE hEventSrc, EVENT_TYPE iEventID) {
    return Call(Fn::GCUnregisterEvent, Arg(hEventSrc), Arg(iEventID), 0, [&](CallContext&) {
        Producer& producer = Producer::Instance();
        std::lock_guard<std::recursive_mutex> lock(producer.mutex());
        std::shared_ptr<Module> source = producer.Lookup(hEventSrc);
        if (!source || !CanBeEventSource(*source))
            Fail(GC_ERR_INVALID_HANDLE, "invalid event source handle");
        auto it = source->events.find(iEventID);
        if (it == source->events.end())
            Fail(GC_ERR_INVALID_ID, "this event is not registered on the module");
        // The stream lets go of the event before it is closed. The map entry is erased last,
        // because the steps before it still reach the event through the iterator.
        if (iEventID == EVENT_NEW_BUFFER)
            static_cast<DataStreamModule&>(*source).SetNewBufferEvent(nullptr);
        // Wakes threads blocked in EventGetData, which then fail with GC_ERR_ABORT. They hold
        // their own shared pointer, so the event outlives its removal until they have left.
        it->second->Close();
        producer.Unregister(*it->second);
        source->events.erase(it);
    });
}

GC_ERROR GC_CALLTYPE EventGetData(EVENT_HANDLE hEvent, void* pBuffer, size_t* piSize, uint64_t iTimeout) {
    return Call(Fn::EventGetData, Arg(hEvent), Arg(pBuffer), iTimeout, [&](CallContext&) {
        // The temporary shared pointer lives until Get returns, which covers the whole wait.
        // Holding the producer's lock here would block GCUnregisterEvent, which needs it to end
        // the wait.
        EventOf(hEvent)->Get(pBuffer, piSize, iTimeout); // waits without the producer's lock
    });
}

GC_ERROR GC_CALLTYPE EventGetDataInfo(EVENT_HANDLE hEvent, const void* pInBuffer, size_t iInSize,
                                      EVENT_DATA_INFO_CMD iInfoCmd, INFO_DATATYPE* piType, void* pOutBuffer,
                                      size_t* piOutSize) {
    return Call(Fn::EventGetDataInfo, Arg(hEvent), Arg(iInfoCmd), iInSize, [&](CallContext&) {
        // Only the event's type is used; the queue is not touched, so a block can be examined
        // after its occurrence was taken.
        const EVENT_TYPE type = EventOf(hEvent)->eventType();
        EventObject::DataInfo(type, pInBuffer, iInSize, iInfoCmd, piType, pOutBuffer, piOutSize);
    });
}

// Queue length and fired count are momentary values, read under the event's own lock; pushes may
// change them before the caller looks. The fired count does not fall when items are taken, flushed
// or dropped, so it can exceed what was delivered.
GC_ERROR GC_CALLTYPE EventGetInfo(EVENT_HANDLE hEvent, EVENT_INFO_CMD iInfoCmd, INFO_DATATYPE* piType,
                                  void* pBuffer, size_t* piSize) {
    return Call(Fn::EventGetInfo, Arg(hEvent), Arg(iInfoCmd), Arg(pBuffer), [&](CallContext&) {
        std::shared_ptr<EventObject> ev = EventOf(hEvent);
        switch (iInfoCmd) {
        case EVENT_EVENT_TYPE:
            return InfoValue::Int32(ev->eventType()).Answer(piType, pBuffer, piSize);
        case EVENT_NUM_IN_QUEUE:
            return InfoValue::SizeT(ev->QueuedCount()).Answer(piType, pBuffer, piSize);
        case EVENT_NUM_FIRED:
            return InfoValue::UInt64(ev->FiredCount()).Answer(piType, pBuffer, piSize);
        case EVENT_SIZE_MAX:
            if (AtLeast(1, 2))
                return InfoValue::SizeT(ev->MaxDataSize()).Answer(piType, pBuffer, piSize);
            break;
        case EVENT_INFO_DATA_SIZE_MAX:
            if (AtLeast(1, 2))
                return InfoValue::SizeT(EventObject::kMaxInfoSize).Answer(piType, pBuffer, piSize);
            break;
        default:
            break;
        }
        Fail(GC_ERR_NOT_IMPLEMENTED, "EVENT_INFO_CMD " + std::to_string(iInfoCmd) + " is not available");
    });
}

// Discards what is queued but wakes nobody: a waiting thread goes on waiting for the next
// occurrence.
GC_ERROR GC_CALLTYPE EventFlush(EVENT_HANDLE hEvent) {
    return Call(Fn::EventFlush, Arg(hEvent), 0, 0, [&](CallContext&) { EventOf(hEvent)->Flush(); });
}

// Sets a flag and does not queue anything: two kills before a wait end only one wait, and a kill
// with nobody waiting ends the next EventGetData.
GC_ERROR GC_CALLTYPE EventKill(EVENT_HANDLE hEvent) {
    return Call(Fn::EventKill, Arg(hEvent), 0, 0, [&](CallContext&) { EventOf(hEvent)->Kill(); });
}

} // extern "C"
#pragma GCC visibility pop
