/*
 * Joins the device's GenICam features to the driver's property tree and supplies the device values
 * that each request carries. The constructor fetches the nodes, builds the camera list and then
 * sets up the acquisition engine; the destructor stops the engine before it releases nodes and
 * lists. While the transport layer is locked, request preparation takes format and geometry from
 * the snapshot in live_, otherwise it reads the nodes. LockTransportLayerParameters takes that
 * snapshot and then publishes the state through tlLocked_. engineLock_ guards the engine's state,
 * liveLock_ only the snapshot.
 */
#include "zkGenTL/Consumer/GenICamFunc.h"

#include "driver/Driver.h"
#include "driver/EDriver.h"
#include "driver/ProcHead.h"
#include "foundation/LogMsgWriter.h"
#include "foundation/MethodGuards.h"
#include "foundation/PropertyAccess.h"
#include "genapi/GCException.h"
#include "genapi/GenApi.h"
#include "zkGenTL/Consumer/GenICamAdapterRemoteDevice.h"
#include "zkGenTL/Consumer/GenICamNodeHelpers.h"
#include "zkGenTL/Consumer/GenTLFuncDevice.h"
#include "zkGenTL/Consumer/GenTLModuleFeatures.h"
#include "zkGenTL/Consumer/GenTLPort.h"
#include "zkGenTL/Consumer/GenTLProducerAdapter.h"
#include "zkGenTL/Consumer/PixelFormatNames.h"

