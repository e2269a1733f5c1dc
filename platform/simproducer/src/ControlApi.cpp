// The test control interface (simproducer/SimControl.h).
#include "simproducer/SimControl.h"

#include "CallLog.h"
#include "CameraModels.h"
#include "Error.h"
#include "Info.h"
#include "Producer.h"
#include "TableBuilder.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <new>
#include <sstream>

#define ZKSIM_EXPORT extern "C" __attribute__((visibility("default")))

using namespace GenTL;
using namespace zksim;

namespace {

Producer& P() {
    return Producer::Instance();
}

// Runs a control function: its failures become status codes.
template <class F>
int32_t Control(F&& f) noexcept {
    try {
        std::lock_guard<std::recursive_mutex> lock(P().mutex());
        f();
        return 0;
    } catch (const Error& e) {
        return e.code();
    } catch (const std::bad_alloc&) {
        return GC_ERR_OUT_OF_MEMORY;
    } catch (...) {
        return GC_ERR_ERROR;
    }
}

std::string Text(const char* s, const char* what) {
    RequirePointer(s, what);
    return s;
}

std::shared_ptr<VirtualCamera> CameraOf(const char* serial, std::shared_ptr<SimInterface>* where = nullptr) {
    auto camera = P().world.FindCamera(Text(serial, "serial"), where);
    if (!camera)
        Fail(GC_ERR_INVALID_ID, std::string("no camera ") + serial);
    return camera;
}

void AnswerText(const std::string& text, char* buffer, size_t* size) {
    InfoValue::String(text).Answer(nullptr, buffer, size);
}

int64_t Number(const std::string& text) {
    try {
        size_t used = 0;
        const long long v = std::stoll(text, &used, 0);
        if (used != text.size())
            throw std::invalid_argument(text);
        return v;
    } catch (const std::exception&) {
        Fail(GC_ERR_INVALID_PARAMETER, "not a number: " + text);
    }
}

Access AccessOf(const std::string& text) {
    if (text == "RO")
        return Access::RO;
    if (text == "WO")
        return Access::WO;
    if (text == "RW")
        return Access::RW;
    Fail(GC_ERR_INVALID_PARAMETER, "access mode " + text + " is not RO, WO or RW");
}

DEVICE_ACCESS_FLAGS AccessFlagOf(const std::string& text) {
    if (text == "None")
        return DEVICE_ACCESS_NONE;
    if (text == "Read")
        return DEVICE_ACCESS_READONLY;
    if (text == "Control")
        return DEVICE_ACCESS_CONTROL;
    if (text == "Exclusive")
        return DEVICE_ACCESS_EXCLUSIVE;
    Fail(GC_ERR_INVALID_PARAMETER, "access " + text + " is not None, Read, Control or Exclusive");
}

std::map<std::string, std::string> ParseDefinition(const std::string& definition) {
    std::map<std::string, std::string> out;
    std::istringstream in(definition);
    std::string item;
    while (std::getline(in, item, ';')) {
        if (item.empty())
            continue;
        const size_t eq = item.find('=');
        if (eq == std::string::npos)
            Fail(GC_ERR_INVALID_PARAMETER, "definition item without '=': " + item);
        out[item.substr(0, eq)] = item.substr(eq + 1);
    }
    return out;
}

// A feature a test adds: "kind=Integer;name=MyValue;min=0;max=10;value=3".
void AddFeature(VirtualCamera& camera, const std::string& definition) {
    std::map<std::string, std::string> s = ParseDefinition(definition);
    const std::string name = s["name"];
    if (name.empty())
        Fail(GC_ERR_INVALID_PARAMETER, "the definition names no feature");
    const std::map<std::string, Kind> kinds = {{"Integer", Kind::Integer}, {"Float", Kind::Float},
                                               {"Boolean", Kind::Boolean}, {"Enumeration", Kind::Enumeration},
                                               {"Command", Kind::Command}, {"String", Kind::String}};
    auto kind = kinds.find(s.count("kind") ? s["kind"] : "Integer");
    if (kind == kinds.end())
        Fail(GC_ERR_INVALID_PARAMETER, "unknown kind " + s["kind"]);
    RegisterSpace& r = camera.registers();
    std::lock_guard<std::recursive_mutex> lock(r.mutex());
    FeatureTable& t = r.table();
    if (t.FindByIdOrName(name))
        Fail(GC_ERR_RESOURCE_IN_USE, "feature " + name + " exists already");
    const std::string category = s.count("category") ? s["category"] : "DeviceControl";
    if (!t.Find(category) || t.Get(category).kind != Kind::Category)
        Fail(GC_ERR_INVALID_ID, "no category " + category);
    // The row is made aside and joins the table only when the whole definition is good.
    FeatureTable scratch;
    Row row = Add(scratch, kind->second, name, category);
    if (s.count("access"))
        row.d.access = AccessOf(s["access"]);
    if (s.count("min") || s.count("max"))
        row.Range(Number(s["min"]), Number(s["max"]), s.count("inc") ? Number(s["inc"]) : 1);
    if (kind->second == Kind::Float && (s.count("min") || s.count("max")))
        row.FRange(double(Number(s["min"])), double(Number(s["max"])));
    if (s.count("value")) {
        if (kind->second == Kind::String)
            row.Text(s["value"]);
        else if (kind->second == Kind::Float)
            row.FDef(double(Number(s["value"])));
        else
            row.Def(Number(s["value"]));
    }
    if (s.count("length"))
        row.Len(uint32_t(Number(s["length"])));
    if (s.count("unit"))
        row.Unit(s["unit"]);
    if (s["visibility"] == "Expert")
        row.Expert();
    else if (s["visibility"] == "Guru")
        row.Guru();
    else if (s["visibility"] == "Invisible")
        row.Invisible();
    if (s.count("entries")) {
        std::istringstream in(s["entries"]);
        std::string entry;
        while (std::getline(in, entry, ',')) {
            const size_t colon = entry.find(':');
            if (colon == std::string::npos)
                Fail(GC_ERR_INVALID_PARAMETER, "entry without a value: " + entry);
            row.d.entries.push_back(EnumEntryDef{entry.substr(0, colon), Number(entry.substr(colon + 1))});
        }
    }
    if (kind->second == Kind::Enumeration && row.d.entries.empty())
        Fail(GC_ERR_INVALID_PARAMETER, "an enumeration needs entries");
    t.Append(row.d);
    r.Relayout();
}

// The camera serves the file at `path` (XML or a zip archive) as its
// description file, its registers in plain memory.
void ServeDescriptionFile(VirtualCamera& camera, const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (path.empty() || !in)
        Fail(GC_ERR_INVALID_PARAMETER, "cannot read the description file " + path);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.empty())
        Fail(GC_ERR_INVALID_PARAMETER, "the description file " + path + " is empty");
    const size_t slash = path.find_last_of('/');
    camera.registers().ServeDescriptionFile(slash == std::string::npos ? path : path.substr(slash + 1),
                                            std::move(bytes));
}

