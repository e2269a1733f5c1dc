// A request's setting on its way to the device, Standard form: read from
// the store into the setting's blocks when the request is queued, compared
// with what was applied, and the model's features written on the request
// thread. Each device value is written only when it changed, so an
// unchanged setting costs no device access.
#include "camerafeatures/TorvaneStandardFunc.h"

#include "driver/ImageLayout.h"
#include "driver/ProcHead.h"
#include "foundation/PropertyAccess.h"
#include "zkGenTL/Consumer/PixelFormatNames.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace zk {
namespace {

// The handle value that stands for no component. List walks end on it, and ReadSettingValues gives
// up early when the setting has no "Camera" list.
constexpr uint32_t kNone = 0xFFFFFFFFu;
// Positions in "Camera".
constexpr uint16_t kAoi = 0;
constexpr uint16_t kPixelFormat = 1;
constexpr uint16_t kAutoControlMode = 2;
constexpr uint16_t kAutoControlParameters = 5;
constexpr uint16_t kGain = 6;
constexpr uint16_t kOffset = 7;
constexpr uint16_t kSharpness = 8;
constexpr uint16_t kExposeMode = 9;
constexpr uint16_t kPartialScanMode = 10;
constexpr uint16_t kPixelClock = 11;
constexpr uint16_t kExposeTime = 12;
constexpr uint16_t kFrameRate = 13;
constexpr uint16_t kBinningMode = 14;
constexpr uint16_t kTestMode = 15;
constexpr uint16_t kTriggerInterface = 16;
constexpr uint16_t kTriggerMode = 17;
constexpr uint16_t kTriggerControls = 20;
constexpr uint16_t kImageRequestTimeout = 23;
// Positions in "AutoControlParameters" and in a trigger selector list.
constexpr uint16_t kAcpGainLower = 6;
constexpr uint16_t kAcpGainUpper = 7;
constexpr uint16_t kAcpExposeLower = 8;
constexpr uint16_t kAcpExposeUpper = 9;
constexpr uint16_t kSelMode = 0;
constexpr uint16_t kSelSource = 2;
constexpr uint16_t kSelActivation = 3;
constexpr uint16_t kSelDelay = 4;

// Builds the handle of a sibling entry from any entry of the same list by swapping the 16 low bits
// for a position. For example 0x00120003 with position 6 gives 0x00120006. Nothing checks that the
// entry exists; a read through the resulting handle has to cope with that.
uint32_t At(uint32_t any, uint16_t position) {
    return (any & 0xFFFF0000u) | position;
}

// One store read without a validity query first: a missing entry reads as
// its fallback (entries of one list share the list's 16 high bits).
bool ReadSlot(uint32_t h, int32_t kind, int32_t index, zkPropSlot& slot) {
    // Reads one value as `kind`, starting at `index`, into the caller's slot. The caller must then
    // take the union member that matches `kind`, and only after a true result.
    zkPropValueBuffer buffer{kind, 0, 1, &slot};
    return zkPropLib_ReadValues(h, &buffer, index, 1, nullptr, 0, ZKPROP_ACCESS_DRIVER) == 0;
}

// Leaves `out` untouched on failure, so a caller can tell a missing entry from one that holds 0.
// The binning mode is read this way for that reason.
bool ReadInt(uint32_t h, int32_t& out) {
    zkPropSlot slot{};
    if (!ReadSlot(h, ZKPROP_KIND_INT32, 0, slot))
        return false;
    out = slot.i32;
    return true;
}

int32_t IntOr(uint32_t h, int32_t fallback) {
    int32_t v = fallback;
    return ReadInt(h, v) ? v : fallback;
}

double DoubleOr(uint32_t h, double fallback, int32_t index = 0) {
    zkPropSlot slot{};
    return ReadSlot(h, ZKPROP_KIND_DOUBLE, index, slot) ? slot.d : fallback;
}

int64_t Int64Or(uint32_t h, int64_t fallback) {
    zkPropSlot slot{};
    return ReadSlot(h, ZKPROP_KIND_INT64, 0, slot) ? slot.i64 : fallback;
}

// Returns 0 when the query fails, so a loop over the values runs zero times instead of needing its
// own error path. The store may answer with either integer width, hence the check of the kind.
int64_t ValueCount(uint32_t h) {
    zkPropValue out{};
    if (zkPropLib_GetComponentInfo(h, ZKPROP_QUERY_VALUE_COUNT, nullptr, 0, &out, 1, ZKPROP_ACCESS_DRIVER) !=
        0)
        return 0;
    return out.kind == ZKPROP_KIND_INT64 ? out.v.i64 : out.v.i32;
}

// Compares bit patterns, not numbers: a NaN equals a NaN with the same bits and so causes no
// repeated write, while 0.0 and -0.0 count as different.
bool Differs(double a, double b) {
    return std::memcmp(&a, &b, sizeof a) != 0;
}

// The entry the enumeration holds now ("" when unreadable).
std::string CurrentEntry(const GenApi::CEnumerationPtr& node) {
    if (!GenApi::IsReadable(node))
        return {};
    GenApi::IEnumEntry* entry = node->GetCurrentEntry();
    return entry ? entry->GetSymbolic() : std::string();
}

// Selects an entry by name and returns false when the node is not writable or the camera lacks the
// entry or has it unavailable. The callers here ignore the result, so in that case the device
// keeps the entry it had.
bool SetEntry(const GenApi::CEnumerationPtr& node, const char* name) {
    if (!GenApi::IsWritable(node))
        return false;
    GenApi::IEnumEntry* entry = node->GetEntryByName(name);
    if (!entry || !GenApi::IsAvailable(entry))
        return false;
    node->SetIntValue(entry->GetValue(), true);
    return true;
}

// The range is asked from the node at the moment of writing, because a device's limits can move
// with its other features. A value of 250 on a node whose maximum is 100 is written as 100.
void WriteClamped(const GenApi::CIntegerPtr& node, int64_t value) {
    if (GenApi::IsWritable(node))
        node->SetValue(std::clamp(value, node->GetMin(), node->GetMax()), true);
}

void WriteClamped(const GenApi::CFloatPtr& node, double value) {
    if (GenApi::IsWritable(node) && GenApi::IsReadable(node))
        node->SetValue(std::clamp(value, node->GetMin(), node->GetMax()), true);
}

} // namespace

