/*
 * Builds the property list that describes one device without opening it: identity, state, the
 * options used at opening, and the user data lists. The creating constructor makes the list below
 * the devices list, fills it, adds the user data methods and ends with the log writer; if a step
 * fails, it undoes the earlier ones. The registered methods and the validation callback carry the
 * object's address, so they are removed together with the object. A call from the property store
 * reaches a static function, which finds the object through that address and runs its member
 * handler. Most entries sit at fixed positions, and GetEntry finds them by position.
 */
#include "discovery/DeviceBase.h"

#include "discovery/DeviceProperties.h"
#include "foundation/DebugFileParsers.h"
#include "foundation/FormatString.h"
#include "foundation/GlobalConstants.h"
#include "foundation/LogMsgWriter.h"
#include "foundation/MethodGuards.h"
#include "foundation/PropertyAccess.h"

namespace zk {
namespace {

constexpr int32_t kNotAvailable = -2127;
constexpr uint32_t kListFlags = 3;

constexpr const char* kListDocumentation =
    "This list contains device related properties, which can be accessed without the need to open the "
    "device itself";

// Packs the object's address for the property store, which hands it back with each call. The
// address is raw, so the object must stay where it is and outlive everything registered with this
// record.
zkPropValue InstanceRecord(DeviceBase* device) {
    zkPropValue context{};
    context.kind = ZKPROP_KIND_POINTER;
    context.v.p = device;
    return context;
}

uint32_t WriteText(uint32_t h, const std::string& value) {
    return WriteStringProperty(h, value);
}

} // namespace

// Attaches to a list that exists already. Only CreateDeviceList sets ownsList_, so an object made
// this way does not claim the list as its own.
DeviceBase::DeviceBase(uint32_t propertyList, LogMsgWriter* logWriter)
    : propertyList_(propertyList)
    , logWriter_(logWriter) {}

// The order of the steps matters: CreateUserDataLists reads the serial number that
// CreateProperties has written, and CreateLogWriter reads the firmware entry. The log writer
// pointer stays null until the last step, so until then GetLogWriter gives the global one.
DeviceBase::DeviceBase(uint32_t devicesList, const Identity& identity, uint32_t callbackList)
    : propertyList_(kInvalidHandle)
    , logWriter_(nullptr) {
    // Stands outside the try block because it cleans up after itself: when it throws, no list has
    // been attached yet.
    CreateDeviceList(devicesList, identity.serial);
    // C++ does not run the destructor of an object whose constructor throws, so the handler below
    // has to repeat the destructor's work before it passes the exception on.
    try {
        CreateProperties(identity);
        CreateUserDataLists(callbackList);
        CreateLogWriter(identity);
    } catch (...) {
        // A half-made list would call into an object that never existed.
        RemoveComponentIfExists(updateUserDataMethod_);
        RemoveComponentIfExists(propertyList_);
        if (validationCallback_ != kInvalidHandle)
            zkPropLib::UnregisterCallback(validationCallback_, ZKPROP_ACCESS_DRIVER);
        throw;
    }
}

DeviceBase::~DeviceBase() {
    // Removed on its own because this method may live in the callback list handed to the
    // constructor, where removing the device's list would not reach it.
    RemoveComponentIfExists(updateUserDataMethod_);
    if (validationCallback_ != kInvalidHandle)
        zkPropLib::UnregisterCallback(validationCallback_, ZKPROP_ACCESS_DRIVER);
    // The list's methods carry this object: it goes with the object.
    if (ownsList_)
        RemoveComponentIfExists(propertyList_);
}

// Creates the list on its own first and then inserts it below the devices list. The name is the
// device's serial number.
void DeviceBase::CreateDeviceList(uint32_t devicesList, const std::string& name) {
    zkPropValue owner{};
    // The handle passed in names a component, while the insertion needs the ID of the list behind
    // it; the query supplies that and shows at the same time whether the handle is usable.
    const bool ownerValid = devicesList != kInvalidHandle &&
                            zkPropLib_GetComponentInfo(devicesList, ZKPROP_QUERY_LIST_ID, nullptr, 0, &owner,
                                                       1, ZKPROP_ACCESS_DRIVER) == 0;
    uint32_t list = kInvalidHandle;
    if (ownerValid)
        zkPropLib_CreateList(&list, name.c_str(), 0, kListFlags, ZKPROP_ACCESS_DRIVER);
    // Goes in as a request for any free position and comes back as the handle of the inserted
    // list, which becomes propertyList_.
    uint32_t handle = ZKPROP_ANY_POSITION;
    if (!ownerValid || list == kInvalidHandle ||
        zkPropLib_InsertList(owner.v.h, list, &handle, ZKPROP_ACCESS_DRIVER) != 0) {
        // A list that was created but not inserted has no parent to remove it, so it is deleted
        // here before the exception. The failed query, creation and insertion all end in the same
        // exception type.
        if (list != kInvalidHandle)
            zkPropLib_DeleteList(list, ZKPROP_ACCESS_DRIVER);
        throw EInvalidListID();
    }
    // Both members are set only after the insertion has worked, so ownership is never claimed for
    // a list that is not in place.
    propertyList_ = handle;
    ownsList_ = true;
    SetComponentDocString(propertyList_, kListDocumentation);
}

// The calls nest from the inside out: a property is created at its position, its names are added,
// and then the value is written. Positions come from shared constants that GetEntry uses as well,
// so moving an entry means changing the constant, not the order of the calls here.
void DeviceBase::CreateProperties(const Identity& id) {
    const uint32_t list = propertyList_;
    WriteIntProperty(
        AddTranslationEntries(
            CreateDeviceProperty(
                list, kDeviceClass,
                {"DeviceClass", kKindInt32, kFlagsReadOnly, "The device class this device belongs to."}),
            {{"Generic", 0}, {"Camera", 1}, {"IntelligentCamera", 2}, {"FrameGrabber", 3}, {"3DCamera", 4}}),
        id.deviceClass);
    WriteText(CreateDeviceProperty(
                  list, kFamily,
                  {"Family", kKindText, kFlagsReadOnly, "The device family this device belongs to."}),
              id.family);
    WriteText(
        CreateDeviceProperty(list, kProduct,
                             {"Product", kKindText, kFlagsReadOnly, "The product identifier of the device"}),
        id.product);
    // The values are powers of two, so several can be combined in one number: hot-plugging and
    // event support together give 1 + 16 = 17. A new capability needs the next free bit. No value
    // is written at this point.
    AddTranslationEntries(
        CreateDeviceProperty(
            list, kCapabilities,
            {"Capabilities", kKindInt32, 37,
             "An enumerated property providing information about various capabilities of the "
             "device"}),
        {{"None", 0},
         {"Hotplugable", 1},
         {"SelectableVideoInputs", 2},
         {"NonVolatileUserData", 4},
         {"CameraDescriptionSupport", 8},
         {"EventSupport", 16}});
    WriteText(CreateDeviceProperty(list, kSerial,
                                   {"Serial", kKindText, kFlagsReadOnly, "The serial number of the device."}),
              id.serial);
    // The handle is also kept in a member, so the state can be reached without a lookup by
    // position.
    state_ = CreateDeviceProperty(list, kState,
                                  {"State", kKindInt32, kFlagsReadOnly, "The current state of the device"});
    WriteIntProperty(
        AddTranslationEntries(
            state_,
            {{"Absent", 0}, {"Present", 1}, {"Initializing", 2}, {"Unreachable", 3}, {"PowerDown", 4}}),
        id.state);
    WriteIntProperty(
        CreateDeviceProperty(list, kDeviceID,
                             {"DeviceID", kKindInt32, kFlagsReadOnly,
                              "An identifier for the device. If a device allows the definition of a "
                              "user defined ID this ID should be unique across the system"}),
        static_cast<int32_t>(id.deviceID));
    // An empty version text is shown as "Unknown" instead of a blank.
    WriteText(CreateDeviceProperty(list, kDeviceVersion,
                                   {"DeviceVersion", kKindText, kFlagsReadOnly,
                                    "The version of the device(e.g. a HW-revision)"}),
              id.deviceVersion.empty() ? std::string("Unknown") : id.deviceVersion);
    const uint32_t firmware = CreateDeviceProperty(
        list, kFirmwareVersion,
        {"FirmwareVersion", kKindInt32, kFlagsReadOnly, "The version of the firmware in the device"});
    // The number is always the value, so that readers comparing versions see
    // it; a text given with it names the number.
    if (!id.firmwareVersionText.empty())
        AddTranslationEntry(firmware, id.firmwareVersionText, static_cast<int32_t>(id.firmwareVersion));
    WriteIntProperty(firmware, static_cast<int32_t>(id.firmwareVersion));
    WriteIntProperty(
        AddTranslationEntries(
            CreateDeviceProperty(list, kLoadSettings,
                                 {"LoadSettings", kKindInt32, kFlagsWritable,
                                  "An enumerated integer property which can be used to define which "
                                  "previously stored setting to load when the device is opened"}),
            {{"Auto", 0}, {"NoLoad", 1}}),
        0);
    // Holds four values, one per stage, and the loop below fills indices 0 to 3. The count in the
    // description, the array and the loop limit have to change together.
    const uint32_t order =
        CreateDeviceProperty(list, kAutoLoadSettingOrder,
                             {"AutoLoadSettingOrder", kKindText, 69,
                              "Defines the order the driver framework will try to load settings when the "
                              "device is initialised and "
                              "'LoadSettings' is set to 'Auto'. Each stage will first try to load a setting "
                              "with user scope and then "
                              "with global(system-wide) scope. The first setting found will be used.",
                              "", -1, -1, 4});
    // Runs from the most specific name to the most general: this very device, its product, its
    // family, then a common default. As the first setting found is used, the order decides which
    // one wins.
    const std::string orderValues[4] = {id.serial, id.product, id.family, "Default"};
    for (int32_t i = 0; i < 4; ++i)
        WriteStringProperty(order, orderValues[i], i);
    // The single choice has the number 1, so 1 is written and not the 0 that the other options
    // start with.
    WriteIntProperty(
        AddTranslationEntries(
            CreateDeviceProperty(list, kInterfaceLayout,
                                 {"InterfaceLayout", kKindInt32, kFlagsWritable,
                                  "An enumerated integer property which can be used to define which "
                                  "interface layout shall be used when the device is opened. Once the "
                                  "device has been opened this feature will become read-only."}),
            {{"DeviceSpecific", 1}}),
        1);
    // Created without a value of its own; the entry stays as the store makes it until someone
    // assigns a directory.
    CreateDeviceProperty(list, kCustomDataDirectory,
                         {"CustomDataDirectory", kKindText, kFlagsWritable,
                          "This property can be used to assign a custom directory for storing log file "
                          "configurations, log files, load GenICam and camera description files etc."});
    WriteText(CreateDeviceProperty(list, kDriverLib,
                                   {"DriverLib", kKindText, kFlagsHiddenReadOnly,
                                    "The name of the driver library used by this device"}),
              id.driverLibraryName);
    const uint32_t requests = CreateDeviceProperty(
        list, kDefaultRequestCount,
        {"DefaultRequestCount", kKindInt32, kFlagsWritable,
         "An integer property that defines the number of request objects to be created when the device is "
         "opened. Refer to the 'RequestCount' property in the 'SystemSettings' list after the device has "
         "been "
         "opened to find out why this parameter is important!"});
    // The limits are written before the value, so the range is already in place when the default
    // count arrives. The queue count below follows the same order, with 1 to 32 as its range.
    WriteIntProperty(requests, kMaxRequestCount, ZKPROP_INDEX_MAX);
    WriteIntProperty(requests, 1, ZKPROP_INDEX_MIN);
    WriteIntProperty(requests, id.defaultRequestCount);
    const uint32_t queues = CreateDeviceProperty(list, kResultQueueCount,
                                                 {"ResultQueueCount", kKindInt32, kFlagsWritable,
                                                  "An integer property that defines the number of result "
                                                  "queues to be created when the device is opened"});
    WriteIntProperty(queues, 32, ZKPROP_INDEX_MAX);
    WriteIntProperty(queues, 1, ZKPROP_INDEX_MIN);
    WriteIntProperty(queues, 1);
    WriteIntProperty(
        AddTranslationEntries(
            CreateDeviceProperty(list, kAllowUnrecommendedFeatures,
                                 {"AllowUnrecommendedFeatures", kKindInt32, kFlagsHiddenWritable,
                                  "An enumerated integer property which can be used to unlock certain "
                                  "features, that are available but not recommended by the device "
                                  "manufacturer"}),
            {{"No", 0}, {"Yes", 1}}),
        0);
    // This method registers "Default" as the only choice and selects it; the "User" mentioned in
    // the text is not among the names added here.
    WriteIntProperty(
        AddTranslationEntries(
            CreateDeviceProperty(list, kAcquisitionStartStopBehaviour,
                                 {"AcquisitionStartStopBehaviour", kKindInt32, kFlagsHiddenWritable,
                                  "Defines the start/stop behaviour of the acquisition engine. In 'Default' "
                                  "mode the acquisition "
                                  "engine will be started and stopped automatically, when set to 'User' it "
                                  "is up to the user to "
                                  "start and stop the acquisition engine. When this driver is running with a "
                                  "3rd party GenICam "
                                  "GenTL producer only 'User' will be available"}),
            {{"Default", 0}}),
        0);
    // IsUserControlledImageProcessingEnabled compares this entry with 1, so the number behind
    // "Yes" must not change without it.
    WriteIntProperty(
        AddTranslationEntries(
            CreateDeviceProperty(list, kUserControlledImageProcessingEnable,
                                 {"UserControlledImageProcessingEnable", kKindInt32, kFlagsWritable,
                                  "An enumerated integer property which can be used to configure a separate "
                                  "thread for host based "
                                  "post-processing of the acquired data. If set to 'No' all post-processing "
                                  "will be done in the "
                                  "same thread that picks up captured raw buffers."}),
            {{"No", 0}, {"Yes", 1}}),
        0);
    // The handle is kept in a member and also receives the names in the next call.
    hwUpdateResult_ = CreateDeviceProperty(list, kHWUpdateResult,
                                           {"HWUpdateResult", kKindInt32, kFlagsHiddenReadOnly,
                                            "An enumerated integer property <b>(read-only)</b> defining user "
                                            "executed hardware update results"});
    // Results are identified by number, not by their place in the list: 6 is followed by 8. A new
    // text needs an unused number, and existing ones must keep theirs.
    WriteIntProperty(
        AddTranslationEntries(hwUpdateResult_, {{"No update has been performed so far", 0},
                                                {"Updating firmware...", 1},
                                                {"Error during firmware update.", 2},
                                                {"Device already in use. Unable to perform update.", 3},
                                                {"Successfully performed firmware update", 4},
                                                {"Setting device ID...", 5},
                                                {"Error setting device ID.", 6},
                                                {"Successfully set new device ID.", 8},
                                                {"Error user data too long.", 9},
                                                {"Write error in set user data.", 10},
                                                {"Successfully set user data.", 11},
                                                {"Failed to read user data.", 12},
                                                {"Error during firmware verify.", 13},
                                                {"Successfully performed firmware verify", 14}}),
        0);
}

// Adds the "UserData" list with its records, settings and methods, then two things outside that
// list: the update method and the validation callback. Both have handles of their own, which the
// destructor and the constructor's error path use to remove them.
void DeviceBase::CreateUserDataLists(uint32_t callbackList) {
    uint32_t userData = kInvalidHandle;
    CreateList(propertyList_, userData, "UserData", 0, kListFlags, kUserData);
    SetComponentDocString(userData, "This list contains non-volatile user data access features");
    // The handle of the records list stays in entriesList_, while the handle of the surrounding
    // list is needed only within this method.
    CreateList(userData, entriesList_, "Entries", 0, kListFlags, kUserDataEntries);
    SetComponentDocString(entriesList_,
                          "This list will contain individual records of non-volatile user data");
    // Positions 1 to 3 hold the properties and 4 to 6 the methods of this list. They are plain
    // numbers here, so an added entry must not reuse one of them.
    WriteIntProperty(
        AddTranslationEntries(CreateDeviceProperty(userData, 1,
                                                   {"ReconnectBehaviour", kKindInt32, kFlagsWritable,
                                                    "Controls the reconnect behaviour for Plug'n'Play "
                                                    "devices. When a device is unplugged and the "
                                                    "reconnected either the user data will be queried from "
                                                    "the device again or the current state "
                                                    "will be preserved(but then it might be necessary to "
                                                    "write it back to the hardware in order to "
                                                    "make it permanent"}),
                              {{"UpdateFromDeviceData", 0}, {"KeepCachedData", 1}}),
        0);
    WriteIntProperty(CreateDeviceProperty(userData, 2, {"MemoryAvailable_bytes", kKindInt32, kFlagsReadOnly}),
                     0);
    memoryConsumed_ = CreateDeviceProperty(userData, 3, {"MemoryConsumed_bytes", kKindInt32, kFlagsReadOnly});
    // One record serves all the methods and the callback below, so each of them leads back to this
    // object.
    const zkPropValue self = InstanceRecord(this);
    uint32_t method = kInvalidHandle;
    SetComponentDocString(CreateMethodInList(userData, method, "CreateUserDataEntry@i",
                                             &CreateUserDataEntryEntry, self, 1, 1, 4),
                          "Will create a new user data entry");
    // The second letter after the @ stands for the integer argument, which OnDeleteUserDataEntry
    // takes from params[1]; the other methods have one letter and take no argument.
    CreateMethodInList(userData, method, "DeleteUserDataEntry@ii", &DeleteUserDataEntryEntry, self, 1, 1, 5);
    SetComponentDocString(CreateMethodInList(userData, method, "WriteUserDataToHardware@i",
                                             &WriteUserDataToHardwareEntry, self, 1, 1, 6),
                          "All changes applied to the user data entries will not become permanent until this "
                          "function has been called");
    // Without a valid callback list the update method goes into the device's own list, so it is
    // registered in either case.
    const uint32_t target = IsComponentValid(callbackList) ? callbackList : propertyList_;
    // Several devices may share one callback list, so the name must be unique there. The serial
    // number and the object's address see to that: serial "A1" at address 0x7F00 gives
    // "A1_0x0000000000007F00_UpdateUserData@i".
    const std::string name =
        FormatString("%s_0x%016llX_UpdateUserData@i", ReadStringValue(GetEntry(kSerial)).c_str(),
                     static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(this)));
    // Asks for any free position, because the target list may already hold entries of other
    // devices. The handle returned in the member is what finds the method again for removal.
    CreateMethodInList(target, updateUserDataMethod_, name, &UpdateUserDataEntry, self, 1, 1,
                       ZKPROP_ANY_POSITION);
    SetComponentDocString(updateUserDataMethod_, "Internal callback handler");
    if (const int32_t rc =
            zkPropLib::RegisterCallback(ZKPROP_CALLBACK_VALIDATE, &ValidateUserDataEntry, &self, 1,
                                        &validationCallback_, ZKPROP_ACCESS_DRIVER)) {
        // Reset before the throw, so that the constructor's error path does not try to unregister
        // a callback that was never registered.
        validationCallback_ = kInvalidHandle;
        throw Ezk("Cannot register the user data validation handler", rc);
    }
}