void SetOption(VirtualCamera& camera, const std::string& key, const std::string& value) {
    CameraParams p = camera.params();
    if (key == "UserName") {
        camera.SetUserName(value);
    } else if (key == "ResetVanishMs") {
        camera.SetResetVanishTime(std::chrono::milliseconds(Number(value)));
    } else if (key == "ExternalAccess") {
        camera.SetExternalAccess(AccessFlagOf(value));
    } else if (key == "Zipped") {
        camera.registers().SetZipped(Number(value) != 0);
        camera.registers().Description();
    } else if (key == "DescriptionFile") {
        ServeDescriptionFile(camera, value);
    } else if (key == "ExtraUrl") {
        std::vector<std::string> urls = camera.ExtraUrls();
        if (value.empty())
            urls.clear();
        else
            urls.push_back(value);
        camera.SetExtraUrls(urls);
    } else if (key == "RemoteEvents") {
        p.remoteEvents = Number(value) != 0;
    } else if (key == "BootProgrammerOutdated") {
        p.bootProgrammerOutdated = Number(value) != 0;
    } else if (key == "LatestFirmware") {
        camera.SetLatestFirmware(value);
    } else if (key == "FirmwareVersion") {
        camera.SetFirmwareVersion(value);
    } else if (key == "FlashEraseIgnored") {
        camera.SetFlashEraseIgnored(uint32_t(Number(value)));
    } else if (key == "FlashFails") {
        p.flashFailures = int32_t(Number(value));
    } else if (key == "StreamCount") {
        const int64_t n = Number(value);
        if (n < 1 || n > 8)
            Fail(GC_ERR_INVALID_PARAMETER, "a device has 1 to 8 streams");
        camera.SetStreamCount(uint32_t(n));
    } else if (key == "Unlimited") {
        camera.SetUnlimitedRate(Number(value) != 0);
    } else if (key == "ChunkDescriptors") {
        camera.SetChunkDescriptors(Number(value) != 0);
    } else if (key == "LostHandle") {
        if (value != "Invalid" && value != "Keep")
            Fail(GC_ERR_INVALID_PARAMETER, "LostHandle is \"Invalid\" or \"Keep\"");
        p.keepLostHandles = value == "Keep";
    } else if (key == "BusyAccessStatus") {
        p.busyAccessAnswers = uint32_t(Number(value));
    } else if (key == "SectionUnlockWord") {
        camera.SetSectionUnlockWord(uint32_t(Number(value)));
    } else if (key == "ManufacturerInfo") {
        camera.SetManufacturerInfo(value);
    } else if ([&] {
                   RegisterSpace& r = camera.registers();
                   std::lock_guard<std::recursive_mutex> lock(r.mutex());
                   if (!ApplyXLineFeatureShape(r.table(), key, value))
                       return false;
                   r.Rebuild();
                   return true;
               }()) {
        // the X line's HDR or LUT shape
    } else if (key.rfind("PendingReads:", 0) == 0) {
        RegisterSpace& r = camera.registers();
        std::lock_guard<std::recursive_mutex> lock(r.mutex());
        FeatureDef* row = r.table().FindByIdOrName(key.substr(13));
        if (!row || row->kind != Kind::Command)
            Fail(GC_ERR_INVALID_ID, "no command " + key.substr(13));
        row->pendingReads = uint32_t(Number(value));
    } else {
        Fail(GC_ERR_INVALID_PARAMETER, "unknown camera option " + key);
    }
    camera.SetParams(p);
}

} // namespace