// Settles the format to capture in and its Bayer phase. A value set in the store wins; without
// one, a format is chosen for the request if the device lets its format be written, else the
// device's current format is taken over. A captureFormat still 0 at the end means none was
// settled: UpdateSensorCustom then leaves the device's format alone, and ReadSettingValues derives
// the raw format from the current one.
void CTorvaneStandardFunc::ReadCaptureFormat(CTorvaneData& data, CProcHead* request, uint32_t c) {
    CModelBlock& m = data.setting.model;
    m.captureFormat = 0;
    m.bayerParity = -1;
    const uint32_t property = At(c, kPixelFormat);
    // -1 covers both an entry that holds -1 and one that cannot be read; both lead to the
    // automatic choice below.
    const int32_t value = IntOr(property, -1);
    GenApi::CEnumerationPtr pixelFormat = GetStandardFeatures().PixelFormat;
    if (value != -1) {
        m.captureFormat = value;
        m.bayerParity = bayerParity_;
    } else if (GenApi::IsWritable(pixelFormat)) {
        std::vector<int32_t> previous;
        SetFormatList(request, GetTransferPixelFormats(), previous);
        const int32_t wanted = request->GetChainData().destinationPixelFormat;
        const std::vector<int32_t>& acceptable = request->GetChainData().acceptableFormats;
        // No particular destination format is wanted. The store itself is the test: writing 1
        // succeeds only if it takes that value, and 9 is tried only after 1 was refused. The
        // accepted value stays in the property, so a later read that still finds it there takes
        // the first branch.
        if (wanted == -1 || wanted == 0) {
            if (TryWriteIntProperty(property, 1)) {
                m.captureFormat = 1; // Mono8: the sensor's own data, Bayer or not
                m.bayerParity = bayerParity_;
            } else if (TryWriteIntProperty(property, 9)) {
                m.captureFormat = 9; // RGB888Packed
            }
        } else if (!acceptable.empty()) {
            m.captureFormat = acceptable.front();
            // The code is built without a Bayer phase to ask whether the device really offers this
            // mono format. If it does, the phase stays -1. If it offers, say, only Bayer RG data,
            // the mono code is not found and the phase becomes bayerParity_, here 1, so that the
            // later conversion yields the Bayer code. Formats outside the mono class keep -1.
            const uint32_t code = ImageBufferPixelFormatToGenTLPixelFormat(m.captureFormat, -1);
            if (GenTLPixelFormatIsMonoClass(code))
                m.bayerParity = GetDevicePixelFormats().count(code) ? -1 : bayerParity_;
        }
    } else {
        uint32_t code = 0;
        if (GetCurrentPixelFormatCode(code)) {
            m.captureFormat = GenTLPixelFormatToImageBufferPixelFormat(code);
            m.bayerParity = GenTLPixelFormatBayerParity(code);
        }
    }
}