// A name given by the caller is used as it is. Otherwise the name is made from family and device
// ID and checked against the debug flags file.
void DeviceBase::CreateLogWriter(const Identity& id) {
    std::string name = id.logWriterName;
    if (name.empty()) {
        // Two spellings are possible. For family "Cam" and ID 7, "Cam-007" is tried first; if the
        // debug flags file has no writer of that name, "Cam7" is used, without a further check.
        name = FormatString("%s-%03u", id.family.c_str(), id.deviceID);
        if (!DebugFileHasWriter(name, kDebugFlagsFileName))
            name = FormatString("%s%u", id.family.c_str(), id.deviceID);
    }
    ownLogWriter_ = std::make_unique<LogMsgWriter>(name.c_str(), kDebugFlagsFileName);
    // The raw pointer is what GetLogWriter returns; the unique pointer beside it owns the object.
    // Both must be changed together, or the raw one would dangle.
    logWriter_ = ownLogWriter_.get();
    const std::string& file = logWriter_->getOutputFileName();
    const std::string where = file.empty() ? std::string("has not been assigned a log file")
                                           : FormatString("is using log file '%s'", file.c_str());
    // The firmware version is read back from its property and not taken from the identity, which
    // is one reason why this step comes after CreateProperties.
    logWriter_->writeInformation("%s: Device %s(Product: %s, FirmwareVersion: %s, DeviceID: %d) %s.\n",
                                 "zk::DeviceBase::DeviceBase", id.serial.c_str(), id.product.c_str(),
                                 ReadStringProperty(GetEntry(kFirmwareVersion)).c_str(),
                                 static_cast<int>(id.deviceID), where.c_str());
}

