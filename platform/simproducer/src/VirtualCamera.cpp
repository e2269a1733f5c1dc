/*
 * Simulates one camera on top of a register map: feature writes are checked and acted on, frames
 * come from an engine, and the device can be opened, reset or unplugged. Writes enter through
 * CheckWrite and AfterWrite, which lead to acquisition, reset, user sets and file operations. The
 * recursive mutex of registers_ guards the state, and methods that hold it call others that take
 * it again. Listeners and event sinks are called outside the lock scopes of the methods here.
 * Reset merely notes the loss of the connection; DeliverPendingNotifications must run afterwards
 * to report it.
 */
#include "VirtualCamera.h"

#include "CameraModels.h"
#include "Error.h"
#include "Jpeg.h"
#include "Variant.h"

#include "simproducer/TestPattern.h"

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace zksim {
namespace {

// The byte order follows the transport: registers are big endian for GigE cameras and little
// endian for the others.
DescriptionHeader HeaderFor(const CameraIdentity& id) {
    DescriptionHeader h;
    h.modelName = id.modelName;
    h.vendorName = id.vendor;
    h.toolTip = id.vendor + " " + id.modelName;
    h.standardNameSpace = id.IsGigE() ? "GEV" : (id.tlType == "U3V" ? "USB" : "None");
    h.bigEndian = id.IsGigE();
    h.portName = "Device";
    h.fileMajor = 1;
    h.fileMinor = 2;
    h.fileSubMinor = 0;
    return h;
}

// Upper limit for offset plus length in a file write, which bounds how far a client can make a
// file grow.
constexpr uint64_t kFileCapacity = 16 * 1024 * 1024;

// A model without a case gets no setup layout, so a new maker model needs an entry here to have
// its setup memory.
SetupLayout SetupLayoutOf(CameraModel model) {
    switch (model) {
    case CameraModel::MakerGigE:
    case CameraModel::MakerDrumlin:
        return SetupLayout::Memory108;
    case CameraModel::MakerU3:
        return SetupLayout::Memory108Pellix3;
    case CameraModel::MakerS:
        return SetupLayout::SLine;
    default:
        return SetupLayout::None;
    }
}

} // namespace

// The later members read identity_ and not the parameter, which has been moved from by then.
// identity_ must therefore stay declared before them in the class.
VirtualCamera::VirtualCamera(CameraIdentity identity)
    : identity_(std::move(identity))
    , registers_(HeaderFor(identity_), DescriptionWriter::NodeName(identity_.modelName),
                 kCameraDescriptionAddress)
    , setup_(SetupLayoutOf(identity_.model), identity_.IsGigE())
    , epoch_(Clock::now()) {
    std::lock_guard<std::recursive_mutex> lock(registers_.mutex());
    BuildCameraTable(registers_.table(), identity_);
    // The bootstrap region exists for GigE cameras alone, which is why the methods that touch it
    // test IsGigE first.
    if (identity_.IsGigE())
        registers_.memory().AddRegion(0, kBootstrapSize, true);
    if (IsMakerModel(identity_.model)) {
        registers_.memory().AddRegion(kMakerUserMemoryBase, kMakerUserMemorySize, true);
        setup_.AddRegions(registers_.memory());
        registers_.SetZipped(true); // the maker's cameras serve their file packed
        params_.switchoverSupported = true;
        // The keys are the values of FileSelector. ExecuteFileOperation refuses a file without an
        // entry, so an empty one is created for each file the camera offers.
        files_[0] = {}; // DeviceFirmware
        files_[1] = {}; // UserFile
    } else {
        files_[0] = {}; // UserFile
    }
    registers_.SetBehaviour(this);
    // Must be registered before WriteBootstrap, which asks for the description so that this
    // callback stores the URL.
    registers_.OnDescription([this](const DescriptionFile& d) {
        if (identity_.IsGigE())
            registers_.memory().WriteString(kGevFirstUrl, 512, d.url);
    });
    registers_.Build(kCameraFeatureBase);
    WriteBootstrap();
    // Created last, when the registers it may read are in place. Until here engine_ is null, so
    // nothing above may reach a path that uses it, such as the check of a locked row.
    engine_ = std::make_shared<FrameEngine>(*this);
}

// The sensor thread is joined before the camera's state goes.
VirtualCamera::~VirtualCamera() {
    engine_->Shutdown();
}

// Returns a copy made under the lock, because setters such as SetUserName change the identity
// while the camera is in use.
CameraIdentity VirtualCamera::identity() const {
    std::lock_guard<std::recursive_mutex> lock(registers_.mutex());
    return identity_;
}

// The GigE Vision bootstrap values that no feature row writes.
void VirtualCamera::WriteBootstrap() {
    if (!identity_.IsGigE())
        return;
    RegisterMap& m = registers_.memory();
    m.WriteUInt(kGevVersion, 4, 0x00020000, true);    // GigE Vision 2.0
    m.WriteUInt(kGevDeviceMode, 4, 0x80000001, true); // big endian, transmitter, UTF-8
    // The 48-bit address is split over two registers: 0xAABBCCDDEEFF is stored as 0xAABB and
    // 0xCCDDEEFF.
    m.WriteUInt(kGevMacHigh, 4, identity_.mac >> 32, true);
    m.WriteUInt(kGevMacHigh + 4, 4, identity_.mac & 0xFFFFFFFF, true);
    m.WriteUInt(0x0010, 4, 0x00000007, true); // supports persistent IP, DHCP, LLA
    m.WriteUInt(0x0014, 4, 0x00000006, true); // uses DHCP and LLA
    m.WriteUInt(kGevCurrentIp, 4, identity_.ip, true);
    m.WriteUInt(kGevSubnet, 4, identity_.subnet, true);
    m.WriteUInt(kGevGateway, 4, identity_.gateway, true);
    m.WriteUInt(0x0600, 4, 1, true); // one network interface
    m.WriteUInt(0x0900, 4, 1, true); // one message channel
    m.WriteUInt(kGevStreamChannels, 4, 1, true);
    m.WriteUInt(0x0934, 4, 0xC0000000 | 0x7F, true); // user name and serial registers, commands
    registers_.Description();                        // writes the first URL
    UpdateAccessRegister();
}

bool VirtualCamera::IsPlugged() const {
    std::lock_guard<std::recursive_mutex> lock(registers_.mutex());
    return plugged_;
}

// After a reset the camera is still plugged but does not answer until the vanish time is over, so
// this can be false while IsPlugged is true.
bool VirtualCamera::IsReachable() const {
    std::lock_guard<std::recursive_mutex> lock(registers_.mutex());
    return plugged_ && Clock::now() >= vanishedUntil_;
}

// The state is taken down under the lock, and the listener is called after the inner scope ends,
// so this method's lock is not held while foreign code runs.
void VirtualCamera::Unplug() {
    {
        std::lock_guard<std::recursive_mutex> lock(registers_.mutex());
        plugged_ = false;
        engine_->StopAcquisition();
        // A lost camera has no openers. Handles may still be closed later, which Close allows for.
        openReadOnly_ = openControl_ = openExclusive_ = 0;
        openFiles_.clear();
        UpdateAccessRegister();
    }
    if (listener_)
        listener_->OnCameraLost(*this);
}

// Restarts the engine but leaves the registers as they were, unlike Reset. A vanish time still
// running from an earlier reset stays in force.
void VirtualCamera::Replug() {
    std::lock_guard<std::recursive_mutex> lock(registers_.mutex());
    plugged_ = true;
    engine_->PowerUp();
}

// Read when Reset computes the end of the absence, so a camera that is already gone keeps its old
// deadline.
void VirtualCamera::SetResetVanishTime(std::chrono::milliseconds duration) {
    std::lock_guard<std::recursive_mutex> lock(registers_.mutex());
    resetVanishTime_ = duration;
}

void VirtualCamera::DeliverPendingNotifications() {
    bool lost = false;
    {
        std::lock_guard<std::recursive_mutex> lock(registers_.mutex());
        // The swap reads and clears the flag in one locked step, so a loss is reported once.
        // Several resets before a delivery are merged into one report.
        std::swap(lost, lostPending_);
    }
    if (lost && listener_)
        listener_->OnCameraLost(*this);
}

// Two kinds of holder are weighed: another application, simulated by external_, and this process's
// own openings, held in the three counters. The result is at most one control or exclusive
// opening, and read-only openings may stand beside control but not beside exclusive. The counters
// change after the last check, so a refused call leaves them alone.
void VirtualCamera::Open(GenTL::DEVICE_ACCESS_FLAGS flags) {
    std::lock_guard<std::recursive_mutex> lock(registers_.mutex());
    if (!plugged_ || Clock::now() < vanishedUntil_)
        Fail(GenTL::GC_ERR_NOT_AVAILABLE, "the device does not answer");
    if (flags != GenTL::DEVICE_ACCESS_READONLY && flags != GenTL::DEVICE_ACCESS_CONTROL &&
        flags != GenTL::DEVICE_ACCESS_EXCLUSIVE)
        Fail(GenTL::GC_ERR_INVALID_PARAMETER,
             "access flags " + std::to_string(flags) + " are not an access mode");
    const bool wantsControl = flags != GenTL::DEVICE_ACCESS_READONLY;
    const bool externalControl = external_ == GenTL::DEVICE_ACCESS_CONTROL;
    const bool externalExclusive = external_ == GenTL::DEVICE_ACCESS_EXCLUSIVE;
    // An outside controller still lets read-only openers in, and an outside reader blocks nothing
    // but exclusive access.
    if (externalExclusive || (externalControl && wantsControl) ||
        (external_ == GenTL::DEVICE_ACCESS_READONLY && flags == GenTL::DEVICE_ACCESS_EXCLUSIVE))
        Fail(GenTL::GC_ERR_ACCESS_DENIED, "another application holds the device");
    if (openExclusive_ > 0)
        Fail(GenTL::GC_ERR_ACCESS_DENIED, "the device is open for exclusive access");
    // Exclusive access needs a camera with no opening at all, so even a single reader prevents it.
    if (flags == GenTL::DEVICE_ACCESS_EXCLUSIVE && (openReadOnly_ + openControl_) > 0)
        Fail(GenTL::GC_ERR_ACCESS_DENIED, "the device is open; exclusive access is not possible");
    if (flags == GenTL::DEVICE_ACCESS_CONTROL && openControl_ > 0)
        Fail(GenTL::GC_ERR_ACCESS_DENIED, "the device is open for control access");
    if (flags == GenTL::DEVICE_ACCESS_READONLY)
        ++openReadOnly_;
    else if (flags == GenTL::DEVICE_ACCESS_CONTROL)
        ++openControl_;
    else
        ++openExclusive_;
    UpdateAccessRegister();
}

// Expects the flags of the matching Open, since they choose the counter to lower. Other values
// release nothing.
void VirtualCamera::Close(GenTL::DEVICE_ACCESS_FLAGS flags) {
    std::lock_guard<std::recursive_mutex> lock(registers_.mutex());
    // Stops at zero because Unplug and Reset clear the counters while clients still hold handles.
    // Without the test a late Close would wrap the unsigned counter to 4294967295, and the camera
    // would look occupied.
    auto release = [](uint32_t& n) { n = n > 0 ? n - 1 : 0; };
    if (flags == GenTL::DEVICE_ACCESS_READONLY)
        release(openReadOnly_);
    else if (flags == GenTL::DEVICE_ACCESS_CONTROL)
        release(openControl_);
    else if (flags == GenTL::DEVICE_ACCESS_EXCLUSIVE)
        release(openExclusive_);
    UpdateAccessRegister();
}

void VirtualCamera::SetExternalAccess(GenTL::DEVICE_ACCESS_FLAGS flags) {
    std::lock_guard<std::recursive_mutex> lock(registers_.mutex());
    external_ = flags;
}

// The control channel privilege register shows who controls the camera.
void VirtualCamera::UpdateAccessRegister() {
    if (!identity_.IsGigE())
        return;
    // Exclusive is 1 and takes precedence over control, which is 2. Read-only openings leave the
    // register at 0.
    const uint64_t ccp =
        openExclusive_ ? 1 : ((openControl_ || external_ == GenTL::DEVICE_ACCESS_CONTROL) ? 2 : 0);
    registers_.memory().WriteUInt(kGevCcp, 4, ccp, true);
}

// GenTL 1.5 added the "busy" and "open by this process" states; older
// producers tell only what another opener could still get.
GenTL::DEVICE_ACCESS_STATUS VirtualCamera::AccessStatus() const {
    std::lock_guard<std::recursive_mutex> lock(registers_.mutex());
    if (!plugged_ || Clock::now() < vanishedUntil_)
        return GenTL::DEVICE_ACCESS_STATUS_NOACCESS;
    const bool exclusive = openExclusive_ > 0 || external_ == GenTL::DEVICE_ACCESS_EXCLUSIVE;
    const bool control = openControl_ > 0 || external_ == GenTL::DEVICE_ACCESS_CONTROL;
    // This process's own openings are tested before the outside holder, so BUSY is left for a
    // camera held by another application.
    if (AtLeast(1, 5)) {
        if (openExclusive_ || openControl_)
            return GenTL::DEVICE_ACCESS_STATUS_OPEN_READWRITE;
        if (openReadOnly_)
            return GenTL::DEVICE_ACCESS_STATUS_OPEN_READONLY;
        if (exclusive || control)
            return GenTL::DEVICE_ACCESS_STATUS_BUSY;
        return GenTL::DEVICE_ACCESS_STATUS_READWRITE;
    }
    if (exclusive)
        return GenTL::DEVICE_ACCESS_STATUS_NOACCESS;
    // Read-only is what Open still grants while someone has control.
    if (control)
        return GenTL::DEVICE_ACCESS_STATUS_READONLY;
    return GenTL::DEVICE_ACCESS_STATUS_READWRITE;
}

// Spends one prepared busy answer per call: with busyAccessAnswers at 2, two calls report BUSY and
// the third gives the real status. An unplugged camera spends none.
GenTL::DEVICE_ACCESS_STATUS VirtualCamera::AccessStatusForDevice() {
    std::lock_guard<std::recursive_mutex> lock(registers_.mutex());
    if (plugged_ && params_.busyAccessAnswers > 0) {
        --params_.busyAccessAnswers;
        return GenTL::DEVICE_ACCESS_STATUS_BUSY;
    }
    return AccessStatus();
}

// Accepts an id or a name, but the counts are stored by id as BeforeRead writes them. An unknown
// feature gives 0 and not an error, the same as one that has not been read.
uint64_t VirtualCamera::ReadCount(const std::string& feature) {
    std::lock_guard<std::recursive_mutex> lock(registers_.mutex());
    const FeatureDef* row = registers_.table().FindByIdOrName(feature);
    if (!row)
        return 0;
    auto it = readCounts_.find(row->id);
    return it == readCounts_.end() ? 0 : it->second;
}

void VirtualCamera::SetUserName(const std::string& name) {
    std::lock_guard<std::recursive_mutex> lock(registers_.mutex());
    identity_.userName = name;
    registers_.SetString("DeviceUserID", name);
    // The default is changed too, so that ResetToDefaults brings back this name and not the one
    // from the table.
    registers_.table().Get("DeviceUserID").stringDefault = name;
}

// Belongs before the bytes are stored, with AfterSetupWrite as its counterpart afterwards. The
// check comes first, so one that throws also prevents the preparation step.
void VirtualCamera::CheckSetupWrite(uint64_t address, size_t size) {
    std::lock_guard<std::recursive_mutex> lock(registers_.mutex());
    setup_.CheckWrite(registers_.memory(), address, size);
    setup_.BeforeWrite(registers_.memory(), address, size);
}

void VirtualCamera::AfterSetupWrite(uint64_t address, size_t size) {
    std::lock_guard<std::recursive_mutex> lock(registers_.mutex());
    // Some setup writes ask for a restart, which is carried out as a full camera reset. Reset
    // works under the lock already held here.
    if (setup_.AfterWrite(registers_.memory(), address, size) == SetupAction::Restart)
        Reset();
}

bool VirtualCamera::SetupValue(const std::string& name, uint64_t& value) {
    std::lock_guard<std::recursive_mutex> lock(registers_.mutex());
    return setup_.Value(name, registers_.memory(), value);
}

void VirtualCamera::SetFlashEraseIgnored(uint32_t count) {
    std::lock_guard<std::recursive_mutex> lock(registers_.mutex());
    setup_.SetFlashEraseIgnored(count);
}

void VirtualCamera::SetSectionUnlockWord(uint32_t word) {
    std::lock_guard<std::recursive_mutex> lock(registers_.mutex());
    setup_.SetSectionUnlockWord(word);
}

void VirtualCamera::SetManufacturerInfo(const std::string& text) {
    std::lock_guard<std::recursive_mutex> lock(registers_.mutex());
    identity_.manufacturerInfo = text;
    // The identity changes in either case; the register is touched only where the camera's table
    // has this row.
    if (registers_.table().Find("DeviceManufacturerInfo"))
        registers_.SetString("DeviceManufacturerInfo", text);
}

void VirtualCamera::SetLatestFirmware(const std::string& version) {
    std::lock_guard<std::recursive_mutex> lock(registers_.mutex());
    identity_.latestFirmware = version;
}

void VirtualCamera::SetFirmwareVersion(const std::string& version) {
    std::lock_guard<std::recursive_mutex> lock(registers_.mutex());
    identity_.firmwareVersion = version;
    // "FW=<version>" leads the maker's manufacturer information.
    std::string& info = identity_.manufacturerInfo;
    // Replaces the first field and keeps the rest: "FW=1.0;HW=3" with version 2.0 becomes
    // "FW=2.0;HW=3". Without a semicolon the whole text is replaced, and a text with another
    // beginning stays as it is.
    if (info.rfind("FW=", 0) == 0) {
        const size_t end = info.find(';');
        info = "FW=" + version + (end == std::string::npos ? "" : info.substr(end));
    }
    for (const auto& [feature, text] : {std::pair<const char*, std::string>{"DeviceFirmwareVersion", version},
                                        {"DeviceManufacturerInfo", info}}) {
        registers_.SetString(feature, text);
        registers_.table().Get(feature).stringDefault = text; // survives a reset
    }
}

CameraParams VirtualCamera::params() const {
    std::lock_guard<std::recursive_mutex> lock(registers_.mutex());
    return params_;
}

// Replaces the whole set, including the counters this class keeps in it, such as resets and
// firmwareUpdates. To change one setting, take params(), edit the copy and pass it back.
void VirtualCamera::SetParams(const CameraParams& params) {
    std::lock_guard<std::recursive_mutex> lock(registers_.mutex());
    params_ = params;
}

// Adds one text line per write: address, size, data in hex, result. Two bytes 00 06 at address
// 0x10 with result 0 give "0x10 2 0006 -> 0".
void VirtualCamera::LogWrite(uint64_t address, const void* data, size_t size, GenTL::GC_ERROR result) {
    std::lock_guard<std::recursive_mutex> lock(registers_.mutex());
    if (writeLog_.size() > (64u << 20))
        writeLog_.clear(); // a test that never reads the log must not exhaust memory
    // Large enough for the longest head: "0x", 16 hex digits, 20 decimal digits, two spaces and
    // the terminator make 41 characters.
    char head[48];
    std::snprintf(head, sizeof head, "0x%" PRIx64 " %zu ", address, size);
    writeLog_ += head;
    static const char kHex[] = "0123456789abcdef";
    const auto* p = static_cast<const uint8_t*>(data);
    // At most 1024 bytes are written out, while the size in the head still gives the full length.
    for (size_t i = 0; i < size && i < 1024; ++i) {
        writeLog_ += kHex[p[i] >> 4];
        writeLog_ += kHex[p[i] & 15];
    }
    writeLog_ += " -> " + std::to_string(result) + "\n";
}

std::string VirtualCamera::WriteLogText() const {
    std::lock_guard<std::recursive_mutex> lock(registers_.mutex());
    return writeLog_;
}

void VirtualCamera::ClearWriteLog() {
    std::lock_guard<std::recursive_mutex> lock(registers_.mutex());
    writeLog_.clear();
}

std::vector<std::string> VirtualCamera::ExtraUrls() const {
    std::lock_guard<std::recursive_mutex> lock(registers_.mutex());
    return extraUrls_;
}

void VirtualCamera::SetExtraUrls(std::vector<std::string> urls) {
    std::lock_guard<std::recursive_mutex> lock(registers_.mutex());
    extraUrls_ = std::move(urls);
}

uint32_t VirtualCamera::StreamCount() const {
    std::lock_guard<std::recursive_mutex> lock(registers_.mutex());
    return streamCount_;
}

void VirtualCamera::SetStreamCount(uint32_t count) {
    std::lock_guard<std::recursive_mutex> lock(registers_.mutex());
    streamCount_ = count;
    if (identity_.IsGigE())
        registers_.memory().WriteUInt(kGevStreamChannels, 4, count, true);
}

// Picked up by StartAcquisition, so a running acquisition keeps its pace.
void VirtualCamera::SetUnlimitedRate(bool unlimited) {
    std::lock_guard<std::recursive_mutex> lock(registers_.mutex());
    unlimited_ = unlimited;
}

void VirtualCamera::SetChunkDescriptors(bool reported) {
    std::lock_guard<std::recursive_mutex> lock(registers_.mutex());
    chunkDescriptors_ = reported;
}

bool VirtualCamera::ChunkDescriptors() const {
    std::lock_guard<std::recursive_mutex> lock(registers_.mutex());
    return chunkDescriptors_;
}

// Translates the name of the source into its enumeration value and offers it to both triggers.
// Returns false if TriggerSource has no entry of that name.
bool VirtualCamera::FireTrigger(const std::string& source) {
    int64_t value = -1;
    {
        std::lock_guard<std::recursive_mutex> lock(registers_.mutex());
        for (const EnumEntryDef& e : registers_.table().Get("TriggerSource").entries) {
            if (e.name == source)
                value = e.value;
        }
    }
    if (value < 0)
        return false;
    // The numbers are the trigger selector's elements: 0 is the frame trigger and 1 the
    // acquisition trigger, as StartAcquisition reads them. The lock scope above has ended by now.
    engine_->Trigger(0, value);
    engine_->Trigger(1, value);
    return true;
}

// The same sum as the PayloadSize formula of the description file.
size_t VirtualCamera::PayloadSize() const {
    std::lock_guard<std::recursive_mutex> lock(registers_.mutex());
    const RegisterSpace& r = registers_;
    const uint64_t w = uint64_t(r.GetInt("Width")), h = uint64_t(r.GetInt("Height"));
    // Bits 16 to 23 of the format code hold the bits per pixel: 0x010C0047 gives 0x0C, which is
    // 12. For 640 x 480 pixels the image part is then 460800 bytes.
    const uint64_t bits = (uint64_t(r.GetInt("PixelFormat")) >> 16) & 255;
    // Names longer than a short string are made once: asked for every buffer.
    static const std::string kSecondImage = "zkComponentSecondImageEnable", kJpeg = "zkComponentJpegEnable";
    // The switches are 0 or 1, so multiplying by them adds an optional part or nothing. The second
    // image counts one byte per pixel, while the JPEG and chunk parts count their maximum, because
    // their real size varies.
    return size_t((w * h * bits + 7) / 8 + uint64_t(r.GetInt(kSecondImage)) * w * h +
                  uint64_t(r.GetInt(kJpeg)) * kMaxJpegBytes +
                  uint64_t(r.GetInt("ChunkModeActive")) * kMaxChunkTrailer);
}

void VirtualCamera::AddEventSink(const std::shared_ptr<EventObject>& event) {
    std::lock_guard<std::recursive_mutex> lock(registers_.mutex());
    // The camera holds weak references, so it does not keep sinks alive. Dead ones are cleared out
    // here, which stops the list from growing as clients come and go.
    eventSinks_.erase(
        std::remove_if(eventSinks_.begin(), eventSinks_.end(), [](const auto& w) { return w.expired(); }),
        eventSinks_.end());
    eventSinks_.push_back(event);
}

// The geometry and format of an acquisition, read when it starts. The
// rendered pattern is kept for the next start with the same format.
std::shared_ptr<const FrameFormat> VirtualCamera::FormatNow() {
    RegisterSpace& r = registers_;
    auto f = std::make_shared<FrameFormat>();
    f->pixelFormat = uint64_t(r.GetInt("PixelFormat"));
    f->width = uint32_t(r.GetInt("Width"));
    f->height = uint32_t(r.GetInt("Height"));
    f->offsetX = uint32_t(r.GetInt("OffsetX"));
    f->offsetY = uint32_t(r.GetInt("OffsetY"));
    f->imageBytes = ImageBytes(f->pixelFormat, f->width, f->height);
    f->bigEndian = r.bigEndian();
    f->chunkMode = r.GetInt("ChunkModeActive") != 0;
    const FeatureDef& enable = r.table().Get("ChunkEnable");
    // Element e becomes bit e of the mask, and the limit of 32 keeps the shift inside the 32-bit
    // mask.
    for (uint32_t e = 0; e < enable.elementCount && e < 32; ++e) {
        if (r.GetInt(enable, e))
            f->chunkMask |= 1u << e;
    }
    f->chunkMask |= 1u; // the image chunk is always there
    // A fingerprint of the chunk selection, format and size, so a changed layout gets another id.
    // The fields overlap and are mixed with XOR, so they cannot be read back from it. Zero is
    // replaced by 1 below.
    f->chunkLayoutId =
        (uint64_t(f->chunkMask) << 32) ^ (f->pixelFormat << 8) ^ (uint64_t(f->width) << 16) ^ f->height;
    if (f->chunkLayoutId == 0)
        f->chunkLayoutId = 1;
    f->secondImage = r.GetInt("zkComponentSecondImageEnable") != 0;
    f->jpeg = r.GetInt("zkComponentJpegEnable") != 0;
    if (identity_.IsGigE()) {
        const uint32_t packet = uint32_t(r.GetInt("GevSCPSPacketSize"));
        // A packet size of 1500 leaves 1464 bytes. Sizes up to 36 are taken as they are, since the
        // unsigned subtraction would give zero or wrap around.
        f->packetPayload = packet > 36 ? packet - 36 : packet; // less the IP, UDP and GVSP headers
    }
    f->payloadSize = PayloadSize();
    const std::shared_ptr<const FrameFormat>& last = lastFormat_;
    // These five values are the whole input of RenderPattern, so equal values mean an equal
    // picture. A change in chunks or packet size alone does not cause new rendering.
    if (last && last->pixelFormat == f->pixelFormat && last->width == f->width && last->height == f->height &&
        last->offsetX == f->offsetX && last->offsetY == f->offsetY) {
        // The pixel buffers are now shared with the earlier format, whose frames may still be in
        // use, so they must not be modified after rendering.
        f->image = last->image;
        f->second = last->second;
    } else {
        auto image = std::make_shared<std::vector<uint8_t>>(f->imageBytes);
        RenderPattern(f->pixelFormat, f->width, f->height, f->offsetX, f->offsetY, image->data());
        f->image = image;
        // The second image is Mono8 whatever the main format is, one byte per pixel, which matches
        // the amount PayloadSize adds for it.
        auto second = std::make_shared<std::vector<uint8_t>>(size_t(f->width) * f->height);
        RenderPattern(0x01080001, f->width, f->height, f->offsetX, f->offsetY, second->data());
        f->second = second;
    }
    lastFormat_ = f;
    return f;
}

// AcquisitionStart: the settings in force now decide the acquisition.
void VirtualCamera::StartAcquisition() {
    RegisterSpace& r = registers_;
    AcquisitionSettings s;
    s.format = FormatNow();
    switch (r.GetInt("AcquisitionMode")) {
    case 1: // SingleFrame
        s.frames = 1;
        break;
    case 2: // MultiFrame
        s.frames = uint64_t(r.GetInt("AcquisitionFrameCount"));
        break;
    default: // Continuous
        // Zero stands for an acquisition without a frame limit.
        s.frames = 0;
    }
    // The name of the rate switch depends on the camera model; the maker's own feature is
    // preferred where the table has it.
    const char* rateEnable = r.table().Find("zkAcquisitionFrameRateEnable") ? "zkAcquisitionFrameRateEnable"
                                                                            : "AcquisitionFrameRateEnable";
    // With the rate switched on, 50 frames per second give 20000 microseconds. Otherwise the
    // exposure time sets the pace, as if each exposure followed the last directly.
    const double periodUs =
        r.GetInt(rateEnable) ? 1e6 / r.GetFloat("AcquisitionFrameRate") : r.GetFloat("ExposureTime");
    s.interval = std::chrono::microseconds(int64_t(periodUs));
    s.unlimited = unlimited_;
    s.frameTrigger = r.GetInt("TriggerMode", 0) != 0;
    s.frameTriggerSource = r.GetInt("TriggerSource", 0);
    s.acquisitionTrigger = r.GetInt("TriggerMode", 1) != 0;
    s.acquisitionTriggerSource = r.GetInt("TriggerSource", 1);
    engine_->StartAcquisition(std::move(s));
}

// Stamps a frame with the time and with the exposure and gain in force at that moment, all under
// one lock, so a register write cannot fall between them.
void VirtualCamera::FillFrameValues(Frame& frame) {
    std::lock_guard<std::recursive_mutex> lock(registers_.mutex());
    frame.timestampTicks = TimestampTicks();
    // At a timestamp frequency of 125 MHz, 1250 ticks become 10000 ns.
    frame.timestampNs = uint64_t(double(frame.timestampTicks) * 1e9 / double(identity_.timestampFrequency));
    const FeatureTable& t = registers_.table();
    frame.exposureUs = registers_.GetFloat(t.Get(exposureTime_), 0);
    frame.gain = registers_.GetFloat(t.Get(gain_), 0);
}

// A camera event as the GigE Vision event record: event id at 2, block id
// at 6, timestamp at 8, in the camera's byte order.
void VirtualCamera::SendEvent(uint16_t eventId, uint32_t notificationElement, uint64_t frameId) {
    std::vector<std::shared_ptr<EventObject>> sinks;
    EventItem item;
    {
        std::lock_guard<std::recursive_mutex> lock(registers_.mutex());
        // The element selects the notification switch of this kind of event; if it is off, the
        // event is dropped without a trace.
        if (registers_.GetInt(registers_.table().Get(eventNotification_), notificationElement) == 0)
            return;
        for (const auto& w : eventSinks_) {
            // The strong references taken here keep the sinks alive until Push has been called,
            // even if their owners let go meanwhile.
            if (auto e = w.lock())
                sinks.push_back(e);
        }
        if (sinks.empty())
            return;
        // A small register map serves as a scratch record, so that its WriteUInt takes care of the
        // byte order.
        RegisterMap record;
        record.AddRegion(0, 16, true);
        const bool big = registers_.bigEndian();
        record.WriteUInt(2, 2, eventId, big);
        // The block id field has 16 bits, so frame 65537 appears as 1.
        record.WriteUInt(6, 2, frameId & 0xFFFF, big);
        record.WriteUInt(8, 8, TimestampTicks(), big);
        const uint8_t* p = record.Find(0, 16);
        item.numericId = eventId;
        item.value.assign(p, p + 16);
    }
    // The sinks are called after the lock scope, so a slow receiver does not hold up register
    // access through it.
    for (const auto& e : sinks)
        e->Push(item);
}

void VirtualCamera::OnFrameMade(const Frame& frame) {
    // The element, 0 for exposure end and 1 for acquisition end, must agree with the order of the
    // event selector in the feature table.
    SendEvent(kEventExposureEnd, 0, frame.frameId);
}

void VirtualCamera::OnAcquisitionEnded(uint64_t lastFrameId) {
    SendEvent(kEventAcquisitionEnd, 1, lastFrameId);
}

uint64_t VirtualCamera::TimestampTicks() const {
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - epoch_).count();
    // Computed in floating point because nanoseconds times frequency would overflow 64 bits: at
    // 125 MHz after about 147 seconds. The price is rounding once the product needs more than 53
    // bits.
    return static_cast<uint64_t>(double(ns) * double(identity_.timestampFrequency) / 1e9);
}

