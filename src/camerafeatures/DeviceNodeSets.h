// The device's GenICam features that the camera feature set reaches: two
// records of typed node pointers looked up once, by name and fallback name,
// when the feature set is built.
//
// A pointer is empty when the device lacks the feature or offers it under a
// node of another interface; every user tests it (and the access mode)
// before touching the node. Lookup order per role: the first name, then the
// alternatives in order (the first name with "Abs" appended where a role
// names no alternative but allows one).
//
// Thread safety: built on the opening thread before the request thread
// starts; read-only afterwards. Node accesses are serialised by the node map.
#pragma once

#include "genapi/GenApi.h"

#include <cstdint>
#include <string>
#include <vector>

namespace zk {

class CSensorNodeSet {
public:
    // Builds the record from the node map. Switches white balance auto off
    // and, when OffsetY cannot be written, chooses one or two sensor taps;
    // GenICam exceptions of those two writes are swallowed. Any other GenICam
    // exception leaves the constructor.
    explicit CSensorNodeSet(GenApi::CNodeMapRef& map);

    bool triggerNodesComplete = false;
    bool autoLimitsComplete = false;
    // From the last character of DeviceModelName: C 2, G 1, I 4, else 0.
    int32_t modelColorCode = 0;
    uint64_t triggerSelectorCount = 0;

    GenApi::CEnumerationPtr sensorTaps;
    GenApi::CIntegerPtr sensorWidth, sensorHeight, widthMax, heightMax, offsetX, offsetY;
    GenApi::CIntegerPtr binningHorizontal, binningVertical;
    GenApi::CEnumerationPtr partialScanMode, pixelColorFilter, testImageSelector, gainSelector;
    GenApi::CFloatPtr gain;
    GenApi::CEnumerationPtr gainAuto;
    GenApi::CIntegerPtr gainAutoDelayImages;
    GenApi::CEnumerationPtr gainAutoSpeed;
    GenApi::CFloatPtr blackLevel;
    GenApi::CIntegerPtr blackLevelRaw;
    GenApi::CEnumerationPtr balanceWhiteAuto, exposureAuto;
    GenApi::CIntegerPtr exposureAutoDelayImages;
    GenApi::CEnumerationPtr exposureAutoSpeed, exposureMode, alcAdjustMode;
    GenApi::CIntegerPtr alcAdjustRaw, desiredAverageGrey;
    GenApi::CFloatPtr exposureTime, acquisitionFrameRate;
    GenApi::CEnumerationPtr pixelClock, tapCalibrationMode, triggerSelector, triggerMode;
    GenApi::CCommandPtr triggerSoftware;
    GenApi::CEnumerationPtr triggerSource, triggerActivation;
    GenApi::CFloatPtr triggerDelay;
    GenApi::CIntegerPtr burstFrameCount;
    GenApi::CEnumerationPtr sharpnessMode;
    GenApi::CIntegerPtr sharpnessRaw;
    GenApi::CEnumerationPtr sensorColorMode, frameRateEnable;
    GenApi::CFloatPtr gainAutoLowerLimit, gainAutoUpperLimit, exposureAutoLowerLimit, exposureAutoUpperLimit;
};

class CDigitalIONodeSet {
public:
    explicit CDigitalIONodeSet(GenApi::CNodeMapRef& map);

    std::vector<std::string> lineNames; // LineSelector's entries, in node order
    GenApi::CEnumerationPtr lineSelector, lineMode;
    GenApi::CBooleanPtr lineInverter, lineStatus;
    GenApi::CEnumerationPtr lineSource, lineFormat, userOutputSelector;
    GenApi::CBooleanPtr userOutputValue;
    GenApi::CCommandPtr lineUpdate;
    GenApi::CIntegerPtr lineThreshold;
    GenApi::CIntegerPtr hrtcSelector, hrtcProgramSizeMax, hrtcWaitClocksMax, hrtcClockFrequency, hrtcActive,
        hrtcVersion;
    GenApi::CRegisterPtr hrtcProgram;
};

// Writes with verification when the node is write-only or read-write;
// nothing otherwise. A GenICam exception from the write passes on.
void SetFeatureIfWritable(const GenApi::CBooleanPtr& node, bool value);
void SetFeatureIfWritable(const GenApi::CFloatPtr& node, double value);
void SetFeatureIfWritable(const GenApi::CIntegerPtr& node, int64_t value);

} // namespace zk
