// The monitoring threads of zk::CGenTLFunc (device loss and return, the
// device's own events, the standby heartbeat), the device controls and the
// System settings it adds.
#include "zkGenTL/Consumer/GenTLFunc.h"

#include "discovery/DeviceBase.h"
#include "discovery/DeviceTorvane.h"
#include "driver/Driver.h"
#include "driver/ProcHeadTorvaneRemoteDriver.h"
#include "driver/RQItem.h"
#include "foundation/LogMsgWriter.h"
#include "foundation/MethodGuards.h"
#include "foundation/PropertyAccess.h"
#include "genapi/GCException.h"
#include "genapi/GenApi.h"
#include "genapi/NodeCallback.h"
#include "zkGenTL/Consumer/GenICamAdapterRemoteDevice.h"
#include "zkGenTL/Consumer/GenICamNodeHelpers.h"
#include "zkGenTL/Consumer/GenTLFuncDevice.h"
#include "zkGenTL/Consumer/GenTLPort.h"
#include "zkGenTL/Consumer/GenTLProducerAdapter.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

namespace zk {
namespace {

constexpr size_t kMonitorStackSize = 262144;
constexpr uint32_t kMonitorWait_ms = 200;
constexpr uint32_t kInvalid = 0xFFFFFFFFu;

// Positions of the entries this object adds to the System list.
constexpr uint16_t kFeaturePollingEnable = 7;
constexpr uint16_t kFeaturePollingInterval = 8;
constexpr uint16_t kMethodPollingInterval = 9;
constexpr uint16_t kMethodPollingMaxRetryCount = 10;
constexpr uint16_t kStandbyHeartbeatEnable = 11;
constexpr uint16_t kAcquisitionIdleTimeMax = 12;

int32_t FeaturePollingChangedStub(const zkPropCallContext* call, zkPropValue* params, int32_t count,
                                  zkPropValue* result) {
    return ObjectHandlerCallEx(&CGenTLFunc::OnFeaturePollingParamsChanged, call, params, count, result);
}

int32_t MethodPollingChangedStub(const zkPropCallContext* call, zkPropValue* params, int32_t count,
                                 zkPropValue* result) {
    return ObjectHandlerCallEx(&CGenTLFunc::OnMethodPollingParamsChanged, call, params, count, result);
}

uint32_t NewSystemInt(uint32_t list, const char* name, uint16_t index, int32_t value, int32_t minimum,
                      int32_t maximum, int32_t visibility, const char* doc) {
    uint32_t h = kInvalid;
    CreateProperty(list, h, name, ZKPROP_KIND_INT32, 7, 1, "", index);
    WriteIntProperty(h, minimum, ZKPROP_INDEX_MIN);
    WriteIntProperty(h, maximum, ZKPROP_INDEX_MAX);
    WriteIntProperty(h, value);
    SetComponentVisibility(h, visibility);
    SetComponentDocString(h, doc);
    return h;
}

uint32_t NewSystemOnOff(uint32_t list, const char* name, uint16_t index, int32_t visibility,
                        const char* doc) {
    uint32_t h = kInvalid;
    CreateProperty(list, h, name, ZKPROP_KIND_INT32, 7, 1, "", index);
    AddTranslationEntry(h, "On", 1);
    AddTranslationEntry(h, "Off", 0);
    WriteIntProperty(h, 1);
    SetComponentVisibility(h, visibility);
    SetComponentRepresentation(h, 3);
    SetComponentDocString(h, doc);
    return h;
}

} // namespace

// ---- the remote-device events and the heartbeat -----------------------------------------

void CGenTLFunc::SetHeartbeatClock(StandbyHeartbeat::Clock clock) {
    std::lock_guard<std::mutex> lock(heartbeatClockLock_);
    heartbeatClock_ = std::move(clock);
}

void CGenTLFunc::CreateRemoteDeviceEventListener() {
    if (!remoteEvent_)
        remoteEvent_ = std::make_unique<GenTLEvent<unsigned char>>(
            producer_, device_->GetDeviceHandle(), GenTL::EVENT_REMOTE_DEVICE, GetLogWriter());
    if (!remoteEvent_->IsRegistered() || !remoteEvent_->GetSourceHandle() || eventThread_.isRunning())
        return;
    eventAdapter_ = std::make_unique<GenApi::CEventAdapterGeneric>(adapter_->GetNodeMap()._Ptr);
    eventThread_.start(&CGenTLFunc::EventListenerThreadEntry, kMonitorStackSize, this);
}

bool CGenTLFunc::StopEventListener() noexcept {
    eventThread_.clearRunningFlag();
    if (remoteEvent_)
        remoteEvent_->Kill();
    if (eventThread_.stop(kThreadStopTimeout_ms))
        return true;
    GetLogWriter()->writeError("%s: ERROR: the event-listener thread did not end within %u ms.\n",
                               "zk::CGenTLFunc::StopAcquisitionEngine", kThreadStopTimeout_ms);
    return false;
}

unsigned int CGenTLFunc::EventListenerThreadEntry(void* self) {
    try {
        static_cast<CGenTLFunc*>(self)->ThreadEventListener();
    } catch (...) {
        static_cast<CGenTLFunc*>(self)->GetLogWriter()->writeError(
            "%s: ERROR: the event-listener thread ended on an exception.\n",
            "zk::CGenTLFunc::ThreadEventListener");
    }
    return 0;
}

void CGenTLFunc::ThreadEventListener() {
    const char* const function = "zk::CGenTLFunc::ThreadEventListener";
    StandbyHeartbeat::Clock clock;
    {
        std::lock_guard<std::mutex> lock(heartbeatClockLock_);
        clock = heartbeatClock_;
    }
    StandbyHeartbeat heartbeat(GetNodeIfImplemented(adapter_->GetNodeMap(), "zkDeviceStandbyTimeout"),
                               std::move(clock), GetLogWriter());
    // The System entry exists once the driver's lists are built; until
    // then there is no heartbeat.
    auto heartbeatOn = [this] {
        const uint32_t enable = heartbeatEnableEntry_.load();
        return enable != kInvalid && ReadIntProperty(enable) == 1;
    };
    std::string id;
    std::vector<unsigned char> value;
    while (eventThread_.isRunning()) {
        try {
            if (remoteEvent_->Wait(kMonitorWait_ms) == GenTL::GC_ERR_SUCCESS &&
                remoteEvent_->GetDataInfoString(GenTL::EVENT_DATA_ID, id) && !id.empty() &&
                remoteEvent_->GetDataInfoBuffer(GenTL::EVENT_DATA_VALUE, value))
                // An id no event port knows changes nothing.
                eventAdapter_->DeliverMessage(value.data(), static_cast<uint32_t>(value.size()), id.c_str());
            heartbeat.Tick(heartbeatOn);
        } catch (const GenICam::GenericException& e) {
            GetLogWriter()->writeError("%s(%d): %s\n", function, __LINE__, e.GetDescription());
            heartbeat.Recompute();
        } catch (const Ezk& e) {
            GetLogWriter()->writeError("%s(%d): %s(%d).\n", function, __LINE__, e.getMessage().c_str(),
                                       e.getErrorCode());
            heartbeat.Recompute();
        } catch (...) {
            heartbeat.Recompute();
        }
    }
}

// ---- loss and return ---------------------------------------------------------------------

bool CGenTLFunc::UpdateErrorListenerThread(bool run) {
    const bool wasRunning = errorThread_.isRunning();
    if (run == wasRunning)
        return wasRunning;
    if (!run) {
        StopErrorListener();
        return wasRunning;
    }
    const uint32_t h = GetDriver()->GetDevice()->GetEntry(DeviceTorvane::kRegisterErrorEvent);
    if (h != kInvalid && IsComponentValid(h) && ReadIntProperty(h) == 1)
        errorThread_.start(&CGenTLFunc::ErrorListenerThreadEntry, kMonitorStackSize, this);
    return wasRunning;
}

void CGenTLFunc::StopErrorListener() noexcept {
    errorThread_.clearRunningFlag();
    {
        std::lock_guard<std::mutex> lock(errorEventLock_);
        if (errorEvent_)
            errorEvent_->Kill();
    }
    // The thread leaves within one 200 ms slice unless a producer call
    // hangs; that is logged rather than waited for here.
    if (!errorThread_.stop(kThreadStopTimeout_ms))
        GetLogWriter()->writeError("%s: ERROR: the error-listener thread did not end within %u ms.\n",
                                   "zk::CGenTLFunc::UpdateErrorListenerThread", kThreadStopTimeout_ms);
}

unsigned int CGenTLFunc::ErrorListenerThreadEntry(void* self) {
    try {
        static_cast<CGenTLFunc*>(self)->ThreadErrorListener();
    } catch (...) {
        static_cast<CGenTLFunc*>(self)->GetLogWriter()->writeError(
            "%s: ERROR: the error-listener thread ended on an exception.\n",
            "zk::CGenTLFunc::ThreadErrorListener");
    }
    return 0;
}

// The error event belongs to the device handle it was registered on: a
// reconnection closes that handle, so the event is registered again on the
// new one (the old registration went with its handle).
void CGenTLFunc::RegisterErrorEvent(std::unique_ptr<GenTLEvent<unsigned char>>& event) {
    std::lock_guard<std::mutex> lock(errorEventLock_);
    if (event && event->GetSourceHandle() != device_->GetDeviceHandle())
        event->ClearSourceHandle();
    event.reset();
    errorEvent_ = nullptr;
    event = std::make_unique<GenTLEvent<unsigned char>>(producer_, device_->GetDeviceHandle(),
                                                        GenTL::EVENT_ERROR, GetLogWriter());
    errorEvent_ = event.get();
}

void CGenTLFunc::ThreadErrorListener() {
    const char* const function = "zk::CGenTLFunc::ThreadErrorListener";
    std::unique_ptr<GenTLEvent<unsigned char>> event;
    RegisterErrorEvent(event);
    if (!event->IsRegistered()) {
        errorThread_.clearRunningFlag();
        std::lock_guard<std::mutex> lock(errorEventLock_);
        errorEvent_ = nullptr;
        return;
    }
    bool lost = false;
    while (errorThread_.isRunning()) {
        try {
            if (!lost) {
                lost = WaitForLoss(*event);
            } else if (!PollForReturn()) {
                lost = false;
                RegisterErrorEvent(event);
                if (!event->IsRegistered())
                    errorThread_.clearRunningFlag();
            }
        } catch (const Ezk& e) {
            GetLogWriter()->writeError("%s: ERROR: %s(%d)\n", function, e.getMessage().c_str(),
                                       e.getErrorCode());
        } catch (const GenICam::GenericException& e) {
            GetLogWriter()->writeError("%s(%d): %s\n", function, __LINE__, e.GetDescription());
        }
    }
    std::lock_guard<std::mutex> lock(errorEventLock_);
    errorEvent_ = nullptr;
    // Unregistered only on a handle the device still has.
    if (event->GetSourceHandle() != device_->GetDeviceHandle())
        event->ClearSourceHandle();
    event.reset();
}

// True when the device was disconnected.
bool CGenTLFunc::WaitForLoss(GenTLEvent<unsigned char>& event) {
    const char* const function = "zk::CGenTLFunc::ThreadErrorListener";
    const GenTL::GC_ERROR rc = event.Wait(kMonitorWait_ms);
    if (rc == GenTL::GC_ERR_INVALID_HANDLE) {
        GetLogWriter()->writeError("%s(%d): Terminating thread.\n", function, __LINE__);
        errorThread_.clearRunningFlag();
        return false;
    }
    if (rc != GenTL::GC_ERR_SUCCESS)
        return false;
    std::vector<unsigned char> id;
    // An event without a 4-byte id, of another id or from another maker's
    // producer is not a loss.
    if (!event.GetDataInfoBuffer(GenTL::EVENT_DATA_ID, id) || id.size() != sizeof(int32_t))
        return false;
    int32_t code = 0;
    std::memcpy(&code, id.data(), sizeof code);
    if (code != GenTL::GC_ERR_ACCESS_DENIED || !producer_->makerExtensionsPresent_)
        return false;
    std::string text;
    event.GetDataInfoString(GenTL::EVENT_DATA_VALUE, text);
    GetLogWriter()->writeInformation("%s(%d, %p): Disconnecting from device. Error message: '%s'.\n",
                                     function, __LINE__, static_cast<void*>(GetDriver()), text.c_str());
    device_->Disconnect(true);
    GetLogWriter()->writeInformation("%s(%d, %p): Disconnecting from device completed.\n", function, __LINE__,
                                     static_cast<void*>(GetDriver()));
    return true;
}

// True while the device is still lost.
bool CGenTLFunc::PollForReturn() {
    const char* const function = "zk::CGenTLFunc::ThreadErrorListener";
    std::this_thread::sleep_for(std::chrono::milliseconds(kMonitorWait_ms));
    if (!errorThread_.isRunning())
        return true;
    int32_t status = 0;
    size_t size = sizeof status;
    GenTL::INFO_DATATYPE type = GenTL::INFO_DATATYPE_UNKNOWN;
    const GenTL::GC_ERROR rc = producer_->pDevGetInfo_(
        device_->GetDeviceHandle(), GenTL::DEVICE_INFO_ACCESS_STATUS, &type, &status, &size);
    if (rc == GenTL::GC_ERR_INVALID_HANDLE) {
        // The lost handle is of no use any more: a read-only open shows
        // whether the device is back; ValidateConnection then opens it as
        // the user asked.
        device_->Close();
        const int32_t result = device_->Open(GenTL::DEVICE_ACCESS_READONLY);
        GetLogWriter()->writeInformation("%s(%d, %p): Result of attempt to re-open device: %d.\n", function,
                                         __LINE__, static_cast<void*>(GetDriver()), result);
        return true;
    }
    if (rc != GenTL::GC_ERR_SUCCESS)
        return true;
    switch (status) {
    case GenTL::DEVICE_ACCESS_STATUS_UNKNOWN:
    case GenTL::DEVICE_ACCESS_STATUS_NOACCESS:
    case GenTL::DEVICE_ACCESS_STATUS_BUSY:
        return true;
    case GenTL::DEVICE_ACCESS_STATUS_READWRITE:
    case GenTL::DEVICE_ACCESS_STATUS_READONLY:
    case GenTL::DEVICE_ACCESS_STATUS_OPEN_READWRITE:
    case GenTL::DEVICE_ACCESS_STATUS_OPEN_READONLY: {
        GetLogWriter()->writeInformation("%s(%d, %p): Reconnecting to device.\n", function, __LINE__,
                                         static_cast<void*>(GetDriver()));
        const bool back = device_->ValidateConnection("") == 1;
        GetLogWriter()->writeInformation("%s(%d, %p): Reconnecting to device completed.\n", function,
                                         __LINE__, static_cast<void*>(GetDriver()));
        return !back;
    }
    default:
        GetLogWriter()->writeWarning("%s: Unsupported access mode reported from GenTL producer: %d\n",
                                     function, status);
        return true;
    }
}

// ---- device controls ---------------------------------------------------------------------

int32_t CGenTLFunc::DeviceControl(int32_t code, const uint64_t*, int32_t) {
    switch (code) {
    case dcArrival:
        return HandleArrival();
    case dcRemoval:
        return HandleRemoval();
    case dcAbort:
        ReleasePendingRequestWaiters();
        if (userControlledAcquisition_) {
            CCriticalSectionLock lock(engineLock_);
            for (auto& stream : streams_)
                if (stream->IsOpen())
                    CallDSFlushQueue(stream->GetStreamHandle(), stream->GetIndex());
        } else {
            StopAcquisition(true, true, false);
        }
        return 0;
    default:
        GetLogWriter()->writeError("%s: Unsupported device control: %s.\n", "zk::CGenTLFunc::DeviceControl",
                                   DeviceControlToString(code));
        return -1;
    }
}

int32_t CGenTLFunc::HandleArrival() {
    const char* const function = "zk::CGenTLFunc::DeviceControl";
    CCriticalSectionLock lock(engineLock_);
    try {
        if (port_)
            port_->SetPortHandle(device_->GetPortHandle());
        // A stream still waiting for its last buffers of the lost device is
        // closed now, so that it opens on the device that came back.
        for (auto& stream : streams_)
            if (stream->IsDestroyPending()) {
                if (stream->IsOpen())
                    stream->Destroy();
                stream->SetDestroyPending(false);
            }
        if (adapter_)
            adapter_->InvalidateNodes();
        InvalidateDeviceModuleNodes();
        OnFeaturePollingParamsChanged();
        CreateRemoteDeviceEventListener();
        CreateStreams(true);
        UpdateErrorListenerThread(true);
        return 0;
    } catch (const Ezk& e) {
        GetLogWriter()->writeError("%s: ERROR: %s(%d)\n", function, e.getMessage().c_str(), e.getErrorCode());
        return e.getErrorCode();
    } catch (const GenICam::GenericException& e) {
        GetLogWriter()->writeError("%s(%d): %s\n", function, __LINE__, e.GetDescription());
        return -2124;
    }
}

int32_t CGenTLFunc::HandleRemoval() {
    {
        CCriticalSectionLock lock(engineLock_);
        for (auto& stream : streams_) {
            if (!stream->IsOpen())
                continue;
            if (stream->GetPendingBufferCount() == 0 && deliveredBuffers_.GetCount() == 0)
                stream->Destroy();
            else
                stream->SetDestroyPending(true);
        }
    }
    // Waiters are released without the engine lock: a feature set's release
    // waits for its request thread, which needs that lock to finish.
    ReleasePendingRequestWaiters();
    {
        CCriticalSectionLock lock(engineLock_);
        StopAcquisition(true, true, false);
    }
    // The event goes only with its thread: a thread still in a producer
    // call keeps it (and a later arrival reuses it).
    if (StopEventListener())
        remoteEvent_.reset();
    if (adapter_)
        adapter_->EnablePollingThread(false);
    return 0;
}

void CGenTLFunc::RemoveMarkedStream(ProcHeadTorvaneRemoteDriver* request, StreamChannelData* stream) {
    CCriticalSectionLock lock(engineLock_);
    if (!stream->IsDestroyPending())
        return; // an arrival has reopened it meanwhile
    if (request && request->stream == stream && request->bufferHandle)
        stream->RevokeCaptureBuffer(request);
    if (stream->GetPendingBufferCount() == 0 && deliveredBuffers_.GetCount() == 0) {
        stream->Destroy();
        stream->SetDestroyPending(false);
    }
}

// ---- the System settings -------------------------------------------------------------------

uint32_t CGenTLFunc::SystemEntry(uint16_t position) const {
    const uint32_t system = GetDriver()->GetSystemList();
    if (system == kInvalid || !IsComponentValid(system))
        return kInvalid;
    const uint32_t h = (GetFirstChild(system) & 0xFFFF0000u) | position;
    return IsComponentValid(h) ? h : kInvalid;
}

void CGenTLFunc::CreateCustomSystemElements() {
    const uint32_t system = GetDriver()->GetSystemList();
    const uint32_t pollingEnable = NewSystemOnOff(
        system, "FeaturePollingEnable", kFeaturePollingEnable, 2,
        "When this feature is active, features that define a recommended polling interval will "
        "automatically be updated with a period defined by 'FeaturePollingInterval_ms'.");
    const uint32_t pollingInterval = NewSystemInt(
        system, "FeaturePollingInterval_ms", kFeaturePollingInterval, 200, 5, 2147483647, 2,
        "This parameter defines the polling interval(in milliseconds) the application will use to "
        "update features that define a recommended polling interval");
    SetComponentRepresentation(pollingInterval, 2);
    const uint32_t methodInterval =
        NewSystemInt(system, "MethodPollingInterval_ms", kMethodPollingInterval, 100, 5, 2147483647, 2,
                     "When executing a command on the device, this parameter defines the polling interval(in "
                     "milliseconds) the application will use to check if the command execution has finished");
    SetComponentRepresentation(methodInterval, 2);
    const uint32_t methodRetries = NewSystemInt(
        system, "MethodPollingMaxRetryCount", kMethodPollingMaxRetryCount, 5, 0, 2147483647, 2,
        "When executing a command on the device, this parameter multiplied by 'MethodPollingInterval_ms' "
        "defines the max. command execution time. When this time elapses and the device does not inform the "
        "application, that the command execution takes additional time to complete, the command execution "
        "is assumed to have failed");
    heartbeatEnableEntry_ = NewSystemOnOff(
        system, "StandbyHeartbeatEnable", kStandbyHeartbeatEnable, 3,
        "When this feature is active heartbeat messages will automatically exchanged with the device "
        "preventing it to go into standby mode while an application maintains an open connection to "
        "it when the device defines the 'zkDeviceStandbyTimeoutEnable' and 'zkDeviceStandbyTimeout' "
        "property.");
    const uint32_t idle =
        NewSystemInt(system, "AcquisitionIdleTimeMax_ms", kAcquisitionIdleTimeMax, 150, 0, 2147483647, 2,
                     "Defines the max. time in ms until the acquisition engine will stop the "
                     "streaming automatically if no more buffer are available to capture data "
                     "into");
    WriteIntProperty(idle, 150, ZKPROP_INDEX_STEP);
    CreateCodeGenerationList(system);

    zkPropValue instance{};
    instance.kind = ZKPROP_KIND_POINTER;
    instance.v.p = this;
    const uint32_t callbacks = GetDriver()->GetCallbacksList();
    CreateMethodInList(callbacks, featurePollingMethod_, "TorvaneFeaturePollingParamsChanged@i",
                       &FeaturePollingChangedStub, instance, 1, 1, 0xFFFF);
    CreateMethodInList(callbacks, methodPollingMethod_, "TorvaneMethodPollingParamsChanged@i",
                       &MethodPollingChangedStub, instance, 1, 1, 0xFFFF);
    ApplyComponentOperation3(pollingEnable, featurePollingMethod_, 0);
    ApplyComponentOperation3(pollingInterval, featurePollingMethod_, 0);
    ApplyComponentOperation3(methodInterval, methodPollingMethod_, 0);
    ApplyComponentOperation3(methodRetries, methodPollingMethod_, 0);
}

int32_t CGenTLFunc::OnFeaturePollingParamsChanged(uint32_t) {
    try {
        const uint32_t enable = SystemEntry(kFeaturePollingEnable);
        const uint32_t interval = SystemEntry(kFeaturePollingInterval);
        if (enable == kInvalid || interval == kInvalid || !adapter_)
            return 0;
        const bool on = ReadIntProperty(enable) == 1;
        ChangeComponentFlags(interval, on ? 0 : 1, ZKPROP_FLAG_INVISIBLE);
        adapter_->EnablePollingThread(on);
        adapter_->SetPollingInterval(static_cast<uint32_t>(ReadIntProperty(interval)));
        return 0;
    } catch (const Ezk& e) {
        GetLogWriter()->writeError("%s: ERROR!!! An exception occurred: %s(%d)\n",
                                   "zk::CGenTLFunc::OnFeaturePollingParamsChanged", e.getMessage().c_str(),
                                   e.getErrorCode());
        return e.getErrorCode();
    }
}

int32_t CGenTLFunc::OnMethodPollingParamsChanged(uint32_t) {
    try {
        const uint32_t interval = SystemEntry(kMethodPollingInterval);
        const uint32_t retries = SystemEntry(kMethodPollingMaxRetryCount);
        if (interval == kInvalid || retries == kInvalid || !adapter_)
            return 0;
        adapter_->SetMethodPolling(static_cast<uint32_t>(ReadIntProperty(interval)),
                                   static_cast<uint32_t>(ReadIntProperty(retries)));
        return 0;
    } catch (const Ezk& e) {
        GetLogWriter()->writeError("%s: ERROR!!! An exception occurred: %s(%d)\n",
                                   "zk::CGenTLFunc::OnMethodPollingParamsChanged", e.getMessage().c_str(),
                                   e.getErrorCode());
        return e.getErrorCode();
    }
}

int32_t CGenTLFunc::UpdateSystemSettings(uint32_t systemList) {
    try {
        if (systemList == kInvalid || !IsComponentValid(systemList))
            return 0;
        const uint32_t h = (GetFirstChild(systemList) & 0xFFFF0000u) | kAcquisitionIdleTimeMax;
        if (!IsComponentValid(h))
            return 0;
        idleTimeLimit_ms_ = static_cast<uint32_t>(std::max(ReadIntProperty(h), 0));
        return 0;
    } catch (const Ezk& e) {
        GetLogWriter()->writeError("%s: ERROR: %s(%d)\n", "zk::CGenTLFunc::UpdateSystemSettings",
                                   e.getMessage().c_str(), e.getErrorCode());
        return e.getErrorCode();
    }
}

void CGenTLFunc::InitExternalListAccess(uint32_t list) {
    const char* const function = "zk::CGenTLFunc::InitExternalListAccess";
    try {
        if (list != kInvalid && IsComponentValid(list))
            CreateFeatureLists(list);
        CreateCustomSystemElements();
        OnFeaturePollingParamsChanged();
        OnMethodPollingParamsChanged();
        currentRawFormat_ = GetRawFormatFromCurrentPixelFormat(true);
        GetDriver()->TriggerListUpdate();
        if (features_.PixelFormat.IsValid() && GenApi::IsReadable(features_.PixelFormat) &&
            !pixelFormatCallback_)
            pixelFormatCallback_ =
                GenApi::Register(features_.PixelFormat->GetNode(), *this, &CGenTLFunc::OnPixelFormatChanged);
        GetLogWriter()->writeInformation("%s: %d features created.\n", function,
                                         static_cast<int>(adapter_ ? adapter_->GetCreatedElementCount() : 0));
    } catch (const Ezk&) {
        if (list != kInvalid)
            RemoveComponentIfValid(list);
        throw;
    } catch (const GenICam::GenericException& e) {
        if (list != kInvalid)
            RemoveComponentIfValid(list);
        throw EInternalError(e.GetDescription());
    }
}

void CGenTLFunc::OnPixelFormatChanged(GenApi::INode*) {
    try {
        currentRawFormat_ = GetRawFormatFromCurrentPixelFormat(true);
        GetDriver()->TriggerListUpdate();
    } catch (const Ezk& e) {
        GetLogWriter()->writeError("%s: ERROR: %s(%d)\n", "zk::CGenTLFunc::OnPixelFormatChanged",
                                   e.getMessage().c_str(), e.getErrorCode());
    }
}

void CGenTLFunc::DeregisterPixelFormatCallback() noexcept {
    if (!pixelFormatCallback_ || !features_.PixelFormat.IsValid())
        return;
    try {
        DeregisterNodeCallback(features_.PixelFormat->GetNode(), pixelFormatCallback_);
    } catch (...) {
        // The node map goes with the adapter right after.
    }
    pixelFormatCallback_ = 0;
}

uint32_t CGenTLFunc::RegisterAcquisitionModeProperty(uint32_t& out, uint32_t list, uint16_t index) {
    out = kInvalid;
    if (!features_.AcquisitionMode.IsValid() || !GenApi::IsReadable(features_.AcquisitionMode)) {
        GetLogWriter()->writeWarning("%s: WARNING: The 'AcquisitionMode' feature is currently unsupported by "
                                     "this device. A firmware update will fix this.\n",
                                     "zk::CGenTLFunc::RegisterAcquisitionModeProperty");
        return out;
    }
    GenApi::INode* node = features_.AcquisitionMode->GetNode();
    CreateProperty(list, out, "AcquisitionMode", ZKPROP_KIND_INT32,
                   adapter_->GetPropertyFlagsFromNode(node) | 4, 1, "", index);
    SetComponentDocString(out, node->GetDescription().c_str());
    SetTranslationDictFromEnumeration(out, features_.AcquisitionMode);
    if (features_.AcquisitionModeContinuous.IsValid())
        WriteIntProperty(out, static_cast<int32_t>(features_.AcquisitionModeContinuous->GetValue()));
    return out;
}

void CGenTLFunc::SetTranslationDictFromEnumeration(uint32_t property, GenApi::IEnumeration* enumeration) {
    if (!enumeration)
        return;
    GenApi::NodeList_t entries;
    enumeration->GetEntries(entries);
    for (GenApi::INode* node : entries) {
        GenApi::CEnumEntryPtr entry(node);
        if (entry.IsValid() && GenApi::IsAvailable(node))
            AddTranslationEntry(property, entry->GetSymbolic().c_str(),
                                static_cast<int32_t>(entry->GetValue()));
    }
}

} // namespace zk