// Returns a copy; an unknown file and an empty file both give an empty result.
std::vector<uint8_t> VirtualCamera::FileContents(int64_t file) const {
    std::lock_guard<std::recursive_mutex> lock(registers_.mutex());
    auto it = files_.find(file);
    return it == files_.end() ? std::vector<uint8_t>() : it->second;
}

void VirtualCamera::BeforeRead(RegisterSpace& r, const FeatureDef& row, uint32_t) {
    ++readCounts_[row.id];
    // The size is worked out when it is read, because file operations change the contents without
    // touching this register.
    if (row.id == "FileSize") {
        auto it = files_.find(r.GetInt("FileSelector"));
        r.SetInt(row, it == files_.end() ? 0 : int64_t(it->second.size()), 0);
    }
}

// Refuses values a camera would refuse: outside the range, off the
// increment, not an entry; geometry that leaves the sensor.
void VirtualCamera::CheckRange(RegisterSpace& r, const FeatureDef& row, uint32_t element) {
    auto refuse = [&](const std::string& why) { Fail(GenTL::GC_ERR_INVALID_VALUE, row.name + ": " + why); };
    switch (row.kind) {
    case Kind::Integer:
    case Kind::MaskedInteger: {
        // Integer rows without a declared range take whatever fits their register.
        if (!row.hasRange)
            return;
        const int64_t v = r.GetInt(row, element);
        if (v < row.minimum || v > row.maximum)
            refuse(std::to_string(v) + " is outside " + std::to_string(row.minimum) + ".." +
                   std::to_string(row.maximum));
        // Steps count from the minimum and not from zero: with a minimum of 16 and a step of 8, 24
        // passes and 20 is refused.
        if (row.increment > 1 && (v - row.minimum) % row.increment != 0)
            refuse(std::to_string(v) + " is not on the increment " + std::to_string(row.increment));
        for (const int64_t refused : row.refusedValues)
            if (v == refused)
                refuse("the device does not take " + std::to_string(v));
        return;
    }
    case Kind::Boolean: {
        const int64_t v = r.GetInt(row, element);
        if (v != 0 && v != 1)
            refuse("a boolean is 0 or 1");
        return;
    }
    case Kind::Enumeration: {
        const int64_t v = r.GetInt(row, element);
        for (const EnumEntryDef& e : row.entries) {
            if (e.value == v) {
                // An entry can be listed and still be refused, if it is not implemented or not
                // available at present.
                if (!e.implemented || !e.available)
                    refuse("entry " + e.name + " is not available");
                return;
            }
        }
        refuse(std::to_string(v) + " is no entry");
        return;
    }
    case Kind::Float: {
        const double v = r.GetFloat(row.id, element);
        // NaN needs its own test, since its comparisons with both bounds are false and it would
        // pass. Bounds count when the maximum is above the minimum.
        if (std::isnan(v) || (row.fMaximum > row.fMinimum && (v < row.fMinimum || v > row.fMaximum)))
            refuse("value outside the range");
        return;
    }
    default:
        return;
    }
}