ZKSIM_EXPORT int32_t zkSimCtl_Reset(void) {
    return Control([&] {
        P().ResetScenario();
        CallLog::Instance().Clear();
        CallLog::Instance().ClearInjections();
        CallLog::Instance().SetEnabled(true);
    });
}

ZKSIM_EXPORT int32_t zkSimCtl_AddInterface(const char* interfaceId, const char* tlType,
                                           const char* displayName) {
    return Control([&] {
        const std::string id = Text(interfaceId, "interfaceId");
        if (id.empty() || P().world.FindInterface(id))
            Fail(GC_ERR_INVALID_PARAMETER, "interface " + id + " exists already or has no name");
        auto hw = std::make_shared<SimInterface>();
        hw->id = id;
        hw->tlType = Text(tlType, "tlType");
        hw->displayName = displayName ? displayName : id;
        hw->adapterName = hw->tlType == "GEV" ? "lo" : "sim-" + id;
        if (hw->tlType == "GEV") {
            hw->mac = 0x02CC00000100ull + P().world.interfaces.size();
            hw->ip = 0x7F000001;
            hw->subnet = 0xFF000000;
        }
        P().world.interfaces.push_back(hw);
    });
}

ZKSIM_EXPORT int32_t zkSimCtl_RemoveInterface(const char* interfaceId) {
    return Control([&] {
        auto& list = P().world.interfaces;
        const std::string id = Text(interfaceId, "interfaceId");
        for (auto it = list.begin(); it != list.end(); ++it) {
            if ((*it)->id == id) {
                list.erase(it);
                return;
            }
        }
        Fail(GC_ERR_INVALID_ID, "no interface " + id);
    });
}

