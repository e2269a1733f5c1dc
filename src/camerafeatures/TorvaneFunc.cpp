#include "camerafeatures/TorvaneFunc.h"

#include "discovery/DeviceBase.h"
#include "driver/Driver.h"
#include "driver/EDriver.h"
#include "driver/ProcHead.h"
#include "foundation/CStopWatch.h"
#include "foundation/LogMsgWriter.h"
#include "foundation/MethodGuards.h"
#include "foundation/PropertyAccess.h"
#include "genapi/GCException.h"
#include "zkGenTL/Consumer/GenICamAdapterRemoteDevice.h"
#include "zkGenTL/Consumer/GenICamNodeHelpers.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>

namespace zk {
namespace {

constexpr int kTimeCritical = 6;
constexpr uint16_t kNoProperty = 0xFFFF;
constexpr uint32_t kNoHandle = 0xFFFFFFFFu;
// Waits of the request thread are cut into slices so that Close and a
// request's time-out end them without a wake-up of their own.
constexpr uint32_t kWaitSlice_ms = 20;
constexpr const char* kUpdateSensor = "zk::CTorvaneFunc::UpdateSensor";

using Clock = std::chrono::steady_clock;

bool Differs(double a, double b) {
    return std::memcmp(&a, &b, sizeof a) != 0;
}

} // namespace

// ---- the applied setting ------------------------------------------------------------------

void CTorvaneFunc::CAppliedSetting::Reset() {
    camera = CCameraBlock();
    parameters.Reset();
    exposureMode = -1;
    exposureTime_us = -1;
    model = CModelBlock();
    autoControl = CAutoBlock();
    lut = CHardwareLUT();
    hdr = CWrittenHDR();
}

template <typename T>
T CTorvaneFunc::CAppliedSetting::Get(size_t position) const {
    T value;
    std::memcpy(&value, parameters.bytes + position, sizeof value);
    return value;
}

template <typename T>
void CTorvaneFunc::CAppliedSetting::Set(size_t position, T value) {
    std::memcpy(parameters.bytes + position, &value, sizeof value);
}

template int32_t CTorvaneFunc::CAppliedSetting::Get<int32_t>(size_t) const;
template double CTorvaneFunc::CAppliedSetting::Get<double>(size_t) const;
template unsigned char CTorvaneFunc::CAppliedSetting::Get<unsigned char>(size_t) const;
template void CTorvaneFunc::CAppliedSetting::Set<int32_t>(size_t, int32_t);
template void CTorvaneFunc::CAppliedSetting::Set<double>(size_t, double);
template void CTorvaneFunc::CAppliedSetting::Set<unsigned char>(size_t, unsigned char);
template int64_t CTorvaneFunc::CAppliedSetting::Get<int64_t>(size_t) const;
template void CTorvaneFunc::CAppliedSetting::Set<int64_t>(size_t, int64_t);

int32_t CTorvaneFunc::CAppliedSetting::ChunkFlag(size_t index) const {
    return index < ParameterLayout::kChunkFlagCount ? Get<int32_t>(ParameterLayout::kChunkFlags + 4 * index)
                                                    : 0;
}

void CTorvaneFunc::CAppliedSetting::SetChunkFlag(size_t index, int32_t value) {
    if (index < ParameterLayout::kChunkFlagCount)
        Set<int32_t>(ParameterLayout::kChunkFlags + 4 * index, value);
}

CTorvaneFunc::CTriggerRecord CTorvaneFunc::CAppliedSetting::Trigger(size_t index) const {
    CTriggerRecord record;
    if (index < ParameterLayout::kTriggerRecordCount)
        std::memcpy(&record, parameters.bytes + ParameterLayout::kTriggerRecords + index * sizeof record,
                    sizeof record);
    return record;
}

void CTorvaneFunc::CAppliedSetting::SetTrigger(size_t index, const CTriggerRecord& record) {
    if (index < ParameterLayout::kTriggerRecordCount)
        std::memcpy(parameters.bytes + ParameterLayout::kTriggerRecords + index * sizeof record, &record,
                    sizeof record);
}

// ---- construction ---------------------------------------------------------------------------

CTorvaneFunc::CTorvaneFunc(CDriver* driver)
    : CGenTLFunc(driver) {
    lockedProperties_.fill(kNoProperty);
    GenApi::CNodeMapRef& map = NodeMap();
    sensorNodes_ = std::make_unique<CSensorNodeSet>(map);
    ioNodes_ = std::make_unique<CDigitalIONodeSet>(map);
    chunkSelector_ = GetNodeIfImplemented(map, "ChunkSelector");
    chunkEnable_ = GetNodeIfImplemented(map, "ChunkEnable");
    chunkModeActive_ = GetNodeIfImplemented(map, "ChunkModeActive");
    chunkVideoChannel_ = GetNodeIfImplemented(map, "ChunkVideoChannel");
    try {
        acquisitionMode_ = GetNodeIfImplemented(map, "AcquisitionMode");
        if (acquisitionMode_.IsValid())
            singleFrame_ = acquisitionMode_->GetEntryByName("SingleFrame");
    } catch (const GenICam::GenericException& e) {
        GetLogWriter()->writeError("%s(%d): %s\n", "zk::CTorvaneFunc::CTorvaneFunc", __LINE__,
                                   e.GetDescription());
    }
    if (!singleFrame_.IsValid())
        throw EInternalError(
            "Failed to obtain pointer to AcquisitionMode SingleFrame. This mode is needed by "
            "the selected interface");
    if (GenApi::IsReadable(sensorNodes_->gainSelector)) {
        GenApi::NodeList_t entries;
        sensorNodes_->gainSelector->GetEntries(entries);
        for (GenApi::INode* node : entries) {
            GenApi::CEnumEntryPtr entry = node;
            if (GenApi::IsReadable(entry) && gainSelectorEntries_.size() < 3)
                gainSelectorEntries_.push_back(entry->GetValue());
        }
    }
    ResetAppliedSetting();
    requestThread_.setPriority(kTimeCritical); // refused without privileges: normal priority
    if (!requestThread_.start(&CTorvaneFunc::RequestThreadEntry, this))
        throw EInternalError("The request thread of the camera feature set could not be started");
}

CTorvaneFunc::~CTorvaneFunc() {
    // Close normally ran; a constructor that failed late, or a test, may not
    // have: the thread must end before the members it uses go.
    closing_ = true;
    queue_.SetClosing(true);
    acquisitionIdleEvent_.set();
    requestThread_.stop(0xFFFFFFFFu);
    try {
        StopAcquisitionEngine();
    } catch (...) {
        GetLogWriter()->writeError("%s: ERROR: the acquisition engine could not be stopped\n",
                                   "zk::CTorvaneFunc::~CTorvaneFunc");
    }
    if (aoiStepCheck_ != 0xFFFFFFFFu)
        zkPropLib::UnregisterCallback(aoiStepCheck_, ZKPROP_ACCESS_DRIVER);
}

GenApi::CNodeMapRef& CTorvaneFunc::NodeMap() {
    return GetRemoteDeviceAdapter()->GetNodeMap();
}

CFuncObj::CFuncObjData* CTorvaneFunc::CreateData() {
    return new CTorvaneData();
}

void CTorvaneFunc::PrepareRequestDeviceData(CProcHead* request) {
    auto* data = dynamic_cast<CTorvaneData*>(GetData(request->GetRequestNumber()));
    if (!data)
        return;
    std::lock_guard<std::mutex> lock(settingLock_);
    ReadSettingValues(*data, request);
}

// ---- Execute and Close ---------------------------------------------------------------------

int32_t CTorvaneFunc::Execute(CProcHead* request) {
    {
        CCriticalSectionLock lock(engineLock_);
        ++outstanding_;
    }
    CRQItem item;
    item.code = CRQItem::kRequestQueued;
    item.first = reinterpret_cast<uintptr_t>(request);
    if (queue_.Push(item) != CQueue<CRQItem>::kPushed) {
        // Closed: the request goes back at once, and is no longer outstanding.
        CountDown();
        ReturnRequest(request, grrAborted);
    }
    return 0;
}

void CTorvaneFunc::Close() {
    closing_ = true;
    queue_.SetClosing(true);
    acquisitionIdleEvent_.set();
    requestThread_.stop(0xFFFFFFFFu);
    // What the thread did not take goes back to the driver.
    CRQItem item;
    while (queue_.TryPop(item)) {
        CountDown();
        ReturnRequest(reinterpret_cast<CProcHead*>(static_cast<uintptr_t>(item.first)), grrAborted);
    }
    StopAcquisitionEngine();
}

void CTorvaneFunc::ReturnRequest(CProcHead* request, int32_t result) {
    if (!request)
        return;
    request->SetReturnedWithoutCapture(true);
    CGenTLFunc::RequestDoneWithoutCapture(request);
    GetDriver()->PostRequestReturned(result, request, true);
}

void CTorvaneFunc::CountDown() {
    CCriticalSectionLock lock(engineLock_);
    --outstanding_;
    if (drainWait_ && outstanding_ <= 0) {
        drainWait_ = false;
        drainedEvent_.set();
    }
}

int64_t CTorvaneFunc::GetOutstandingRequestCount() const {
    CCriticalSectionLock lock(engineLock_);
    return outstanding_;
}

// ---- the request thread -------------------------------------------------------------------

unsigned int CTorvaneFunc::RequestThreadEntry(void* self) {
    static_cast<CTorvaneFunc*>(self)->ThreadProcessRequests();
    return 0;
}

void CTorvaneFunc::ThreadProcessRequests() {
    while (requestThread_.isRunning() && !closing_) {
        CRQItem item;
        if (queue_.WaitForData(kQueueWait_ms, &item) != CQueue<CRQItem>::kTaken)
            continue;
        auto* request = reinterpret_cast<CProcHead*>(static_cast<uintptr_t>(item.first));
        if (closing_) {
            CountDown();
            ReturnRequest(request, grrAborted);
            continue;
        }
        HandleRequest(request);
        CountDown();
    }
}

void CTorvaneFunc::HandleRequest(CProcHead* request) {
    auto* data = dynamic_cast<CTorvaneData*>(GetData(request->GetRequestNumber()));
    if (!data) {
        ReturnRequest(request, grrInternalError);
        return;
    }
    CAppliedSetting setting;
    int32_t videoChannel = 0;
    uint32_t timeout_ms = 0;
    {
        // The preparing thread may fill the same data for its next use; the
        // thread works on, writes and records this snapshot only.
        std::lock_guard<std::mutex> lock(settingLock_);
        if (data->autoControlMode != 1) {
            if (data->agc == 1) {
                const double gain = GetAutoControlGain_dB();
                for (double& g : data->setting.camera.gain_dB)
                    g = gain;
            }
            if (data->aec == 1)
                data->setting.exposureTime_us = GetAutoControlExposure_us();
        }
        setting = data->setting;
        videoChannel = data->videoChannel;
        timeout_ms = data->requestTimeout_ms;
    }
    const double gain = setting.camera.gain_dB[0];
    if (std::isnan(gain) || Differs(request->GetGain_dB(), gain))
        request->SetGain_dB(gain);
    if (request->GetExposeTime_us() != setting.exposureTime_us)
        request->SetExposeTime_us(setting.exposureTime_us);

    bool ready = true;
    if (IsSettingUnchanged(setting)) {
        bool single = false;
        try {
            single = GenApi::IsReadable(acquisitionMode_) &&
                     acquisitionMode_->GetIntValue() == singleFrame_->GetValue();
        } catch (const GenICam::GenericException& e) {
            GetLogWriter()->writeError("%s(%d): %s\n", "zk::CTorvaneFunc::ThreadProcessRequests", __LINE__,
                                       e.GetDescription());
        }
        // A one-frame acquisition ends before the next one is queued.
        if (single)
            ready = WaitForAcquisitionIdle(timeout_ms);
    } else {
        ready = UpdateSensor(setting, timeout_ms) && !closing_;
    }
    if (!ready) {
        if (closing_) {
            ReturnRequest(request, grrAborted);
        } else {
            if (CImageLayout2D* layout = request->GetImageLayout())
                if (layout->GetBuffer())
                    layout->UnlockBuffer();
            CGenTLFunc::RequestDoneWithoutCapture(request);
            GetDriver()->PostRequestDone(grrTimeout, request, true);
        }
        return;
    }
    if (request->GetVideoChannel() != videoChannel)
        request->SetVideoChannel(videoChannel);
    HandOff(data, request);
}

bool CTorvaneFunc::IsSettingUnchanged(const CAppliedSetting& setting) const {
    std::lock_guard<std::mutex> lock(settingLock_);
    if (std::memcmp(&setting.camera, &applied_.camera, sizeof setting.camera) != 0)
        return false;
    if (std::memcmp(setting.parameters.bytes, applied_.parameters.bytes, sizeof setting.parameters.bytes) !=
        0)
        return false;
    if (std::memcmp(&setting.model, &applied_.model, sizeof setting.model) != 0)
        return false;
    if (setting.exposureMode != applied_.exposureMode)
        return false;
    if (setting.exposureMode == 0 && setting.exposureTime_us != applied_.exposureTime_us)
        return false;
    return const_cast<CTorvaneFunc*>(this)->IsCustomSettingUnchanged(setting, applied_);
}

bool CTorvaneFunc::WaitForAcquisitionIdle(uint32_t timeout_ms) {
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
        {
            CCriticalSectionLock lock(engineLock_);
            waitingForIdle_ = IsAcquisitionRunning();
            if (!waitingForIdle_)
                return true;
        }
        if (closing_ || (timeout_ms != 0 && Clock::now() >= deadline))
            break;
        acquisitionIdleEvent_.waitFor(kWaitSlice_ms);
    }
    CCriticalSectionLock lock(engineLock_);
    waitingForIdle_ = false;
    return false;
}