// Fills the setting's blocks from the store for one request, then copies what the buffer layout
// needs into `data`. Entries for many optional features are read only when the device has the
// node, and the others keep what Reset gave them. Without a "Camera" list it returns early, after
// the chunks were collected but before the layout fields are set.
void CTorvaneStandardFunc::ReadSettingValues(CTorvaneData& data, CProcHead* request) {
    using L = ParameterLayout;
    CAppliedSetting& s = data.setting;
    s.Reset();
    // The chunks the setting's "RequestInfo" switches ask for.
    CollectRequestedChunks(data, ReadRequestedChunks(request));
    const uint32_t c = CameraFirstOf(request->GetSettingFirstEntry());
    if (c == kNone)
        return;
    const CSensorNodeSet& n = GetSensorNodes();
    CModelBlock& m = s.model;

    ReadCaptureFormat(data, request, c);
    // The area of interest is a list of its own, so its entries are addressed from its first
    // child: offset X, offset Y, width, height at positions 0 to 3.
    const uint32_t aoi = GetFirstChild(At(c, kAoi));
    s.camera.offsetX = IntOr(At(aoi, 0), 0);
    s.camera.offsetY = IntOr(At(aoi, 1), 0);
    s.camera.width = IntOr(At(aoi, 2), 0);
    s.camera.height = IntOr(At(aoi, 3), 0);
    // The limits matter only while some automatic mode is selected and the device has the complete
    // set of limit nodes; otherwise the fields keep their reset values.
    if (n.autoLimitsComplete && IntOr(At(c, kAutoControlMode), 0) != 0) {
        const uint32_t acp = GetFirstChild(At(c, kAutoControlParameters));
        m.exposeLowerLimit_us = IntOr(At(acp, kAcpExposeLower), 0);
        m.exposeUpperLimit_us = IntOr(At(acp, kAcpExposeUpper), 0);
        m.gainLowerLimit_dB = DoubleOr(At(acp, kAcpGainLower), 0.0);
        m.gainUpperLimit_dB = DoubleOr(At(acp, kAcpGainUpper), 0.0);
    }
    m.frameRate_Hz = DoubleOr(At(c, kFrameRate), 0.0);
    // Takes the capture format, so it must stay behind ReadCaptureFormat.
    ReadAutoControlParameters(request, m.captureFormat);
    s.autoControl.mode = data.autoControlMode;
    s.autoControl.gainAuto = data.agc;
    s.autoControl.exposeAuto = data.aec;
    s.autoControl.desiredGreyValue = data.desiredGreyValue;
    s.autoControl.controllerDelay = static_cast<int32_t>(data.controllerDelay_images);
    s.autoControl.controllerSpeed = data.controllerSpeed;

    if (n.gain.IsValid()) {
        const uint32_t gain = At(c, kGain);
        // Gain may hold one value or one per colour channel. The count is capped at 3 because
        // WriteAutoSwitches uses no more than three channels, and an unreadable count gives 0 and
        // skips the loop.
        const int64_t count = std::min<int64_t>(ValueCount(gain), 3);
        for (int64_t i = 0; i < count; ++i)
            s.camera.gain_dB[i] = DoubleOr(gain, 0.0, static_cast<int32_t>(i));
    }
    if (n.sharpnessMode.IsValid() && n.sharpnessRaw.IsValid())
        m.sharpness = IntOr(At(c, kSharpness), 0);
    if (GenApi::IsReadable(n.partialScanMode))
        m.partialScanMode = IntOr(At(c, kPartialScanMode), 0);
    m.pixelClock_kHz = IntOr(At(c, kPixelClock), 0);
    // -1 marks an unreadable exposure mode. UpdateSensorCustom accepts only 0 to 2, so the
    // device's mode then stays as it is, unless the trigger mode dictates one.
    s.exposureMode = IntOr(At(c, kExposeMode), -1);
    if (n.exposureTime.IsValid())
        s.exposureTime_us = IntOr(At(c, kExposeTime), -1);
    int32_t binning = 0;
    if (ReadInt(At(c, kBinningMode), binning)) {
        const auto [h, v] = BinningFactors(binning);
        s.Set<int32_t>(L::kBinningHorizontal, h);
        s.Set<int32_t>(L::kBinningVertical, v);
    }
    if (n.blackLevel.IsValid() || n.blackLevelRaw.IsValid())
        s.Set<double>(L::kOffset_pc, DoubleOr(At(c, kOffset), -1000.0));
    if (n.testImageSelector.IsValid())
        s.Set<int32_t>(L::kTestMode, IntOr(At(c, kTestMode), -1));
    m.requestTimeout_ms = IntOr(At(c, kImageRequestTimeout), 0);
    m.triggerInterface = IntOr(At(c, kTriggerInterface), 0);
    m.triggerMode = IntOr(At(c, kTriggerMode), 0);

    const uint32_t controls = At(c, kTriggerControls);
    if (n.triggerNodesComplete && IsComponentValid(controls) &&
        GetComponentType(controls) == kComponentTypeList) {
        // Counts the records stored, not the lists visited, so skipped lists leave no gap: if the
        // first list has no record, the second one fills slot 0. The walk also ends when the
        // block's slots are used up.
        size_t slot = 0;
        for (uint32_t list = GetFirstChild(controls);
             slot < L::kTriggerRecordCount && list != kNone && IsComponentValid(list);
             list = GetNextSibling(list)) {
            // A list whose set-up failed before it got its record is left out.
            const CTriggerRecord* selector = TriggerRecordOf(list);
            if (!selector)
                continue;
            const uint32_t first = GetFirstChild(list);
            CTriggerRecord r;
            r.selector = selector->selector;
            // With trigger interface 1 each selector has its own mode. Otherwise only the frame
            // start selector's mode is read, and the other records keep the mode a new
            // CTriggerRecord starts with.
            if (m.triggerInterface == 1 || selector->selector == GetFrameStartSelectorValue())
                r.mode = Int64Or(At(first, kSelMode), 0);
            r.source = Int64Or(At(first, kSelSource), 0);
            r.activation = Int64Or(At(first, kSelActivation), 0);
            r.delay = DoubleOr(At(first, kSelDelay), 0.0);
            s.SetTrigger(slot++, r);
        }
        m.triggerRecordCount = static_cast<int32_t>(slot);
    }

    // What the capture path lays the buffer out with.
    data.offsetX = s.camera.offsetX;
    data.offsetY = s.camera.offsetY;
    data.width = s.camera.width;
    data.height = s.camera.height;
    data.bayerParity = m.bayerParity;
    data.gain = s.camera.gain_dB[0];
    // The store's value is signed and the field is not; a negative timeout becomes 0 instead of
    // wrapping to a huge wait.
    data.requestTimeout_ms = static_cast<uint32_t>(std::max(0, m.requestTimeout_ms));
    // 0 means no raw format could be derived, either because no capture format was settled or
    // because the conversion gave none. The line below then falls back to the format the device
    // has now.
    const int32_t raw =
        m.captureFormat > 0
            ? GetRawFormatFromGenICamPixelFormat(
                  ImageBufferPixelFormatToGenTLPixelFormat(m.captureFormat, m.bayerParity), nullptr)
            : 0;
    data.rawFormat = raw > 0 ? raw : static_cast<int32_t>(GetRawFormatFromCurrentPixelFormat());
}