// The member holds a component handle, while the lookup by position needs a list ID, hence the
// conversion first. Whether the entry exists is left to the caller, as in
// IsUserControlledImageProcessingEnabled.
uint32_t DeviceBase::GetEntry(uint16_t position) const {
    return GetListEntryHandle(GetListID(propertyList_), position);
}

// Never returns null, so callers can log without a check, also while the object is still being
// built or when it was attached without a writer.
LogMsgWriter* DeviceBase::GetLogWriter() const {
    return logWriter_ ? logWriter_ : &GlobalLogWriter();
}

// A missing entry counts as "No". The validity test has to come first, since the read is meant for
// an existing entry.
bool DeviceBase::IsUserControlledImageProcessingEnabled() const {
    const uint32_t entry = GetEntry(kUserControlledImageProcessingEnable);
    return IsComponentValid(entry) && ReadIntProperty(entry) == 1;
}

// Ignores its data and reports that the operation is not available; nothing is written anywhere.
int32_t DeviceBase::WriteToHardware(const uint8_t*, size_t) {
    return kNotAvailable;
}

// These options take effect when the device is opened, so they are locked while it is open and
// released when it closes. An option added to the list with the same nature has to be named here
// too, or it stays changeable on an open device.
void DeviceBase::UpdateAccessState(bool deviceOpen) {
    for (const uint16_t position :
         {kLoadSettings, kInterfaceLayout, kCustomDataDirectory, kDefaultRequestCount, kResultQueueCount,
          kAllowUnrecommendedFeatures, kAcquisitionStartStopBehaviour, kUserControlledImageProcessingEnable})
        SetWritable(GetEntry(position), !deviceOpen);
}