void CTorvaneFunc::OnAcquisitionIdle(uint32_t& idleTime_ms) {
    CCriticalSectionLock lock(engineLock_);
    const uint32_t limit = GetIdleTimeLimit_ms();
    if (waitingForIdle_ && !IsAcquisitionRunning()) {
        acquisitionIdleEvent_.set();
        if (idleTime_ms > limit)
            idleTime_ms = 0;
        return;
    }
    if (userControlledAcquisition_) {
        idleTime_ms = 0;
        return;
    }
    if (idleTime_ms >= limit && IsAcquisitionStarted() && !IsAcquisitionRunning())
        StopAcquisition(true, true, false);
    if (idleTime_ms > limit)
        idleTime_ms = 0;
}

void CTorvaneFunc::ReleaseRequestWaiters() {
    bool wait = false;
    {
        CCriticalSectionLock lock(engineLock_);
        if (outstanding_ > 0) {
            drainWait_ = true;
            wait = true;
        }
        ReleaseIdleWaiter();
    }
    // The request thread hands every outstanding request on (its own waits
    // end at their time-outs or at Close), so the drain ends too.
    while (wait && !closing_) {
        if (drainedEvent_.waitFor(kQueueWait_ms) == kWaitSignalled)
            break;
        CCriticalSectionLock lock(engineLock_);
        wait = drainWait_;
    }
}

