// The producer configuration: the "ProducersConfiguration" list with its
// master switch, the per-producer and per-interface entries kept in
// "GenTLProducerConfigurationData.xml", their four methods, and the two tests
// enumeration asks before it touches a producer or an interface.
#include "discovery/TorvaneEnumerator.h"

#include "discovery/DeviceProperties.h"
#include "foundation/LogMsgWriter.h"
#include "foundation/PropertyAccess.h"
#include "os/Folders.h"
#include "zkGenTL/Consumer/GenTLInfoQueries.h"

#include <cstdio>
#include <filesystem>

namespace zk {
namespace {

constexpr uint32_t kEntryFlags = 0x107;
constexpr int32_t kConfigurationFileFlags = 0x1188;
constexpr int32_t kScope = 1;
constexpr uint32_t kListFlags = 3;
constexpr int32_t kVisibilityGuru = 2;
constexpr int32_t kRepresentationBoolean = 3;
// Search modes for FindMember: the first is used to look up a producer's list, the second to look
// up the property of a single interface.
constexpr int32_t kListMode = 12;
constexpr int32_t kPropertyMode = 6;
constexpr uint16_t kAppend = ZKPROP_APPEND_POSITION;

// Values of "MasterEnumerationBehaviour" and of the interface entries.
constexpr int32_t kNotConfigured = 0;
constexpr int32_t kForceIgnore = 1;
constexpr int32_t kForceEnumerate = 2;

// Status codes of the method entries at the end of this file. The entry operations return the code
// of a caught Ezk instead, so a caller of a method can see either kind.
constexpr int32_t kNoObject = -2111;
constexpr int32_t kInvalidParameter = -2112;
constexpr int32_t kTooFewParameters = -2113;
constexpr int32_t kLibraryException = -2124;

constexpr const char* kConfigurationDocumentation =
    "For all GenTL third party producers detected on this system this list contains features to configure "
    "things like enumeration behaviour(e.g. shall a producer be enumerated or not) to e.g. allow to exclude "
    "a "
    "faulty producer from enumeration. Features configured here will be stored automatically on the system "
    "so "
    "will be applied automatically during the next session.";

// Shared by the master switch and the interface entries, so both offer the same names for the same
// values.
const TranslationEntries kBehaviourEntries = {
    {"NotConfigured", kNotConfigured}, {"ForceIgnore", kForceIgnore}, {"ForceEnumerate", kForceEnumerate}};

// The transport layers of the GigE Vision and USB3 Vision standards, whose
// producers of other makers are not enumerated until a user allows it.
bool IsVisionStandardTLType(const std::string& type) {
    // The comparison is exact and respects case: "GEV" matches, "gev" does not, and such a type
    // counts as not belonging to these standards.
    for (const char* t : {"GEV", "GigEVision", "GigE Vision", "U3V", "USB3Vision", "USB3 Vision", "USB3"})
        if (type == t)
            return true;
    return false;
}

// Opening the file for reading is the test, so a missing file and one without read permission give
// the same answer.
bool FileIsReadable(const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return false;
    std::fclose(file);
    return true;
}

void SetGuru(uint32_t h) {
    SetComponentVisibility(h, kVisibilityGuru);
}

// Logs an exception of one of the entry operations and hands its code back.
int32_t EntryFailure(LogMsgWriter* log, const char* function, const char* operation, const std::string& name,
                     const Ezk& e) {
    // The name logged is the producer's file name in the interface operations too; the interface
    // ID does not appear in the line.
    log->writeError("%s: Exception while %s '%s': %s(%d)\n", function, operation, name.c_str(),
                    e.getMessage().c_str(), e.getErrorCode());
    return e.getErrorCode();
}

} // namespace

// ---- building and loading -------------------------------------------------------

void TorvaneEnumerator::BuildProducerConfiguration(uint32_t genTL) {
    // A list left by someone else would hold methods bound to an object that
    // may be gone and no handles of ours: it is built anew.
    if (const uint32_t old = FindBelow(genTL, "ProducersConfiguration"); old != kInvalidHandle)
        RemoveComponentIfExists(old);
    // Creates the parent list first, because the master switch, the stored entries and the methods
    // are all placed below it.
    CreateList(genTL, producersConfiguration_, "ProducersConfiguration", 0, kListFlags, 3);
    SetComponentDocString(producersConfiguration_, kConfigurationDocumentation);
    masterEnumerationBehaviour_ =
        CreateDeviceProperty(producersConfiguration_, 0,
                             {"MasterEnumerationBehaviour", kKindInt32, kEntryFlags,
                              "When set to 'ForceIgnore' no third party producer will be enumerated, when "
                              "set to 'NotConfigured' the "
                              "settings made for individual producers will be used and when set to "
                              "'ForceEnumerate' ALL producers and "
                              "interfaces will be enumerated regardless of the settings made for individual "
                              "producers and interfaces",
                              "", kVisibilityGuru});
    AddTranslationEntries(masterEnumerationBehaviour_, kBehaviourEntries);
    // The default and the current value are written separately. Both start as "NotConfigured",
    // which leaves the decision to the individual entries.
    WriteIntProperty(masterEnumerationBehaviour_, kNotConfigured, ZKPROP_INDEX_DEFAULT);
    WriteIntProperty(masterEnumerationBehaviour_, kNotConfigured);
    LoadProducerConfiguration(producersConfiguration_);
    CreateConfigurationMethods(producersConfiguration_);
    // The count is taken last, after loading has written defaults and visibility, so those writes
    // do not look like changes by a user. A session that alters nothing after this point writes no
    // file.
    if (IsComponentValid(configurationData_))
        savedChangeCount_ = GetComponentParam15(configurationData_);
}

// Leaves configurationData_ as either the loaded list or a new empty one. A missing file is the
// normal first start and is not logged; a file that cannot be loaded is logged, moved aside and
// replaced.
void TorvaneEnumerator::LoadProducerConfiguration(uint32_t configuration) {
    const std::string path = GetProducerConfigurationFilePath();
    bool replaceDamaged = false;
    if (!path.empty() && FileIsReadable(path)) {
        try {
            ListCall116ByName(configuration, configurationData_, path, kConfigurationFileFlags, kScope, 1);
            // Gives the loaded properties the default, representation and visibility that the two
            // create operations give to new ones, so loaded and new entries behave alike.
            ForEachComponentInTreeFn(configurationData_, [&](uint32_t* h) {
                const std::string name = GetComponentName(*h);
                if (name == "EnumerationEnable") {
                    SetComponentRepresentation(*h, kRepresentationBoolean);
                    WriteIntProperty(*h, 0, ZKPROP_INDEX_DEFAULT);
                } else if (GetComponentType(*h) != kComponentTypeList &&
                           GetComponentName(GetOwnerList(*h)) == "Interfaces") {
                    // Interface entries are named after interface IDs and cannot be recognised by
                    // name. What identifies one is that it is not a list and sits directly below a
                    // list called "Interfaces".
                    WriteIntProperty(*h, kForceIgnore, ZKPROP_INDEX_DEFAULT);
                }
                SetGuru(*h);
            });
            return;
        } catch (const Ezk& e) {
            GetLogWriter()->writeError("%s: Failed to load producer configuration data(%s(%d)).\n",
                                       "zk::TorvaneEnumerator::RegisterLibWideFeatures",
                                       e.getMessage().c_str(), e.getErrorCode());
            // Whatever a broken load left behind has to go before the new "ConfigurationData" list
            // is created below the same parent.
            RemoveComponentIfExists(configurationData_);
            configurationData_ = kInvalidHandle;
            // The damaged file stays beside the fresh one, for whoever wants to
            // find out what happened to it.
            std::error_code error;
            // With the error_code overload a failed rename does not throw, and loading goes on
            // with an empty list either way.
            std::filesystem::rename(path, path + ".damaged", error);
            replaceDamaged = true;
        }
    }
    CreateList(configuration, configurationData_, "ConfigurationData", 0, kListFlags, 1);
    SetComponentDocString(configurationData_, kConfigurationDocumentation);
    // Only a damaged file is replaced at once, so that the next session finds one it can load.
    // Without any file, nothing is written until an entry changes.
    if (replaceDamaged) {
        try {
            WriteConfigurationFile(path);
        } catch (const Ezk&) {
            // Stored again when the enumerator goes, once something changed.
        }
    }
}

void TorvaneEnumerator::CreateConfigurationMethods(uint32_t configuration) {
    // The object's address travels with each method as its context, and the stubs cast it back.
    // The methods therefore must not outlive this object; RemoveLibWideLists removes them together
    // with the configuration list.
    zkPropValue self{};
    self.kind = ZKPROP_KIND_POINTER;
    self.v.p = this;
    struct Method {
        const char* name;
        zkPropMethodFn entry;
        const char* documentation;
    };
    // After the '@' each name has an 'i' followed by one 's' for each text argument: "@is" belongs
    // to the stubs that need one text, "@iss" to those that need two. The two places have to be
    // changed together.
    const Method methods[] = {
        {"CreateProducerConfigurationEntry@is", &CreateProducerConfigurationEntryStub,
         "Creates a new producer configuration entry. Pass the exact file name without the path of the "
         "producer a "
         "configuration entry shall be created for."},
        {"DeleteProducerConfigurationEntry@is", &DeleteProducerConfigurationEntryStub,
         "Deletes a new producer configuration entry. Pass the exact file name without the path of the "
         "producer "
         "the configuration entry shall be deleted for."},
        {"CreateProducerInterfaceConfigurationEntry@iss", &CreateProducerInterfaceConfigurationEntryStub,
         "Creates a new producer interface configuration entry. Pass the exact file name without the path "
         "for the "
         "producer and the exact interface ID of the interface a configuration entry shall be created for."},
        {"DeleteProducerInterfaceConfigurationEntry@iss", &DeleteProducerInterfaceConfigurationEntryStub,
         "Deletes a new producer interface configuration entry. Pass the exact file name without the path of "
         "the "
         "producer and the exact interface ID of the interface the configuration entry shall be deleted "
         "for."},
    };
    // The methods take positions 2 to 5, behind the master switch at 0 and "ConfigurationData" at
    // 1.
    uint16_t position = 2;
    for (const Method& m : methods) {
        uint32_t h = kInvalidHandle;
        CreateMethodInList(configuration, h, m.name, m.entry, self, 1, 1, position++);
        SetGuru(h);
        SetComponentDocString(h, m.documentation);
    }
}

// Writes the entries only when the list's change count differs from the one last noted. Must run
// while the list still exists, and lets no Ezk out, so it suits a shutdown path.
void TorvaneEnumerator::StoreProducerConfiguration() {
    try {
        if (!IsComponentValid(configurationData_))
            return;
        // An empty list is stored like any other: deleting every entry is a
        // change the next session must see.
        if (GetComponentParam15(configurationData_) == savedChangeCount_)
            return;
        // Reached only after a change: with a noted count of 7 and a current count of 9 the file
        // is written, with 7 and 7 the function has already returned.
        WriteConfigurationFile(GetProducerConfigurationFilePath());
    } catch (const Ezk&) {
        // The configuration of this session is lost; nothing else depends on it.
    }
}

// Throws Ezk when the list cannot be written; both callers catch it. An empty path means there is
// no place to store the file, and nothing happens.
void TorvaneEnumerator::WriteConfigurationFile(const std::string& path) {
    if (path.empty())
        return;
    // The folder may not exist yet on a system where no configuration was ever stored.
    zkos::CreateDirectories(std::filesystem::path(path).parent_path().string());
    ListCall106ByName(configurationData_, path, kConfigurationFileFlags, kScope);
    // Noted only after the write succeeded. When it throws, the old count stays.
    savedChangeCount_ = GetComponentParam15(configurationData_);
}

// ---- the entries ------------------------------------------------------------------

uint32_t TorvaneEnumerator::FindProducerConfigurationEntry(const std::string& producerFileName) {
    // Callers compare the result with kInvalidHandle alone, so both a missing configuration list
    // and a failed search are turned into that one value.
    if (!IsComponentValid(configurationData_))
        return kInvalidHandle;
    const uint32_t entry = FindMember(configurationData_, producerFileName, kListMode);
    return IsComponentValid(entry) ? entry : kInvalidHandle;
}

// Without the switch, for example before the lists are registered, the answer is "NotConfigured"
// and both enumeration tests go on to the individual entries.
int32_t TorvaneEnumerator::ReadMasterEnumerationBehaviour() {
    return IsComponentValid(masterEnumerationBehaviour_) ? ReadIntProperty(masterEnumerationBehaviour_)
                                                         : kNotConfigured;
}

// Builds one producer's entry: a list named after its file, with the switch at position 0 and the
// "Interfaces" list at position 1. The other functions reach both by these positions through
// EntryAt, so the order must not change.
int32_t TorvaneEnumerator::CreateProducerConfigurationEntry(const std::string& producerFileName,
                                                            uint32_t* outHandle) {
    try {
        uint32_t entry = kInvalidHandle;
        CreateList(configurationData_, entry, producerFileName, 0, kListFlags, kAppend);
        const uint32_t enable = CreateDeviceProperty(entry, 0,
                                                     {"EnumerationEnable", kKindInt32, kEntryFlags,
                                                      "When switched off all interfaces reported by this "
                                                      "producer (except the ones set to 'ForceEnumerate') "
                                                      "will be ignored",
                                                      "", kVisibilityGuru, kRepresentationBoolean});
        AddTranslationEntries(enable, {{"Off", 0}, {"On", 1}});
        WriteIntProperty(enable, 0, ZKPROP_INDEX_DEFAULT);
        // A new entry starts switched off. Code that wants the producer enumerated has to write 1
        // afterwards, as CreateProducerInterfaceConfigurationEntry does.
        WriteIntProperty(enable, 0);
        uint32_t interfaces = kInvalidHandle;
        CreateList(entry, interfaces, "Interfaces", 0, kListFlags, 1);
        SetGuru(interfaces);
        SetComponentDocString(interfaces,
                              "Contains an entry per interface to define the enumeration behavior of "
                              "this particular interface");
        // Set only once the entry is complete; after a failure the caller's handle is unchanged.
        if (outHandle)
            *outHandle = entry;
        return 0;
    } catch (const Ezk& e) {
        return EntryFailure(GetLogWriter(), "zk::TorvaneEnumerator::CreateProducerConfigurationEntry",
                            "creating producer configuration entry", producerFileName, e);
    }
}

// Adds an interface entry set to "ForceIgnore" and, when needed, the producer entry around it. A
// failure to create the producer entry is passed on, and no interface entry is made.
int32_t TorvaneEnumerator::CreateProducerInterfaceConfigurationEntry(const std::string& producerFileName,
                                                                     const std::string& interfaceID) {
    try {
        uint32_t entry = FindProducerConfigurationEntry(producerFileName);
        if (entry == kInvalidHandle) {
            if (const int32_t rc = CreateProducerConfigurationEntry(producerFileName, &entry))
                return rc;
            // The new producer entry is switched on, because it exists only to hold the interface
            // entry. Left off, it would also turn off those interfaces of the producer that have
            // no entry of their own.
            WriteIntProperty(EntryAt(entry, 0), 1);
        }
        const uint32_t h = CreateDeviceProperty(
            EntryAt(entry, 1), kAppend,
            {interfaceID.c_str(), kKindInt32, kEntryFlags,
             "When set to 'ForceIgnore' this interface will not enumerate device, when set to "
             "'NotConfigured' this "
             "interface will enumerate devices when the producers 'EnumerationEnable' property is set to "
             "'True' and "
             "when set to 'ForceEnumerate' this interface will enumerate devices even when the producers "
             "'EnumerationEnable' property is set to 'False'",
             "", kVisibilityGuru});
        AddTranslationEntries(h, kBehaviourEntries);
        WriteIntProperty(h, kForceIgnore, ZKPROP_INDEX_DEFAULT);
        WriteIntProperty(h, kForceIgnore);
        return 0;
    } catch (const Ezk& e) {
        return EntryFailure(GetLogWriter(),
                            "zk::TorvaneEnumerator::CreateProducerInterfaceConfigurationEntry",
                            "creating producer interface configuration entry", producerFileName, e);
    }
}

// The interface entries sit below the producer's list and go with it. The producer then counts as
// not configured again, and the next IsProducerEnumerationEnabled may create a fresh entry that is
// switched off.
int32_t TorvaneEnumerator::DeleteProducerConfigurationEntry(const std::string& producerFileName) {
    try {
        RemoveComponentByName(configurationData_, producerFileName);
        return 0;
    } catch (const Ezk& e) {
        return EntryFailure(GetLogWriter(), "zk::TorvaneEnumerator::DeleteProducerConfigurationEntry",
                            "deleting producer configuration entry", producerFileName, e);
    }
}

int32_t TorvaneEnumerator::DeleteProducerInterfaceConfigurationEntry(const std::string& producerFileName,
                                                                     const std::string& interfaceID) {
    try {
        uint32_t entry = kInvalidHandle;
        GetComponentHandleByName(configurationData_, entry, producerFileName);
        // The producer's entry stays even when this was its last interface. The interface now
        // follows the producer's "EnumerationEnable" again.
        RemoveComponentByName(EntryAt(entry, 1), interfaceID);
        return 0;
    } catch (const Ezk& e) {
        return EntryFailure(GetLogWriter(),
                            "zk::TorvaneEnumerator::DeleteProducerInterfaceConfigurationEntry",
                            "deleting producer interface configuration entry", producerFileName, e);
    }
}

// ---- the tests ----------------------------------------------------------------------

bool TorvaneEnumerator::IsProducerEnumerationEnabled(ProducerEntry& entry) {
    // The order of the tests is the order of precedence: master switch, configured entry, maker
    // extensions, transport layer type. The first one that decides ends the function.
    const int32_t master = ReadMasterEnumerationBehaviour();
    if (master == kForceIgnore)
        return false;
    if (master == kForceEnumerate)
        return true;
    GenTLProducerAdapter& adapter = *entry.adapter;
    const std::string file = GetProducerFileName(adapter);
    if (const uint32_t configured = FindProducerConfigurationEntry(file); configured != kInvalidHandle) {
        if (ReadIntProperty(EntryAt(configured, 0)) == 1)
            return true;
        const uint32_t interfaces = EntryAt(configured, 1);
        // A producer that is switched off still counts as enabled when at least one of its
        // interfaces is set to "ForceEnumerate"; otherwise that interface would never be reached.
        // IsInterfaceEnumerationEnabled then sorts out the others.
        for (uint32_t h = GetFirstChild(interfaces); IsComponentValid(h); h = GetNextSibling(h))
            if (GetComponentType(h) != kComponentTypeList && ReadIntProperty(h) == kForceEnumerate)
                return true;
        return false;
    }
    // Tested after the configured entry, so a user can switch off a producer with maker extensions
    // too.
    if (adapter.makerExtensionsPresent_)
        return true;
    // Producers for other transport layers are enabled without an entry, and none is created for
    // them.
    if (!IsVisionStandardTLType(GetSystemStringInfo(GetLogWriter(), &adapter, GenTL::TL_INFO_TLTYPE)))
        return true;
    // Another maker's GigE Vision or USB3 Vision producer waits for a user to
    // switch it on; without a configuration list nobody can, and it stays off.
    if (IsComponentValid(configurationData_))
        CreateProducerConfigurationEntry(file);
    // Matches the new entry, which starts switched off, so the next call finds that entry and
    // gives the same answer until a user changes it.
    return false;
}

bool TorvaneEnumerator::IsInterfaceEnumerationEnabled(ProducerEntry& entry,
                                                      InterfaceTable::value_type& interfaceEntry) {
    // Uses the same order of precedence as the producer test, with the interface's own entry
    // placed above the producer's switch.
    const int32_t master = ReadMasterEnumerationBehaviour();
    if (master == kForceIgnore)
        return false;
    if (master == kForceEnumerate)
        return true;
    GenTLProducerAdapter& adapter = *entry.adapter;
    const std::string& interfaceID = interfaceEntry.first;
    const std::string file = GetProducerFileName(adapter);
    if (const uint32_t configured = FindProducerConfigurationEntry(file); configured != kInvalidHandle) {
        const bool producerOn = ReadIntProperty(EntryAt(configured, 0)) == 1;
        const uint32_t own = FindMember(EntryAt(configured, 1), interfaceID, kPropertyMode);
        // An interface without its own entry simply follows the producer.
        if (!IsComponentValid(own))
            return producerOn;
        const int32_t value = ReadIntProperty(own);
        // "ForceEnumerate" wins even over a producer that is switched off, "NotConfigured" follows
        // the producer, and "ForceIgnore" gives false in both cases. With the producer on, the
        // values 0, 1 and 2 give true, false and true.
        return value == kForceEnumerate || (value == kNotConfigured && producerOn);
    }
    if (adapter.makerExtensionsPresent_)
        return true;
    // Asks for the type of the interface, not of the producer: a producer whose own type is
    // "Mixed" passes the producer test and can still have GigE Vision interfaces.
    const std::string type = GetInterfaceStringInfo(GetLogWriter(), &adapter, interfaceEntry.second->m_handle,
                                                    GenTL::INTERFACE_INFO_TLTYPE);
    if (!IsVisionStandardTLType(type))
        return true;
    // After this the producer has an entry, so further calls for its interfaces take the
    // configured branch above and the entries are not created twice.
    if (IsComponentValid(configurationData_))
        CreateInterfaceEntriesForProducer(entry);
    return false;
}

void TorvaneEnumerator::CreateInterfaceEntriesForProducer(ProducerEntry& entry) {
    // Every GigE Vision and USB3 Vision interface of the producer gets its
    // "ForceIgnore" entry now: the producer entry made for the first one is
    // "On", so an interface left without its own entry would be enumerated
    // while the first one is not.
    const std::string file = GetProducerFileName(*entry.adapter);
    for (auto& [id, portData] : entry.interfaces) {
        const std::string type = GetInterfaceStringInfo(GetLogWriter(), entry.adapter.get(),
                                                        portData->m_handle, GenTL::INTERFACE_INFO_TLTYPE);
        // The first match also creates the producer entry, and later ones find it. Interfaces of
        // other types get no entry and so follow the producer's "On". The returned status is not
        // used: a failure is already logged, and the loop goes on.
        if (IsVisionStandardTLType(type))
            CreateProducerInterfaceConfigurationEntry(file, id);
    }
}

// ---- the method entries ---------------------------------------------------------------

namespace {

// The checks every configuration method makes, in their order; on success
// the texts of the caller's `needed` arguments.
int32_t CheckConfigurationCall(const char* function, const zkPropCallContext* call, const zkPropValue* params,
                               int32_t count, int32_t needed, TorvaneEnumerator*& enumerator,
                               std::string (&texts)[2]) {
    // Cleared first and set as soon as the context is known, so that RunConfigurationCall can tell
    // in its handler whether there is an object to log through.
    enumerator = nullptr;
    // Without the object there is no log writer either, so this failure is reported by the status
    // alone.
    if (!call || call->contextCount < 1 || !call->context || call->context[0].kind != ZKPROP_KIND_POINTER ||
        !call->context[0].v.p)
        return kNoObject;
    enumerator = static_cast<TorvaneEnumerator*>(call->context[0].v.p);
    LogMsgWriter* log = enumerator->GetLogWriter();
    // The first element of params is not one of the caller's texts, so one is taken off the count.
    // A count of 2 for a method that needs two texts is logged as "got 1, need 2".
    if (count - 1 < needed) {
        log->writeError("%s: ERROR!!! Too few parameters(got %d, need %d).\n", function,
                        count < 1 ? 0 : count - 1, needed);
        return kTooFewParameters;
    }
    bool valid = params != nullptr;
    // Stops at the first unusable argument. With a null params the loop does not run at all, so
    // the array is never read.
    for (int32_t i = 0; valid && i < needed; ++i)
        valid = params[1 + i].kind == ZKPROP_KIND_TEXT && params[1 + i].v.s;
    if (!valid) {
        log->writeError("%s: ERROR!!! Input parameter invalid.\n", function);
        return kInvalidParameter;
    }
    // Copied only after all arguments passed. For a method that needs one text the second string
    // stays empty.
    for (int32_t i = 0; i < needed; ++i)
        texts[i] = params[1 + i].v.s;
    return 0;
}

// The frame shared by the four stubs: check the call, run the operation, turn exceptions into a
// status. It is noexcept because the caller is the property library's method call; an exception
// that got past the handlers would end the process.
template <class Operation>
int32_t RunConfigurationCall(const char* function, const zkPropCallContext* call, const zkPropValue* params,
                             int32_t count, int32_t needed, Operation&& operation) noexcept {
    TorvaneEnumerator* enumerator = nullptr;
    try {
        std::string texts[2];
        if (const int32_t rc =
                CheckConfigurationCall(function, call, params, count, needed, enumerator, texts))
            return rc;
        // The operations catch Ezk themselves and return its code, which passes through unchanged.
        // The handlers below are for what the checks throw and for other exceptions, such as a
        // failed allocation.
        return operation(*enumerator, texts);
    } catch (const Ezk& e) {
        // Writing the log line can throw as well, and inside a noexcept function that has to be
        // caught here.
        try {
            if (enumerator)
                enumerator->GetLogWriter()->writeError("%s: Exception: %s(%d)\n", function,
                                                       e.getMessage().c_str(), e.getErrorCode());
        } catch (...) {
            // A line that cannot be written is lost; the status still reports the failure.
        }
        return kLibraryException;
    } catch (...) {
        return kLibraryException;
    }
}

} // namespace

// Like the other three stubs, this is what the method created in CreateConfigurationMethods calls.
// The outcome is given by the returned status only; the last parameter is not used.
int32_t TorvaneEnumerator::CreateProducerConfigurationEntryStub(const zkPropCallContext* call,
                                                                zkPropValue* params, int32_t count,
                                                                zkPropValue*) {
    return RunConfigurationCall(
        "zk::TorvaneEnumerator::CreateProducerConfigurationEntryStub", call, params, count, 1,
        [](TorvaneEnumerator& e, std::string(&t)[2]) { return e.CreateProducerConfigurationEntry(t[0]); });
}

// Needs one text, the producer's file name without its path, as the entries are named that way.
int32_t TorvaneEnumerator::DeleteProducerConfigurationEntryStub(const zkPropCallContext* call,
                                                                zkPropValue* params, int32_t count,
                                                                zkPropValue*) {
    return RunConfigurationCall(
        "zk::TorvaneEnumerator::DeleteProducerConfigurationEntryStub", call, params, count, 1,
        [](TorvaneEnumerator& e, std::string(&t)[2]) { return e.DeleteProducerConfigurationEntry(t[0]); });
}

int32_t TorvaneEnumerator::CreateProducerInterfaceConfigurationEntryStub(const zkPropCallContext* call,
                                                                         zkPropValue* params, int32_t count,
                                                                         zkPropValue*) {
    return RunConfigurationCall("zk::TorvaneEnumerator::CreateProducerInterfaceConfigurationEntryStub", call,
                                params, count, 2, [](TorvaneEnumerator& e, std::string(&t)[2]) {
                                    // The order of the texts is fixed by the method's
                                    // documentation: t[0] is the producer's file name, t[1] the
                                    // interface ID.
                                    return e.CreateProducerInterfaceConfigurationEntry(t[0], t[1]);
                                });
}

int32_t TorvaneEnumerator::DeleteProducerInterfaceConfigurationEntryStub(const zkPropCallContext* call,
                                                                         zkPropValue* params, int32_t count,
                                                                         zkPropValue*) {
    return RunConfigurationCall("zk::TorvaneEnumerator::DeleteProducerInterfaceConfigurationEntryStub", call,
                                params, count, 2, [](TorvaneEnumerator& e, std::string(&t)[2]) {
                                    // Takes the two texts in the same order as the create method,
                                    // so a caller can undo an entry with the same arguments.
                                    return e.DeleteProducerInterfaceConfigurationEntry(t[0], t[1]);
                                });
}

} // namespace zk