// The call arguments are not needed, as the operation takes none; its return code goes back to the
// store unchanged.
int32_t DeviceBase::OnCreateUserDataEntry(const zkPropCallContext*, zkPropValue*, int32_t, zkPropValue*) {
    return CreateUserDataEntry();
}

int32_t DeviceBase::OnDeleteUserDataEntry(const zkPropCallContext*, zkPropValue* params, int32_t count,
                                          zkPropValue*) {
    // The number of parameters is tested before params[1] is touched, and its kind before the
    // integer is read, because another kind would mean that a different member of the value is
    // filled. Each failure has its own code.
    if (count < 2)
        return -2113;
    if (params[1].kind != ZKPROP_KIND_INT32)
        return -2112;
    // Turns a store exception into an error code for the caller. The message goes to the log and
    // is also set as the last error, so that a caller who gets only the number can still ask for
    // the text.
    try {
        return DeleteUserDataEntry(params[1].v.i32);
    } catch (const Ezk& e) {
        GetLogWriter()->writeError("%s(%d): %s.\n", "zk::DeviceBase::DeleteUserDataEntry", __LINE__,
                                   e.getMessage().c_str());
        zkPropLib::SetLastError(e.getErrorCode(), e.getMessage().c_str());
        return e.getErrorCode();
    }
}

