/*
 * Builds the property lists of a GenICam camera and keeps them in step with the device's nodes.
 * Construct creates the lists and registers the callbacks; from then on CamPropHandler and the
 * digital I/O handlers react to property reads and changes. A handler finds neighbouring
 * properties by position: it keeps the upper half of the handle it received and swaps the lower
 * half. Trigger source records tie pins and trigger sources to device numbers; the object owns
 * them, and a pointer read back from a property is used only if triggerSourceSet_ holds it.
 * ReadCameraSettingsFromDevice goes the other way, copying device values into a setting.
 */
#include "camerafeatures/TorvaneStandardFunc.h"

#include "driver/Driver.h"
#include "driver/EDriver.h"
#include "driver/ImageBufferPixelFormat.h"
#include "foundation/FormatString.h"
#include "foundation/LogMsgWriter.h"
#include "foundation/LogText.h"
#include "foundation/MethodGuards.h"
#include "foundation/PropertyAccess.h"
#include "genapi/GCException.h"
#include "zkGenTL/Consumer/GenICamAdapterRemoteDevice.h"
#include "zkGenTL/Consumer/GenICamNodeHelpers.h"
#include "zkGenTL/Consumer/PixelFormatNames.h"
#include "zkGenTL/Consumer/StreamChannelData.h"

#include <algorithm>
#include <cmath>