// ---- writing a setting -------------------------------------------------------------------

bool CTorvaneFunc::UpdateSensor(const CAppliedSetting& setting, uint32_t timeout_ms) {
    if (SkipSensorUpdate())
        return true;
    if (!WaitForAcquisitionIdle(timeout_ms))
        return false;
    CAppliedSetting applied = GetAppliedSetting();
    try {
        {
            CCriticalSectionLock lock(engineLock_);
            if (IsAcquisitionStarted())
                StopAcquisition(false, true, false);
        }
        WriteSequence(setting, applied);
    } catch (const Ezk& e) {
        GetLogWriter()->writeError("%s: ERROR: %s(%d)\n", kUpdateSensor, e.getMessage().c_str(),
                                   e.getErrorCode());
        return true;
    } catch (const GenICam::GenericException& e) {
        GetLogWriter()->writeError("%s: ERROR: %s\n", kUpdateSensor, e.GetDescription());
        return true;
    }
    applied.camera = setting.camera;
    applied.parameters = setting.parameters;
    applied.model = setting.model;
    applied.autoControl = setting.autoControl;
    std::lock_guard<std::mutex> lock(settingLock_);
    applied_ = applied;
    return true;
}

void CTorvaneFunc::MissingFeature(const char* name) {
    GetLogWriter()->writeWarning("%s: The device has no writable feature '%s'; its value is not written.\n",
                                 kUpdateSensor, name);
}