// Judges the new value by reading it back from the registers, so it must already be stored when
// this runs. A refusal is reported by Fail and not by a return value.
void VirtualCamera::CheckWrite(RegisterSpace& r, const FeatureDef& row, uint32_t element) {
    if (row.lockedByTL && engine_->Acquiring())
        Fail(GenTL::GC_ERR_ACCESS_DENIED, row.name + " cannot change while the camera acquires");
    CheckRange(r, row, element);
    if (row.id == "Width" || row.id == "OffsetX") {
        // Both writes test the sum, so the order matters to a client: with a WidthMax of 2448 and
        // an OffsetX of 500, a Width of 2000 is refused until the offset has been lowered.
        if (r.GetInt("Width") + r.GetInt("OffsetX") > r.GetInt("WidthMax"))
            Fail(GenTL::GC_ERR_INVALID_VALUE, row.name + ": Width and OffsetX leave the sensor");
    }
    if (row.id == "Height" || row.id == "OffsetY") {
        if (r.GetInt("Height") + r.GetInt("OffsetY") > r.GetInt("HeightMax"))
            Fail(GenTL::GC_ERR_INVALID_VALUE, row.name + ": Height and OffsetY leave the sensor");
    }
    // Selector value 0 is the factory set; LoadUserSet relies on its not having been saved when it
    // falls back to the defaults.
    if (row.id == "UserSetSave" && r.GetInt("UserSetSelector") == 0)
        Fail(GenTL::GC_ERR_ACCESS_DENIED, "the Default user set cannot be overwritten");
}