int32_t DeviceBase::OnWriteUserDataToHardware(const zkPropCallContext*, zkPropValue*, int32_t, zkPropValue*) {
    return WriteUserDataToHardware();
}

// Reached through the method with the per-object name that CreateUserDataLists puts into the
// callback list or, failing that, into the device's list.
int32_t DeviceBase::OnUpdateUserData(const zkPropCallContext*, zkPropValue*, int32_t, zkPropValue*) {
    return UpdateUserData();
}

// Static because the store calls plain functions and knows nothing of member functions.
// ObjectHandlerCall bridges the two: it gets the member handler and the call's parameters, which
// lead to the object recorded by InstanceRecord. The three functions below follow the same
// pattern.
int32_t DeviceBase::CreateUserDataEntryEntry(const zkPropCallContext* call, zkPropValue* params,
                                             int32_t count, zkPropValue* result) {
    return ObjectHandlerCall(&DeviceBase::OnCreateUserDataEntry, call, params, count, result);
}

int32_t DeviceBase::DeleteUserDataEntryEntry(const zkPropCallContext* call, zkPropValue* params,
                                             int32_t count, zkPropValue* result) {
    return ObjectHandlerCall(&DeviceBase::OnDeleteUserDataEntry, call, params, count, result);
}

int32_t DeviceBase::WriteUserDataToHardwareEntry(const zkPropCallContext* call, zkPropValue* params,
                                                 int32_t count, zkPropValue* result) {
    return ObjectHandlerCall(&DeviceBase::OnWriteUserDataToHardware, call, params, count, result);
}

// A new method for the store needs the same three parts as this one: a static function, a member
// handler, and a registration in CreateUserDataLists with the object's record.
int32_t DeviceBase::UpdateUserDataEntry(const zkPropCallContext* call, zkPropValue* params, int32_t count,
                                        zkPropValue* result) {
    return ObjectHandlerCall(&DeviceBase::OnUpdateUserData, call, params, count, result);
}

} // namespace zk