void CTorvaneFunc::WriteSequence(const CAppliedSetting& setting, CAppliedSetting& applied) {
    using L = ParameterLayout;
    CSensorNodeSet& n = *sensorNodes_;
    // Binning.
    struct Binning {
        size_t position;
        GenApi::CIntegerPtr& node;
        const char* name;
    };
    for (const Binning& b : {Binning{L::kBinningHorizontal, n.binningHorizontal, "BinningHorizontal"},
                             Binning{L::kBinningVertical, n.binningVertical, "BinningVertical"}}) {
        const int32_t value = setting.Get<int32_t>(b.position);
        if (value <= 0 || value == applied.Get<int32_t>(b.position))
            continue;
        if (!GenApi::IsWritable(b.node))
            MissingFeature(b.name);
        else if (b.node->GetValue() != value)
            b.node->SetValue(value, true);
    }
    WriteAOI(setting);
    // Gain, each value after its selector entry.
    for (size_t i = 0; i < gainSelectorEntries_.size() && i < 3; ++i) {
        const double gain = setting.camera.gain_dB[i];
        if (!Differs(gain, applied.camera.gain_dB[i]))
            continue;
        if (GenApi::IsWritable(n.gainSelector))
            n.gainSelector->SetIntValue(gainSelectorEntries_[i], true);
        if (!GenApi::IsWritable(n.gain))
            MissingFeature("Gain");
        else
            n.gain->SetValue(gain, true);
    }
    // Black level.
    const double offset = setting.Get<double>(L::kOffset_pc);
    if (offset >= -100.0 && Differs(offset, applied.Get<double>(L::kOffset_pc))) {
        if (GenApi::IsWritable(n.blackLevel)) {
            const double lo = n.blackLevel->GetMin(), hi = n.blackLevel->GetMax();
            n.blackLevel->SetValue(std::clamp(lo + (offset - offsetBase_) * offsetScale_, lo, hi), true);
        } else if (GenApi::IsWritable(n.blackLevelRaw)) {
            const double lo = static_cast<double>(n.blackLevelRaw->GetMin());
            const double hi = static_cast<double>(n.blackLevelRaw->GetMax());
            const double v = std::clamp(lo + (offset - offsetBase_) * offsetScale_, lo, hi);
            n.blackLevelRaw->SetValue(static_cast<int64_t>(std::llround(v)), true);
        } else {
            MissingFeature("BlackLevel");
        }
    }
    // Exposure.
    if (setting.exposureMode == 0) {
        if (setting.exposureTime_us != applied.exposureTime_us) {
            if (GenApi::IsWritable(n.exposureTime))
                n.exposureTime->SetValue(static_cast<double>(setting.exposureTime_us), true);
            else
                MissingFeature("ExposureTime");
        }
        applied.exposureTime_us = setting.exposureTime_us;
    }
    // Test image.
    const int32_t testMode = setting.Get<int32_t>(L::kTestMode);
    if (testMode >= 0 && testMode != applied.Get<int32_t>(L::kTestMode)) {
        if (GenApi::IsWritable(n.testImageSelector))
            n.testImageSelector->SetIntValue(testMode, true);
        else
            MissingFeature("TestImageSelector");
    }
    WriteChunks(setting);
    UpdateSensorCustom(setting, applied);
}