// Carries out the effect of a write, chosen by row id. Rows that are not named here have no effect
// beyond the stored value.
void VirtualCamera::AfterWrite(RegisterSpace& r, const FeatureDef& row, uint32_t element) {
    if (row.id == "AcquisitionStart") {
        StartAcquisition();
    } else if (row.id == "AcquisitionStop") {
        // A stop without a running acquisition does nothing, so no end event is sent for it.
        if (engine_->Acquiring()) {
            engine_->StopAcquisition();
            SendEvent(kEventAcquisitionEnd, 1, 0);
        }
    } else if (row.id == "TriggerSoftware") {
        engine_->Trigger(int(element), 0); // TriggerSource "Software" is 0
    } else if (row.id == "DeviceReset") {
        Reset();
    } else if (row.id == "zkDefectivePixelCount") {
        // The stored list ends at the new count: later entries hold no pixel.
        const int64_t count = r.GetInt(row, 0);
        const FeatureDef& x = r.table().Get("zkDefectivePixelOffsetX");
        const FeatureDef& y = r.table().Get("zkDefectivePixelOffsetY");
        // A count of 3 clears the elements from 3 on. A negative count is treated as 0, since its
        // conversion to unsigned would give a huge start index and clear nothing.
        for (uint32_t e = uint32_t(std::max<int64_t>(count, 0)); e < x.elementCount; ++e) {
            r.SetInt(x, -1, e);
            r.SetInt(y, -1, e);
        }
    } else if (row.id == "TimestampLatch") {
        r.SetInt("TimestampLatchValue", int64_t(TimestampTicks()));
    } else if (row.id == "TimestampReset") {
        // TimestampTicks counts from epoch_, so moving it to now restarts the clock at zero.
        epoch_ = Clock::now();
    } else if (row.id == "UserSetSave") {
        SaveUserSet(r.GetInt("UserSetSelector"));
    } else if (row.id == "UserSetLoad") {
        LoadUserSet(r.GetInt("UserSetSelector"));
    } else if (row.id == "FileOperationExecute") {
        ExecuteFileOperation();
    } else if (row.id == "DeviceUserID") {
        identity_.userName = r.GetString("DeviceUserID");
        r.table().Get("DeviceUserID").stringDefault = identity_.userName; // survives a reset
    }
}

