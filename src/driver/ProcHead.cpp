/*
 * Mirrors one request between members held here and its entries in the component store. The
 * constructor looks up the store handles and reads the present values; after that the setters
 * compare against the cached members and mark what changed, and CollectInfo turns the marks and
 * the step results into one list of writes. ApplySetting starts from the handle that
 * SetRequestControlSettingHandles stores, and keeps the setting's layout for as long as the change
 * counter and the global layout generation stand still. CreateBufferParts has to make a part
 * before UpdateBufferParts fills it. State, lock count and result entries are handled under lock_.
 */
#include "driver/ProcHead.h"

#include "driver/Buffer.h"
#include "driver/Driver.h"
#include "driver/EDriver.h"
#include "driver/ImageBuffer.h"
#include "driver/PropertyValues.h"
#include "driver/StoreLock.h"
#include "driver/TreeUtilities.h"
#include "foundation/FormatString.h"
#include "foundation/LogMsgWriter.h"
#include "foundation/PropertyAccess.h"

#include <algorithm>
#include <atomic>
#include <initializer_list>
#include <mutex>
#include <stdexcept>

namespace zk {
namespace {

// Moved whenever settings are created or removed (ForgetSettingLayouts).
std::atomic<uint32_t> g_settingLayoutGeneration{1};

// One bit of dirty_ for each cached value: the value's setter raises it, CollectInfo queues the
// value and then clears the whole mask.
enum InfoBit : uint32_t {
    kBitFrameID = 0x01,
    kBitFrameNr = 0x02,
    kBitExposeTime = 0x04,
    kBitExposeStart = 0x08,
    kBitTimeStamp = 0x10,
    kBitGain = 0x20,
    kBitMissingData = 0x40,
    kBitVideoChannel = 0x80
};

// The upper 16 bits of a handle name the list, the lower 16 the position in it: At(0x00120000, 3)
// gives 0x00120003. The result is computed without asking the store, so the entry may not exist.
uint32_t At(uint32_t first, uint16_t position) {
    return (first & 0xFFFF0000u) | position;
}

// The entry at `position` of the list whose first entry is `first`, or the
// invalid handle when the slot is empty.
uint32_t EntryOrInvalid(uint32_t first, uint16_t position) {
    // At would join the upper half of the invalid handle with a position and yield a number that
    // no longer reads as invalid, so this case is caught first.
    if (first == kInvalidHandle)
        return kInvalidHandle;
    const uint32_t h = At(first, position);
    return IsComponentValid(h) ? h : kInvalidHandle;
}

uint32_t FirstChildOrInvalid(uint32_t list) {
    return list == kInvalidHandle ? kInvalidHandle : GetFirstChild(list);
}

// Returns true only when the value changed, which keeps an unchanged value from causing a store
// write. A NaN never equals itself and therefore counts as a change on each call.
template <typename T>
bool Update(T& cached, T value) {
    if (cached == value)
        return false;
    cached = value;
    return true;
}

bool IsImageDataType(uint32_t type) {
    return type >= 1 && type <= 9;
}

bool IsCompressedDataType(uint32_t type) {
    return type == 1000 || type == 1001;
}

// Shows or hides the group of a buffer part list; the group's visibility is
// read from its first entry and changed only when it differs.
void SetGroupVisibility(uint32_t first, std::initializer_list<uint16_t> group, bool visible) {
    // The first entry speaks for the whole group, so the group must not be empty and its entries
    // must be switched together.
    const bool hidden = (GetComponentFlags(At(first, *group.begin())) & ZKPROP_FLAG_INVISIBLE) != 0;
    // The two flags are opposites, so unequal means nothing is left to do: hidden true with
    // visible false returns here, hidden true with visible true goes on to show the group.
    if (hidden != visible)
        return;
    for (const uint16_t position : group)
        ChangeComponentFlags(At(first, position), visible ? 0 : 1, ZKPROP_FLAG_INVISIBLE);
}

} // namespace

// The request number is the position part of the list's handle: 0x00050003 is request 3. Entries
// the store does not have stay kInvalidHandle, and the reads below skip them.
CProcHead::CProcHead(uint32_t requestList, CDriver* driver)
    : chainLayout_(ibpfMono8)
    , captureLayout_(ibpfMono8)
    , requestList_(requestList)
    , driver_(driver)
    , requestNumber_(static_cast<int32_t>(requestList & 0xFFFFu)) {
    ForgetStepBases();
    const uint32_t first = GetFirstChild(requestList);
    stateProperty_ = EntryOrInvalid(first, kState);
    resultProperty_ = EntryOrInvalid(first, kResult);
    const uint32_t info = EntryOrInvalid(first, kInfo);
    infoFirst_ = FirstChildOrInvalid(info);
    infoFrameNr_ = EntryOrInvalid(infoFirst_, kFrameNr);
    infoExposeTime_ = EntryOrInvalid(infoFirst_, kExposeTime_us);
    infoFrameID_ = EntryOrInvalid(infoFirst_, kFrameID);
    infoExposeStart_ = EntryOrInvalid(infoFirst_, kExposeStart_us);
    infoTimeStamp_ = EntryOrInvalid(infoFirst_, kTimeStamp_us);
    infoGain_ = EntryOrInvalid(infoFirst_, kGain_dB);
    infoMissingData_ = EntryOrInvalid(infoFirst_, kMissingData_pc);
    infoVideoChannel_ = EntryOrInvalid(infoFirst_, kVideoChannel);
    resultsList_ = EntryOrInvalid(infoFirst_, kImageProcessingResults);
    resultsFirst_ = FirstChildOrInvalid(resultsList_);

    // The cached values start out equal to the store. A setter called later with the value already
    // published then sets no bit and costs no write.
    if (infoFrameNr_ != kInvalidHandle)
        frameNr_ = ReadInt64Property(infoFrameNr_);
    if (infoExposeTime_ != kInvalidHandle)
        exposeTime_us_ = ReadIntProperty(infoExposeTime_);
    if (infoFrameID_ != kInvalidHandle)
        frameID_ = ReadInt64Property(infoFrameID_);
    if (infoExposeStart_ != kInvalidHandle)
        exposeStart_us_ = ReadIntProperty(infoExposeStart_);
    if (infoTimeStamp_ != kInvalidHandle)
        timeStamp_us_ = ReadInt64Property(infoTimeStamp_);
    if (infoGain_ != kInvalidHandle)
        gain_dB_ = ReadDoubleProperty(infoGain_);
    if (infoMissingData_ != kInvalidHandle)
        missingData_pc_ = ReadDoubleProperty(infoMissingData_);
    if (infoVideoChannel_ != kInvalidHandle)
        videoChannel_ = ReadIntProperty(infoVideoChannel_);
    // SetResult compares with this copy, so it has to start from what the store holds.
    if (resultProperty_ != kInvalidHandle)
        result_ = ReadIntProperty(resultProperty_);

    // Only the position of RequestInfo is kept, taken from the template. ApplySetting combines it
    // with the first entry of whichever setting is in use, so settings must keep the template's
    // order up to this entry.
    uint32_t requestInfo = kInvalidHandle;
    GetComponentHandleByName(driver->GetSettingTemplate(), requestInfo, "RequestInfo");
    requestInfoIndex_ = static_cast<uint16_t>(requestInfo & 0xFFFFu);
    alignmentProperty_ =
        EntryOrInvalid(GetFirstChild(driver->GetInfoList()), CDriver::kInfoCaptureBufferAlignment);
    bufferParts_ = EntryOrInvalid(first, kBufferParts);
    bufferPartsFirst_ = FirstChildOrInvalid(bufferParts_);

    imageBuffer_ = std::make_unique<CImageBuffer>(driver->GetImageBufferTemplate(), requestList, "Image",
                                                  driver->GetLogWriter(), kImage);
}

// The body runs before the members are destroyed, so the image buffer goes while both layouts
// still exist.
CProcHead::~CProcHead() {
    imageBuffer_.reset();
}

uint64_t CProcHead::GetDataSize() const {
    return imageLayout_ ? imageLayout_->GetDataSize() : 0;
}

// ---- state and result ------------------------------------------------------

int32_t CProcHead::SetState(int32_t newState, int32_t expected, bool force, int32_t* was) {
    // Comparing and writing happen under one lock, so of two threads that expect the same state
    // without force only one can move the request on to a new one.
    std::lock_guard<CCriticalSection> lock(lock_);
    const int32_t previous = ReadIntProperty(stateProperty_);
    // Filled in before the check, so the caller learns the actual state even when the change is
    // refused.
    if (was)
        *was = previous;
    if (previous != expected && !force)
        return -1;
    if (previous != newState)
        WriteIntProperty(stateProperty_, newState);
    // MemoryMode, Data and Size are writable only while being configured.
    if (newState == rsBeingConfigured)
        imageBuffer_->SetWriteFlags(true);
    else if (previous == rsBeingConfigured)
        imageBuffer_->SetWriteFlags(false);
    // A forced change from an unexpected state is carried out and still returns -1. A caller using
    // force must not read -1 as "nothing happened"; `was` tells which state was replaced.
    return previous == expected ? 0 : -1;
}

int32_t CProcHead::GetState() const {
    std::lock_guard<CCriticalSection> lock(lock_);
    return ReadIntProperty(stateProperty_);
}

void CProcHead::SetResult(int32_t result) {
    if (result == result_)
        return;
    // The store is written before the cached copy. If the write throws, result_ keeps the old
    // value and the next call tries again.
    WriteIntProperty(resultProperty_, result);
    result_ = result;
}

void CProcHead::SetResult(int32_t result, CStoreWriteList& writes) {
    if (result == result_)
        return;
    // The write is only queued here, yet result_ already counts it as published. The caller has to
    // flush the list, or later calls with the same result will skip the write.
    writes.Int(resultProperty_, result);
    result_ = result;
}

// ---- cached information ------------------------------------------------------

void CProcHead::SetFrameID(int64_t value) {
    // Nothing reaches the store here. Several changes before the next CollectInfo end in a single
    // write of the last value.
    if (Update(frameID_, value))
        dirty_ |= kBitFrameID;
}
void CProcHead::SetFrameNr(int64_t value) {
    if (Update(frameNr_, value))
        dirty_ |= kBitFrameNr;
}
void CProcHead::SetExposeTime_us(int32_t value) {
    if (Update(exposeTime_us_, value))
        dirty_ |= kBitExposeTime;
}
void CProcHead::SetExposeStart_us(int32_t value) {
    if (Update(exposeStart_us_, value))
        dirty_ |= kBitExposeStart;
}
void CProcHead::SetTimeStamp_us(int64_t value) {
    if (Update(timeStamp_us_, value))
        dirty_ |= kBitTimeStamp;
}
void CProcHead::SetGain_dB(double value) {
    if (Update(gain_dB_, value))
        dirty_ |= kBitGain;
}
void CProcHead::SetMissingData_pc(double value) {
    if (Update(missingData_pc_, value))
        dirty_ |= kBitMissingData;
}
void CProcHead::SetVideoChannel(int32_t value) {
    if (Update(videoChannel_, value))
        dirty_ |= kBitVideoChannel;
}

// Index 4 makes the list five entries long, the new ones reading iprSkipped until a step stores
// its result. resize also shortens, so an index below the present size would drop the results
// behind it.
void CProcHead::GrowResults(uint16_t chainIndex) {
    results_.resize(static_cast<size_t>(chainIndex) + 1, iprSkipped);
}

void CProcHead::PublishInfo() {
    // Held over collecting and flushing, so both happen under one store lock.
    StoreLock storeLock;
    CStoreWriteList writes;
    CollectInfo(writes);
    writes.Flush();
}

// Queues just what changed since the last call and forgets the marks while doing so. The caller
// must flush `writes`: values in a discarded list would stay unpublished until they change again.
void CProcHead::CollectInfo(CStoreWriteList& writes) {
    const uint32_t d = dirty_;
    if (d & kBitFrameID)
        writes.Int64(infoFrameID_, frameID_);
    if (d & kBitFrameNr)
        writes.Int64(infoFrameNr_, frameNr_);
    if (d & kBitExposeTime)
        writes.Int(infoExposeTime_, exposeTime_us_);
    if (d & kBitExposeStart)
        writes.Int(infoExposeStart_, exposeStart_us_);
    if (d & kBitTimeStamp)
        writes.Int64(infoTimeStamp_, timeStamp_us_);
    if (d & kBitGain)
        writes.Double(infoGain_, gain_dB_);
    if (d & kBitMissingData)
        writes.Double(infoMissingData_, missingData_pc_);
    if (d & kBitVideoChannel)
        writes.Int(infoVideoChannel_, videoChannel_);
    dirty_ = 0;

    std::lock_guard<CCriticalSection> lock(lock_);
    // The result entries change only when processing steps come or go: the
    // list's change counter tells, and the walk is made only then. The walk
    // also finds each entry's last published value once, so that the
    // comparison below is one look per entry.
    if (resultsFirst_ != kInvalidHandle) {
        const uint32_t counter = GetComponentParam15(resultsList_);
        // The first call walks in any case, since no counter has been recorded yet.
        if (!resultsWalked_ || counter != resultsCounter_) {
            resultEntries_.clear();
            for (uint32_t h = resultsFirst_; h != kInvalidHandle && IsComponentValid(h);
                 h = GetNextSibling(h)) {
                auto published = std::find_if(publishedResults_.begin(), publishedResults_.end(),
                                              [h](const auto& entry) { return entry.first == h; });
                // An index is kept rather than a pointer because publishedResults_ grows further
                // down and may then move its storage. -1 says that nothing was published for this
                // handle so far.
                const int32_t slot = published != publishedResults_.end()
                                         ? static_cast<int32_t>(published - publishedResults_.begin())
                                         : -1;
                resultEntries_.push_back({h, slot});
            }
            resultsCounter_ = counter;
            resultsWalked_ = true;
        }
    }
    for (ResultEntry& entry : resultEntries_) {
        const uint32_t h = entry.handle;
        const uint16_t index = static_cast<uint16_t>(h & 0xFFFFu);
        // The entry's position in its list is the index into results_: handle 0x00070002 takes
        // results_[2]. With only two results stored that index is out of range and the entry is
        // published as iprSkipped.
        const int32_t value = index < results_.size() ? results_[index] : iprSkipped;
        // Only a result that differs from the one published last is written.
        if (entry.published >= 0) {
            int32_t& last = publishedResults_[static_cast<size_t>(entry.published)].second;
            if (last == value)
                continue;
            writes.Int(h, value);
            last = value;
            continue;
        }
        writes.Int(h, value);
        // The size before appending is the index of the new pair: with two values published the
        // entry gets slot 2, which the next line fills. Swapping the two lines would point one
        // slot too far.
        entry.published = static_cast<int32_t>(publishedResults_.size());
        publishedResults_.emplace_back(h, value);
    }
    // Each round starts from iprSkipped, so a step that does not run for the next image is not
    // shown with the result of this one.
    std::fill(results_.begin(), results_.end(), iprSkipped);
}

// ---- settings ------------------------------------------------------------------

void CProcHead::SetRequestControlSettingHandles(uint32_t settingProperty, uint32_t furtherValueProperty) {
    settingProperty_ = settingProperty;
    furtherValueProperty_ = furtherValueProperty;
}

void CProcHead::RefreshSettingCache(uint32_t setting) {
    const uint32_t first = GetFirstChild(setting);
    // An unchanged first entry ends the call early. ApplySetting therefore sets settingFirst_ to
    // kInvalidHandle when it wants the lookup done again for the same setting.
    if (first == settingFirst_)
        return;
    // Another setting, or this one rebuilt: the steps' lists and the values
    // kept of them belong to the lists seen before.
    ForgetStepBases();
    // Looked up again for the same setting (it changed): its name stands.
    if (setting != settingUsed_ || first != settingUsedFirst_) {
        // settingUsed_ and settingUsedFirst_ are kept apart from settingFirst_, which ApplySetting
        // wipes on a mere change. That is how this write is saved when the same setting comes
        // back.
        WriteIntProperty(At(infoFirst_, kSettingUsed), static_cast<int32_t>(setting));
        settingUsed_ = setting;
        settingUsedFirst_ = first;
    }
    settingFirst_ = first;
    settingEntry3_ = At(first, 3);
    settingEntry3First_ = IsComponentValid(settingEntry3_) ? GetFirstChild(settingEntry3_) : kInvalidHandle;
    settingEntry4_ = At(first, 4);
    // No longer the counter of the setting, so the comparison that follows this call in
    // ApplySetting takes its "changed" branch.
    settingCounter_ = kInvalidHandle;
    settingChanged_ = 1;
}

int32_t CProcHead::GetRequestMode() const {
    // A mode recorded in queuedMode_ wins over the live property, so a later change of the request
    // control does not affect it. A negative value means that none is recorded.
    if (queuedMode_ >= 0)
        return queuedMode_;
    if (binding_.mode == kInvalidHandle)
        return 0;
    // A request control deleted meanwhile fails the read: a plain capture.
    try {
        return ReadIntProperty(binding_.mode);
    } catch (const Ezk&) {
        return 0;
    }
}

void CProcHead::ForgetSettingLayouts() {
    // The counter is shared by all heads. Each one compares it in ApplySetting with the value it
    // saw last and drops its own cached layout there, so no head has to be visited here.
    g_settingLayoutGeneration.fetch_add(1, std::memory_order_acq_rel);
}

void CProcHead::ForgetStepBases() {
    stepBases_.fill(kInvalidHandle);
    // The kept values belong to the step lists just forgotten, so the two are dropped together.
    keptValueCount_ = 0;
}

void CProcHead::ApplySetting() {
    const uint32_t setting = static_cast<uint32_t>(ReadIntProperty(settingProperty_));
    // Loaded before the setting is looked at. If settings come or go during this call, the older
    // number is stored below and the next call looks everything up again.
    const uint32_t generation = g_settingLayoutGeneration.load(std::memory_order_acquire);
    // The request control's value comes from the application; anything but
    // a setting list would make the head read and publish foreign components.
    // The list checked by the last call is known while no setting came or
    // went and its change counter stands; otherwise one query tells both
    // that it exists and that it is a list.
    uint32_t counter = 0;
    // The plain comparisons come first, so the store is asked for the counter only when all of
    // them hold.
    const bool known = setting != 0 && setting == settingApplied_ && generation == settingLayoutGeneration_ &&
                       settingFirst_ != kInvalidHandle && TryGetChangeCounter(setting, counter) &&
                       counter == settingCounter_;
    // The check throws before any cached member is touched, so a request control naming no setting
    // leaves the head as the previous call left it.
    if (!known) {
        int32_t type = 0;
        if (setting == 0 || !TryGetComponentType(setting, type) || type != kComponentTypeList)
            throw EInternalError(FormatString("The request control of request %d names no setting(0x%08x)",
                                              requestNumber_, setting));
        counter = GetComponentParam15(setting);
    }
    settingChanged_ = 0;
    // A setting that changed may have new lists, and settings created or
    // removed since the last call may have given a new setting the list
    // numbers of a removed one: nothing kept of the setting's layout is
    // trusted then.
    if (generation != settingLayoutGeneration_ || counter != settingCounter_) {
        // When the counter of the same setting moves from 7 to 8, the wiped fields force
        // RefreshSettingCache to run, settingCounter_ then becomes 8, settingChanged_ 1, and
        // settingGeneration_ goes up by one.
        settingLayoutGeneration_ = generation;
        settingFirst_ = kInvalidHandle;
        settingCounter_ = 0xFFFFFFFFu;
        ForgetStepBases();
    }
    // The same setting with an unchanged change counter (which moves when
    // components are added or removed below it) keeps its first entry.
    if (setting != settingApplied_ || settingFirst_ == kInvalidHandle || counter != settingCounter_)
        RefreshSettingCache(setting);
    settingApplied_ = setting;
    if (counter != settingCounter_) {
        settingCounter_ = counter;
        settingChanged_ = 1;
        ++settingGeneration_;
        const uint32_t requestInfo = At(settingFirst_, requestInfoIndex_);
        const uint32_t infoCounter = GetComponentParam15(requestInfo);
        if (infoCounter != requestInfoCounter_) {
            ApplyRequestInfo();
            requestInfoCounter_ = infoCounter;
        }
    }
    // Without such a property settingValue_ keeps what it had.
    if (furtherValueProperty_ != kInvalidHandle)
        settingValue_ = static_cast<uint32_t>(ReadIntProperty(furtherValueProperty_));
    // From here on the fields belong to a single request and are reset even when the setting is
    // unchanged. The invalid imagePartIndex_ makes UpdateImageBufferProps leave the image buffer
    // alone while parts exist but none is named as the image.
    applyFields_[0] = applyFields_[1] = 0;
    chainData_.outputBufferSteps = 0;
    chainData_.userBufferInstalled = 0;
    imagePartIndex_ = kInvalidHandle;
}

void CProcHead::ApplyRequestInfo() {
    ++infoFlagsGeneration_;
    // The walk ends quietly at the first entry that does not exist or at a
    // failing query: a switch the store cannot answer leaves its entry alone.
    try {
        const uint32_t requestInfo = At(settingFirst_, requestInfoIndex_);
        // A switch and the information entry it governs share the same position: switch 0x00210004
        // governs the entry at position 4 of the request's information list.
        for (uint32_t sw = GetFirstChild(requestInfo); sw != kInvalidHandle && IsComponentValid(sw);
             sw = GetNextSibling(sw)) {
            const uint32_t entry = At(infoFirst_, static_cast<uint16_t>(sw & 0xFFFFu));
            // A switch without a counterpart is passed over and the walk goes on, unlike a missing
            // switch, which ends it.
            if (!IsComponentValid(entry))
                continue;
            // An entry is hidden when its switch is itself invisible or is off. The value of an
            // invisible switch is not read.
            const bool hidden =
                (GetComponentFlags(sw) & ZKPROP_FLAG_INVISIBLE) != 0 || ReadIntProperty(sw) == 0;
            ChangeComponentFlags(entry, hidden ? 1 : 0, ZKPROP_FLAG_INVISIBLE);
        }
    } catch (const Ezk&) {
    }
}

// ---- image buffer ----------------------------------------------------------------

void CProcHead::PublishImageBuffer(CImageLayout2D* layout) {
    imageBuffer_->SetFromLayout(layout);
}

void CProcHead::UpdateImageBufferProps() {
    const uint32_t firstPart = bufferPartsFirst_;
    // Once CreateBufferParts has made the parts, their count says whether
    // the first one exists; before that the store is asked.
    const bool hasParts = bufferPartCount_ >= 0
                              ? (bufferPartCount_ > 0 && firstPart != kInvalidHandle)
                              : (firstPart != kInvalidHandle && IsComponentValid(firstPart));
    // Without parts the image buffer is updated with no part to refer to. This differs from the
    // next case, where parts exist but the image part is not known yet and nothing is changed.
    if (!hasParts) {
        imageBuffer_->UpdateProps(kInvalidHandle);
        return;
    }
    if (imagePartIndex_ == kInvalidHandle)
        return;
    const uint32_t part = At(firstPart, static_cast<uint16_t>(imagePartIndex_));
    imageBuffer_->UpdateProps(IsComponentValid(part) ? part : kInvalidHandle);
}

CImageLayout2D* CProcHead::DetachLayout() {
    return imageBuffer_->DetachLayout();
}

// Returns 0 both when the request does not use a user buffer and when the buffer was installed.
// The other codes name the first check that failed, in the order address, alignment, size, and
// leave the attached buffer unchanged.
int32_t CProcHead::ValidateAndConfigureUserBuffer() {
    static const char* const kFunction = "zk::CProcHead::ValidateAndConfigureUserBuffer";
    if (ReadIntProperty(imageBuffer_->GetEntry(CImageBuffer::kMemoryMode)) != 1)
        return 0;
    LogMsgWriter* log = driver_->GetLogWriter();
    void* address = ReadPointerProperty(imageBuffer_->GetEntry(CImageBuffer::kData));
    if (!address) {
        log->writeError("%s: Invalid user buffer assigned to request number %d\n", kFunction, requestNumber_);
        return kInvalidUserBuffer;
    }
    // 0 stands for no requirement, which is also assumed when the driver has no alignment entry.
    const int32_t alignment = alignmentProperty_ != kInvalidHandle ? ReadIntProperty(alignmentProperty_) : 0;
    bool aligned = true;
    if (alignment != 0) {
        try {
            // With an alignment of 64 an address ending in 0x40 passes and one ending in 0x20 is
            // refused.
            aligned = isAligned(reinterpret_cast<uintptr_t>(address), static_cast<uint64_t>(alignment));
        } catch (const std::invalid_argument&) {
            aligned = false; // an alignment that is no power of two cannot be met
        }
    }
    if (!aligned) {
        log->writeError(
            "%s: Someone tried to assign a misaligned user buffer to request number %d. Alignment "
            "needed: %d, address got: %p\n",
            kFunction, requestNumber_, alignment, address);
        return kMisalignedUserBuffer;
    }
    const int64_t size = ReadInt64Property(imageBuffer_->GetEntry(CImageBuffer::kSize));
    // Negative sizes are refused as well; the cast to an unsigned type below would turn -1 into an
    // enormous capacity.
    if (size <= 0) {
        log->writeError("%s: Someone tried to assign a user buffer with size 0 to request number %d.\n",
                        kFunction, requestNumber_);
        return kEmptyUserBuffer;
    }
    // The application's buffer holds the image and nothing behind it. It is
    // checked against the layout's size before it replaces the buffer held
    // so far, so a buffer too small leaves the old one installed.
    captureLayout_.SetDataOffset(0);
    // The unique_ptr owns the wrapper until the capacity check is through, so an exception there
    // frees it. Only then does release() pass the pointer to the layout.
    auto buffer = std::make_unique<CUserSuppliedBuffer>(address, static_cast<uint64_t>(size));
    buffer->EnsureCapacity(captureLayout_.GetDataSize() + captureLayout_.GetDataOffset());
    captureLayout_.AttachBuffer(buffer.release());
    return 0;
}

// ---- buffer parts ------------------------------------------------------------------

void CProcHead::CreateBufferParts(uint32_t count) {
    // The count is negative until the first call has run, so that call always compares with the
    // store. Later calls with the same count do not touch it.
    if (bufferPartCount_ >= 0 && static_cast<uint32_t>(bufferPartCount_) == count)
        return;
    const int32_t before = GetListEntryCount(bufferParts_);
    uint32_t n = static_cast<uint32_t>(before);
    // Numbering goes on from the parts present: growing from 2 to 4 adds BufferPart2 and
    // BufferPart3.
    while (n < count) {
        uint32_t part = kInvalidHandle;
        CopyListIntoParent(bufferParts_, part, driver_->GetBufferPartTemplate(),
                           FormatString("BufferPart%u", n), 0xFFFE);
        ++n;
    }
    // Parts are taken from the end, so the remaining ones keep their positions and names. The last
    // one is looked up afresh each time because the list has just changed.
    while (n > count) {
        RemoveComponentIfExists(GetLastSibling(GetFirstChild(bufferParts_)));
        --n;
    }
    if (static_cast<uint32_t>(before) != count) {
        // Exactly one of the two descriptions is visible.
        ChangeComponentFlags(bufferParts_, count == 0 ? 1 : 0, ZKPROP_FLAG_INVISIBLE);
        imageBuffer_->SetListVisibility(count == 0);
    }
    // Read again because the first part may have just appeared or gone; UpdateImageBufferProps
    // relies on this handle together with the count.
    bufferPartsFirst_ = GetFirstChild(bufferParts_);
    bufferPartCount_ = static_cast<int32_t>(count);
}

// Entries are addressed by fixed positions, so these numbers must match the order in the buffer
// part template. partIndex is not checked and has to be below the count given to
// CreateBufferParts.
void CProcHead::UpdateBufferParts(uint32_t partIndex, const BufferPartDescription& part, bool showPlanar) {
    const uint32_t partList = At(GetFirstChild(bufferParts_), static_cast<uint16_t>(partIndex));
    const uint32_t first = GetFirstChild(partList);
    WritePointerProperty(At(first, 0), part.address);
    WriteInt64Property(At(first, 1), static_cast<int64_t>(part.dataSize));
    WriteInt64Property(At(first, 2), part.dataType);
    // Type 0 resets the pixel format to 0, image and compressed types write their own, and for any
    // other type the entry keeps its former value.
    if (part.dataType == 0)
        WriteIntProperty(At(first, 3), 0);
    else if (IsImageDataType(part.dataType) || IsCompressedDataType(part.dataType))
        WriteIntProperty(At(first, 3), part.pixelFormat);
    WriteInt64Property(At(first, 4), part.width);
    WriteInt64Property(At(first, 5), part.height);
    WriteInt64Property(At(first, 6), part.offsetX);
    WriteInt64Property(At(first, 7), part.offsetY);
    WriteInt64Property(At(first, 8), part.paddingX);
    WriteInt64Property(At(first, 10), part.bayerMosaicParity);
    WriteInt64Property(At(first, 9), part.bytesPerPixel);
    WriteInt64ArrayProperty(At(first, 15), part.channelBitDepths);
    WriteInt64Property(At(first, 11), part.channelCount);
    WriteStringArrayProperty(At(first, 12), part.channelDescriptions);
    WriteInt64ArrayProperty(At(first, 16), part.channelOffsets);
    WriteInt64ArrayProperty(At(first, 14), part.linePitches);
    WriteInt64ArrayProperty(At(first, 13), part.pixelPitches);
    WriteInt64Property(At(first, 17), part.sourceId);

    const bool image = IsImageDataType(part.dataType);
    // Type 1000 with showPlanar set shows size, offsets and padding (4 to 8) but hides the pixel
    // details (9 and 11 to 16). Type 1 shows both groups, type 0 neither. Entries 10 and 17 are in
    // no group and keep their visibility.
    const bool geometry = image || (IsCompressedDataType(part.dataType) && showPlanar);
    SetGroupVisibility(first, {4, 5, 6, 7, 8}, geometry);
    SetGroupVisibility(first, {9, 11, 12, 13, 14, 15, 16}, image);
}

// ---- lock count ------------------------------------------------------------------

int32_t CProcHead::IncrementLockCount() {
    std::lock_guard<CCriticalSection> lock(lock_);
    // The new count is returned from inside the lock, so a caller can act on its own step without
    // a second read that another thread might have changed.
    return ++lockCount_;
}

int32_t CProcHead::DecrementLockCount() {
    std::lock_guard<CCriticalSection> lock(lock_);
    return --lockCount_;
}

int32_t CProcHead::GetLockCount() const {
    std::lock_guard<CCriticalSection> lock(lock_);
    return lockCount_;
}

void CProcHead::SetLocked(bool locked) {
    std::lock_guard<CCriticalSection> lock(lock_);
    locked_ = locked;
    // Unlocking drops all counts still outstanding; locking leaves the count as it is.
    if (!locked)
        lockCount_ = 0;
}

void CProcHead::DumpToLogFile() {
    const CBuffer* buffer = imageLayout_ ? imageLayout_->GetBuffer() : nullptr;
    // Without a layout or a buffer the data pointer is logged as null instead of being computed.
    const void* data = buffer ? align(*buffer) : nullptr;
    driver_->GetLogWriter()->writeInformation(
        "%s(%d): id: %d, this: %p m_pImageLayout: %p, buffer of image layout: %p data pointer of that "
        "buffer: "
        "%p\n",
        "zk::CProcHead::DumpToLogFile", __LINE__, static_cast<int>(sequenceId_), static_cast<void*>(this),
        static_cast<void*>(imageLayout_), static_cast<const void*>(buffer), data);
}

} // namespace zk