void CTorvaneFunc::WriteAOI(const CAppliedSetting& setting) {
    CSensorNodeSet& n = *sensorNodes_;
    GenApi::CIntegerPtr width = GetStandardFeatures().Width;
    GenApi::CIntegerPtr height = GetStandardFeatures().Height;
    const CCameraBlock& c = setting.camera;
    if (c.width <= 0 || c.height <= 0 || c.offsetX < 0 || c.offsetY < 0)
        return; // the setting names no AOI
    if (!GenApi::IsWritable(width) || !GenApi::IsWritable(height)) {
        MissingFeature(GenApi::IsWritable(width) ? "Height" : "Width");
        return;
    }
    const int64_t maxWidth = GenApi::IsReadable(n.widthMax) ? n.widthMax->GetValue() : width->GetMax();
    const int64_t maxHeight = GenApi::IsReadable(n.heightMax) ? n.heightMax->GetValue() : height->GetMax();
    const int64_t w = std::min<int64_t>(c.width, maxWidth - c.offsetX);
    const int64_t h = std::min<int64_t>(c.height, maxHeight - c.offsetY);
    const bool ox = GenApi::IsWritable(n.offsetX), oy = GenApi::IsWritable(n.offsetY);
    if (oy && n.offsetY->GetValue() != c.offsetY)
        n.offsetY->SetValue(0, true);
    if (ox && n.offsetX->GetValue() != c.offsetX)
        n.offsetX->SetValue(0, true);
    if (width->GetValue() != w)
        width->SetValue(w, true);
    if (height->GetValue() != h)
        height->SetValue(h, true);
    if (oy && n.offsetY->GetValue() != c.offsetY)
        n.offsetY->SetValue(c.offsetY, true);
    if (ox && n.offsetX->GetValue() != c.offsetX)
        n.offsetX->SetValue(c.offsetX, true);
}