// A reset: the camera drops every connection and is gone for a while; it
// comes back with its power-up settings.
void VirtualCamera::Reset() {
    ++params_.resets;
    // New firmware takes effect at the reset after the flash, and the user sets saved under the
    // old one are lost with it.
    if (firmwareFlashed_) {
        userSets_.clear();
        firmwareFlashed_ = false;
    }
    engine_->StopAcquisition();
    engine_->PowerUp();
    vanishedUntil_ = Clock::now() + resetVanishTime_;
    openReadOnly_ = openControl_ = openExclusive_ = 0;
    openFiles_.clear();
    // The order matters: the defaults overwrite the registers, WriteBootstrap restores the values
    // that no feature row holds, and the startup set is laid over both. Startup set 0 needs no
    // load, as the defaults are already in place.
    registers_.ResetToDefaults();
    WriteBootstrap();
    const int64_t startup = registers_.GetInt("UserSetDefault");
    if (startup != 0)
        LoadUserSet(startup);
    // Reset can run in the middle of a register write with the lock held, so the listener is not
    // called here. DeliverPendingNotifications picks up the flag later.
    lostPending_ = true;
}

// Stores the raw bytes of the streamable register rows one after another in table order, with no
// names or lengths. LoadUserSet must therefore use the same filter and the same order. Saving
// again replaces the old contents.
void VirtualCamera::SaveUserSet(int64_t set) {
    std::vector<uint8_t>& bytes = userSets_[set];
    bytes.clear();
    for (const FeatureDef& row : registers_.table().rows()) {
        if (!row.streamable || !row.IsRegisterBacked() || !row.port.empty())
            continue;
        // Covers all elements of a selected feature, not just the one its selector points at.
        const size_t n = size_t(row.length) * row.elementCount;
        const uint8_t* p = registers_.memory().Find(row.address, n);
        if (p)
            bytes.insert(bytes.end(), p, p + n);
    }
}