namespace zk {
namespace {

constexpr uint32_t kInvalid = 0xFFFFFFFFu;
constexpr uint16_t kNextFree = 0xFFFF;
constexpr uint16_t kSystemRequestCount = 1;
constexpr uint16_t kRequestInfo = 4;
constexpr uint16_t kInfoChunkList = 10;

// Replaces the low 16 bits of a sibling's handle with a position: 0x00120000 and position 4 give
// 0x00120004. An invalid `first` gives 0xFFFF0004, which differs from kInvalid, so a result has to
// be tested with IsComponentValid.
uint32_t At(uint32_t first, uint16_t position) {
    return (first & 0xFFFF0000u) | position;
}

bool Readable(const GenApi::CIntegerPtr& node) {
    return node.IsValid() && GenApi::IsReadable(node);
}

// A missing or unreadable node counts as 0, so a device without "OffsetX" simply reports offset 0.
// The 64-bit node value is narrowed to 32 bits.
int32_t ReadOrZero(const GenApi::CIntegerPtr& node) {
    return Readable(node) ? static_cast<int32_t>(node->GetValue(false, false)) : 0;
}

} // namespace

CGenICamFunc::CGenICamFunc(CDriver* driver)
    : CGenTLFunc(driver) {
    try {
        GenApi::CNodeMapRef& map = GetRemoteDeviceAdapter()->GetNodeMap();
        // These nodes have to be in place before CreateCameraList, which unlocks the transport
        // layer through tlParamsLocked_. A pointer may stay invalid, so its users test it before
        // reading.
        offsetX_ = GetNodeIfImplemented(map, "OffsetX");
        offsetY_ = GetNodeIfImplemented(map, "OffsetY");
        tlParamsLocked_ = GetNodeIfImplemented(map, "TLParamsLocked");
        // `this` comes back to TriggerSoftwareEntry as call->context[0], so the object has to
        // outlive the registered command.
        GetRemoteDeviceAdapter()->RegisterCommandHandler("TriggerSoftware",
                                                         &CGenICamFunc::TriggerSoftwareEntry, this, 1);
        CreateCameraList();
        InitAcquisitionEngine();
    } catch (const GenICam::GenericException& e) {
        GetLogWriter()->writeError("%s(%d): %s\n", "zk::CGenICamFunc::CGenICamFunc", 114, e.GetDescription());
        throw EInternalError(e.GetDescription());
    }
}

CGenICamFunc::~CGenICamFunc() {
    // The engine's threads use this object's hooks: they end before its
    // members go.
    try {
        // An exception leaving a destructor would end the process, so a failed stop is logged and
        // the teardown goes on.
        StopAcquisitionEngine();
    } catch (...) {
        GetLogWriter()->writeError("%s: ERROR: the acquisition engine could not be stopped\n",
                                   "zk::CGenICamFunc::~CGenICamFunc");
    }
    offsetX_ = nullptr;
    offsetY_ = nullptr;
    tlParamsLocked_ = nullptr;
    try {
        // The handle is still kInvalid when CreateFeatureLists never ran. The list goes while the
        // adapter and port that serve it still exist.
        if (deviceModuleList_ != kInvalid)
            RemoveComponentIfValid(deviceModuleList_);
        if (deviceModuleMethod_ != kInvalid)
            RemoveComponentIfValid(deviceModuleMethod_);
    } catch (...) {
        // The driver's tree may be gone already.
    }
    // The adapter goes before the port, the same order in which the members would be destroyed by
    // themselves.
    deviceModuleAdapter_.reset();
    deviceModulePort_.reset();
}

void CGenICamFunc::CreateCameraList() {
    // Clears a TLParamsLocked still set on the device, provided the node is writable, and brings
    // tlLocked_ in line with it before the lists are built.
    LockTransportLayerParameters(false);
    uint32_t list = kInvalid;
    try {
        CreateList(GetDriver()->GetSettingTemplate(), list, "Camera", 0, 3, kNextFree);
        SetComponentDocString(list, "This list contains features to control the device");
        SetCameraList(list);
        uint32_t timeout = kInvalid;
        CreateImageRequestTimeoutProperty(timeout, list, kNextFree);
        if (userControlledAcquisition_)
            WriteIntProperty(timeout, 0);
        // Only the position is kept, because the upper half of a handle differs from list to list.
        // InitExternalListAccess joins it to the list being opened: from 0x00350002 the 2 remains.
        timeoutPosition_ = static_cast<uint16_t>(timeout & 0xFFFF);
    } catch (const Ezk&) {
        RemoveComponentIfValid(list);
        throw;
    }
}

// An invalid list leaves baseTimeout_ as it was, but the base class is still told about it.
void CGenICamFunc::InitExternalListAccess(uint32_t list) {
    if (list != kInvalid && IsComponentValid(list))
        baseTimeout_ = At(GetFirstChild(list), timeoutPosition_);
    CGenTLFunc::InitExternalListAccess(list);
}

void CGenICamFunc::CreateFeatureLists(uint32_t camera) {
    GenICamAdapterRemoteDevice* adapter = GetRemoteDeviceAdapter();
    CreateList(camera, genICamList_, "GenICam", 0, 3, kNextFree);
    SetComponentDocString(
        genICamList_, "This list contains all features that have been extracted from the GenICam description "
                      "file of the device");
    SetComponentAttribute25(genICamList_,
                            "Features extracted from the GenICam description file of the device");
    // The empty name set excludes nothing and `false` asks for the tree that is not unrolled.
    // CreateUnrolledSettingCopy makes the same call with `true` and a set of excluded names.
    adapter->CreateFeatureTree(genICamList_, GetPropertyChangedMethod(), false, GenICamAdapter::NameSet());

    CreateList(camera, genTLList_, "GenTL", 0, 131, kNextFree);
    SetComponentDocString(
        genTLList_, "This list contains all 'Device' and 'DataStream' module specific GenICam GenTL related "
                    "features that have been extracted from the GenTL producers GenICam description files");
    // Fills the list, method, port and adapter members together; the destructor releases them, and
    // InvalidateDeviceModuleNodes renews the port's handle.
    CreateFeaturesFromXML(deviceModuleList_, GetLogWriter(), GetGenTLDevice()->GetProducerAdapter(),
                          GetGenTLDevice()->GetDeviceHandle(), deviceModulePort_, deviceModuleAdapter_,
                          GetDriver()->GetCallbacksList(), "Device", "Device", kNextFree, genTLList_,
                          kNextFree, &deviceModuleMethod_);
    CreateList(genTLList_, dataStreamsList_, "DataStreams", 0, 131, kNextFree);
    SetComponentDocString(dataStreamsList_,
                          "This list contains one or multiple lists with features to control "
                          "the different data streams of this driver instance");
    // Lists are appended in stream order, one for each stream.
    for (size_t i = 0; i < GetStreamCount(); ++i) {
        uint32_t streamList = kInvalid;
        GetStream(i)->CreateStreamFeatureList(streamList, dataStreamsList_);
        streamLists_.push_back(streamList);
    }
}

void CGenICamFunc::RegisterAdditionalRequestProperties(uint32_t requestTemplate, RequestInfoMap&) {
    // The info list is found by its position, not by name. Chunk features are added only if a list
    // (type 0x20000) stands there.
    const uint32_t info = At(GetFirstChild(requestTemplate), kRequestInfo);
    if (!IsComponentValid(info) || GetComponentType(info) != 0x20000)
        return;
    GetRemoteDeviceAdapter()->CreateChunkInfoFeatures(info, kInfoChunkList);
}

int32_t CGenICamFunc::Execute(CProcHead* request) {
    ProcessRequest(static_cast<CGenICamDeviceData*>(GetData(request->GetRequestNumber())), request);
    return 0;
}

// The static_casts in Execute and PrepareRequestDeviceData rely on this type, so another one would
// have to derive from CGenICamDeviceData too.
CFuncObj::CFuncObjData* CGenICamFunc::CreateData() {
    return new CDataGenICam();
}

uint32_t CGenICamFunc::GetRawFormat(uint32_t) {
    // The class of the device's current pixel format (1 mono, 2 Bayer, 4 RGB,
    // 5 YUV), kept up to date by the pixel-format callback; the Bayer step
    // converts on 2.
    const int32_t cached = GetCurrentRawFormatClass();
    return static_cast<uint32_t>(cached != 0 ? cached : GetRawFormatFromCurrentPixelFormat(true));
}

void CGenICamFunc::ReleasePendingRequestWaiters() {
    // The waiter flag lives with the engine; a set event lets the waiter go.
    CCriticalSectionLock lock(engineLock_);
    ReleaseIdleWaiter();
}

// The caller's idle time is both input and output. With a limit of 2000, 1999 comes back unchanged
// and goes on counting, while 2000 comes back as 0, even if there was nothing to stop.
void CGenICamFunc::CheckAcquisitionIdleTime(uint32_t& idleTime_ms) {
    if (userControlledAcquisition_) {
        idleTime_ms = 0;
        return;
    }
    if (idleTime_ms < idleTimeLimit_ms_)
        return;
    {
        // The state is tested and the acquisition stopped under one lock, so a request cannot
        // start it in between.
        CCriticalSectionLock lock(engineLock_);
        if (IsAcquisitionStarted() && !IsAcquisitionRunning())
            StopAcquisition(true, true, false);
    }
    idleTime_ms = 0;
}

void CGenICamFunc::UpdateDataFromDevice(CGenICamDeviceData& data, uint32_t* exposure_us) {
    StandardFeatureSet& features = GetStandardFeatures();
    data.offsetX = ReadOrZero(offsetX_);
    data.offsetY = ReadOrZero(offsetY_);
    data.width = ReadOrZero(features.Width);
    data.height = ReadOrZero(features.Height);
    uint32_t code = 0;
    if (!GetCurrentPixelFormatCode(code)) {
        // Without a known pixel format the data falls back to raw format 1 and parity -1.
        data.rawFormat = 1;
        data.bayerParity = -1;
    } else {
        data.rawFormat = GenTLPixelFormatToImageBufferPixelFormat(4, code);
        data.bayerParity = GenTLPixelFormatBayerParity(4, code);
    }
    if (exposure_us)
        *exposure_us = static_cast<uint32_t>(GetRemoteDeviceAdapter()->GetLastExposureTime());
    data.gain = GetRemoteDeviceAdapter()->GetLastGain();
}

void CGenICamFunc::PrepareRequestDeviceData(CProcHead* request) {
    auto* data = static_cast<CGenICamDeviceData*>(GetData(request->GetRequestNumber()));
    if (!data)
        return;
    uint32_t exposure = 0;
    // Only format, offsets and size come from the snapshot. Exposure and gain are fetched anew for
    // each request, since they can change while the geometry is locked.
    if (AreTransportLayerParametersLocked()) {
        std::lock_guard<std::mutex> lock(liveLock_);
        live_.exposureTime_us = static_cast<uint32_t>(GetRemoteDeviceAdapter()->GetLastExposureTime());
        live_.gain = GetRemoteDeviceAdapter()->GetLastGain();
        data->rawFormat = live_.rawFormat;
        data->bayerParity = live_.bayerParity;
        data->offsetX = live_.offsetX;
        data->offsetY = live_.offsetY;
        data->width = live_.width;
        data->height = live_.height;
        data->gain = live_.gain;
        exposure = live_.exposureTime_us;
    } else {
        UpdateDataFromDevice(*data, &exposure);
    }
    // The format the chain's steps prepare for is the one the device delivers.
    request->GetChainData().currentPixelFormat = data->rawFormat;
    request->SetExposeTime_us(static_cast<int32_t>(exposure));
    request->SetGain_dB(data->gain);
    if (baseTimeout_ != kInvalid && IsComponentValid(baseTimeout_))
        data->requestTimeout_ms = static_cast<uint32_t>(ReadIntProperty(baseTimeout_));
}

void CGenICamFunc::LockTransportLayerParameters(bool lock) {
    ForgetLockedPayloadSizes();
    const uint32_t system = GetDriver()->GetSystemTemplate();
    if (system != kInvalid && IsComponentValid(system)) {
        const uint32_t requestCount = At(GetFirstChild(system), kSystemRequestCount);
        if (IsComponentValid(requestCount))
            ChangeComponentFlags(requestCount, lock ? 0 : 1, 2);
    }
    // The snapshot is complete before tlLocked_ turns true below. In the other order a preparing
    // thread could see the lock and copy old values.
    if (lock) {
        std::lock_guard<std::mutex> guard(liveLock_);
        UpdateDataFromDevice(live_, &live_.exposureTime_us);
    }
    if (Readable(tlParamsLocked_)) {
        // Written only if the device's state differs from the wanted one, which spares a needless
        // write.
        if (GenApi::IsWritable(tlParamsLocked_) && (tlParamsLocked_->GetValue() != 0) != lock)
            tlParamsLocked_->SetValue(lock ? 1 : 0, true);
        // Takes what the device reports, not what was asked for. If the node is unreadable,
        // tlLocked_ keeps its value, initially false, and requests go on reading the nodes.
        tlLocked_ = tlParamsLocked_->GetValue() != 0;
    }
}

int32_t CGenICamFunc::OnTriggerSoftware(uint32_t method) {
    WaitForPendingRequests();
    return GetRemoteDeviceAdapter()->ExecuteCommand(method);
}

// Turns exceptions into return codes, so that none passes through the callback: an Ezk gives its
// own code, anything else -2122, and a call without a usable object pointer -2111.
int32_t CGenICamFunc::TriggerSoftwareEntry(const zkPropCallContext* call, zkPropValue* params, int32_t count,
                                           zkPropValue* result) {
    // The handler's user data is this object, in the instance record.
    (void)params;
    (void)count;
    (void)result;
    if (!call || !call->context || call->contextCount < 1 || call->context[0].kind != ZKPROP_KIND_POINTER ||
        !call->context[0].v.p)
        return -2111;
    auto* self = static_cast<CGenICamFunc*>(call->context[0].v.p);
    try {
        return self->OnTriggerSoftware(call->method);
    } catch (const Ezk& e) {
        return e.getErrorCode();
    } catch (...) {
        return -2122;
    }
}

void CGenICamFunc::InvalidateDeviceModuleNodes() {
    // A device that came back was opened again: its Device module's port is
    // the new device handle.
    if (deviceModulePort_)
        deviceModulePort_->SetPortHandle(GetGenTLDevice()->GetDeviceHandle());
    // Comes after the new handle is set, so that nodes read again go to the reopened device.
    if (deviceModuleAdapter_)
        deviceModuleAdapter_->InvalidateNodes();
}

} // namespace zk