ZKSIM_EXPORT int32_t zkSimCtl_AddCamera(const char* interfaceId, const char* model, const char* serial) {
    return Control([&] {
        auto hw = P().world.FindInterface(Text(interfaceId, "interfaceId"));
        if (!hw)
            Fail(GC_ERR_INVALID_ID, std::string("no interface ") + interfaceId);
        const std::string s = Text(serial, "serial");
        if (s.empty() || P().world.FindCamera(s))
            Fail(GC_ERR_INVALID_PARAMETER, "camera " + s + " exists already or has no serial");
        const std::string m = Text(model, "model");
        if (m == "standard")
            P().AddCamera(*hw, StandardCameraIdentity(s, hw->tlType));
        else if (m == "maker")
            P().AddCamera(*hw, MakerCameraIdentity(s));
        else if (m == "maker-s")
            P().AddCamera(*hw, MakerSCameraIdentity(s));
        else if (m == "maker-u3")
            P().AddCamera(*hw, MakerU3CameraIdentity(s));
        else if (m == "maker-drumlin")
            P().AddCamera(*hw, MakerDrumlinCameraIdentity(s));
        else
            Fail(GC_ERR_INVALID_PARAMETER,
                 "model " + m + " is not standard, maker, maker-s, maker-u3 or maker-drumlin");
    });
}

ZKSIM_EXPORT int32_t zkSimCtl_RemoveCamera(const char* serial) {
    std::shared_ptr<VirtualCamera> removed;
    const int32_t rc = Control([&] {
        std::shared_ptr<SimInterface> hw;
        removed = CameraOf(serial, &hw);
        auto& cams = hw->cameras;
        cams.erase(std::remove(cams.begin(), cams.end(), removed), cams.end());
    });
    if (rc == 0)
        removed->Unplug(); // devices open on it are lost
    return rc;
}

ZKSIM_EXPORT int32_t zkSimCtl_Unplug(const char* serial) {
    std::shared_ptr<VirtualCamera> camera;
    const int32_t rc = Control([&] { camera = CameraOf(serial); });
    if (rc == 0)
        camera->Unplug();
    return rc;
}

ZKSIM_EXPORT int32_t zkSimCtl_Replug(const char* serial) {
    return Control([&] { CameraOf(serial)->Replug(); });
}

ZKSIM_EXPORT int32_t zkSimCtl_SetCameraOption(const char* serial, const char* key, const char* value) {
    return Control([&] { SetOption(*CameraOf(serial), Text(key, "key"), Text(value, "value")); });
}

ZKSIM_EXPORT int32_t zkSimCtl_EditFeature(const char* serial, const char* operation, const char* feature,
                                          const char* value) {
    return Control([&] {
        auto camera = CameraOf(serial);
        RegisterSpace& r = camera->registers();
        std::lock_guard<std::recursive_mutex> lock(r.mutex());
        FeatureTable& t = r.table();
        const std::string op = Text(operation, "operation");
        const std::string f = Text(feature, "feature");
        if (op == "add")
            return AddFeature(*camera, f);
        FeatureDef* row = t.FindByIdOrName(f);
        if (!row)
            Fail(GC_ERR_INVALID_ID, "no feature " + f);
        if (op == "remove") {
            t.Remove(f);
        } else if (op == "restore") {
            row->present = true;
            t.Touch();
        } else if (op == "rename") {
            const std::string name = Text(value, "value");
            if (name.empty() || t.FindByIdOrName(name))
                Fail(GC_ERR_INVALID_PARAMETER, "name " + name + " is empty or taken");
            t.Rename(f, name);
        } else if (op == "access") {
            t.SetAccess(f, AccessOf(Text(value, "value")));
        } else if (op == "entries") {
            if (row->kind != Kind::Enumeration)
                Fail(GC_ERR_INVALID_PARAMETER, "feature " + f + " is no enumeration");
            std::vector<EnumEntryDef> entries;
            std::istringstream in(Text(value, "value"));
            for (std::string entry; std::getline(in, entry, ',');) {
                const size_t colon = entry.find(':');
                if (colon == std::string::npos)
                    Fail(GC_ERR_INVALID_PARAMETER, "entry without a value: " + entry);
                entries.push_back(EnumEntryDef{entry.substr(0, colon), Number(entry.substr(colon + 1))});
            }
            if (entries.empty())
                Fail(GC_ERR_INVALID_PARAMETER, "an enumeration needs entries");
            row->entries = std::move(entries);
            t.Touch();
        } else {
            Fail(GC_ERR_INVALID_PARAMETER, "unknown operation " + op);
        }
    });
}