void CTorvaneFunc::WriteChunks(const CAppliedSetting& setting) {
    using L = ParameterLayout;
    if (!chunkSelector_.IsValid() || !chunkEnable_.IsValid() || !chunkModeActive_.IsValid())
        return;
    const CAppliedSetting applied = GetAppliedSetting();
    if (std::memcmp(setting.parameters.bytes + L::kChunkFlags, applied.parameters.bytes + L::kChunkFlags,
                    4 * L::kChunkFlagCount) == 0 &&
        setting.Get<unsigned char>(L::kChunkMode) == applied.Get<unsigned char>(L::kChunkMode))
        return;
    GenApi::NodeList_t entries;
    chunkSelector_->GetEntries(entries);
    for (bool enable : {false, true}) {
        for (GenApi::INode* node : entries) {
            GenApi::CEnumEntryPtr entry = node;
            if (!GenApi::IsReadable(entry))
                continue;
            const int64_t value = entry->GetValue();
            if (value < 0 || value >= static_cast<int64_t>(L::kChunkFlagCount))
                continue; // no flag of its own; CollectRequestedChunks reports it
            if ((setting.ChunkFlag(static_cast<size_t>(value)) != 0) != enable)
                continue;
            chunkSelector_->SetIntValue(value, true);
            SetFeatureIfWritable(chunkEnable_, enable);
        }
    }
    SetFeatureIfWritable(chunkModeActive_, setting.Get<unsigned char>(L::kChunkMode) != 0);
}

CTorvaneFunc::CAppliedSetting CTorvaneFunc::GetAppliedSetting() const {
    std::lock_guard<std::mutex> lock(settingLock_);
    return applied_;
}

void CTorvaneFunc::UpdateAppliedSetting(const std::function<void(CAppliedSetting&)>& change) {
    std::lock_guard<std::mutex> lock(settingLock_);
    change(applied_);
}

CTorvaneFunc::CTriggerRecord* CTorvaneFunc::TriggerRecordOf(uint32_t list) {
    if (list == kNoHandle || !IsComponentValid(list))
        return nullptr;
    return static_cast<CTriggerRecord*>(GetComponentPointerAttribute(list));
}

void CTorvaneFunc::ResetAppliedSetting() {
    std::lock_guard<std::mutex> lock(settingLock_);
    applied_.Reset();
}

// ---- chunks and request information -------------------------------------------------------

