/*
 * Opens and closes the remote device behind a GenTL driver instance and builds the GenICam view of
 * it that the rest of the class works on. Construction runs in a fixed order: open the device,
 * build port, adapter and feature bindings, find the timestamp frequency, then start the
 * monitoring threads. DestroyEverything takes this down in reverse dependency order and serves
 * both the destructor and a late constructor failure. CloseDevice is the smaller cleanup for
 * failures before any thread exists. The pixel-format table is shared between threads and is
 * filled and searched under pixelFormatLock_.
 */
#include "zkGenTL/Consumer/GenTLFunc.h"

#include "discovery/DeviceBase.h"
#include "discovery/DeviceTorvane.h"
#include "driver/Driver.h"
#include "driver/EDriver.h"
#include "foundation/LogMsgWriter.h"
#include "foundation/PropertyAccess.h"
#include "genapi/ChunkAdapter.h"
#include "genapi/GCException.h"
#include "genapi/GenApi.h"
#include "zkGenTL/Consumer/GenICamAdapterRemoteDevice.h"
#include "zkGenTL/Consumer/GenICamNodeHelpers.h"
#include "zkGenTL/Consumer/GenTLFuncDevice.h"
#include "zkGenTL/Consumer/GenTLModuleFeatures.h"
#include "zkGenTL/Consumer/GenTLPort.h"
#include "zkGenTL/Consumer/GenTLProducerAdapter.h"
#include "zkGenTL/Consumer/PixelFormatNames.h"

#include <cmath>
#include <cstring>