ZKSIM_EXPORT int32_t zkSimCtl_InjectFrameFault(const char* serial, const char* kind, uint32_t count,
                                               uint32_t value) {
    return Control([&] {
        const std::map<std::string, FrameFault> kinds = {{"incomplete", FrameFault::Incomplete},
                                                         {"drop", FrameFault::Drop},
                                                         {"late", FrameFault::Late},
                                                         {"corrupt", FrameFault::Corrupt},
                                                         {"resend", FrameFault::Resend}};
        auto it = kinds.find(Text(kind, "kind"));
        if (it == kinds.end())
            Fail(GC_ERR_INVALID_PARAMETER, std::string("unknown frame fault ") + kind);
        CameraOf(serial)->engine().AddFault(it->second, count, value);
    });
}

ZKSIM_EXPORT int32_t zkSimCtl_FireTrigger(const char* serial, const char* source) {
    std::shared_ptr<VirtualCamera> camera;
    const int32_t rc = Control([&] { camera = CameraOf(serial); });
    if (rc != 0)
        return rc;
    if (!source)
        return GC_ERR_INVALID_PARAMETER;
    return camera->FireTrigger(source) ? 0 : GC_ERR_INVALID_ID;
}

ZKSIM_EXPORT int32_t zkSimCtl_InjectError(const char* function, int32_t error, int32_t count, uint32_t skip) {
    return Control([&] {
        Injection i;
        if (!FunctionByName(Text(function, "function"), i.fn))
            Fail(GC_ERR_INVALID_ID, std::string("no function ") + function);
        i.error = error;
        i.count = count;
        i.skip = skip;
        CallLog::Instance().AddInjection(i);
    });
}

ZKSIM_EXPORT int32_t zkSimCtl_InjectErrorWhen(const char* function, int32_t argIndex, uint64_t argValue,
                                              int32_t error, int32_t count) {
    return Control([&] {
        Injection i;
        if (!FunctionByName(Text(function, "function"), i.fn))
            Fail(GC_ERR_INVALID_ID, std::string("no function ") + function);
        if (argIndex < 0 || argIndex > 2)
            Fail(GC_ERR_INVALID_PARAMETER, "argIndex must be 0, 1 or 2");
        i.error = error;
        i.count = count;
        i.argIndex = argIndex;
        i.argValue = argValue;
        CallLog::Instance().AddInjection(i);
    });
}

ZKSIM_EXPORT int32_t zkSimCtl_InjectDelay(const char* function, uint32_t delayMs, int32_t count) {
    return Control([&] {
        Injection i;
        if (!FunctionByName(Text(function, "function"), i.fn))
            Fail(GC_ERR_INVALID_ID, std::string("no function ") + function);
        i.delayMs = delayMs;
        i.count = count;
        CallLog::Instance().AddInjection(i);
    });
}

ZKSIM_EXPORT int32_t zkSimCtl_ClearInjections(void) {
    return Control([&] { CallLog::Instance().ClearInjections(); });
}

ZKSIM_EXPORT int32_t zkSimCtl_GetCallLog(char* buffer, size_t* size) {
    return Control([&] { AnswerText(CallLog::Instance().Text(), buffer, size); });
}

ZKSIM_EXPORT int32_t zkSimCtl_GetCallCount(const char* function, uint32_t* count) {
    return Control([&] {
        RequirePointer(count, "count");
        Fn fn;
        if (!FunctionByName(Text(function, "function"), fn))
            Fail(GC_ERR_INVALID_ID, std::string("no function ") + function);
        *count = CallLog::Instance().Count(fn);
    });
}

ZKSIM_EXPORT int32_t zkSimCtl_SetCallLogEnabled(int32_t enabled) {
    return Control([&] { CallLog::Instance().SetEnabled(enabled != 0); });
}