namespace zk {
namespace {

// Handle value for "no component". Lookups that fail return it, and Exists rejects it before
// asking the property library.
constexpr uint32_t kNone = 0xFFFFFFFFu;
// Positions in "Camera".
constexpr uint16_t kAoi = 0;
// These numbers are the lower 16 bits of the entries' handles, so they must match the order in
// which the list is laid out. Moving an entry without changing its number here makes the handlers
// read and hide the wrong property.
constexpr uint16_t kPixelFormat = 1;
constexpr uint16_t kAutoControlMode = 2;
constexpr uint16_t kAutoExposeControl = 3;
constexpr uint16_t kAutoGainControl = 4;
constexpr uint16_t kAutoControlParameters = 5;
constexpr uint16_t kGain = 6;
constexpr uint16_t kExposeMode = 9;
constexpr uint16_t kPartialScanMode = 10;
constexpr uint16_t kPixelClock = 11;
constexpr uint16_t kExposeTime = 12;
constexpr uint16_t kBinningMode = 14;
constexpr uint16_t kTestMode = 15;
constexpr uint16_t kTriggerInterface = 16;
constexpr uint16_t kTriggerMode = 17;
constexpr uint16_t kTriggerSource = 18;
constexpr uint16_t kFrameDelay = 19;
constexpr uint16_t kTriggerControls = 20;
constexpr uint16_t kBurstFrameCount = 21;
// Positions in "AutoControlParameters".
constexpr uint16_t kAcpAoiMode = 0;
constexpr uint16_t kAcpAoi = 1;
constexpr uint16_t kAcpControllerSpeed = 3;
constexpr uint16_t kAcpControllerDelay = 4;
constexpr uint16_t kAcpControllerParameter = 5;
constexpr uint16_t kAcpGainLower = 6;
constexpr uint16_t kAcpGainUpper = 7;
constexpr uint16_t kAcpExposeLower = 8;
constexpr uint16_t kAcpExposeUpper = 9;
// Positions in a trigger selector list.
constexpr uint16_t kSelMode = 0;
constexpr uint16_t kSelSource = 2;
constexpr uint16_t kSelActivation = 3;
constexpr uint16_t kSelDelay = 4;
// Values of the controller speed property. UpdateAutoControlVisibility writes the first as a probe
// and falls back to the second when the property stood on "User".
constexpr int32_t kSpeedUser = 3;
constexpr int32_t kSpeedFast = 2;

// Gives the handle of a sibling in the same list: the upper 16 bits name the list, the lower 16
// the position. At(0x00120005, 12) is 0x0012000C. The result is not checked, so callers pass it
// through Exists or IsList where the entry may be absent.
uint32_t At(uint32_t any, uint16_t position) {
    return (any & 0xFFFF0000u) | position;
}

bool Exists(uint32_t h) {
    return h != kNone && IsComponentValid(h);
}

// Asks the library for the list that holds the component. A failed query gives kNone, so the
// result can go straight into Exists or IsList.
uint32_t Owner(uint32_t component) {
    zkPropValue out{};
    if (zkPropLib_GetComponentInfo(component, ZKPROP_QUERY_OWNER_LIST, nullptr, 0, &out, 1,
                                   ZKPROP_ACCESS_DRIVER) != 0)
        return kNone;
    return out.v.h;
}

// Does nothing for a handle that does not exist, which lets the handlers below hide optional
// entries without testing each one first.
void SetHidden(uint32_t h, bool hidden) {
    if (Exists(h))
        ChangeComponentFlags(h, hidden ? 1 : 0, ZKPROP_FLAG_INVISIBLE);
}

bool IsList(uint32_t h) {
    return Exists(h) && GetComponentType(h) == kComponentTypeList;
}

// The first entry of a list component, ~0 for anything else.
uint32_t FirstOf(uint32_t list) {
    return IsList(list) ? GetFirstChild(list) : kNone;
}

// A null node counts as not implemented, so an optional node can be passed without a check of its
// own.
bool Implemented(const GenApi::IBase* node) {
    return node != nullptr && GenApi::IsImplemented(node);
}

// Selects an enumeration entry by name; false when the entry is missing.
bool SetEntry(const GenApi::CEnumerationPtr& node, const char* name) {
    if (!GenApi::IsWritable(node))
        return false;
    GenApi::IEnumEntry* entry = node->GetEntryByName(name);
    if (!entry || !GenApi::IsAvailable(entry))
        return false;
    // The entry's own number is written, not one fixed here, since devices may number the same
    // symbolic name differently. The second argument asks GenApi to verify access and range.
    node->SetIntValue(entry->GetValue(), true);
    return true;
}

} // namespace

// Turns both a refused write and any exception into false. UpdateAutoControlVisibility relies on
// this to try a value that the property may no longer accept.
bool TryWriteIntProperty(uint32_t property, int32_t value) {
    if (property == kNone)
        return false;
    try {
        return TryWriteInt64Property(property, value);
    } catch (...) {
        return false;
    }
}

CTorvaneStandardFunc::CTorvaneStandardFunc(CDriver* driver)
    : CTorvaneFunc(driver) {}

CTorvaneStandardFunc::~CTorvaneStandardFunc() {
    pinDescriptions_.clear();
}

// ---- construction --------------------------------------------------------------------------

void CTorvaneStandardFunc::Construct() {
    // The order matters: CreateBase comes first because CreateConnector needs the camera list, and
    // the callbacks are registered once the lists exist. GenICam exceptions are logged and
    // rethrown as EInternalError; other exceptions pass through unchanged.
    static const char* const kFunction = "zk::CTorvaneStandardFunc::Construct";
    try {
        CreateBase("Camera");
        CreateConnector(GetCameraList(), "Connector", 1);
        // The camera's Bayer phase: that of the first Bayer format it offers.
        bayerParity_ = -1;
        // If the format node cannot be read, or no readable entry has a Bayer parity, bayerParity_
        // stays -1. GetRawFormat takes that value to mean that the camera has no Bayer format.
        if (GenApi::IsReadable(GetStandardFeatures().PixelFormat)) {
            GenApi::NodeList_t entries;
            GetStandardFeatures().PixelFormat->GetEntries(entries);
            for (GenApi::INode* node : entries) {
                GenApi::CEnumEntryPtr entry = node;
                if (!entry.IsValid() || !GenApi::IsReadable(entry))
                    continue;
                const int32_t parity = GenTLPixelFormatBayerParity(static_cast<uint32_t>(entry->GetValue()));
                if (parity >= 0) {
                    bayerParity_ = parity;
                    break;
                }
            }
        }
        CreateCustomInfoElements();
        InitAcquisitionEngine();
        CreateIOSubSystem();
        RegisterCameraPropertyCallbacks();
        const CSensorNodeSet& n = GetSensorNodes();
        // Both results are ignored on purpose of being optional: a device without these nodes or
        // entries is simply left as it is.
        SetEntry(n.alcAdjustMode, "On");
        SetEntry(n.tapCalibrationMode, "Auto");
    } catch (const GenICam::GenericException& e) {
        GetLogWriter()->writeError("%s(%d): %s\n", kFunction, __LINE__, e.GetDescription());
        throw EInternalError(FormatGenApiExceptionText(e));
    }
}

void CTorvaneStandardFunc::CreateConnector(uint32_t parentList, const std::string& name,
                                           uint32_t channelCount) {
    // The connector list becomes a sibling of parentList, because it is created in that list's
    // owner. Exceptions of type Ezk are logged and not passed on, so Construct carries on with
    // whatever had been created by then.
    static const char* const kFunction = "zk::CTorvaneStandardFunc::CreateConnector";
    uint32_t list = kNone;
    try {
        const uint32_t owner = Owner(parentList);
        if (!IsList(owner))
            throw EInvalidListID(
                FormatString("%s: the list for '%s' cannot be found", kFunction, name.c_str()));
        CreateList(owner, list, name, 0, 3, ZKPROP_ANY_POSITION);
        // Stored before the properties are added, so the member refers to the list even if one of
        // the later calls throws.
        connectorList_ = list;
        // Channels count from 0, so two channels give a maximum of 1. A count of 0 is treated like
        // 1, giving the range 0 to 0 and avoiding the wrap of an unsigned 0 - 1.
        const int32_t last = channelCount > 0 ? static_cast<int32_t>(channelCount) - 1 : 0;
        uint32_t channel = kNone;
        CreateProperty(list, channel, "VideoChannel", ZKPROP_KIND_INT32, 7, 1, "", ZKPROP_ANY_POSITION);
        WriteIntProperty(channel, last, ZKPROP_INDEX_MAX);
        WriteIntProperty(channel, 0, ZKPROP_INDEX_MIN);
        WriteIntProperty(channel, 1, ZKPROP_INDEX_STEP);
        WriteIntProperty(channel, 0, ZKPROP_INDEX_DEFAULT);
        WriteIntProperty(channel, 0);
        uint32_t pin = kNone;
        CreateProperty(list, pin, "PinDescription", ZKPROP_KIND_TEXT, 5, 1, "", ZKPROP_ANY_POSITION);
        WriteStringProperty(pin, "SensorHead0");
        pinDescriptions_.clear();
        // At least one name is stored even for a count of 0, matching the single channel 0 that
        // the range above then allows. Index i of the vector belongs to channel i.
        for (uint32_t i = 0; i < std::max<uint32_t>(channelCount, 1); ++i)
            pinDescriptions_.push_back(FormatString("SensorHead%u", i));
        uint32_t output = kNone;
        CreateProperty(list, output, "CameraOutputUsed", ZKPROP_KIND_INT32, 7, 1, "", ZKPROP_ANY_POSITION);
        AddTranslationEntry(output, "Auto", 0);
        AddTranslationEntry(output, "Digital", 3);
        WriteIntProperty(output, 0, ZKPROP_INDEX_DEFAULT);
        WriteIntProperty(output, 0);
        SetComponentDocString(output, "The camera output used to transmit the image to the capture device");
    } catch (const Ezk& e) {
        GetLogWriter()->writeError("%s: Exception %s(%d)\n", kFunction, e.getMessage().c_str(),
                                   e.getErrorCode());
    }
}

void CTorvaneStandardFunc::CreateCustomInfoElements() {
    // First tries to build the list from the device's "DeviceControl" category and makes one by
    // hand if that yields no list. The sensor properties are then appended to whichever list was
    // obtained.
    static const char* const kFunction = "zk::CTorvaneStandardFunc::CreateCustomInfoElements";
    constexpr uint16_t kInformationPosition = 8;
    const CSensorNodeSet& n = GetSensorNodes();
    GenICamAdapterRemoteDevice* adapter = GetRemoteDeviceAdapter();
    const uint32_t info = GetDriver()->GetInfoList();
    informationList_ = adapter->CreateListFromCategory(info, "DeviceControl", GetPropertyChangedMethod(),
                                                       "Camera", kInformationPosition, {"SensorColorMode"});
    if (!IsList(informationList_)) {
        informationList_ = kNone;
        // With no category and none of the three sensor nodes there is nothing to show, so no list
        // is made and informationList_ stays kNone. A single valid node is enough to go on.
        if (!n.sensorWidth.IsValid() && !n.sensorHeight.IsValid() && !n.pixelColorFilter.IsValid())
            return;
        CreateList(info, informationList_, "Camera", 0, 3, kInformationPosition);
        SetComponentDocString(informationList_,
                              "This list contains features to obtain information about the device");
    }
    const uint32_t list = informationList_;
    // The lambda appends to the list chosen above and returns the new handle, so the properties
    // appear in the order of the calls below.
    auto readOnly = [&](const std::string& name) {
        uint32_t h = kNone;
        CreateProperty(list, h, name, ZKPROP_KIND_INT32, 5, 1, "", ZKPROP_ANY_POSITION);
        return h;
    };
    struct Resolution {
        const GenApi::CIntegerPtr& node;
        const char* name;
        const char* missing;
    };
    for (const Resolution& r :
         {Resolution{n.sensorWidth, "SensorXRes",
                     "%s(%d): SensorWidth feature not found. Please update your firmware.\n"},
          Resolution{n.sensorHeight, "SensorYRes",
                     "%s(%d): SensorHeight feature not found. Please update your firmware.\n"}}) {
        // A missing node costs only its own property: a warning is logged and the loop goes on
        // with the other dimension.
        if (!r.node.IsValid()) {
            GetLogWriter()->writeWarning(r.missing, kFunction, __LINE__);
            continue;
        }
        const uint32_t h = readOnly(r.name);
        adapter->SetComponentInfoFromNode(h, r.node->GetNode());
        // The property exists even when the node cannot be read at the moment; in that case only
        // its value is not written.
        if (GenApi::IsReadable(r.node))
            WriteIntProperty(h, static_cast<int32_t>(r.node->GetValue()));
    }
    const uint32_t mode = readOnly("SensorColorMode");
    for (const auto& [text, value] : {std::pair{"Unknown", 0}, std::pair{"Grey", 1},
                                      std::pair{"BayerMosaic", 2}, std::pair{"NearInfraRed", 4}})
        AddTranslationEntry(mode, text, value);
    SetComponentDocString(mode, "The color mode of the sensor of the device");
    WriteIntProperty(mode, ReadSensorColorMode());

    const uint32_t pattern = readOnly("SensorColorPattern");
    for (const auto& [text, value] :
         {std::pair{"Unknown", 4}, std::pair{"Green-red", 0}, std::pair{"Red-green", 1},
          std::pair{"Blue-green", 2}, std::pair{"Green-blue", 3}})
        AddTranslationEntry(pattern, text, value);
    if (n.pixelColorFilter.IsValid())
        adapter->SetComponentInfoFromNode(pattern, n.pixelColorFilter->GetNode());
    else
        SetComponentDocString(pattern, "The sensor color pattern of the sensor of the device");
    // 4 is the "Unknown" entry of the translation table above and doubles here as the mark for
    // "nothing found yet".
    int32_t code = 4;
    GenApi::CEnumerationPtr formats = GetStandardFeatures().PixelFormat;
    if (GenApi::IsReadable(formats)) {
        GenApi::StringList_t names;
        formats->GetSymbolics(names);
        const std::pair<const char*, int32_t> phases[] = {
            {"BayerGR", 0}, {"BayerRG", 1}, {"BayerGB", 3}, {"BayerBG", 2}};
        // The first format name that contains one of the phases decides. With the names "Mono8"
        // and "BayerRG8", the first matches nothing, the second gives code 1, and the outer loop
        // then stops. The codes must agree with the translation entries of SensorColorPattern.
        for (const auto& name : names) {
            for (const auto& [phase, value] : phases) {
                if (name.find(phase) != std::string::npos) {
                    code = value;
                    break;
                }
            }
            if (code != 4)
                break;
        }
    }
    // The member is changed only by a real match, so it keeps its earlier value when no Bayer name
    // was found, while the property shows 4.
    if (code != 4)
        sensorColorCode_ = code;
    WriteIntProperty(pattern, code);

    const uint32_t state = readOnly("ClientConnectionState");
    WriteIntProperty(state, 1);
    SetComponentVisibility(state, 1);
    SetComponentDocString(
        state, "An integer property providing information about the current connection state of a remote "
               "client");
}

void CTorvaneStandardFunc::CreateCustomSystemElements() {
    // The base class adds its own elements first. They are not entered in `built`, so the cleanup
    // below removes only what this method created.
    CTorvaneFunc::CreateCustomSystemElements();
    // One "System" list holds them all: the driver reads entry 14 of it as
    // the system settings and binds it to their update.
    const uint32_t system = GetDriver()->GetSystemList();
    GenICamAdapterRemoteDevice* adapter = GetRemoteDeviceAdapter();
    const uint32_t method = GetPropertyChangedMethod();
    // Holds the top-level components in order of creation, for removal if a later step throws.
    std::vector<uint32_t> built;
    try {
        uint32_t genTL = kNone;
        CreateList(system, genTL, "GenTL", 0, 0x83, 6);
        built.push_back(genTL);
        for (size_t i = 0; i < GetStreamCount(); ++i) {
            uint32_t stream = kNone;
            // The stream lists are created inside the GenTL list and are therefore not recorded
            // one by one.
            GetStream(i)->CreateStreamFeatureList(stream, genTL);
        }
        const uint32_t transport =
            adapter->CreateListFromStandardCategory(system, 7, method, "TransportLayer", 5, {});
        if (IsList(transport)) {
            built.push_back(transport);
            ChangeComponentFlags(transport, 1, 0x80);
            // The position in this array is the slot number given to SetLockedProperty, so entries
            // must not be reordered. The second string is the name to try when the first is not in
            // the list; it is empty for the first eight.
            const std::pair<const char*, const char*> locked[kLockedPropertySlots] = {
                {"GevSCPInterfaceIndex", ""},
                {"GevSCPHostPort", ""},
                {"GevSCPSFireTestPacket", ""},
                {"GevSCPSDoNotFragment", ""},
                {"GevSCPSBigEndian", ""},
                {"GevSCPSPacketSize", ""},
                {"GevSCDA", ""},
                {"GevSCPD", ""},
                {"zkGevSCBW", "GevSCBW"},
                {"zkGevSCBWControl", "GevSCBWControl"}};
            for (size_t slot = 0; slot < kLockedPropertySlots; ++slot) {
                const uint32_t h =
                    FindListEntryByNameOrFallback(transport, locked[slot].first, locked[slot].second);
                // A property that was not found is stored as 0xFFFF, not as kNone, so code that
                // reads a slot must test for that value.
                SetLockedProperty(slot, h == kNone ? 0xFFFFu : h);
            }
        }
        uint32_t mode = kNone;
        RegisterAcquisitionModeProperty(mode, system, 14);
        // The handle stays kNone if the call registers nothing, and then there is nothing to
        // remove later.
        if (mode != kNone)
            built.push_back(mode);
        uint32_t files = kNone;
        CreateList(system, files, "FileExchange", 0, 3, 15);
        // Recorded before it is filled, so that a failure in CreateFileExchangeElements also
        // removes the list.
        built.push_back(files);
        CreateFileExchangeElements(files);
        // The category name serves as the list name too. A device without the category yields no
        // list, and its position is then not used.
        for (const auto& [category, position] : {std::pair{"DeviceSpecificParameters", uint16_t{16}},
                                                 std::pair{"AdvancedSettings", uint16_t{17}}}) {
            const uint32_t list =
                adapter->CreateListFromCategory(system, category, method, category, position, {});
            if (IsList(list)) {
                built.push_back(list);
                ChangeComponentFlags(list, 1, 0x80);
            }
        }
    } catch (...) {
        // Undone in reverse order, the newest component first, and the exception is passed on. The
        // caller thus never sees a half-built set of these elements without also seeing the error.
        for (auto it = built.rbegin(); it != built.rend(); ++it)
            RemoveComponentIfValid(*it);
        throw;
    }
}

void CTorvaneStandardFunc::RegisterCameraPropertyCallbacks() {
    const uint32_t camera = GetCameraList();
    const uint32_t method = GetCameraPropChangedMethod();
    // Without a camera list or a handler method there is nothing to attach, and the method returns
    // without an error.
    if (!IsList(camera) || !Exists(method))
        return;
    const uint32_t c = GetFirstChild(camera);
    // Entries the camera lacks are skipped. A property that CamPropHandler must react to has to be
    // listed here or be covered by AttachAutoControlChangedHandler; otherwise its changes do not
    // reach the handler through this method.
    for (uint16_t position : {kAutoExposeControl, kAutoGainControl, kExposeMode, kBinningMode,
                              kPartialScanMode, kTriggerMode, kTriggerInterface, kTriggerSource, kFrameDelay})
        if (Exists(At(c, position)))
            ApplyComponentOperation3(At(c, position), method, 0);
    AttachAutoControlChangedHandler(method);
    // The template starts in the state the rules give for its values.
    CamPropHandler(At(c, kTriggerInterface));
}

CTorvaneStandardFunc::CTriggerSourceRecord*
CTorvaneStandardFunc::AddTriggerSourceRecord(int64_t value, const std::string& text) {
    // The vector owns the record and the set serves to recognise its address. Since each record is
    // a separate heap object, the returned pointer stays valid when the vector grows, and it can
    // be stored as the pointer attribute of a property.
    auto record = std::make_unique<CTriggerSourceRecord>();
    record->value = value;
    record->text = text;
    CTriggerSourceRecord* raw = record.get();
    triggerSources_.push_back(std::move(record));
    triggerSourceSet_.insert(raw);
    return raw;
}

// ---- digital inputs and outputs ------------------------------------------------------------

const CTorvaneStandardFunc::CTriggerSourceRecord*
CTorvaneStandardFunc::PinRecordOf(uint32_t component) const {
    // The record is on the pin's property (inputs) or on its list (outputs);
    // only a record of ours is used.
    for (uint32_t h : {component, Owner(component)}) {
        if (!Exists(h))
            continue;
        // The attribute is an untyped pointer that might belong to other code. The set is searched
        // by address alone, so nothing is read through the pointer until it is known to be one of
        // the records made by AddTriggerSourceRecord.
        const auto* record = static_cast<const CTriggerSourceRecord*>(GetComponentPointerAttribute(h));
        if (record && triggerSourceSet_.count(record))
            return record;
    }
    return nullptr;
}

void CTorvaneStandardFunc::AttachInputReadCallback(uint32_t property) {
    // The callback makes the library call back when the property is read, so that the pin state
    // can be fetched at that moment. A non-zero status from attaching it is raised as an
    // exception.
    const uint32_t registration = GetOrCreateCallbackHandle(
        static_cast<CDeviceFuncObj*>(this), ReadCallbackRegistration(), &DigitalInputsReadCallback);
    if (const int32_t status = zkPropLib::AttachCallback(property, registration, ZKPROP_ACCESS_DRIVER);
        status != 0)
        ThrowComponentException(property, status);
}

namespace {

// Selects `value` on the selector when it is writable and differs.
void Select(const GenApi::CEnumerationPtr& selector, int64_t value) {
    // A negative number selects nothing, so a record that holds -1 for a selector leaves the
    // device as it stands.
    if (value >= 0 && GenApi::IsWritable(selector) && selector->GetIntValue() != value)
        selector->SetIntValue(value, true);
}

} // namespace

int32_t CTorvaneStandardFunc::OnDigitalInputsRead(uint32_t component) {
    static const char* const kFunction = "zk::CTorvaneFunc::OnDigitalInputsRead";
    const CDigitalIONodeSet& io = GetDigitalIONodes();
    try {
        // The refresh command runs before the status is read, so that the value below reflects the
        // line's state now rather than at some earlier update.
        if (io.lineUpdate.IsValid())
            ExecuteCommandAndWait(io.lineUpdate.operator->(), 5, 100);
        const CTriggerSourceRecord* record = PinRecordOf(component);
        // A property with no record of this object is not an error; its value is left alone and 0
        // is returned.
        if (!record)
            return 0;
        // The line has to be selected first, because LineStatus reports the line that LineSelector
        // points to.
        Select(io.lineSelector, record->value);
        // If the status cannot be read, the property keeps its last value and the call still
        // succeeds.
        if (GenApi::IsReadable(io.lineStatus)) {
            const int32_t state = io.lineStatus->GetValue(false, false) ? 1 : 0;
            WriteIntProperty(component, state);
        }
        return 0;
    } catch (const Ezk& e) {
        const std::string text =
            FormatString("Failed to update input pins(%s(%d))", e.getMessage().c_str(), e.getErrorCode());
        GetLogWriter()->writeError("%s(%d): %s.\n", kFunction, __LINE__, text.c_str());
        // The stored error and the return value differ: here the guard keeps -2136 while the
        // caller gets the exception's own code. In the GenICam branch below they are -2122 and
        // kGuardInternalError.
        detail::SetGuardLastError(-2136, text);
        return e.getErrorCode();
    } catch (const GenICam::GenericException& e) {
        const std::string text = ReplaceXMLSpecialChars(e.GetDescription(), '#');
        GetLogWriter()->writeError("%s(%d): %s.\n", kFunction, __LINE__, text.c_str());
        detail::SetGuardLastError(-2122, text);
        return kGuardInternalError;
    }
}

int32_t CTorvaneStandardFunc::OnDigitalOutputsChanged(uint32_t component) {
    static const char* const kFunction = "zk::CTorvaneFunc::OnDigitalOutputsChanged";
    const CDigitalIONodeSet& io = GetDigitalIONodes();
    try {
        // Any entry of the pin's list will do as the argument, since mode, state and inverter are
        // reached as positions 0, 1 and 2 beside it. A missing mode counts as 0.
        const uint32_t mode = At(component, 0), state = At(component, 1), inverter = At(component, 2);
        const int32_t m = Exists(mode) ? ReadIntProperty(mode) : 0;
        // In mode 0 the user sets the state by hand, so the state is shown and the inverter
        // hidden; in the other modes it is the reverse. This happens before the record lookup and
        // so also holds for a pin without a record.
        SetHidden(inverter, m == 0);
        SetHidden(state, m != 0);
        const CTriggerSourceRecord* record = PinRecordOf(component);
        if (!record)
            return 0;
        // Must precede the writes below: LineSource and LineInverter act on the line currently
        // selected.
        Select(io.lineSelector, record->value);
        auto source = [&](int64_t value) {
            if (value >= 0 && GenApi::IsWritable(io.lineSource))
                io.lineSource->SetIntValue(value, true);
        };
        switch (m) {
        case 0: {
            // A manualSource of -1 means not set, and manualFallback takes its place; if that is
            // -1 too, the line source is not touched. With manualSource -1 and manualFallback 5,
            // the source written is 5.
            const int64_t manual = record->manualSource != -1 ? record->manualSource : record->manualFallback;
            if (manual != -1 && GenApi::IsWritable(io.lineSource) && io.lineSource->GetIntValue() != manual)
                io.lineSource->SetIntValue(manual, true);
            // UserOutputValue belongs to the selected user output, so the selector goes first. The
            // return after it means that mode 0 never writes the inverter.
            Select(io.userOutputSelector, record->userOutput);
            if (GenApi::IsWritable(io.userOutputValue) && Exists(state))
                io.userOutputValue->SetValue(ReadIntProperty(state) != 0, true);
            return 0;
        }
        case 3:
            source(record->sourceMode3);
            break;
        case 8:
            source(record->sourceMode8);
            break;
        case 9:
            source(record->sourceMode9);
            break;
        case 6:
            // The internal VD signal: LineSource 3 by value (so numbered on
            // the simulated cameras).
            source(3);
            break;
        default:
            GetLogWriter()->writeError("%s: Unhandled output pin mode(%d).\n", kFunction, m);
            return 0;
        }
        // Reached in modes 3, 6, 8 and 9 only, once the source has been chosen.
        if (Exists(inverter) && GenApi::IsWritable(io.lineInverter))
            io.lineInverter->SetValue(ReadIntProperty(inverter) != 0, true);
    } catch (const Ezk& e) {
        GetLogWriter()->writeError("%s: Failed to update output pin %s(%s(%d)).\n", kFunction,
                                   GetComponentName(component).c_str(), e.getMessage().c_str(),
                                   e.getErrorCode());
        detail::SetGuardLastError(e.getErrorCode(), e.getMessage());
    } catch (const GenICam::GenericException& e) {
        GetLogWriter()->writeError("%s(%d): %s\n", kFunction, __LINE__, e.GetDescription());
        detail::SetGuardLastError(-2122, e.GetDescription());
    }
    // Caught exceptions end up here as well. The caller sees 0, and the failure is recorded in the
    // log and the guard's last error.
    return 0;
}

uint32_t CTorvaneStandardFunc::CameraFirstOf(uint32_t settingFirst) const {
    // A setting keeps its own "Camera" list at the same position as the template. With a template
    // handle ending in 0x0001 and settingFirst 0x00200000, the list tried is 0x00200001. If the
    // setting has none, or settingFirst is kNone, the template's list is used.
    const uint32_t camera = GetCameraList();
    if (settingFirst != kNone) {
        const uint32_t own = At(settingFirst, static_cast<uint16_t>(camera & 0xFFFF));
        if (IsList(own))
            return GetFirstChild(own);
    }
    return FirstOf(camera);
}

// ---- the handler of the "Camera" list -------------------------------------------------------

int32_t CTorvaneStandardFunc::CamPropHandler(uint32_t changed) {
    static const char* const kFunction = "zk::CTorvaneStandardFunc::CamPropHandler";
    // The changed property is either an entry of the "Camera" list or one level deeper, in
    // "AutoControlParameters". In the second case the owning list is itself a "Camera" entry, so
    // taking it as the base makes the positions below valid again.
    uint32_t entry = changed;
    const uint32_t owner = Owner(changed);
    if (Exists(owner) && GetComponentName(owner) == "AutoControlParameters")
        entry = owner;
    auto c = [entry](uint16_t position) { return At(entry, position); };
    const CSensorNodeSet& n = GetSensorNodes();

    // A camera without a trigger interface property is handled as standard. Standard shows the
    // simple trigger entries, the other interface shows the detailed controls and the burst count.
    const bool standard = !Exists(c(kTriggerInterface)) || ReadIntProperty(c(kTriggerInterface)) == 0;
    SetHidden(c(kTriggerMode), !standard);
    SetHidden(c(kTriggerSource), !standard);
    SetHidden(c(kBurstFrameCount), standard);
    const uint32_t controls = c(kTriggerControls);
    if (n.triggerNodesComplete && IsList(controls)) {
        SetHidden(controls, standard);
        // The flag is set on the direct children too, not just on the list that holds them.
        for (uint32_t child = GetFirstChild(controls); Exists(child); child = GetNextSibling(child))
            SetHidden(child, standard);
    }
    const int32_t mode = Exists(c(kTriggerMode)) ? ReadIntProperty(c(kTriggerMode)) : 0;
    // Modes 0 and 1 are not triggered; from 2 upwards they are. The frame delay is shown only in
    // the triggered modes.
    const bool triggered = standard && mode > 1;
    SetHidden(c(kFrameDelay), !triggered);

    if (standard && n.triggerNodesComplete) {
        // Narrows the visibility set further up: with complete trigger nodes the source is also
        // hidden in modes 0 and 1.
        SetHidden(c(kTriggerSource), !triggered);
        const uint32_t frameStart = FindListEntryByName(controls, "FrameStart");
        if (IsList(frameStart)) {
            const uint32_t fs = GetFirstChild(frameStart);
            // The device's TriggerMode entries Off 0 and On 1 are written by
            // value (the simulated cameras number them so).
            if (Exists(At(fs, kSelMode)))
                WriteInt64Property(At(fs, kSelMode), mode != 0 ? 1 : 0);
            if (Exists(c(kTriggerSource)) && Exists(At(fs, kSelSource))) {
                // The source is matched by its text: the string chosen in the "Camera" list is
                // looked up in triggerSourceList_, and the record attached to that entry supplies
                // what ApplyTriggerSource needs.
                const std::string name = ReadStringProperty(c(kTriggerSource));
                const uint32_t sourceEntry = FindListEntryByName(triggerSourceList_, name);
                const auto* record =
                    Exists(sourceEntry)
                        ? static_cast<const CTriggerSourceRecord*>(GetComponentPointerAttribute(sourceEntry))
                        : nullptr;
                if (!record || triggerSourceSet_.count(record) == 0)
                    GetLogWriter()->writeError(
                        "%s: ERROR: Invalid trigger source mode! BUG in implementation!\n", kFunction);
                else
                    ApplyTriggerSource(At(fs, kSelSource), *record);
            }
            const uint32_t activation = At(fs, kSelActivation);
            if (Exists(activation)) {
                // Turns the mode into the edge or level the device should react to. Modes 6 and 7
                // prefer a level and fall back to the matching edge when the level is refused: 6
                // tries "LevelHigh", then "RisingEdge". Modes 0 and 1 leave the activation
                // unchanged.
                switch (mode) {
                case 2:
                    TryWriteStringProperty(activation, "LevelLow");
                    break;
                case 3:
                    TryWriteStringProperty(activation, "LevelHigh");
                    break;
                case 4:
                    TryWriteStringProperty(activation, "FallingEdge");
                    break;
                case 5:
                    TryWriteStringProperty(activation, "RisingEdge");
                    break;
                case 6:
                    if (!TryWriteStringProperty(activation, "LevelHigh"))
                        TryWriteStringProperty(activation, "RisingEdge");
                    break;
                case 7:
                    if (!TryWriteStringProperty(activation, "LevelLow"))
                        TryWriteStringProperty(activation, "FallingEdge");
                    break;
                default:
                    break;
                }
            }
            if (Exists(At(fs, kSelDelay)) && Exists(c(kFrameDelay)))
                WriteDoubleProperty(At(fs, kSelDelay), static_cast<double>(ReadIntProperty(c(kFrameDelay))));
        }
    }

    bool gainAuto = false, exposeAuto = false;
    const uint32_t gain = Exists(c(kGain)) ? c(kGain) : kNone;
    const uint32_t expose = Exists(c(kExposeTime)) ? c(kExposeTime) : kNone;
    // Runs after the trigger part, so the trigger properties are already up to date. The flags
    // start as false and decide below whether gain and exposure time are hidden.
    UpdateAutoControlAOI(changed, gain, gainAuto, expose, exposeAuto);
    if (Exists(c(kExposeMode))) {
        SetHidden(c(kExposeMode), mode != 0);
        const int32_t exposeMode = ReadIntProperty(c(kExposeMode));
        // Adds to what the call above found and never clears it. In modes 6 and 7, or in mode 0
        // with expose mode 2, the exposure time is not a value for the user to set, so it is
        // hidden.
        exposeAuto = exposeAuto || mode == 6 || mode == 7 || (mode == 0 && exposeMode == 2);
    }
    SetHidden(gain, gainAuto);
    SetHidden(expose, exposeAuto);
    // The hook for derived behaviour runs last, on the finished state, and its result is the
    // result of the handler. It gets the property that really changed, not the adjusted entry.
    return CamPropHandlerCustom(changed);
}

void CTorvaneStandardFunc::ConfigureDeviceAutoControl(uint32_t cameraListEntry, uint32_t, bool& agcOn,
                                                      uint32_t, bool& aecOn) {
    // Only the list entry and the two output flags are used; the remaining arguments have no
    // effect here.
    UpdateAutoControlVisibility(cameraListEntry, agcOn, aecOn);
}

void CTorvaneStandardFunc::UpdateAutoControlVisibility(uint32_t cameraEntry, bool& gainAuto,
                                                       bool& exposeAuto) {
    auto c = [cameraEntry](uint16_t position) { return At(cameraEntry, position); };
    const CSensorNodeSet& n = GetSensorNodes();
    const int32_t mode = Exists(c(kTriggerMode)) ? ReadIntProperty(c(kTriggerMode)) : 0;
    int32_t exposeMode = 0;
    if (Exists(c(kExposeMode))) {
        SetHidden(c(kExposeMode), mode != 0);
        exposeMode = ReadIntProperty(c(kExposeMode));
    }
    const int32_t aec = ReadIntProperty(c(kAutoExposeControl));
    const int32_t agc = ReadIntProperty(c(kAutoGainControl));
    const uint32_t a = FirstOf(c(kAutoControlParameters));
    // kNone has to be kept as it is. At(kNone, 3) would give 0xFFFF0003, which is no longer kNone
    // and would slip past the first test in Exists.
    auto p = [a](uint16_t position) { return a == kNone ? kNone : At(a, position); };

    // The camera's own controller has no "User" speed.
    const uint32_t speed = p(kAcpControllerSpeed);
    if (Exists(speed)) {
        const int32_t previous = ReadIntProperty(speed);
        // Writing "User" serves as the test for whether that entry is still there. If it is
        // accepted, the old value is put back, or 2 if the old value was "User" itself, and only
        // then is the entry removed. In that order the property does not rest on a value whose
        // entry is gone.
        if (TryWriteIntProperty(speed, kSpeedUser)) {
            TryWriteIntProperty(speed, previous == kSpeedUser ? kSpeedFast : previous);
            zkPropLib::RemoveTranslationEntry(speed, "User", ZKPROP_ACCESS_DRIVER);
        }
    }
    const bool triggerExposed = mode == 6 || mode == 7 || (mode == 0 && exposeMode == 2);
    // Both flags are overwritten, whatever the caller had in them. Gain depends on its control
    // alone, while exposure also counts as automatic when the trigger determines it.
    gainAuto = agc == 1;
    exposeAuto = aec == 1 || triggerExposed;
    // One active controller is enough to show the list, and the limits inside are then decided
    // separately. With complete limit nodes, gain control 0, expose control 1 and no trigger
    // exposure, the expose limits are visible and the gain limits hidden.
    SetHidden(c(kAutoControlParameters), !(agc == 1 || aec == 1));
    // The node sets hold the maker's names where the device has no standard
    // ones, so a camera with only those shows its controls.
    SetHidden(speed, !Implemented(n.gainAutoSpeed) && !Implemented(n.exposureAutoSpeed));
    SetHidden(p(kAcpControllerDelay),
              !Implemented(n.gainAutoDelayImages) && !Implemented(n.exposureAutoDelayImages));
    SetHidden(p(kAcpControllerParameter), true);
    SetHidden(p(kAcpGainLower), !n.autoLimitsComplete || agc == 0);
    SetHidden(p(kAcpGainUpper), !n.autoLimitsComplete || agc == 0);
    // The lower gain limit may still be displayed when the device has no node for it, but it then
    // loses its writable flag.
    if (!Implemented(n.gainAutoLowerLimit) && Exists(p(kAcpGainLower)))
        ChangeComponentFlags(p(kAcpGainLower), 0, ZKPROP_FLAG_WRITABLE);
    const bool hideExpose = !n.autoLimitsComplete || aec == 0 || triggerExposed;
    SetHidden(p(kAcpExposeLower), hideExpose);
    SetHidden(p(kAcpExposeUpper), hideExpose);
    SetHidden(p(kAcpAoiMode), true);
    SetHidden(p(kAcpAoi), true);
}

void CTorvaneStandardFunc::SyncAutoGainControl(uint32_t setting) {
    const uint32_t c = CameraFirstOf(FirstOf(setting));
    // Applies only while the auto control mode is 1; in other modes, or where the camera lacks
    // that property, the gain control property is left alone.
    if (c == kNone || !Exists(At(c, kAutoControlMode)) || ReadIntProperty(At(c, kAutoControlMode)) != 1)
        return;
    const GenApi::CEnumerationPtr& gainAuto = GetSensorNodes().gainAuto;
    if (!GenApi::IsReadable(gainAuto))
        return;
    GenApi::IEnumEntry* current = gainAuto->GetCurrentEntry();
    // Only "Continuous" counts as on. "Once", "Off" and a missing current entry all give 0.
    const int32_t value = current && current->GetSymbolic() == "Continuous" ? 1 : 0;
    if (ReadIntProperty(At(c, kAutoGainControl)) != value)
        WriteIntProperty(At(c, kAutoGainControl), value);
}

uint32_t CTorvaneStandardFunc::GetRawFormat(uint32_t setting) {
    static const char* const kFunction = "zk::CTorvaneStandardFunc::GetRawFormat";
    try {
        // If the pixel format cannot be changed, the setting has no say and the answer comes from
        // the format the camera has now.
        if (!GenApi::IsWritable(GetStandardFeatures().PixelFormat))
            return GetRawFormatFromCurrentPixelFormat();
        const uint32_t first = FirstOf(setting);
        const uint32_t destination = FirstOf(At(first, CDriver::kSettingImageDestination));
        if (!Exists(destination))
            return 0;
        // No Bayer format was found by Construct, so the destination and the requested format make
        // no difference.
        if (bayerParity_ == -1)
            return 1;
        const uint32_t c = CameraFirstOf(first);
        // -1 stands for no explicit choice in the "Camera" list, or for no such property. The
        // format is then derived from the image destination: if that maps to ibpfRGB888Packed, the
        // result is 4.
        int32_t format = Exists(At(c, kPixelFormat)) ? ReadIntProperty(At(c, kPixelFormat)) : -1;
        if (format == -1)
            format = ToBufferFormat(ReadIntProperty(destination));
        switch (format) {
        case ibpfYUV422Packed:
        case ibpfYUV422Planar:
        case ibpfYUV422_UYVYPacked:
            return 5;
        case ibpfRGB888Packed:
        case ibpfBGR888Packed:
            return 4;
        default:
            return 2;
        }
    } catch (const Ezk& e) {
        GetLogWriter()->writeError("%s: %s(%d).\n", kFunction, e.getMessage().c_str(), e.getErrorCode());
    } catch (const GenICam::GenericException& e) {
        GetLogWriter()->writeError("%s(%d): %s\n", kFunction, __LINE__, e.GetDescription());
    }
    // Both kinds of exception are logged and lead here, so 0 stands for a failure as well as for a
    // missing destination.
    return 0;
}

// ---- the first setting ------------------------------------------------------------------------

void CTorvaneStandardFunc::OnBaseSettingCreated(uint32_t setting) {
    ReadCameraSettingsFromDevice(setting);
}

void CTorvaneStandardFunc::ReadCameraSettingsFromDevice(uint32_t setting) {
    const uint32_t first = FirstOf(setting);
    // Unlike CameraFirstOf, there is no fall back to the template: a setting without its own
    // "Camera" list is left untouched.
    const uint32_t camera =
        first == kNone ? kNone : At(first, static_cast<uint16_t>(GetCameraList() & 0xFFFF));
    if (!IsList(camera))
        return;
    const uint32_t c = GetFirstChild(camera);
    const CSensorNodeSet& n = GetSensorNodes();
    GenApi::CIntegerPtr width = GetStandardFeatures().Width;
    GenApi::CIntegerPtr height = GetStandardFeatures().Height;
    if (!width.IsValid() || !height.IsValid())
        throw EInternalError("The device has no Width or Height feature");

    auto writeClamped = [](uint32_t h, int64_t value) {
        if (!Exists(h))
            return;
        // Limits the device value to the range the property allows. The inner max keeps std::clamp
        // defined when the upper limit is below the lower one, since it requires lo <= hi. With a
        // range of 16 to 1920, a device value of 2048 is stored as 1920.
        const int64_t lo = ReadIntProperty(h, ZKPROP_INDEX_MIN), hi = ReadIntProperty(h, ZKPROP_INDEX_MAX);
        const int32_t v = static_cast<int32_t>(std::clamp(value, lo, std::max(lo, hi)));
        if (ReadIntProperty(h) != v)
            WriteIntProperty(h, v);
    };
    const uint32_t aoi = FirstOf(At(c, kAoi));
    if (aoi != kNone) {
        // In the AOI list positions 0 and 1 are the offsets, 2 and 3 the width and height. Offsets
        // are optional on the device, whereas width and height were required above.
        writeClamped(At(aoi, 2), width->GetValue());
        writeClamped(At(aoi, 3), height->GetValue());
        if (GenApi::IsReadable(n.offsetX))
            writeClamped(At(aoi, 0), n.offsetX->GetValue());
        if (GenApi::IsReadable(n.offsetY))
            writeClamped(At(aoi, 1), n.offsetY->GetValue());
    }
    const uint32_t gain = At(c, kGain);
    if (GenApi::IsReadable(n.gain) && Exists(gain)) {
        const std::vector<int64_t>& channels = GetGainSelectorEntries();
        std::vector<double> gains;
        // Without a selector there is a single gain, stored at index 0. Otherwise each channel is
        // selected before its gain is read, because the gain node shows only the selected channel.
        if (!n.gainSelector.IsValid() || channels.empty()) {
            gains.push_back(n.gain->GetValue());
        } else {
            for (int64_t selector : channels) {
                n.gainSelector->SetIntValue(selector, true);
                gains.push_back(n.gain->GetValue());
            }
        }
        for (size_t i = 0; i < gains.size(); ++i)
            if (ReadDoubleProperty(gain, static_cast<int32_t>(i)) != gains[i])
                WriteDoubleProperty(gain, gains[i], static_cast<int32_t>(i));
        // The property takes as many values as there are channels, but the applied setting has
        // room for three. With four channels, indexes 0 to 3 are written to the property and 0 to
        // 2 to gain_dB.
        UpdateAppliedSetting([&](CAppliedSetting& a) {
            for (size_t i = 0; i < gains.size() && i < 3; ++i)
                a.camera.gain_dB[i] = gains[i];
        });
    }
    const uint32_t expose = At(c, kExposeTime);
    if (GenApi::IsReadable(n.exposureTime) && Exists(expose)) {
        // Fractions are cut off, so 12345.9 becomes 12345. The clamp to the 32-bit range comes
        // before the cast because converting a floating-point value that does not fit the integer
        // type is undefined.
        const double value = std::trunc(n.exposureTime->GetValue());
        writeClamped(expose, static_cast<int64_t>(std::clamp(value, -2147483648.0, 2147483647.0)));
        // Read back after the write, so the applied setting records the value the property really
        // holds, which may have been limited, and not the raw device value.
        const int32_t applied = ReadIntProperty(expose);
        UpdateAppliedSetting([&](CAppliedSetting& a) { a.exposureTime_us = applied; });
    }
    const uint32_t clock = At(c, kPixelClock);
    if (GenApi::IsReadable(n.pixelClock) && Exists(clock)) {
        // The number of the current enumeration entry is taken directly as the clock value,
        // without a table or a range check.
        const int32_t value = static_cast<int32_t>(n.pixelClock->GetIntValue());
        if (ReadIntProperty(clock) != value)
            WriteIntProperty(clock, value);
        UpdateAppliedSetting([&](CAppliedSetting& a) { a.model.pixelClock_kHz = value; });
    }
    const uint32_t test = At(c, kTestMode);
    if (GenApi::IsReadable(n.testImageSelector) && Exists(test)) {
        const int32_t value = static_cast<int32_t>(n.testImageSelector->GetIntValue());
        if (ReadIntProperty(test) != value)
            WriteIntProperty(test, value);
        UpdateAppliedSetting([&](CAppliedSetting& a) { a.Set<int32_t>(ParameterLayout::kTestMode, value); });
    }
    // Done last, on the same setting, to bring the gain control switch in line with the device's
    // GainAuto.
    SyncAutoGainControl(setting);
}

std::pair<int32_t, int32_t> CTorvaneStandardFunc::BinningFactors(int32_t mode) {
    // The modes work like flags: 1 doubles the first factor and 2 the second, so 3 gives {2, 2};
    // 16 and 32 do the same with 4, so 48 gives {4, 4}. Other mixtures are not supported: 17 falls
    // to the default and gives {1, 1}, the same as no binning.
    switch (mode) {
    case 1:
        return {2, 1};
    case 2:
        return {1, 2};
    case 3:
        return {2, 2};
    case 16:
        return {4, 1};
    case 32:
        return {1, 4};
    case 48:
        return {4, 4};
    default:
        return {1, 1};
    }
}

} // namespace zk