void CTorvaneFunc::CollectRequestedChunks(CTorvaneData& data,
                                          const std::vector<std::pair<int64_t, bool>>& requested) {
    using L = ParameterLayout;
    if (!chunkSelector_.IsValid() || !chunkEnable_.IsValid() || !chunkModeActive_.IsValid())
        return;
    CAppliedSetting& s = data.setting;
    s.Set<unsigned char>(L::kChunkMode, 0);
    for (size_t i = 0; i < L::kChunkFlagCount; ++i)
        s.SetChunkFlag(i, 0);
    bool any = false;
    for (const auto& [id, on] : requested) {
        if (!on)
            continue;
        if (id < 0 || id >= static_cast<int64_t>(L::kChunkFlagCount)) {
            GetLogWriter()->writeWarning(
                "%s: The chunk selector value %lld has no chunk flag; the chunk is not enabled.\n",
                "zk::CTorvaneFunc::CollectRequestedChunks", static_cast<long long>(id));
            continue;
        }
        s.SetChunkFlag(static_cast<size_t>(id), 1);
        any = true;
    }
    if (!any)
        return;
    s.Set<unsigned char>(L::kChunkMode, 1);
    for (int64_t id : fixedChunkIds_)
        if (id >= 0 && id < static_cast<int64_t>(L::kChunkFlagCount))
            s.SetChunkFlag(static_cast<size_t>(id), 1);
}

void CTorvaneFunc::OnRequestDelivered(CProcHead* request) {
    RunAutoControl(request, GetDriver()->GetRequestCount());
}

void CTorvaneFunc::UpdateRequestInfoFromDevice(CProcHead* request) {
    try {
        if (!GenApi::IsReadable(chunkVideoChannel_))
            return;
        const int32_t channel = static_cast<int32_t>(chunkVideoChannel_->GetValue());
        if (request->GetVideoChannel() != channel)
            request->SetVideoChannel(channel);
    } catch (const GenICam::GenericException& e) {
        GetLogWriter()->writeError("%s(%d): %s\n", "zk::CTorvaneFunc::UpdateRequestInfoFromDevice", __LINE__,
                                   e.GetDescription());
    }
}

int32_t CTorvaneFunc::WaitForDeviceToReappear() {
    const std::string serial = ReadStringValue(GetDriver()->GetDevice()->GetEntry(DeviceBase::kSerial));
    DeviceReappearEnvironment environment = reappear_;
    if (!environment.log)
        environment.log = GetLogWriter();
    return zk::WaitForDeviceToReappear(serial, environment);
}

// ---- system settings and locked properties --------------------------------------------------

int32_t CTorvaneFunc::UpdateSystemSettings(uint32_t systemList) {
    const int32_t result = CGenTLFunc::UpdateSystemSettings(systemList);
    const char* const function = "zk::CTorvaneFunc::UpdateSystemSettings";
    try {
        // Entry 14 of the system list itself (its first child names the list).
        const uint32_t entry =
            IsComponentValid(systemList) ? GetListEntryHandle(GetFirstChild(systemList), 14) : kInvalidHandle;
        if (IsComponentValid(entry) && GenApi::IsWritable(acquisitionMode_))
            acquisitionMode_->SetIntValue(ReadIntProperty(entry), true);
    } catch (const Ezk& e) {
        GetLogWriter()->writeError("%s(%d): %s.\n", function, __LINE__, e.getMessage().c_str());
        detail::SetGuardLastError(-2136, e.getMessage());
        return e.getErrorCode();
    } catch (const GenICam::GenericException& e) {
        GetLogWriter()->writeError("%s(%d): %s.\n", function, __LINE__, e.GetDescription());
        detail::SetGuardLastError(-2122, e.GetDescription());
        return -2122;
    }
    return result;
}

void CTorvaneFunc::SetLockedProperty(size_t slot, uint32_t handle) {
    if (slot < lockedProperties_.size())
        lockedProperties_[slot] = handle;
}

void CTorvaneFunc::OnAcquisitionRunningChanged(bool running) {
    if (transportLayerLocked_.exchange(running) == running)
        return;
    for (uint32_t handle : lockedProperties_) {
        if (handle == kNoProperty || handle == kNoHandle || !IsComponentValid(handle))
            continue;
        try {
            ChangeComponentFlags(handle, running ? 0 : 1, 2);
        } catch (const Ezk& e) {
            GetLogWriter()->writeError("%s: ERROR: %s(%d)\n", "zk::CTorvaneFunc::OnAcquisitionRunningChanged",
                                       e.getMessage().c_str(), e.getErrorCode());
        }
    }
}

} // namespace zk