ZKSIM_EXPORT int32_t zkSimCtl_GetWriteLog(const char* serial, char* buffer, size_t* size) {
    return Control([&] { AnswerText(CameraOf(serial)->WriteLogText(), buffer, size); });
}

ZKSIM_EXPORT int32_t zkSimCtl_ClearLogs(void) {
    return Control([&] {
        CallLog::Instance().Clear();
        for (const auto& hw : P().world.interfaces) {
            for (const auto& c : hw->cameras)
                c->ClearWriteLog();
        }
    });
}

ZKSIM_EXPORT int32_t zkSimCtl_ReadRegister(const char* serial, uint64_t address, void* buffer, size_t size) {
    return Control([&] {
        RequirePointer(buffer, "buffer");
        CameraOf(serial)->registers().Read(address, buffer, size, true);
    });
}

ZKSIM_EXPORT int32_t zkSimCtl_WriteRegister(const char* serial, uint64_t address, const void* buffer,
                                            size_t size) {
    return Control([&] {
        RequirePointer(buffer, "buffer");
        CameraOf(serial)->registers().Write(address, buffer, size, true);
    });
}

ZKSIM_EXPORT int32_t zkSimCtl_GetDescription(const char* serial, char* buffer, size_t* size) {
    return Control([&] { AnswerText(CameraOf(serial)->registers().Description().xml, buffer, size); });
}

ZKSIM_EXPORT int32_t zkSimCtl_GetFeatureAddress(const char* serial, const char* feature, uint64_t* address) {
    return Control([&] {
        RequirePointer(address, "address");
        RegisterSpace& r = CameraOf(serial)->registers();
        std::lock_guard<std::recursive_mutex> lock(r.mutex());
        const FeatureDef* row = r.table().FindByIdOrName(Text(feature, "feature"));
        if (!row || !row->IsRegisterBacked() || !row->port.empty())
            Fail(GC_ERR_INVALID_ID, std::string("feature ") + feature + " has no register");
        *address = row->address;
    });
}

ZKSIM_EXPORT int32_t zkSimCtl_GetFile(const char* serial, int64_t file, void* buffer, size_t* size) {
    return Control([&] {
        const std::vector<uint8_t> bytes = CameraOf(serial)->FileContents(file);
        InfoValue::Bytes(bytes.data(), bytes.size()).Answer(nullptr, buffer, size);
    });
}

ZKSIM_EXPORT int32_t zkSimCtl_GetValue(const char* serial, const char* name, uint64_t* value) {
    return Control([&] {
        RequirePointer(value, "value");
        const std::string n = Text(name, "name");
        if (n == "LegacyMode") {
            *value = P().legacyMode;
            return;
        }
        if (n == "ProductionFeatures") {
            *value = P().productionFeatures;
            return;
        }
        auto camera = CameraOf(serial);
        if (n.rfind("Reads:", 0) == 0) {
            *value = camera->ReadCount(n.substr(6));
            return;
        }
        if (n == "Reachable") {
            *value = camera->IsReachable() ? 1 : 0;
            return;
        }
        if (camera->SetupValue(n, *value))
            return;
        const CameraParams p = camera->params();
        const std::map<std::string, uint64_t> values = {{"BusyAccessStatus", p.busyAccessAnswers},
                                                        {"GvcpTimeoutMs", p.gvcpTimeoutMs},
                                                        {"AutoNegotiate", p.autoNegotiate},
                                                        {"AutoNegotiateMode", p.autoNegotiateMode},
                                                        {"SwitchoverEnable", p.switchoverEnable},
                                                        {"SwitchoverKey", p.switchoverKey},
                                                        {"BootProgrammerUpdates", p.bootProgrammerUpdates},
                                                        {"BootLoaderWrites", p.bootLoaderWrites},
                                                        {"FirmwareUpdates", p.firmwareUpdates},
                                                        {"Resets", p.resets}};
        auto it = values.find(n);
        if (it == values.end())
            Fail(GC_ERR_INVALID_ID, "no value " + n);
        *value = it->second;
    });
}
