/*
 * Finds a camera's GenICam features by name and keeps them as typed pointers into the node map,
 * which has to outlive both records. CSensorNodeSet does its lookups first, then derives summary
 * flags and a colour code from them, and last adjusts white balance and sensor taps on the device.
 * CDigitalIONodeSet only reads. The SetFeatureIfWritable overloads are the tolerant way to write
 * through such pointers, doing nothing when the node cannot be written.
 */
#include "camerafeatures/DeviceNodeSets.h"

#include "genapi/GCException.h"
#include "zkGenTL/Consumer/GenICamNodeHelpers.h"

#include <algorithm>
#include <cctype>

namespace zk {
namespace {

GenApi::INode* One(GenApi::CNodeMapRef& map, const char* name) {
    return GetNodeIfImplemented(map, name);
}
// The name, then the name with "Abs" appended.
GenApi::INode* OrAbs(GenApi::CNodeMapRef& map, const char* name) {
    // The empty alternative is what asks the helper for the "Abs" name, so "Gain" falls back to
    // "GainAbs".
    return GetNodeOrAlternative(map, name, "");
}
GenApi::INode* OrAlt(GenApi::CNodeMapRef& map, const char* name, const char* alternative) {
    return GetNodeOrAlternative(map, name, alternative);
}
GenApi::INode* First(GenApi::CNodeMapRef& map, const char* name, std::vector<std::string> alternatives) {
    return GetFirstImplementedNode(map, name, alternatives);
}

// Compares whole names, case included. The node must be valid, since it is dereferenced without a
// test.
bool HasSymbolic(const GenApi::CEnumerationPtr& node, const char* name) {
    GenApi::StringList_t symbolics;
    node->GetSymbolics(symbolics);
    return std::find(symbolics.begin(), symbolics.end(), GenICam::gcstring(name)) != symbolics.end();
}

} // namespace

void SetFeatureIfWritable(const GenApi::CBooleanPtr& node, bool value) {
    if (GenApi::IsWritable(node))
        node->SetValue(value, true);
}

void SetFeatureIfWritable(const GenApi::CFloatPtr& node, double value) {
    if (GenApi::IsWritable(node))
        node->SetValue(value, true);
}

void SetFeatureIfWritable(const GenApi::CIntegerPtr& node, int64_t value) {
    if (GenApi::IsWritable(node))
        node->SetValue(value, true);
}

CSensorNodeSet::CSensorNodeSet(GenApi::CNodeMapRef& map) {
    sensorTaps = One(map, "SensorTaps");
    sensorWidth = One(map, "SensorWidth");
    sensorHeight = One(map, "SensorHeight");
    widthMax = One(map, "WidthMax");
    heightMax = One(map, "HeightMax");
    offsetX = One(map, "OffsetX");
    offsetY = One(map, "OffsetY");
    binningHorizontal = One(map, "BinningHorizontal");
    binningVertical = One(map, "BinningVertical");
    partialScanMode = One(map, "PartialScanMode");
    pixelColorFilter = One(map, "PixelColorFilter");
    testImageSelector = One(map, "TestImageSelector");
    gainSelector = One(map, "GainSelector");
    gain = OrAbs(map, "Gain");
    gainAuto = One(map, "GainAuto");
    // Where a role has both a "zk" name and a plain one, the "zk" name is asked for first, so it
    // wins on a device that implements both.
    gainAutoDelayImages = OrAlt(map, "zkGainAutoDelayImages", "GainAutoDelayImages");
    gainAutoSpeed = OrAlt(map, "zkGainAutoSpeed", "GainAutoSpeed");
    blackLevel = OrAbs(map, "BlackLevel");
    blackLevelRaw = One(map, "BlackLevelRaw");
    balanceWhiteAuto = One(map, "BalanceWhiteAuto");
    exposureAuto = One(map, "ExposureAuto");
    exposureAutoDelayImages = OrAlt(map, "zkExposureAutoDelayImages", "ExposureAutoDelayImages");
    exposureAutoSpeed = OrAlt(map, "zkExposureAutoSpeed", "ExposureAutoSpeed");
    exposureMode = One(map, "ExposureMode");
    alcAdjustMode = One(map, "ALCAdjustMode");
    alcAdjustRaw = One(map, "ALCAdjustRaw");
    desiredAverageGrey = OrAlt(map, "zkExposureAutoAverageGrey", "DesiredAverageGreyValue_pc");
    exposureTime = OrAbs(map, "ExposureTime");
    acquisitionFrameRate = OrAbs(map, "AcquisitionFrameRate");
    pixelClock = OrAlt(map, "zkDeviceClockFrequency", "AcquisitionPixelClock");
    tapCalibrationMode = One(map, "TapCalibrationMode");
    triggerSelector = One(map, "TriggerSelector");
    triggerMode = One(map, "TriggerMode");
    triggerSoftware = One(map, "TriggerSoftware");
    triggerSource = One(map, "TriggerSource");
    triggerActivation = One(map, "TriggerActivation");
    triggerDelay = OrAbs(map, "TriggerDelay");
    burstFrameCount = OrAbs(map, "AcquisitionBurstFrameCount");
    sharpnessMode = One(map, "SharpnessMode");
    sharpnessRaw = One(map, "SharpnessRaw");
    sensorColorMode = OrAlt(map, "zkDeviceSensorColorMode", "SensorColorMode");
    frameRateEnable = One(map, "zkAcquisitionFrameRateEnable");
    // The limits have three possible names, tried from left to right; the "Abs" spelling is listed
    // explicitly because First takes its alternatives literally from this list.
    gainAutoLowerLimit = First(map, "zkGainAutoLowerLimit", {"GainAutoLowerLimit", "GainAutoLowerLimitAbs"});
    gainAutoUpperLimit = First(map, "zkGainAutoUpperLimit", {"GainAutoUpperLimit", "GainAutoUpperLimitAbs"});
    exposureAutoLowerLimit =
        First(map, "zkExposureAutoLowerLimit", {"ExposureAutoLowerLimit", "ExposureAutoLowerLimitAbs"});
    exposureAutoUpperLimit =
        First(map, "zkExposureAutoUpperLimit", {"ExposureAutoUpperLimit", "ExposureAutoUpperLimitAbs"});

    // True only with all four nodes, so one test of this flag covers the pointers. It says nothing
    // about their access modes.
    triggerNodesComplete = triggerSelector.IsValid() && triggerActivation.IsValid() &&
                           triggerMode.IsValid() && triggerSource.IsValid();
    // Without a selector the count keeps its initial 0, as an empty pointer cannot be asked for
    // its entries.
    if (triggerSelector.IsValid()) {
        GenApi::StringList_t symbolics;
        triggerSelector->GetSymbolics(symbolics);
        triggerSelectorCount = symbolics.size();
    }
    // gainAutoLowerLimit is not part of this test, so code that needs it has to check that pointer
    // itself even when the flag is true.
    autoLimitsComplete =
        gainAutoUpperLimit.IsValid() && exposureAutoLowerLimit.IsValid() && exposureAutoUpperLimit.IsValid();

    GenApi::CStringPtr model = map._GetNode("DeviceModelName");
    if (model.IsValid()) {
        std::string name(model->GetValue().c_str());
        // A name of a single character is not taken as having a colour suffix: "C" alone leaves
        // the code at 0, while "A20c" gives 2.
        if (name.size() > 1) {
            // The cast matters because toupper is undefined for negative values, which a plain
            // char can hold for non-ASCII text.
            switch (std::toupper(static_cast<unsigned char>(name.back()))) {
            case 'C':
                modelColorCode = 2;
                break;
            case 'G':
                modelColorCode = 1;
                break;
            case 'I':
                modelColorCode = 4;
                break;
            default:
                break;
            }
        }
    }

    try {
        // Only validity is tested, not write access, so a read-only node raises an exception here
        // that ends in the handler below. The separate try blocks let the tap choice run even
        // after this write failed.
        if (balanceWhiteAuto.IsValid())
            balanceWhiteAuto->FromString("Off", true);
    } catch (const GenICam::GenericException&) {
        // A device that refuses the switch keeps its own white balance.
    }
    try {
        // An absent OffsetY counts as not writable too. "One" is preferred over "Two", and a
        // device offering neither name keeps its setting.
        if (!GenApi::IsWritable(offsetY) && GenApi::IsWritable(sensorTaps)) {
            if (HasSymbolic(sensorTaps, "One"))
                sensorTaps->FromString("One", true);
            else if (HasSymbolic(sensorTaps, "Two"))
                sensorTaps->FromString("Two", true);
        }
    } catch (const GenICam::GenericException&) {
        // The taps stay as the device has them.
    }
}

// Unlike the sensor record, this one writes nothing to the device, and a GenICam exception from
// reading the entries leaves the constructor.
CDigitalIONodeSet::CDigitalIONodeSet(GenApi::CNodeMapRef& map) {
    lineSelector = GetNodeIfImplemented(map, "LineSelector");
    lineMode = GetNodeIfImplemented(map, "LineMode");
    lineInverter = GetNodeIfImplemented(map, "LineInverter");
    lineStatus = GetNodeIfImplemented(map, "LineStatus");
    lineSource = GetNodeIfImplemented(map, "LineSource");
    lineFormat = GetNodeIfImplemented(map, "LineFormat");
    userOutputSelector = GetNodeIfImplemented(map, "UserOutputSelector");
    userOutputValue = GetNodeIfImplemented(map, "UserOutputValue");
    lineUpdate = GetNodeIfImplemented(map, "LineUpdate");
    lineThreshold = GetNodeIfImplemented(map, "LineThreshold");
    hrtcSelector = GetNodeIfImplemented(map, "HRTCSelector");
    hrtcProgramSizeMax = GetNodeIfImplemented(map, "HRTCProgramSizeMax");
    hrtcWaitClocksMax = GetNodeIfImplemented(map, "HRTCWaitClocksMax");
    hrtcClockFrequency = GetNodeIfImplemented(map, "HRTCClockFrequency");
    hrtcActive = GetNodeIfImplemented(map, "HRTCActive");
    hrtcVersion = GetNodeIfImplemented(map, "HRTCVersion");
    hrtcProgram = GetNodeIfImplemented(map, "HRTCProgram");
    // lineNames stays empty when the selector is absent, so its size can be used without testing
    // the pointer.
    if (lineSelector.IsValid() && map._GetNode("LineSelector")) {
        GenApi::StringList_t symbolics;
        lineSelector->GetSymbolics(symbolics);
        for (const auto& s : symbolics)
            lineNames.emplace_back(s.c_str());
    }
}

} // namespace zk
