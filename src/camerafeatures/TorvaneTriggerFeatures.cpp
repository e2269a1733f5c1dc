// The trigger entries of the "Camera" list: the classic interface
// ("TriggerMode" names the condition, "TriggerSource" the input) and the
// device's own trigger model ("TriggerControls", one list per trigger
// selector), with "TriggerInterface" choosing between them, and the
// software trigger method of each selector list.
#include "camerafeatures/TorvaneFunc.h"

#include "camerafeatures/TorvaneHandlerCall.h"
#include "driver/Driver.h"
#include "driver/EDriver.h"
#include "foundation/FormatString.h"
#include "foundation/LogMsgWriter.h"
#include "foundation/LogText.h"
#include "foundation/PropertyAccess.h"
#include "genapi/GCException.h"
#include "zkGenTL/Consumer/GenICamAdapterRemoteDevice.h"
#include "zkGenTL/Consumer/GenICamNodeHelpers.h"

#include <string>

namespace zk {
namespace {

constexpr uint32_t kNone = 0xFFFFFFFFu;
constexpr uint32_t kReadWrite = 7;
constexpr uint32_t kReadOnly = 5;
// Positions in "Camera".
constexpr uint16_t kTriggerInterface = 16;
constexpr uint16_t kTriggerMode = 17;
constexpr uint16_t kTriggerSource = 18;
constexpr uint16_t kTriggerControls = 20;
constexpr uint16_t kBurstFrameCount = 21;
// Positions in a selector list.
constexpr uint16_t kSelMode = 0;
constexpr uint16_t kSelSoftware = 1;
constexpr uint16_t kSelSource = 2;
constexpr uint16_t kSelActivation = 3;
constexpr uint16_t kSelDelay = 4;

uint32_t Owner(uint32_t component) {
    zkPropValue out{};
    if (zkPropLib_GetComponentInfo(component, ZKPROP_QUERY_OWNER_LIST, nullptr, 0, &out, 1,
                                   ZKPROP_ACCESS_DRIVER) != 0)
        return kNone;
    return out.v.h;
}

bool Exists(uint32_t h) {
    return h != kNone && IsComponentValid(h);
}

// The value of `name` in the property's translation table.
bool Lookup(uint32_t property, const std::string& name, int64_t& value) {
    for (const auto& [text, v] : GetTranslationDictionary(property)) {
        if (text == name) {
            value = v;
            return true;
        }
    }
    return false;
}

int64_t ReadInt64OrZero(uint32_t h) {
    return Exists(h) ? ReadInt64Property(h) : 0;
}

double ReadDoubleOrZero(uint32_t h) {
    return Exists(h) ? ReadDoubleProperty(h) : 0.0;
}

int32_t TriggerSoftwareStub(const zkPropCallContext* call, zkPropValue* params, int32_t count,
                            zkPropValue* result) noexcept {
    return TorvaneHandlerCall(&CTorvaneFunc::OnTriggerSoftware, call, params, count, result);
}

} // namespace

void CTorvaneFunc::RegisterTriggerFeatures(uint32_t& out, uint32_t list, bool activationTable) {
    static const char* const kFunction = "zk::CTorvaneFunc::RegisterTriggerFeatures";
    CSensorNodeSet& n = *sensorNodes_;
    out = kNone;
    uint32_t triggerInterface = kNone;
    CreateProperty(list, triggerInterface, "TriggerInterface", ZKPROP_KIND_INT32, kReadWrite, 1, "",
                   kTriggerInterface);
    AddTranslationEntry(triggerInterface, "Standard", 0);
    WriteIntProperty(triggerInterface, 0);
    const uint32_t modeFlags = GenApi::IsWritable(n.triggerMode) ? kReadWrite : kReadOnly;
    CreateProperty(list, out, "TriggerMode", ZKPROP_KIND_INT32, modeFlags, 1, "", kTriggerMode);
    if (!n.triggerNodesComplete)
        return;

    uint32_t source = kNone;
    CreateProperty(list, source, "TriggerSource", ZKPROP_KIND_INT32, modeFlags, 1, "", kTriggerSource);
    AddTranslationEntry(source, "GP-IN0", 0);
    AddTranslationEntry(source, "GP-IN1", 1);
    WriteIntProperty(source, 0);
    uint32_t delay = kNone;
    RegisterFrameDelay_usProperty(delay, list);

    uint32_t activationElement = kNone;
    if (GenApi::IsWritable(n.triggerSelector)) {
        AddTranslationEntry(triggerInterface, "Advanced", 1);
        uint32_t controls = kNone;
        CreateList(list, controls, "TriggerControls", 0, 19, kTriggerControls);
        GenICamAdapterRemoteDevice* adapter = GetRemoteDeviceAdapter();
        GenApi::StringList_t selectors;
        n.triggerSelector->GetSymbolics(selectors);
        if (selectors.size() > ParameterLayout::kTriggerRecordCount)
            GetLogWriter()->writeWarning(
                "%s: The device offers %zu trigger selectors; only the first %zu are "
                "published.\n",
                kFunction, selectors.size(), ParameterLayout::kTriggerRecordCount);
        size_t recorded = 0;
        for (size_t index = 0; index < selectors.size() && index < ParameterLayout::kTriggerRecordCount;
             ++index) {
            const std::string& entry = selectors[index];
            try {
                uint32_t selectorList = kNone;
                CreateList(controls, selectorList, entry, 0, 3, ZKPROP_ANY_POSITION);
                GenApi::IEnumEntry* entryNode = n.triggerSelector->GetEntryByName(entry);
                if (entryNode)
                    adapter->SetComponentInfoFromNode(selectorList, entryNode->GetNode());
                if (!entryNode)
                    throw EInternalError("The trigger selector entry cannot be found");
                n.triggerSelector->SetIntValue(entryNode->GetValue(), true);
                const int64_t selectorValue = n.triggerSelector->GetIntValue();
                if (entry == "FrameBurstStart" && n.burstFrameCount.IsValid()) {
                    uint32_t burst = kNone;
                    adapter->CreateElement(list, n.burstFrameCount->GetNode(), kNone, kBurstFrameCount, "",
                                           false, &burst, false);
                    if (Exists(burst))
                        frameBurstStartSelector_ = selectorValue;
                }
                auto record = std::make_unique<CTriggerRecord>();
                record->selector = selectorValue;
                SetComponentPointerAttribute(selectorList, record.get());
                triggerRecords_.push_back(std::move(record));

                uint32_t mode = kNone;
                adapter->CreateElement(selectorList, n.triggerMode->GetNode(), kNone, kSelMode, "", false,
                                       &mode, false);
                int64_t off = 0;
                if (Exists(mode) && GenApi::IsWritable(n.triggerMode) && Lookup(mode, "Off", off))
                    WriteInt64Property(mode, off, ZKPROP_INDEX_DEFAULT);

                if (n.triggerSoftware.IsValid()) {
                    zkPropValue instance{};
                    instance.kind = ZKPROP_KIND_POINTER;
                    instance.v.p = this;
                    uint32_t method = kNone;
                    CreateMethodInList(selectorList, method, "TriggerSoftware@i", &TriggerSoftwareStub,
                                       instance, 1, 1, kSelSoftware);
                    adapter->SetComponentInfoFromNode(method, n.triggerSoftware->GetNode());
                }

                uint32_t src = kNone;
                adapter->CreateElement(selectorList, n.triggerSource->GetNode(), kNone, kSelSource, "", false,
                                       &src, false);
                if (Exists(src)) {
                    // The device listens on its first line; the selector list
                    // shows what the device then holds.
                    for (const auto& [text, value] : GetTranslationDictionary(src)) {
                        if (text.rfind("Line", 0) == 0) {
                            if (GenApi::IsWritable(n.triggerSource))
                                n.triggerSource->SetIntValue(value, true);
                            TryWriteInt64Property(src, value);
                            break;
                        }
                    }
                    if (TryWriteStringProperty(src, "Software"))
                        WriteStringProperty(src, "Software", ZKPROP_INDEX_DEFAULT);
                    else
                        WriteInt64Property(src, ReadInt64Property(src), ZKPROP_INDEX_DEFAULT);
                }

                if (GenApi::IsReadable(n.triggerActivation)) {
                    uint32_t act = kNone;
                    adapter->CreateElement(selectorList, n.triggerActivation->GetNode(), kNone,
                                           kSelActivation, "", false, &act, false);
                    if (Exists(act) && GenApi::IsWritable(n.triggerActivation)) {
                        if (TryWriteStringProperty(act, "FallingEdge"))
                            WriteStringProperty(act, "FallingEdge", ZKPROP_INDEX_DEFAULT);
                        else
                            WriteInt64Property(act, ReadInt64Property(act), ZKPROP_INDEX_DEFAULT);
                    }
                }
                if (n.triggerDelay.IsValid()) {
                    uint32_t d = kNone;
                    adapter->CreateElement(selectorList, n.triggerDelay->GetNode(), kNone, kSelDelay, "",
                                           false, &d, false);
                }

                const uint32_t first = GetFirstChild(selectorList);
                if (entry == "FrameStart") {
                    SetComponentPointerAttribute(out, triggerRecords_.back().get());
                    frameStartSelector_ = selectorValue;
                    if (activationTable)
                        activationElement = GetListEntryHandle(first, kSelActivation);
                }
                CTriggerRecord applied;
                applied.selector = selectorValue;
                applied.mode = ReadInt64OrZero(GetListEntryHandle(first, kSelMode));
                applied.source = ReadInt64OrZero(GetListEntryHandle(first, kSelSource));
                applied.activation = ReadInt64OrZero(GetListEntryHandle(first, kSelActivation));
                applied.delay = ReadDoubleOrZero(GetListEntryHandle(first, kSelDelay));
                const size_t slot = recorded++;
                UpdateAppliedSetting([&](CAppliedSetting& a) { a.SetTrigger(slot, applied); });
            } catch (const Ezk& e) {
                GetLogWriter()->writeError("%s(%d): Failed to create trigger feature list for trigger mode "
                                           "%s(%s/%d). This device needs a firmware update!\n",
                                           kFunction, __LINE__, entry.c_str(), e.getMessage().c_str(),
                                           e.getErrorCode());
            }
        }
    }
    RegisterTriggerModeTranslations(out, activationElement, activationTable && IsTriggerWidthSupported());
}

void CTorvaneFunc::RegisterTriggerModeTranslations(uint32_t triggerMode, uint32_t activation,
                                                   bool withHighExpose) {
    const int64_t previous = ReadInt64Property(triggerMode);
    ClearTranslationTable(triggerMode);
    AddTranslationEntry(triggerMode, "Continuous", 0);
    if (Exists(activation)) {
        struct Classic {
            const char* activation;
            const char* text;
            int32_t value;
        };
        static const Classic kClassic[] = {{"RisingEdge", "OnRisingEdge", 5},
                                           {"FallingEdge", "OnFallingEdge", 4},
                                           {"LevelHigh", "OnHighLevel", 3},
                                           {"LevelLow", "OnLowLevel", 2},
                                           {"AnyEdge", "OnAnyEdge", 8}};
        for (const auto& entry : GetTranslationDictionary(activation))
            for (const Classic& c : kClassic)
                if (entry.first == c.activation)
                    AddTranslationEntry(triggerMode, c.text, c.value);
    }
    if (withHighExpose)
        AddTranslationEntry(triggerMode, "OnHighExpose", 6);
    TryWriteInt64Property(triggerMode, previous);
}

int32_t CTorvaneFunc::OnTriggerSoftware(uint32_t method) {
    static const char* const kFunction = "zk::CTorvaneFunc::OnTriggerSoftware";
    CSensorNodeSet& n = *sensorNodes_;
    if (!n.triggerSoftware.IsValid())
        return kNotSupported;
    if (const int32_t waited = WaitForPendingRequests(); waited != 0)
        return waited;
    try {
        const CTriggerRecord* record = TriggerRecordOf(Owner(method));
        if (!record)
            throw EInternalError("The trigger selector of this software trigger is unknown");
        if (GenApi::IsWritable(n.triggerSelector) && n.triggerSelector->GetIntValue() != record->selector)
            n.triggerSelector->SetIntValue(record->selector, true);
        return ExecuteCommandAndWait(n.triggerSoftware.operator->(), 5, 100) ? 0 : kTriggerNotDone;
    } catch (const Ezk& e) {
        const std::string text = FormatString("Failed to execute trigger command(%s(%d))",
                                              e.getMessage().c_str(), e.getErrorCode());
        GetLogWriter()->writeError("%s(%d): %s.\n", kFunction, __LINE__, text.c_str());
        detail::SetGuardLastError(kTriggerNotDone, text);
        return e.getErrorCode();
    } catch (const GenICam::GenericException& e) {
        const std::string text = ReplaceXMLSpecialChars(e.GetDescription(), '#');
        GetLogWriter()->writeError("%s(%d): %s.\n", kFunction, __LINE__, text.c_str());
        detail::SetGuardLastError(-2122, text);
        return kGuardInternalError;
    }
}

// ---- small operations ------------------------------------------------------------------------

int32_t CTorvaneFunc::ReadSensorColorMode() {
    const GenApi::CEnumerationPtr& node = sensorNodes_->sensorColorMode;
    if (!GenApi::IsReadable(node))
        return 0;
    switch (node->GetIntValue()) {
    case 0:
        return 1;
    case 1:
        return 2;
    case 2:
        return 4;
    default:
        return 0;
    }
}

bool CTorvaneFunc::IsTriggerWidthSupported() {
    const GenApi::CEnumerationPtr& node = sensorNodes_->exposureMode;
    return node.IsValid() && GenApi::IsImplemented(node) && node->GetEntryByName("TriggerWidth") != nullptr;
}

uint32_t CTorvaneFunc::FindListEntryByName(uint32_t list, const std::string& name) {
    if (!Exists(list) || !HasComponentNamed(list, name))
        return kNone;
    uint32_t out = kNone;
    return GetComponentHandleByName(list, out, name);
}

uint32_t CTorvaneFunc::FindListEntryByNameOrFallback(uint32_t list, const std::string& name,
                                                     const std::string& fallback) {
    const uint32_t h = FindListEntryByName(list, name);
    if (h != kNone || fallback.empty())
        return h;
    return FindListEntryByName(list, fallback);
}

} // namespace zk