void VirtualCamera::LoadUserSet(int64_t set) {
    auto it = userSets_.find(set);
    if (it == userSets_.end()) {
        registers_.ResetToDefaults(); // a set never saved holds the factory settings
        WriteBootstrap();
        return;
    }
    size_t offset = 0;
    for (const FeatureDef& row : registers_.table().rows()) {
        if (!row.streamable || !row.IsRegisterBacked() || !row.port.empty())
            continue;
        const size_t n = size_t(row.length) * row.elementCount;
        uint8_t* p = registers_.memory().Find(row.address, n);
        // The test against the stored size keeps the copy inside the saved bytes; a row that does
        // not fit keeps its present value.
        if (p && offset + n <= it->second.size()) {
            // Copies straight into register memory, so CheckWrite and AfterWrite do not run for
            // the restored values.
            std::memcpy(p, it->second.data() + offset, n);
            offset += n;
        }
    }
}

// FileOperationExecute: runs the selected operation on the selected file
// with the offset, length and buffer registers, as SFNC file access does.
void VirtualCamera::ExecuteFileOperation() {
    RegisterSpace& r = registers_;
    const int64_t file = r.GetInt("FileSelector");
    const int64_t op = r.GetInt("FileOperationSelector");
    const uint64_t offset = uint64_t(r.GetInt("FileAccessOffset"));
    // Caps a transfer at 512 bytes. A negative length turns into a huge unsigned number and is cut
    // to 512 as well.
    const uint64_t length = std::min<uint64_t>(uint64_t(r.GetInt("FileAccessLength")), 512);
    const FeatureDef& buffer = r.table().Get("FileAccessBuffer");
    // Stays false for an unknown file, an unknown operation or a failed condition, and all of them
    // end in the same status of 1.
    bool ok = false;
    int64_t result = 0;
    auto it = files_.find(file);
    if (it != files_.end()) {
        std::vector<uint8_t>& data = it->second;
        const bool isOpen = openFiles_.count(file) > 0;
        // The open mode decides what is allowed: 0 refuses writing, 1 refuses reading, and other
        // modes permit both.
        const int64_t mode = isOpen ? openFiles_[file] : -1;
        switch (op) {
        case 0: // Open
            // A file can be open once; a second Open fails until it has been closed.
            if (!isOpen) {
                const int64_t m = r.GetInt("FileOpenMode");
                openFiles_[file] = m;
                if (m == 1)
                    data.clear(); // writing starts a new file
                ok = true;
            }
            break;
        case 1: // Close
            ok = openFiles_.erase(file) > 0;
            break;
        case 2: // Read
            // Reading at or beyond the end fails, while a read across the end is shortened: 64
            // bytes from offset 90 of a 100-byte file return 10.
            if (isOpen && mode != 1 && offset < data.size()) {
                const uint64_t n = std::min<uint64_t>(length, data.size() - offset);
                std::memcpy(r.memory().Find(buffer.address, buffer.length), data.data() + offset, n);
                result = int64_t(n);
                ok = true;
            }
            break;
        case 3: // Write
            if (isOpen && mode != 0 && offset + length <= kFileCapacity) {
                // The file grows to hold the new bytes, and resize fills a gap with zeros: 4 bytes
                // at offset 10 of an empty file make it 14 bytes long. Writing inside the file
                // does not shorten it.
                if (data.size() < offset + length)
                    data.resize(offset + length);
                std::memcpy(data.data() + offset, r.memory().Find(buffer.address, buffer.length), length);
                result = int64_t(length);
                ok = true;
            }
            break;
        case 4: // Delete
            if (!isOpen) {
                // Empties the file but keeps its entry, so that it can be opened and written
                // again.
                data.clear();
                ok = true;
            }
            break;
        case 5: // ZkFlashWrite: the maker's cameras commit a written firmware file
            // The file must be closed and must have contents. flashFailures prepares failures: at
            // 2, two attempts fail and the third can succeed. The count drops with each attempt,
            // whatever the reason for its failure.
            ok = !isOpen && !data.empty() && params_.flashFailures == 0;
            if (params_.flashFailures > 0)
                --params_.flashFailures;
            if (ok) {
                ++params_.firmwareUpdates;
                // The flash itself leaves the settings alone; Reset reads this flag and then
                // discards the user sets.
                firmwareFlashed_ = true;
            }
            break;
        default:
            break;
        }
    }
    r.SetInt("FileOperationStatus", ok ? 0 : 1);
    // The number of bytes moved by a read or write; other operations and failures leave it at 0.
    r.SetInt("FileOperationResult", result);
}

} // namespace zksim