// Looks at the automatic control only and answers true when nothing in it needs writing. The tests
// build on each other: past the first one both sides have equal switches, so testing the applied
// ones covers both.
bool CTorvaneStandardFunc::IsCustomSettingUnchanged(const CAppliedSetting& setting,
                                                    const CAppliedSetting& applied) {
    const CAutoBlock& s = setting.autoControl;
    const CAutoBlock& a = applied.autoControl;
    if (s.gainAuto != a.gainAuto || s.exposeAuto != a.exposeAuto)
        return false;
    // With both automatics off, their parameters have no effect. A grey value changed from 50 to
    // 60 therefore still counts as unchanged here.
    if (a.gainAuto == 0 && a.exposeAuto == 0)
        return true;
    if (s.mode != a.mode)
        return false;
    // The grey value, speed and delay are compared only in mode 1, the one mode in which
    // WriteAutoSwitches sends them to the device.
    return s.mode != 1 || (!Differs(s.desiredGreyValue, a.desiredGreyValue) &&
                           s.controllerSpeed == a.controllerSpeed && s.controllerDelay == a.controllerDelay);
}

// Switches the device's own gain and exposure automatics and sends their parameters. It records
// what it handled in applied.autoControl as it goes, so the old values must be compared before
// they are overwritten. The limits are compared with applied.model, which is only read here.
void CTorvaneStandardFunc::WriteAutoSwitches(const CAppliedSetting& setting, CAppliedSetting& applied) {
    const CSensorNodeSet& n = GetSensorNodes();
    const CAutoBlock& s = setting.autoControl;
    CAutoBlock& a = applied.autoControl;
    const bool modeChanged = s.mode != a.mode;
    // An automatic switched off hands the value back to the setting: after
    // one that was on, or when nothing is known yet and the device's own
    // automatic was running.
    if (n.gainAuto.IsValid() && (s.gainAuto != a.gainAuto || modeChanged)) {
        // The device's automatic runs only in mode 1. In another mode the switch may be 1 and the
        // device is still set to "Off"; the manual gain is then not written back either, since the
        // setting still asks for automatic gain.
        const char* wanted = s.gainAuto == 1 && s.mode == 1 ? "Continuous" : "Off";
        // Read before the switch is written, because the old entry is the only evidence of a
        // running automatic while the applied state is still negative. With applied -1,
        // "Continuous" on the device and 0 in the setting, the manual gain is restored; with "Off"
        // on the device it is not.
        const std::string before = CurrentEntry(n.gainAuto);
        if (before != wanted)
            SetEntry(n.gainAuto, wanted);
        const bool wasAuto = a.gainAuto == 1 || (a.gainAuto < 0 && !before.empty() && before != "Off");
        if (s.gainAuto != 1 && wasAuto && GenApi::IsWritable(n.gain)) {
            const std::vector<int64_t>& channels = GetGainSelectorEntries();
            if (channels.empty()) {
                n.gain->SetValue(setting.camera.gain_dB[0], true);
            } else {
                // The gain node addresses the channel the selector points at, so the selector has
                // to be written before each value.
                for (size_t i = 0; i < channels.size() && i < 3; ++i) {
                    if (GenApi::IsWritable(n.gainSelector))
                        n.gainSelector->SetIntValue(channels[i], true);
                    n.gain->SetValue(setting.camera.gain_dB[i], true);
                }
            }
        }
    }
    a.gainAuto = s.gainAuto;
    if (n.exposureAuto.IsValid() && (s.exposeAuto != a.exposeAuto || modeChanged)) {
        const char* wanted = s.exposeAuto == 1 && s.mode == 1 ? "Continuous" : "Off";
        const std::string before = CurrentEntry(n.exposureAuto);
        if (before != wanted)
            SetEntry(n.exposureAuto, wanted);
        const bool wasAuto = a.exposeAuto == 1 || (a.exposeAuto < 0 && !before.empty() && before != "Off");
        // Exposure time is -1 when it could not be read, and such a value must not reach the
        // device. Writability is tested after the automatic was switched off, since cameras
        // commonly lock the manual value while it runs.
        if (s.exposeAuto != 1 && wasAuto && setting.exposureTime_us > 0 && GenApi::IsWritable(n.exposureTime))
            n.exposureTime->SetValue(static_cast<double>(setting.exposureTime_us), true);
    }
    a.exposeAuto = s.exposeAuto;

    // Outside mode 1 the applied parameters are left as last sent. A grey value changed while
    // another mode was active is therefore still noticed when mode 1 returns.
    if (s.mode == 1) {
        if (Differs(s.desiredGreyValue, a.desiredGreyValue)) {
            if (GenApi::IsReadable(n.alcAdjustRaw)) {
                WriteClamped(n.alcAdjustRaw, static_cast<int64_t>(s.desiredGreyValue));
            } else if (GenApi::IsReadable(n.desiredAverageGrey)) {
                int shift = 0;
                try {
                    // The average grey node gets a percentage of full scale. At 8 bits, 128 / 2.56
                    // gives 50 and the shift is 0; at 12 bits, 2048 / 2.56 gives 800, and shifting
                    // by 4 gives 50 again. If the bit depth of the format cannot be determined,
                    // the value is treated as 8 bits.
                    shift = std::max(0, CImageLayout2D::GetChannelBitDepth(setting.model.captureFormat) - 8);
                } catch (const Ezk&) {
                    shift = 0;
                }
                WriteClamped(n.desiredAverageGrey, static_cast<int64_t>(s.desiredGreyValue / 2.56) >> shift);
            }
            a.desiredGreyValue = s.desiredGreyValue;
        }
        if (s.controllerSpeed != a.controllerSpeed) {
            for (const GenApi::CEnumerationPtr* node : {&n.exposureAutoSpeed, &n.gainAutoSpeed})
                if (GenApi::IsWritable(*node))
                    (*node)->SetIntValue(s.controllerSpeed, true);
            // Recorded even if neither node was writable, so a camera without this feature is not
            // asked again until the value changes.
            a.controllerSpeed = s.controllerSpeed;
        }
        if (s.controllerDelay != a.controllerDelay) {
            WriteClamped(n.exposureAutoDelayImages, s.controllerDelay);
            WriteClamped(n.gainAutoDelayImages, s.controllerDelay);
            a.controllerDelay = s.controllerDelay;
        }
        if (n.autoLimitsComplete) {
            const CModelBlock& sm = setting.model;
            const CModelBlock& am = applied.model;
            if (sm.exposeLowerLimit_us != am.exposeLowerLimit_us)
                WriteClamped(n.exposureAutoLowerLimit, static_cast<double>(sm.exposeLowerLimit_us));
            if (sm.exposeUpperLimit_us != am.exposeUpperLimit_us)
                WriteClamped(n.exposureAutoUpperLimit, static_cast<double>(sm.exposeUpperLimit_us));
            if (Differs(sm.gainLowerLimit_dB, am.gainLowerLimit_dB))
                WriteClamped(n.gainAutoLowerLimit, sm.gainLowerLimit_dB);
            if (Differs(sm.gainUpperLimit_dB, am.gainUpperLimit_dB))
                WriteClamped(n.gainAutoUpperLimit, sm.gainUpperLimit_dB);
        }
    }
    a.mode = s.mode;
}

