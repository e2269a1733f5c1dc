/*
 * Fills in the property lists and digital pins that differ between the S and the X line, on top of
 * the shared standard class. Each constructor runs Construct, which leads to CreateBaseCustom for
 * the model line's part of the "Camera" list. CreateIOSubSystem makes one record per pin and hangs
 * it on the pin's list entry, so that trigger and output code can get from a property to the
 * device's line values. Later changes come back through CamPropHandlerCustom, which shows or hides
 * the frame rate, and through the static output stubs. Properties are found by fixed positions, so
 * the position constants must match the places where the lists are built.
 */
#include "camerafeatures/TorvaneModelLines.h"

#include "camerafeatures/TorvaneHandlerCall.h"
#include "driver/Driver.h"
#include "driver/EDriver.h"
#include "driver/TorvaneDeviceFuncObjects.h"
#include "foundation/FormatString.h"
#include "foundation/LogMsgWriter.h"
#include "foundation/PropertyAccess.h"
#include "genapi/GCException.h"
#include "zkGenTL/Consumer/GenICamAdapterRemoteDevice.h"
#include "zkGenTL/Consumer/GenICamNodeHelpers.h"

#include <algorithm>
#include <limits>

namespace zk {
namespace {

// The handle value for "no component"; handles start with it so that a creation that was skipped
// can be told from one that worked.
constexpr uint32_t kNone = 0xFFFFFFFFu;
// The constants from here to kTriggerControls are positions in the "Camera" list, used with Slot
// and At; kSelectorActivation is a position inside one trigger selector's list.
constexpr uint16_t kAutoControlMode = 2;
constexpr uint16_t kPixelClock = 11;
constexpr uint16_t kFrameRate = 13;
constexpr uint16_t kTriggerMode = 17;
constexpr uint16_t kPartialScanMode = 10;
constexpr uint16_t kBinningMode = 14;
constexpr uint16_t kTriggerControls = 20;
constexpr uint16_t kSelectorActivation = 3;
constexpr int32_t kBooleanRepresentation = 3;
constexpr int32_t kOutputVisibility = 11;
constexpr int32_t kInputRepresentation = 12;
// Read-only, and never cached: every read of an input asks the device.
constexpr uint32_t kInputFlags = 5 | ZKPROP_FLAG_NOT_CACHED;

// Gives the sibling of a component: the upper 16 bits name the list and stay, the lower 16 bits
// are the position and are replaced. With 0x00120011 and position 13 the result is 0x0012000D.
// Nothing checks that such an entry exists, so callers ask Exists first.
uint32_t At(uint32_t any, uint16_t position) {
    return (any & 0xFFFF0000u) | position;
}

bool Exists(uint32_t h) {
    return h != kNone && IsComponentValid(h);
}

uint32_t Slot(uint32_t list, uint16_t position) {
    return GetListEntryHandle(GetFirstChild(list), position);
}

// The property ends up at 0, "Off". The flags decide only what users of the store may do with it;
// the pins pass read-only flags for inputs and 7 for outputs.
uint32_t NewOnOff(uint32_t list, const std::string& name, uint32_t flags) {
    uint32_t h = kNone;
    CreateProperty(list, h, name, ZKPROP_KIND_INT32, flags, 1, "", ZKPROP_ANY_POSITION);
    AddTranslationEntry(h, "Off", 0);
    AddTranslationEntry(h, "On", 1);
    WriteIntProperty(h, 0);
    return h;
}

// "DigitalOutputs" and "DigitalInputs" in the driver's "IOSubSystem".
void CreatePinLists(CDriver* driver, uint32_t& outputs, uint32_t& inputs) {
    // Both lists hang below the driver's own I/O list. A store failure while creating them is not
    // caught here and ends the caller's CreateIOSubSystem; only the visibility is optional.
    uint32_t io = kNone;
    driver->CreateDigitalIOList(io, driver->GetDriverHandle());
    CreateList(io, outputs, "DigitalOutputs", 0, 3, ZKPROP_ANY_POSITION);
    CreateList(io, inputs, "DigitalInputs", 0, 3, ZKPROP_ANY_POSITION);
    try {
        SetComponentVisibility(outputs, kOutputVisibility);
    } catch (const Ezk&) {
        // A store that keeps visibilities in the GenICam range only: the list stays visible.
    }
}

// The value of an entry of the enumeration, by its name or alternative; -1 without it.
int64_t EntryValue(const GenApi::CEnumerationPtr& node, const std::string& name,
                   const std::string& alternative = "") {
    // A missing node, an unknown name and an entry that is not available at present all give -1,
    // so callers can use "below 0" as the single test for "not offered".
    if (!node.IsValid())
        return -1;
    GenApi::IEnumEntry* entry = GetEnumEntryByNameOrAlternative(node, name, alternative);
    return entry && GenApi::IsAvailable(entry) ? entry->GetValue() : -1;
}

// The output pin list: "Mode" with the modes the line offers, "State", "Inverter".
uint32_t CreateOutputPin(uint32_t outputs, const std::string& name, void* record,
                         const std::vector<std::pair<const char*, int32_t>>& modes, uint32_t method) {
    // The pin list keeps only the bare pointer to the record, so the record must live as long as
    // the list does. "Mode" is fixed at position 0 of the pin.
    uint32_t pin = kNone;
    CreateList(outputs, pin, name, 0, 3, ZKPROP_ANY_POSITION);
    SetComponentPointerAttribute(pin, record);
    uint32_t mode = kNone;
    CreateProperty(pin, mode, "Mode", ZKPROP_KIND_INT32, 7, 1, "", 0);
    for (const auto& [text, value] : modes)
        AddTranslationEntry(mode, text, value);
    // Value 0 is both default and start value; both model lines name it "Manual", so the mode list
    // passed in must contain an entry for 0.
    WriteIntProperty(mode, 0, ZKPROP_INDEX_DEFAULT);
    WriteIntProperty(mode, 0);
    const uint32_t state = NewOnOff(pin, "State", 7);
    const uint32_t inverter = NewOnOff(pin, "Inverter", 7);
    for (uint32_t h : {state, inverter})
        SetComponentRepresentation(h, kBooleanRepresentation);
    ChangeComponentFlags(inverter, 1, ZKPROP_FLAG_INVISIBLE); // manual mode shows the state
    // The change method is attached last, after the start values were written, and to all three
    // properties, since a change of any of them can alter what the output must do.
    if (method != kNone)
        for (uint32_t h : {mode, state, inverter})
            ApplyComponentOperation3(h, method, 0);
    return pin;
}

// The object pointer becomes the first value of the method's creation context. BoundTorvaneObject
// later compares the call's first parameter with it, so the pointer given here must be the object
// whose handler is to run.
uint32_t CreateChangedMethod(uint32_t outputs, const char* name, zkPropMethodFn function, void* object) {
    zkPropValue instance{};
    instance.kind = ZKPROP_KIND_POINTER;
    instance.v.p = object;
    uint32_t method = kNone;
    CreateMethodInList(outputs, method, name, function, instance, 1, 1, ZKPROP_ANY_POSITION);
    return method;
}

int32_t OutputsChanged(const zkPropCallContext* call, zkPropValue* params, int32_t count,
                       zkPropValue* result) {
    // Two parameters are needed: the first is the instance that BoundTorvaneObject checks, the
    // second the handle of the property that changed.
    if (!result || count < 2)
        return -2112;
    CTorvaneFunc* object = BoundTorvaneObject(call, params, count);
    // The cast covers two cases at once: a refused call yields a null object, which casts to null,
    // and an object of another class also gives null. Both end with -2112 before the handler is
    // reached.
    auto* standard = dynamic_cast<CTorvaneStandardFunc*>(object);
    if (!standard)
        return -2112;
    const uint32_t changed = params[1].v.h;
    return detail::Guarded(standard, kGuardLineForm2,
                           [&]() -> int32_t { return standard->OnDigitalOutputsChanged(changed); });
}

// Used where pin creation fails: the failure is logged and goes no further, so the camera object
// is still built, with the pins made up to that point.
void LogIOFailure(LogMsgWriter* log, const char* function, const Ezk& e) {
    log->writeError("%s: ERROR!!! An exception occurred: %s(%d)\n", function, e.getMessage().c_str(),
                    e.getErrorCode());
}

} // namespace

// ---- the S line ------------------------------------------------------------------------------

CTorvaneSFunc::CTorvaneSFunc(CDriver* driver)
    : CTorvaneStandardFunc(driver) {
    // Construct is called here and not in the base constructor, because virtual calls made while a
    // base is under construction do not reach this class's CreateBaseCustom and the other
    // overrides.
    Construct();
}

CTorvaneSFunc::~CTorvaneSFunc() {
    // The engine must stop while this object is still complete. Once this destructor has ended,
    // virtual calls from a running thread would go to the base class or to a pure function.
    StopAcquisitionEngine();
}

// The order matters at the end: the activation default is worked out first, then the trigger
// features are registered, and only then can the default be written into "TriggerControls". The
// handle h is only a receiver for results that are not needed here.
void CTorvaneSFunc::CreateBaseCustom() {
    const uint32_t camera = GetCameraList();
    uint32_t h = kNone;
    RegisterOffset_pcProperty(h, camera);
    // The camera's own automatic is this line's default.
    const uint32_t mode = Slot(camera, kAutoControlMode);
    // The "DeviceSpecific" entry is added before its value 1 is written, and only when the list
    // has an auto control property at all.
    if (mode != kNone) {
        AddTranslationEntry(mode, "DeviceSpecific", 1);
        WriteIntProperty(mode, 1);
    }
    RegisterFrameDelay_usProperty(h, camera);
    RegisterSharpnessProperty(h, camera);
    RegisterPartialScanModeProperty(h, camera);
    CreatePixelClockProperty(camera);
    // A camera that triggers on edges starts from the falling edge; one
    // that offers levels only from the low level.
    triggerActivationDefault_ = 2;
    // Only the first entry of the enumeration decides. "RisingEdge" in front gives 4; a missing
    // node, an empty list or any other first entry leaves the 2 set above.
    // ApplyTriggerActivationDefault turns 4 into "FallingEdge" and everything else into
    // "LevelLow".
    const GenApi::CEnumerationPtr& activation = GetSensorNodes().triggerActivation;
    if (activation.IsValid()) {
        GenApi::NodeList_t entries;
        activation->GetEntries(entries);
        GenApi::CEnumEntryPtr first = entries.empty() ? nullptr : entries.front();
        if (first.IsValid() && first->GetSymbolic() == "RisingEdge")
            triggerActivationDefault_ = 4;
    }
    uint32_t triggerMode = kNone;
    RegisterTriggerFeatures(triggerMode, camera, false);
    // This line registers its triggers without the activation table and names its edge and
    // exposure modes here. Value 4 is "OnFallingEdge", the same number that
    // triggerActivationDefault_ uses.
    if (Exists(triggerMode)) {
        AddTranslationEntry(triggerMode, "OnRisingEdge", 5);
        AddTranslationEntry(triggerMode, "OnFallingEdge", 4);
        AddTranslationEntry(triggerMode, "OnHighExpose", 6);
        AddTranslationEntry(triggerMode, "OnLowExpose", 7);
    }
    ApplyTriggerActivationDefault(camera);
    RegisterAcquisitionFrameRateProperty(h, camera);
}

void CTorvaneSFunc::CreatePixelClockProperty(uint32_t camera) {
    static const char* const kFunction = "zk::CTorvaneSFunc::CreateBaseCustom";
    GenICamAdapterRemoteDevice* adapter = GetRemoteDeviceAdapter();
    GenApi::INode* node = GetNodeIfImplemented(adapter->GetNodeMap(), "AcquisitionPixelClock");
    // A camera without the feature gets a warning in the log and no property; one whose node
    // exists but cannot be read is passed over silently.
    if (!node) {
        GetLogWriter()->writeWarning(
            "%s: WARNING: The PixelClock_KHz feature is currently unsupported by this "
            "device. A firmware update will fix this.\n",
            kFunction);
        return;
    }
    if (!GenApi::IsReadable(node->GetAccessMode()))
        return;
    int64_t current = 0;
    // The clock may be an enumeration or a plain integer, depending on the camera; a node of any
    // other type yields no property.
    if (GenApi::CEnumerationPtr enumeration = node; enumeration.IsValid())
        current = enumeration->GetIntValue();
    else if (GenApi::CIntegerPtr integer = node; integer.IsValid())
        current = integer->GetValue();
    else
        return;
    // The device value has 64 bits, the property 32. Clamping keeps the sign and direction:
    // 3000000000 becomes 2147483647, where a bare cast would give -1294967296.
    const int32_t value = static_cast<int32_t>(std::clamp<int64_t>(
        current, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
    uint32_t h = kNone;
    // The flags follow the access mode at this moment: 7 for a writable node, 5 for a read-only
    // one.
    CreateProperty(camera, h, "PixelClock_KHz", ZKPROP_KIND_INT32,
                   GenApi::IsWritable(node->GetAccessMode()) ? 7 : 5, 1, "", kPixelClock);
    // The only named value is the current one, with its digits as the name: 40000 gets the entry
    // "40000".
    AddTranslationEntry(h, std::to_string(value), value);
    WriteIntProperty(h, value);
    try {
        SetComponentVisibility(h, kOutputVisibility);
    } catch (const Ezk&) {
        // A store that keeps visibilities in the GenICam range only: the property stays visible.
    }
    // Binding to the node comes last, when the property already holds the value just read from the
    // device.
    adapter->BindPropertyToNode(h, node);
}

// "FrameStart"'s activation takes the device form of the line's default
// condition (falling edge, low level) when the camera offers it.
void CTorvaneSFunc::ApplyTriggerActivationDefault(uint32_t camera) {
    // Walks from "TriggerControls" to the "FrameStart" selector and on to its activation. Each
    // step may be missing on a given camera, and then the camera's own activation stays as it is.
    const uint32_t controls = Slot(camera, kTriggerControls);
    if (!Exists(controls))
        return;
    const uint32_t frameStart = FindListEntryByName(controls, "FrameStart");
    if (!Exists(frameStart))
        return;
    const uint32_t activation = GetListEntryHandle(GetFirstChild(frameStart), kSelectorActivation);
    // A read-only activation is left alone, because the camera does not let it be chosen.
    if (!Exists(activation) || (GetComponentFlags(activation) & ZKPROP_FLAG_WRITABLE) == 0)
        return;
    const char* const wanted = triggerActivationDefault_ == 4 ? "FallingEdge" : "LevelLow";
    // The current value is tried first, and the default follows only when it was accepted. On a
    // camera that refuses the text, value and default therefore both remain unchanged.
    if (TryWriteStringProperty(activation, wanted))
        WriteStringProperty(activation, wanted, ZKPROP_INDEX_DEFAULT);
}

// The handler receives changes of many properties, so it first filters by the position in the low
// 16 bits and returns 0 for those that have no bearing on the frame rate.
int32_t CTorvaneSFunc::CamPropHandlerCustom(uint32_t changed) {
    const uint16_t position = static_cast<uint16_t>(changed & 0xFFFFu);
    if (position != kPartialScanMode && position != kBinningMode && position != kTriggerMode)
        return 0;
    // The name is checked as well as the position: a handle from another list can have the same
    // low bits, and its entry 13 must not be hidden by mistake.
    const uint32_t frameRate = At(changed, kFrameRate);
    if (!Exists(frameRate) || GetComponentName(frameRate) != "FrameRate_Hz")
        return 0;
    // All three properties are read again, not just the changed one. If binning goes back to 0
    // while the trigger mode is still 5, the frame rate must stay hidden. A property that does not
    // exist counts as 0.
    bool hidden = false;
    for (uint16_t p : {kPartialScanMode, kBinningMode, kTriggerMode})
        hidden = hidden || (Exists(At(changed, p)) && ReadIntProperty(At(changed, p)) != 0);
    ChangeComponentFlags(frameRate, hidden ? 1 : 0, ZKPROP_FLAG_INVISIBLE);
    return 0;
}

void CTorvaneSFunc::CreateIOSubSystem() {
    static const char* const kFunction = "zk::CTorvaneSFunc::CreateIOSubSystem";
    const CDigitalIONodeSet& io = GetDigitalIONodes();
    // Without a line selector no pin can be addressed, so neither the lists nor the records are
    // created.
    if (!io.lineSelector.IsValid())
        return;
    try {
        uint32_t outputs = kNone, inputs = kNone;
        CreatePinLists(GetDriver(), outputs, inputs);
        // The input list also serves as the list of trigger sources, which is why each input pin
        // below carries a record with its line value and name.
        SetTriggerSourceList(inputs);
        struct Input {
            const char* name;
            const char* line;
            const char* doc;
        };
        for (const Input& in : {Input{"GP-IN0", "Line1", "This is pin 7 of the 12 pin connector"},
                                Input{"GP-IN1", "Line3", "This is pin 9 of the 12 pin connector"}}) {
            // The record is made even if the selector does not offer the line; its value is then
            // -1 and the line's name remains as text, which LineNameOf can fall back on.
            CTriggerSourceRecord* record =
                AddTriggerSourceRecord(EntryValue(io.lineSelector, in.line), in.line);
            const uint32_t pin = NewOnOff(inputs, in.name, kInputFlags);
            SetComponentDocString(pin, in.doc);
            SetComponentPointerAttribute(pin, record);
            SetComponentRepresentation(pin, kInputRepresentation);
            // Works together with the not-cached flag in kInputFlags: reads of the pin reach a
            // callback that can ask the device instead of returning the stored 0.
            AttachInputReadCallback(pin);
        }
        // The output's record holds the line source values for its modes: manualSource for mode 0
        // and sourceMode3 for mode 3, "ExposureActive". On this line manual operation uses the
        // source "Off".
        CTriggerSourceRecord* out = AddTriggerSourceRecord(EntryValue(io.lineSelector, "Line2"), "Line2");
        out->output = true;
        out->manualSource = EntryValue(io.lineSource, "Off");
        out->sourceMode3 = EntryValue(io.lineSource, "ExposureActive");
        // The method has to exist before the pin, since CreateOutputPin attaches it to the pin's
        // properties.
        const uint32_t method = CreateChangedMethod(outputs, "TorvaneSDigitalOutputsChangedStub@i",
                                                    &DigitalOutputsChangedStub, this);
        CreateOutputPin(outputs, "GP-OUT0", out, {{"Manual", 0}, {"ExposureActive", 3}, {"InternalVD", 6}},
                        method);
    } catch (const Ezk& e) {
        LogIOFailure(GetLogWriter(), kFunction, e);
    } catch (const GenICam::GenericException& e) {
        GetLogWriter()->writeError("%s(%d): %s\n", kFunction, __LINE__, e.GetDescription());
    }
}

// The write is a try: if the property does not take the name, it keeps its previous source and no
// exception is raised for that.
void CTorvaneSFunc::ApplyTriggerSource(uint32_t property, const CTriggerSourceRecord& record) {
    TryWriteStringProperty(property, LineNameOf(record));
}

// Asks the device's selector for the symbolic name that belongs to the recorded value, and uses
// the text stored with the record when there is no selector or no such entry.
std::string CTorvaneSFunc::LineNameOf(const CTriggerSourceRecord& record) const {
    const GenApi::CEnumerationPtr& selector = GetDigitalIONodes().lineSelector;
    if (selector.IsValid())
        if (GenApi::IEnumEntry* entry = selector->GetEntry(record.value))
            return std::string(entry->GetSymbolic().c_str());
    return record.text;
}

// A static function, because the store calls methods through a plain function pointer. It is
// noexcept, so an exception that got out would end the process; the handler itself runs inside
// detail::Guarded.
int32_t CTorvaneSFunc::DigitalOutputsChangedStub(const zkPropCallContext* call, zkPropValue* params,
                                                 int32_t count, zkPropValue* result) noexcept {
    return OutputsChanged(call, params, count, result);
}

// ---- the X line ------------------------------------------------------------------------------

CTorvaneXFunc::CTorvaneXFunc(CDriver* driver)
    : CTorvaneStandardFunc(driver) {
    BuildHDRAndLUTNodeSets(); // CreateBaseCustom needs them
    // Called from the most derived constructor for the same reason as in the S line, so that
    // Construct reaches this class's overrides.
    Construct();
    // The firmware source is read only for the log. The GenICam exception is caught here so that a
    // failed read cannot undo an object that is otherwise complete.
    try {
        GenApi::CEnumerationPtr source = GetNodeOrAlternative(GetRemoteDeviceAdapter()->GetNodeMap(),
                                                              "zkDeviceFirmwareSource", "FirmwareSource");
        if (GenApi::IsReadable(source))
            GetLogWriter()->writeInformation("%s: Firmware has been loaded from %s.\n",
                                             "zk::CTorvaneXFunc::CTorvaneXFunc", source->ToString().c_str());
    } catch (const GenICam::GenericException& e) {
        GetLogWriter()->writeError("%s(%d): %s\n", "zk::CTorvaneXFunc::CTorvaneXFunc", __LINE__,
                                   e.GetDescription());
    }
}

CTorvaneXFunc::~CTorvaneXFunc() {
    // As in the S line, the engine stops before this class's overrides are gone.
    StopAcquisitionEngine();
}

void CTorvaneXFunc::CreateBaseCustom() {
    static const char* const kFunction = "zk::CTorvaneXFunc::CreateBaseCustom";
    const uint32_t camera = GetCameraList();
    const CSensorNodeSet& n = GetSensorNodes();
    uint32_t h = kNone;
    // Here the camera's own automatic is offered, and made the default, only if the device
    // implements an upper limit for automatic exposure; otherwise the auto control property keeps
    // its earlier entries and value.
    if (n.exposureAutoUpperLimit.IsValid() && GenApi::IsImplemented(n.exposureAutoUpperLimit)) {
        const uint32_t mode = Slot(camera, kAutoControlMode);
        if (mode != kNone) {
            AddTranslationEntry(mode, "DeviceSpecific", 1);
            WriteIntProperty(mode, 1);
        }
    }
    RegisterHDRControl();
    RegisterOffset_pcProperty(h, camera);
    // In contrast to the S line, the clock is taken from the sensor node set as an enumeration,
    // and all its entries become named values. The warning in the other branch covers a missing
    // node as well as one that cannot be read.
    if (GenApi::IsReadable(n.pixelClock)) {
        CreateProperty(camera, h, "PixelClock_KHz", ZKPROP_KIND_INT32,
                       GenApi::IsWritable(n.pixelClock) ? 7 : 5, 1, "", kPixelClock);
        SetComponentVisibility(h, 1);
        GetRemoteDeviceAdapter()->SetComponentInfoFromNode(h, n.pixelClock->GetNode());
        // The dictionary is filled before the value is written, so that the current value already
        // has its name when it is set.
        SetTranslationDictFromEnumeration(h, n.pixelClock.operator->());
        WriteIntProperty(h, static_cast<int32_t>(n.pixelClock->GetIntValue()));
    } else {
        GetLogWriter()->writeWarning(
            "%s: WARNING: The PixelClock_KHz feature is currently unsupported by this "
            "device. A firmware update will fix this.\n",
            kFunction);
    }
    // The activation table is requested here, so this line adds no trigger mode names of its own.
    uint32_t triggerMode = kNone;
    RegisterTriggerFeatures(triggerMode, camera, true);
    // The frame rate limits the camera only while this is on.
    GenApi::CBooleanPtr rateEnable =
        GetNodeIfImplemented(GetRemoteDeviceAdapter()->GetNodeMap(), "zkAcquisitionFrameRateEnable");
    SetFeatureIfWritable(rateEnable, true);
    RegisterAcquisitionFrameRateProperty(h, camera);
}

// Only the trigger mode decides on this line: any nonzero mode hides the frame rate, and 0 or a
// missing property shows it. The state is worked out afresh on every call, whichever property
// changed.
int32_t CTorvaneXFunc::CamPropHandlerCustom(uint32_t changed) {
    const uint32_t frameRate = At(changed, kFrameRate);
    if (!Exists(frameRate))
        return 0;
    const uint32_t mode = At(changed, kTriggerMode);
    const bool triggered = Exists(mode) && ReadIntProperty(mode) != 0;
    ChangeComponentFlags(frameRate, triggered ? 1 : 0, ZKPROP_FLAG_INVISIBLE);
    return 0;
}

void CTorvaneXFunc::CreateIOSubSystem() {
    static const char* const kFunction = "zk::CTorvaneXFunc::CreateIOSubSystem";
    const CDigitalIONodeSet& io = GetDigitalIONodes();
    // The line mode is needed too, because this line learns from the device which pins are inputs
    // and which are outputs instead of using a fixed table.
    if (!io.lineSelector.IsValid() || !io.lineMode.IsValid())
        return;
    try {
        uint32_t outputs = kNone, inputs = kNone;
        CreatePinLists(GetDriver(), outputs, inputs);
        SetTriggerSourceList(inputs);
        const uint32_t method = CreateChangedMethod(outputs, "TorvaneXDigitalOutputsChangedStub@i",
                                                    &DigitalOutputsChangedStub, this);
        // Inputs and outputs are counted separately and in the order of lineNames. If the lines
        // are input, output, input, the pins become GP-IN0, GP-OUT0 and GP-IN1, so a pin's number
        // need not match its line's number.
        int inputCount = 0, outputCount = 0;
        for (const std::string& line : io.lineNames) {
            const int64_t value = EntryValue(io.lineSelector, line);
            if (value < 0)
                continue;
            // The line mode belongs to the selected line, so the selector must be set before the
            // direction is read; otherwise the direction of the previously selected line would be
            // taken. The selector is not set back after the loop.
            if (GenApi::IsWritable(io.lineSelector))
                io.lineSelector->SetIntValue(value, true);
            // With no current entry the kind is empty, and like any kind other than "Input" and
            // "Output" the line gets no pin and uses up no number.
            GenApi::IEnumEntry* direction = io.lineMode->GetCurrentEntry();
            const std::string kind = direction ? direction->GetSymbolic() : std::string();
            if (kind == "Input") {
                CTriggerSourceRecord* record = AddTriggerSourceRecord(value, line);
                const uint32_t pin = NewOnOff(inputs, FormatString("GP-IN%d", inputCount++), kInputFlags);
                SetComponentPointerAttribute(pin, record);
                SetComponentRepresentation(pin, kInputRepresentation);
                AttachInputReadCallback(pin);
            } else if (kind == "Output") {
                // The output's index also picks its user output: GP-OUT0 goes with "UserOutput0".
                // That entry is looked up twice, as a line source and as a user output selector
                // value, because the two enumerations number their entries independently.
                const int index = outputCount++;
                CTriggerSourceRecord* record = AddTriggerSourceRecord(value, line);
                record->output = true;
                const std::string user = FormatString("UserOutput%d", index);
                record->manualSource = EntryValue(io.lineSource, user);
                record->userOutput = EntryValue(io.userOutputSelector, user);
                record->sourceMode3 = EntryValue(io.lineSource, "ExposureActive");
                // The source has two possible names, so the second one is tried when the first is
                // not found; -1 means the camera offers neither.
                record->sourceMode8 = EntryValue(io.lineSource, "ExposureAndAcquisitionActive",
                                                 "zkExposureAndAcquisitionActive");
                record->sourceMode9 =
                    EntryValue(io.lineSource, "TemperatureOutOfRange", "zkTemperatureOutOfRange");
                std::vector<std::pair<const char*, int32_t>> modes = {{"Manual", 0}, {"ExposureActive", 3}};
                // Modes 8 and 9 appear only if their source was found, so a user cannot choose a
                // mode for which the record has no line source.
                if (record->sourceMode8 >= 0)
                    modes.push_back({"ExposureAndAcquisitionActive", 8});
                if (record->sourceMode9 >= 0)
                    modes.push_back({"TemperatureOutOfRange", 9});
                CreateOutputPin(outputs, FormatString("GP-OUT%d", index), record, modes, method);
            }
        }
    } catch (const Ezk& e) {
        LogIOFailure(GetLogWriter(), kFunction, e);
    } catch (const GenICam::GenericException& e) {
        GetLogWriter()->writeError("%s(%d): %s\n", kFunction, __LINE__, e.GetDescription());
    }
}

// The stored line name is written as it is, without asking the selector as the S line does; it
// comes from lineNames, the same names that were used to look up the entry.
void CTorvaneXFunc::ApplyTriggerSource(uint32_t property, const CTriggerSourceRecord& record) {
    TryWriteStringProperty(property, record.text);
}

int32_t CTorvaneXFunc::DigitalOutputsChangedStub(const zkPropCallContext* call, zkPropValue* params,
                                                 int32_t count, zkPropValue* result) noexcept {
    return OutputsChanged(call, params, count, result);
}

// ---- the makers the driver core calls -------------------------------------------------------

CDeviceFuncObj* CreateTorvaneSFuncObject(CDriver* driver) {
    // The constructor does the whole setup, so an exception from it reaches the caller and no
    // object is left behind. Nothing here keeps the pointer; the receiver has to delete it.
    return new CTorvaneSFunc(driver);
}

CDeviceFuncObj* CreateTorvaneXFuncObject(CDriver* driver) {
    return new CTorvaneXFunc(driver);
}

} // namespace zk