namespace zk {
namespace {

const char kConstructor[] = "zk::CGenTLFunc::CGenTLFunc";

// Folds a missing entry and a handle that is no longer valid into the single value 0xFFFFFFFF, so
// callers need one test before they read the property.
uint32_t DeviceEntry(CDriver* driver, uint16_t position) {
    const uint32_t h = driver->GetDevice()->GetEntry(position);
    return h != 0xFFFFFFFFu && IsComponentValid(h) ? h : 0xFFFFFFFFu;
}

int32_t DeviceInt(CDriver* driver, uint16_t position, int32_t fallback) {
    const uint32_t h = DeviceEntry(driver, position);
    return h == 0xFFFFFFFFu ? fallback : ReadIntProperty(h);
}

} // namespace

GenTLFuncDevice::~GenTLFuncDevice() = default;

GenTLFuncDevice* AsGenTLFuncDevice(DeviceBase* device) {
    return dynamic_cast<GenTLFuncDevice*>(device);
}

// ---- helpers ------------------------------------------------------------------------------

int MatchesWildcardPattern(const std::string& name, const std::string& pattern, char wildcard) {
    // An empty name names no product: it matches no pattern, so it can never
    // pick the first row of a table.
    if (name.empty())
        return -1;
    // Three cases by length. With '*' as wildcard, "AB*" against "ABC123" compares only the first
    // two characters; equal lengths compare in full; a longer pattern must have nothing but
    // wildcards beyond the end of the name.
    size_t compared = name.size();
    if (pattern.size() < name.size()) {
        if (pattern.empty() || pattern.back() != wildcard)
            return -1;
        compared = pattern.size() - 1;
    } else if (pattern.size() > name.size()) {
        // For the name "AB", the pattern "AB**" has its last fixed character at index 1 and goes
        // on to the comparison, while "ABC*" has it at index 2, past the name, and is refused.
        const size_t last = pattern.find_last_not_of(wildcard);
        if (last == std::string::npos || last >= name.size())
            return -1;
    }
    // Wildcards inside the compared range match one character each. The checks above guarantee
    // that both strings have at least `compared` characters, so neither index runs over.
    for (size_t i = 0; i < compared; ++i)
        if (pattern[i] != wildcard && pattern[i] != name[i])
            return -1;
    return 0;
}

double Clamp(double value, double lower, double upper) {
    // NaN makes both comparisons below false and would otherwise be returned unchanged.
    if (std::isnan(value))
        return lower;
    if (value > upper)
        return upper;
    if (lower > value)
        return lower;
    return value;
}

CGenTLFunc::CSettingParameters::CSettingParameters() {
    std::memset(bytes, 0, sizeof bytes);
    Reset();
}

// Writes the block front to back through a moving pointer. The pieces must add up to exactly 886
// bytes: fewer would leave old values behind on a later Reset, more would write past the array.
// The nonzero pieces are -1000.0 at offset 16, -1 at 24, and 0xFF bytes at 32 to 39, 56 to 71 and
// 672 to 679.
void CGenTLFunc::CSettingParameters::Reset() {
    unsigned char* p = bytes;
    auto fill = [&p](size_t n, unsigned char value) {
        std::memset(p, value, n);
        p += n;
    };
    fill(16, 0);
    const double minus1000 = -1000.0;
    // Copied bytewise because the block is a plain byte array with no alignment guarantee for a
    // double.
    std::memcpy(p, &minus1000, 8);
    p += 8;
    const int32_t minus1 = -1;
    std::memcpy(p, &minus1, 4);
    p += 4;
    fill(4, 0);
    fill(8, 0xFF);
    fill(16, 0);
    fill(16, 0xFF);
    fill(600, 0);
    fill(8, 0xFF);
    fill(1, 0);
    fill(128, 0);
    fill(4, 0);
    fill(1, 0);
    fill(72, 0);
}

// Replaces everything but ASCII letters, digits, '-' and '_', including dots and path separators:
// "AB/12.3" gives "statistics.AB_12_3.txt". Serials that differ only in replaced characters
// therefore share a file name. The explicit ranges keep the result independent of the locale.
std::string CGenTLFunc::MakeStatisticsFileName(const std::string& serial) {
    std::string safe = serial;
    for (char& c : safe) {
        const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                        c == '-' || c == '_';
        if (!ok)
            c = '_';
    }
    return "statistics." + safe + ".txt";
}

// ---- construction ----------------------------------------------------------------------------

CGenTLFunc::CGenTLFunc(CDriver* driver)
    : CCameraDeviceFuncObj(driver)
    , device_(AsGenTLFuncDevice(driver->GetDevice())) {
    if (!device_)
        throw EInternalError("The device of this driver instance is no GenTL device");
    producer_ = device_->GetProducerAdapter();
    streamOwner_.deliveredBuffers = &deliveredBuffers_;
    streamOwner_.methodList = driver->GetCallbacksList();
    // Stands outside the try block: when it throws, the device was not opened and no port or
    // adapter exists yet.
    OpenDevice();
    // A constructor that throws never gets its destructor run, so each failure path has to close
    // the device itself before passing the exception on.
    try {
        BuildDeviceModel();
    } catch (const Ezk& e) {
        GetLogWriter()->writeError("%s: ERROR: %s(%d)\n", kConstructor, e.getMessage().c_str(),
                                   e.getErrorCode());
        CloseDevice();
        throw;
    } catch (const GenICam::GenericException& e) {
        GetLogWriter()->writeError("%s(%d): %s\n", kConstructor, __LINE__, e.GetDescription());
        CloseDevice();
        throw EInternalError(e.GetDescription());
    }
    ReadTimestampFrequency();
    try {
        CreateRemoteDeviceEventListener();
        UpdateErrorListenerThread(true);
    } catch (...) {
        // From here on a listener thread may already be running, so closing the device alone is
        // not enough: the threads must end before the members they use go away.
        DestroyEverything();
        throw;
    }
}

CGenTLFunc::~CGenTLFunc() {
    DestroyEverything();
}

void CGenTLFunc::DestroyEverything() noexcept {
    try {
        StopAcquisitionEngine();
    } catch (...) {
        GetLogWriter()->writeError("%s: ERROR: the acquisition engine could not be stopped\n",
                                   "zk::CGenTLFunc::~CGenTLFunc");
    }
    // What the monitoring threads use goes only once they have ended: a
    // thread still inside a producer call (logged by the bounded stop) is
    // waited for here.
    if (!StopEventListener())
        eventThread_.stop(0xFFFFFFFFu);
    errorThread_.stop(0xFFFFFFFFu);
    // The event's destructor unregisters on its module handle, so it has to run while the device
    // is still open.
    remoteEvent_.reset();
    eventAdapter_.reset();
    // The map is keyed by stream pointers, so it is emptied before the streams they name are
    // destroyed.
    chunkAdapters_.clear();
    for (auto& stream : streams_) {
        try {
            stream.reset();
        } catch (...) {
            // A stream that cannot close itself leaves nothing we could undo.
        }
    }
    streams_.clear();
    // Last, because the streams and the event registration above depend on the open device.
    CloseDevice();
}

// Closes first, so that the device is always opened afresh with the access currently desired. A
// result of 0 from Open is success; anything else ends in EAccessDenied with the producer's own
// text and code.
void CGenTLFunc::OpenDevice() {
    device_->Close();
    const int32_t access = device_->GetDesiredAccess();
    if (device_->Open(static_cast<uint32_t>(access)) == 0)
        return;
    std::string text;
    // Fetched straight after the failed Open, before another producer call can replace the
    // producer's last error.
    const int32_t code = producer_ ? producer_->GetLastProducerError(&text) : 0;
    std::string accessText;
    const uint32_t desired = DeviceEntry(GetDriver(), DeviceTorvane::kDesiredAccess);
    if (desired != 0xFFFFFFFFu) {
        const int32_t value = ReadIntProperty(desired);
        accessText = std::to_string(value);
        // Shows the access by its dictionary name and keeps the plain number when no entry has
        // that value. The loop's `text` hides the outer one, which still holds the producer's
        // message for the output below.
        for (const auto& [text, entry] : GetTranslationDictionaryInt(desired))
            if (entry == value)
                accessText = text;
    }
    char message[1024];
    std::snprintf(message, sizeof message,
                  "Failed to obtain the desired access(%s): GenTL producer reported: '%s'(%d)",
                  accessText.c_str(), text.c_str(), code);
    throw EAccessDenied(message);
}

// Each step needs the one before: the port takes the statistics file name, the adapter reads
// through the port, and the features are bound to the adapter's node map. Exceptions are left to
// the constructor, which closes the device.
void CGenTLFunc::BuildDeviceModel() {
    std::string description;
    bool zipped = false;
    if (!device_->GetSelectedDeviceDescription(description, zipped))
        throw EInternalError("Failed to read description data from device");
    const uint32_t serial = DeviceEntry(GetDriver(), DeviceBase::kSerial);
    statisticsFileName_ = MakeStatisticsFileName(serial != 0xFFFFFFFFu ? ReadStringProperty(serial) : "");

    port_ = std::make_unique<GenTLPortRemoteDevice>(producer_, device_->GetPortHandle(), statisticsFileName_);
    const int32_t granted = DeviceInt(GetDriver(), DeviceTorvane::kGrantedAccess, 0);
    const bool readWrite =
        granted == DeviceTorvane::kAccessControl || granted == DeviceTorvane::kAccessExclusive;
    port_->SetAccessMode(readWrite ? GenApi::RW : GenApi::RO);
    adapter_ = std::make_unique<GenICamAdapterRemoteDevice>(description, zipped, GetLogWriter(), port_.get(),
                                                            statisticsFileName_);
    if (DeviceInt(GetDriver(), DeviceTorvane::kReportLowLevelErrors, 0) == 1)
        adapter_->SetErrorReporting(true);

    GenApi::CNodeMapRef& map = adapter_->GetNodeMap();
    features_.Bind(map._Ptr);
    if (features_.PixelFormat.IsValid() && GenApi::IsReadable(features_.PixelFormat)) {
        // AddPixelFormatEntries is called with this lock held, here as in
        // GetCurrentPixelFormatCode.
        std::lock_guard<std::mutex> lock(pixelFormatLock_);
        AddPixelFormatEntries();
    }
    chunkPixelFormat_ = GetNodeIfImplemented(map, "ChunkPixelFormat");
    chunkWidth_ = GetNodeIfImplemented(map, "ChunkWidth");
    chunkHeight_ = GetNodeIfImplemented(map, "ChunkHeight");
    chunkOffsetX_ = GetNodeIfImplemented(map, "ChunkOffsetX");
    chunkOffsetY_ = GetNodeIfImplemented(map, "ChunkOffsetY");
    if (features_.AcquisitionMode.IsValid() && GenApi::IsReadable(features_.AcquisitionMode)) {
        // The entries are looked up once and kept; they stay null when the device has no readable
        // AcquisitionMode.
        multiFrame_ = features_.AcquisitionMode->GetEntryByName("MultiFrame");
        singleFrame_ = features_.AcquisitionMode->GetEntryByName("SingleFrame");
    }
    acquisitionFrameCount_ = GetNodeIfImplemented(map, "AcquisitionFrameCount");
    BindDefectivePixelFeatures();
    SetupSensorType();

    // Beside "DriverAOIPropChangedStub@ii" in the driver's "Callbacks".
    CreateMethod(static_cast<GenICamAdapter*>(adapter_.get()), propertyChangedMethod_,
                 GetDriver()->GetCallbacksList(), "GenICamPropertyChangedStub@ii",
                 &GenICamAdapter::PropertyChangedEntry, 0xFFFF);
    // Ends an acquisition left running on the device. It needs the bound features and is skipped
    // without control access, as the port is then read-only.
    if (readWrite)
        CallAcquisitionCommand(features_.AcquisitionStop);
}

// Tries the producer's device information first, then the camera's GevTimestampTickFrequency node,
// and finally settles for 1.0 with a warning. A frequency of 125000000 Hz gives 125 ticks per
// microsecond. GenICam and driver exceptions are logged and not passed on, so a missing frequency
// does not stop the device from opening.
void CGenTLFunc::ReadTimestampFrequency() {
    const char* const function = kConstructor;
    try {
        uint64_t frequency = 0;
        if (producer_ && producer_->IsVersionAtLeast(1, 4)) {
            GenTL::INFO_DATATYPE type = GenTL::INFO_DATATYPE_UNKNOWN;
            size_t size = sizeof frequency;
            const GenTL::GC_ERROR rc = producer_->pDevGetInfo_(
                device_->GetDeviceHandle(), GenTL::DEVICE_INFO_TIMESTAMP_FREQUENCY, &type, &frequency, &size);
            if (rc != GenTL::GC_ERR_SUCCESS) {
                producer_->LogProducerCallError(
                    function, "pDevGetInfo_",
                    "( m_pDeviceTorvane->GetDeviceHandle(), "
                    "GenTL::DEVICE_INFO_TIMESTAMP_FREQUENCY, &dataType, &timestampFreq, "
                    "&bufSize )",
                    rc);
                // A refused call may have left something in the variable; zero makes the node
                // below get its turn.
                frequency = 0;
            }
        }
        ticksPerMicrosecond_ = static_cast<double>(frequency) / 1000000.0;
        // The exact comparison is sound, since zero divided by a million is exactly zero.
        if (ticksPerMicrosecond_ == 0.0 && adapter_) {
            GenApi::CIntegerPtr tick =
                GetNodeIfImplemented(adapter_->GetNodeMap(), "GevTimestampTickFrequency");
            if (tick.IsValid() && GenApi::IsReadable(tick))
                ticksPerMicrosecond_ = static_cast<double>(tick->GetValue()) / 1000000.0;
        }
        if (ticksPerMicrosecond_ == 0.0) {
            ticksPerMicrosecond_ = 1.0;
            GetLogWriter()->writeWarning(
                "%s: WARNING: Could not obtain correct timestamp frequency value. Calculated "
                "frame rate and timestamps in us might not be correct.\n",
                function);
        }
    } catch (const Ezk& e) {
        GetLogWriter()->writeError(
            "%s: ERROR: %s(%d). Calculated frame rate and timestamps in us might not be correct\n", function,
            e.getMessage().c_str(), e.getErrorCode());
    } catch (const GenICam::GenericException& e) {
        GetLogWriter()->writeError("%s(%d): %s\n", function, __LINE__, e.GetDescription());
        GetLogWriter()->writeError("%s: Calculated frame rate and timestamps in us might not be correct.\n",
                                   function);
    }
    // Covers the paths through the catch blocks, which can leave the value at zero; it must be
    // nonzero once this method returns.
    if (ticksPerMicrosecond_ == 0.0)
        ticksPerMicrosecond_ = 1.0;
}

void CGenTLFunc::CloseDevice() noexcept {
    try {
        // The property-changed method was created on the adapter object, so it is removed before
        // the adapter is destroyed.
        for (uint32_t method : {propertyChangedMethod_, featurePollingMethod_, methodPollingMethod_})
            if (method != 0xFFFFFFFFu)
                RemoveComponentIfValid(method);
    } catch (...) {
        // The driver's tree may already be gone.
    }
    // Forgotten handles keep a repeated call from removing a component twice.
    propertyChangedMethod_ = 0xFFFFFFFFu;
    featurePollingMethod_ = 0xFFFFFFFFu;
    heartbeatEnableEntry_ = 0xFFFFFFFFu;
    methodPollingMethod_ = 0xFFFFFFFFu;
    // All of these refer to nodes of the adapter's node map and must be released while that map
    // still exists.
    features_.Bind(nullptr);
    defectivePixelSelector_ = nullptr;
    defectivePixelOffsetX_ = nullptr;
    defectivePixelOffsetY_ = nullptr;
    defectivePixelCount_ = nullptr;
    defectivePixelEnable_ = nullptr;
    multiFrame_ = nullptr;
    singleFrame_ = nullptr;
    acquisitionFrameCount_ = nullptr;
    chunkPixelFormat_ = nullptr;
    chunkWidth_ = nullptr;
    chunkHeight_ = nullptr;
    chunkOffsetX_ = nullptr;
    chunkOffsetY_ = nullptr;
    // The adapter was given a raw pointer to the port, so it goes first; the device closes after
    // both, because the port was built on its handle.
    adapter_.reset();
    port_.reset();
    try {
        device_->Close();
    } catch (...) {
        GetLogWriter()->writeError("%s: ERROR: the device could not be closed\n",
                                   "zk::CGenTLFunc::CloseDevice");
    }
}

// ---- chain element -----------------------------------------------------------------------------

void CGenTLFunc::Close() {
    // Ends only the engine; the device stays open until the destructor, which calls
    // StopAcquisitionEngine again. That method must therefore tolerate being called twice.
    StopAcquisitionEngine();
}

CFuncObj::CFuncObjData* CGenTLFunc::CreateData() {
    // No pointer is kept here; the caller takes over the new object.
    return new CData();
}

void CGenTLFunc::ResetStreamStatistics() {
    for (auto& stream : streams_)
        stream->SetCustomStreamFlag();
}

int64_t CGenTLFunc::GetLostBufferCount() const {
    // Relaxed order is enough for a lone counter through which no other data is published.
    return static_cast<int64_t>(lostBufferTotal_.load(std::memory_order_relaxed));
}

StreamChannelData* CGenTLFunc::GetStream(size_t index) const {
    // An index past the end gives null. The pointer is borrowed: streams_ keeps ownership, so it
    // is valid only as long as the stream remains there.
    return index < streams_.size() ? streams_[index].get() : nullptr;
}

// Looks the current entry name up in the table. False leaves `code` untouched.
bool CGenTLFunc::GetCurrentPixelFormatCode(uint32_t& code) {
    if (!features_.PixelFormat.IsValid() || !GenApi::IsReadable(features_.PixelFormat))
        return false;
    const std::string name(features_.PixelFormat->ToString().c_str());
    std::lock_guard<std::mutex> lock(pixelFormatLock_);
    auto it = pixelFormats_.find(name);
    if (it == pixelFormats_.end()) {
        // Refills at most once per call, for a format the table has not met yet.
        AddPixelFormatEntries();
        it = pixelFormats_.find(name);
    }
    // If the name is still unknown after the refill, the enumeration's own integer value stands
    // in, cut to 32 bits.
    code = it != pixelFormats_.end() ? it->second.second
                                     : static_cast<uint32_t>(features_.PixelFormat->GetIntValue());
    return true;
}

// Works the format out anew on each call, from the device's present PixelFormat, and gives 1 when
// that cannot be read.
uint32_t CGenTLFunc::GetRawFormatFromCurrentPixelFormat() {
    uint32_t code = 0;
    if (!GetCurrentPixelFormatCode(code))
        return 1;
    return static_cast<uint32_t>(GenTLPixelFormatToImageBufferPixelFormat(4, code));
}

} // namespace zk