// Writes the trigger records that changed, one selector at a time. `applied` is only read.
void CTorvaneStandardFunc::WriteTriggerRecords(const CAppliedSetting& setting,
                                               const CAppliedSetting& applied) {
    using L = ParameterLayout;
    const CSensorNodeSet& n = GetSensorNodes();
    // The smallest of three limits: records in the setting, selectors on the device, slots in the
    // block. Three records on a device with two selectors give 2, and a negative count gives 0.
    const size_t count =
        std::min<size_t>({static_cast<size_t>(std::max(0, setting.model.triggerRecordCount)),
                          static_cast<size_t>(n.triggerSelectorCount), L::kTriggerRecordCount});
    // Compares all slots at once, including those beyond `count`.
    const bool anyRecord = std::memcmp(setting.parameters.bytes + L::kTriggerRecords,
                                       applied.parameters.bytes + L::kTriggerRecords,
                                       L::kTriggerRecordCount * sizeof(CTriggerRecord)) != 0;
    const bool classicChanged = setting.model.triggerMode != applied.model.triggerMode || anyRecord ||
                                setting.exposureMode != applied.exposureMode;
    for (size_t i = 0; i < count; ++i) {
        const CTriggerRecord r = setting.Trigger(i);
        const CTriggerRecord a = applied.Trigger(i);
        const bool frameStart = r.selector == GetFrameStartSelectorValue();
        // A record equal to the applied one is skipped. The frame start record is the exception:
        // it is checked against the device again when the trigger mode or any other record
        // changed.
        if (std::memcmp(&r, &a, sizeof r) == 0 && !(frameStart && classicChanged))
            continue;
        // Source, activation, mode and delay belong to the selected trigger, so the selector must
        // come first. Each value is compared with what the device holds now, which limits writes
        // to real differences. Mode follows source and activation, so a trigger being switched on
        // already has both.
        if (GenApi::IsWritable(n.triggerSelector) && n.triggerSelector->GetIntValue() != r.selector)
            n.triggerSelector->SetIntValue(r.selector, true);
        if (GenApi::IsWritable(n.triggerSource) && n.triggerSource->GetIntValue() != r.source)
            n.triggerSource->SetIntValue(r.source, true);
        if (GenApi::IsWritable(n.triggerActivation) && n.triggerActivation->GetIntValue() != r.activation)
            n.triggerActivation->SetIntValue(r.activation, true);
        if (GenApi::IsWritable(n.triggerMode) && n.triggerMode->GetIntValue() != r.mode)
            n.triggerMode->SetIntValue(r.mode, true);
        if (GenApi::IsWritable(n.triggerDelay) && Differs(n.triggerDelay->GetValue(), r.delay))
            n.triggerDelay->SetValue(r.delay, true);
    }
}

