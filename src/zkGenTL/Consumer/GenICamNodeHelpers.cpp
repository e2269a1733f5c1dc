/*
 * Wraps GenApi node access so that callers get plain values, translated codes and filtered lists
 * without repeating null, access-mode and exception checks. The range readers go through SafeRead,
 * which turns an invalid, unreadable or throwing node into a fallback. The node look-ups build on
 * GetNodeIfImplemented, so a node that exists but is not implemented is passed over like a missing
 * one. The feature filters write into a vector the caller supplies.
 */
#include "zkGenTL/Consumer/GenICamNodeHelpers.h"

#include "foundation/Ezk.h"
#include "foundation/LogText.h"
#include "foundation/PropertyAccess.h"
#include "foundation/SystemHelpers.h"

#include <charconv>
#include <limits>

namespace zk {

using namespace GenApi;

const std::vector<StandardCategory>& GetStandardCategoryTable() {
    // Built at load time: no first use can race with another.
    static const std::vector<StandardCategory> table = {
        {0, "ImageFormatControl", "Image Format Control"},
        {1, "AcquisitionControl", "Acquisition Control"},
        {2, "CounterAndTimerControl", "Counter And Timer Control"},
        {3, "EventControl", "Event Control"},
        {4, "AnalogControl", "Analog Control"},
        {5, "LUTControl", "LUT Control"},
        {6, "GenICamControl", "GenICam Control"},
        {7, "TransportLayerControl", "Transport Layer Control"},
        {8, "UserSetControl", "User Set Control"},
        {9, "ChunkDataControl", "Chunk Data Control"},
        {10, "FileAccessControl", "File Access Control"},
        {11, "ColorTransformationControl", "Color Transformation Control"},
        {12, "ActionControl", "Action Control"},
        {13, "DeviceControl", "Device Control"},
        {14, "DigitalIOControl", "Digital I/O Control"},
    };
    return table;
}

std::string GetHexFormatForRepresentation(ERepresentation representation) {
    switch (representation) {
    case HexNumber:
        return "0x%llx";
    case IPV4Address:
        return "0x%08llx";
    case MACAddress:
        return "0x%012llx";
    default:
        return std::string();
    }
}

int32_t TranslateGenApiRepresentation(ERepresentation representation) {
    const int r = static_cast<int>(representation);
    // Shifts the GenApi values 0 to 6 up by one so that 0 is free to mean "none"; HexNumber, which
    // is 4, becomes 5.
    return r >= 0 && r <= 6 ? r + 1 : 0;
}

int32_t GetNodeRepresentation(INode* node) {
    if (!node)
        return 0;
    if (CIntegerPtr i = node; i.IsValid())
        return TranslateGenApiRepresentation(i->GetRepresentation());
    // A boolean node has no representation to ask for, so it gets the fixed code that Boolean (2)
    // has after the shift by one.
    if (CBooleanPtr b = node; b.IsValid())
        return 3;
    if (CFloatPtr f = node; f.IsValid())
        return TranslateGenApiRepresentation(f->GetRepresentation());
    return 0;
}

// A null node and each visibility other than the three named ones give 3, the same answer as for
// an invisible node.
int32_t GetNodeVisibility(INode* node) {
    if (!node)
        return 3;
    switch (node->GetVisibility()) {
    case Beginner:
        return 0;
    case Expert:
        return 1;
    case Guru:
        return 2;
    default:
        return 3;
    }
}

namespace {

// Validity is tested before the access mode because an invalid pointer cannot be dereferenced. The
// access-mode query stands inside the try as well, since it can throw just as the read can.
template <class T, class Ptr, class Read>
T SafeRead(const Ptr& node, T fallback, Read read) {
    try {
        if (!node.IsValid() || !IsReadable(node->GetAccessMode()))
            return fallback;
        return read();
    } catch (const GenICam::GenericException&) {
        return fallback;
    }
}

} // namespace

// The fallbacks of the minimum and maximum readers are the ends of the type's range, so an
// unreadable limit restricts nothing.
int64_t GetIntegerMinSafe(const CIntegerPtr& node) {
    return SafeRead<int64_t>(node, std::numeric_limits<int64_t>::min(), [&] { return node->GetMin(); });
}

int64_t GetIntegerMaxSafe(const CIntegerPtr& node) {
    return SafeRead<int64_t>(node, std::numeric_limits<int64_t>::max(), [&] { return node->GetMax(); });
}

int64_t GetIntegerIncSafe(const CIntegerPtr& node) {
    const int64_t inc = SafeRead<int64_t>(node, 1, [&] { return node->GetInc(); });
    // Keeps the result at 1 or more even if the node reports 0 or a negative step, so callers may
    // divide by it.
    return inc < 1 ? 1 : inc;
}

double GetFloatMinSafe(const CFloatPtr& node) {
    // lowest() is the most negative double; min() would be the smallest positive one and would
    // shut out zero and negative values.
    return SafeRead<double>(node, std::numeric_limits<double>::lowest(), [&] { return node->GetMin(); });
}

double GetFloatMaxSafe(const CFloatPtr& node) {
    return SafeRead<double>(node, std::numeric_limits<double>::max(), [&] { return node->GetMax(); });
}

// Without a node or read access there is no cached value to rely on, so both cases count as stale.
bool IsValueCacheStale(IValue* value) {
    return !value || !IsReadable(value->GetAccessMode()) || !value->IsValueCacheValid();
}

void RemoveComponentFromList(uint32_t list, uint32_t component) {
    // The handle is tested first because the name is looked up through it, and the removal goes by
    // that name.
    if (component == kInvalidHandle || !IsComponentValid(component))
        return;
    RemoveComponentByName(list, GetComponentName(component));
}

std::string FormatDoubleText(double value) {
    char text[64];
    const auto result = std::to_chars(text, text + sizeof text, value);
    // to_chars writes no terminating NUL, so the end pointer it returns gives the length. The
    // shortest form of a double fits easily in 64 characters.
    return std::string(text, result.ptr);
}

std::string GetCommandMethodNameAndSignature(INode* node) {
    return node ? node->GetName() + "@i" : std::string("@i");
}

bool ExecuteCommandAndWait(ICommand* command, uint32_t count, uint32_t sleepMs) {
    if (!command || !IsWritable(command->GetAccessMode()))
        return false;
    command->Execute(true);
    // When the done state cannot be read, or count is 0, the command is reported as successful
    // right after Execute, with no done test.
    if (!IsReadable(command->GetAccessMode()) || count == 0)
        return true;
    // The counter is wider than count so that the <= test can still end the loop at the largest
    // uint32_t. A count of 3 gives up to four tests, with a sleep after each one that fails.
    for (uint64_t test = 0; test <= count; ++test) {
        if (command->IsDone(true))
            return true;
        SleepMilliseconds(sleepMs);
    }
    return false;
}

bool DeregisterNodeCallback(INode* node, CallbackHandleType& callback) {
    if (!node || callback == 0)
        return false;
    const bool answer = node->DeregisterCallback(callback);
    // The handle is cleared whatever the answer was, so a second call with the same variable
    // returns false and does not reach the node.
    callback = 0;
    return answer;
}

INode* GetNodeIfImplemented(CNodeMapRef& map, const std::string& name) {
    try {
        INode* node = map._GetNode(name);
        return node && IsImplemented(node->GetAccessMode()) ? node : nullptr;
    } catch (const GenICam::GenericException&) {
        return nullptr;
    }
}

INode* GetNodeOrAlternative(CNodeMapRef& map, const std::string& name, const std::string& alternative) {
    if (INode* node = GetNodeIfImplemented(map, name))
        return node;
    // An empty alternative stands for the name with "Abs" added: "Gain" is followed by "GainAbs".
    return GetNodeIfImplemented(map, alternative.empty() ? name + "Abs" : alternative);
}

// The order of the alternatives is their priority, as the first implemented one wins.
INode* GetFirstImplementedNode(CNodeMapRef& map, const std::string& name,
                               const std::vector<std::string>& alternatives) {
    if (INode* node = GetNodeIfImplemented(map, name))
        return node;
    for (const std::string& alternative : alternatives)
        if (INode* node = GetNodeIfImplemented(map, alternative))
            return node;
    return nullptr;
}

IEnumEntry* GetEnumEntryByNameOrAlternative(const CEnumerationPtr& enumeration, const std::string& name,
                                            const std::string& alternative) {
    try {
        // An enumeration that cannot be written gives null even if the entry exists, so a result
        // means that the enumeration was writable at this moment.
        if (!enumeration.IsValid() || !IsWritable(enumeration->GetAccessMode()))
            return nullptr;
        if (IEnumEntry* entry = enumeration->GetEntryByName(name))
            return entry;
        return enumeration->GetEntryByName(alternative);
    } catch (const GenICam::GenericException&) {
        return nullptr;
    }
}

size_t RemoveFeaturesWithAccessMode(const value_vector& features, value_vector& out, EAccessMode mode) {
    // The output is emptied before the input is read, so the two must be different vectors; this
    // holds for the other filters too.
    out.clear();
    for (IValue* feature : features) {
        try {
            if (feature && feature->GetAccessMode() != mode)
                out.push_back(feature);
        } catch (const Ezk&) {
            // A feature whose access mode cannot be read is left out.
        } catch (const GenICam::GenericException&) {
        }
    }
    return out.size();
}

size_t RemoveSkippedFeatures(const value_vector& features, value_vector& out,
                             const std::set<std::string>& names) {
    out.clear();
    for (IValue* feature : features)
        if (feature && !names.count(feature->GetNode()->GetName()))
            out.push_back(feature);
    return out.size();
}

size_t GetUnselectedFeatures(const value_vector& features, value_vector& out) {
    out.clear();
    for (IValue* feature : features) {
        if (!feature)
            continue;
        // A feature without a selector interface leaves the list empty and is kept. One that
        // depends on a selector, as Gain may on GainSelector, is dropped.
        CSelectorPtr selector = feature;
        value_vector selecting;
        if (selector.IsValid())
            selector->GetSelectingFeatures(selecting);
        if (selecting.empty())
            out.push_back(feature);
    }
    return out.size();
}

// Only the description has its special characters replaced; the tail is added as it is. "a<b" with
// no tail gives "GenApi exception: a#b.".
std::string FormatGenApiExceptionText(const GenICam::GenericException& e, const std::string& tail) {
    return "GenApi exception: " + ReplaceXMLSpecialChars(e.GetDescription(), '#') + "." + tail;
}

} // namespace zk