// Writes the model's features on the request thread, comparing setting with applied. Of `applied`,
// only the automatic block and the exposure mode are updated here; the model block and trigger
// records are just read. The order matters where one feature affects another's access or range.
void CTorvaneStandardFunc::UpdateSensorCustom(const CAppliedSetting& setting, CAppliedSetting& applied) {
    const CSensorNodeSet& n = GetSensorNodes();
    const CModelBlock& s = setting.model;
    const CModelBlock& a = applied.model;
    WriteAutoSwitches(setting, applied);
    if (s.partialScanMode != a.partialScanMode && s.partialScanMode >= 0 &&
        GenApi::IsWritable(n.partialScanMode))
        n.partialScanMode->SetIntValue(s.partialScanMode, true);
    if (s.sharpness != a.sharpness && s.sharpness >= 0) {
        // SharpnessMode Off 0 / On 1, written by value (so numbered on the
        // simulated cameras).
        if (GenApi::IsWritable(n.sharpnessMode))
            n.sharpnessMode->SetIntValue(s.sharpness != 0 ? 1 : 0, true);
        // Tested after the mode was written, since that can change whether the raw value is
        // writable. Sharpness 3 gives mode 1 and raw 3; 0 gives mode 0 and, if still writable, raw
        // 0.
        if (GenApi::IsWritable(n.sharpnessRaw))
            n.sharpnessRaw->SetValue(s.sharpness, true);
    }
    const bool anyRecord = std::memcmp(setting.parameters.bytes + ParameterLayout::kTriggerRecords,
                                       applied.parameters.bytes + ParameterLayout::kTriggerRecords,
                                       ParameterLayout::kTriggerRecordCount * sizeof(CTriggerRecord)) != 0;
    // A changed trigger mode is enough to get here, because leaving 6 or 7 must replace
    // "TriggerWidth" even if the setting's exposure mode stayed the same. Going from trigger mode
    // 6 to 0 with exposure mode 0 selects "Timed" again.
    if (n.exposureMode.IsValid() &&
        (s.triggerMode != a.triggerMode || anyRecord || setting.exposureMode != applied.exposureMode)) {
        if (s.triggerMode == 6 || s.triggerMode == 7) {
            SetEntry(n.exposureMode, "TriggerWidth");
        } else {
            static const char* const kModes[] = {"Timed", "zkOverlapped", "Off"};
            if (setting.exposureMode >= 0 && setting.exposureMode <= 2)
                SetEntry(n.exposureMode, kModes[setting.exposureMode]);
        }
    }
    applied.exposureMode = setting.exposureMode;
    if (s.pixelClock_kHz != a.pixelClock_kHz && s.pixelClock_kHz > 0 && GenApi::IsWritable(n.pixelClock))
        n.pixelClock->SetIntValue(s.pixelClock_kHz, true);
    GenApi::CEnumerationPtr pixelFormat = GetStandardFeatures().PixelFormat;
    // The phase is compared too, since the same capture format with another phase gives a
    // different device code. A capture format of 0 means none was settled, and the device keeps
    // its own.
    if ((s.captureFormat != a.captureFormat || s.bayerParity != a.bayerParity) && s.captureFormat > 0 &&
        GenApi::IsWritable(pixelFormat)) {
        const int64_t code = ImageBufferPixelFormatToGenTLPixelFormat(s.captureFormat, s.bayerParity);
        if (pixelFormat->GetIntValue() != code)
            pixelFormat->SetIntValue(code, true);
    }
    if (n.triggerNodesComplete)
        WriteTriggerRecords(setting, applied);
    // Comes last so that the rate is clamped to the range valid after the pixel clock, format and
    // trigger writes above. A rate of 0, also the fallback for an unreadable entry, is not sent.
    if (Differs(s.frameRate_Hz, a.frameRate_Hz) && s.frameRate_Hz > 0.0)
        WriteClamped(n.acquisitionFrameRate, s.frameRate_Hz);
}

} // namespace zk
