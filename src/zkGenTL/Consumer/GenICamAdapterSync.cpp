// Keeping properties and nodes in step: property writes into the node map
// (the changed method), node changes into out-of-date marks (node callbacks),
// and the store's read and refresh callbacks that fetch fresh data.
#include "zkGenTL/Consumer/GenICamAdapter.h"

#include "foundation/ComponentException.h"
#include "foundation/FormatString.h"
#include "foundation/LogMsgWriter.h"
#include "foundation/LogText.h"
#include "foundation/PropertyAccess.h"
#include "zkGenTL/Consumer/GenICamAdapterScopes.h"
#include "zkGenTL/Consumer/GenTLErrors.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace zk {

using namespace GenApi;

namespace {

constexpr int32_t kStatusInvalidValue = -2012;
constexpr int32_t kStatusInvalidPointer = -2122;
constexpr int32_t kStatusFailed = -2136;
constexpr int32_t kTypeInt32 = ZKPROP_TYPE_PROPERTY | ZKPROP_KIND_INT32;
constexpr int32_t kTypeInt64 = ZKPROP_TYPE_PROPERTY | ZKPROP_KIND_INT64;
// Two doubles this close are one value that took different roads (a text
// conversion, a 32-bit float register).
constexpr double kRelativeFloatTolerance = 1e-12;

// Saturates instead of wrapping: 5000000000 becomes 2147483647, whereas a plain cast would
// typically give 705032704.
int32_t ClampToInt32(int64_t v) {
    if (v > std::numeric_limits<int32_t>::max())
        return std::numeric_limits<int32_t>::max();
    if (v < std::numeric_limits<int32_t>::min())
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(v);
}

// Writes an integer value by the property's kind: clamped into an int32
// property, as it is into an int64 one, not at all into any other.
void WriteIntegerByType(uint32_t h, int32_t type, int64_t value, int32_t index) {
    if (type == kTypeInt32)
        WriteIntProperty(h, ClampToInt32(value), index);
    else if (type == kTypeInt64)
        WriteInt64Property(h, value, index);
}

// Limits are written only where they changed: a limit write costs a store
// write with its change notifications, a comparison only a read.
void UpdateIntegerLimit(uint32_t h, int32_t type, int64_t value, int32_t index) {
    if (type == kTypeInt32) {
        // Compared after clamping. A node maximum of 5000000000 is held as 2147483647 in an int32
        // property; compared unclamped, it would look changed on every refresh and be written each
        // time.
        const int32_t clamped = ClampToInt32(value);
        if (ReadIntProperty(h, index) != clamped)
            WriteIntProperty(h, clamped, index);
    } else if (type == kTypeInt64) {
        if (ReadInt64Property(h, index) != value)
            WriteInt64Property(h, value, index);
    }
}

void UpdateDoubleLimit(uint32_t h, double value, int32_t index) {
    if (ReadDoubleProperty(h, index) != value)
        WriteDoubleProperty(h, value, index);
}

// A float write is skipped only when it cannot change the node: the values
// are equal, lie within half an increment of each other, or differ only by
// rounding noise.
bool FloatWriteChangesNothing(IFloat& node, double current, double wanted) {
    if (current == wanted)
        return true;
    const double difference = std::fabs(current - wanted);
    if (node.HasInc()) {
        const double inc = node.GetInc();
        if (inc > 0)
            return difference < inc / 2;
    }
    return difference <= kRelativeFloatTolerance * std::fmax(std::fabs(current), std::fabs(wanted));
}

// Called while a failure is being reported, so it must not throw a store exception of its own; an
// invalid or unreadable component yields an empty name.
std::string SafeComponentName(uint32_t h) {
    try {
        return IsComponentValid(h) ? GetComponentName(h) : std::string();
    } catch (const Ezk&) {
        return std::string();
    }
}

template <class T>
bool SameTable(const std::vector<std::pair<std::string, T>>& a,
               const std::vector<std::pair<std::string, T>>& b) {
    // Order counts as well as content: the same entries in another sequence make the tables differ
    // and cause a rebuild.
    return a == b;
}

} // namespace

// ---- property changes into the node map ----------------------------------------------

int32_t GenICamAdapter::OnPropertyChanged(uint32_t h) {
    // Runs when a property has been written. It finds the node through the pointer kept in the
    // component and lets WriteNode carry the value over. A node that is not writable at the moment
    // is left alone and the result is 0. Errors are logged and remembered in any case, but reach
    // the caller only when reportErrors_ is set.
    static const char* const kFunction = "zk::GenICamAdapter::OnPropertyChanged";
    // During tree creation and refreshes the adapter itself writes the property, with data that
    // came from the node; carrying it back would send the device its own values.
    if (creationDepth_.load() > 0 || IsReentered(h))
        return 0;
    int32_t status = 0;
    bool attempted = false;
    IValue* value = ReadValuePointer(h);
    if (!value) {
        writer_->writeError("%s: ERROR!!! Invalid property pointer.\n", kFunction);
        status = kStatusInvalidPointer;
    } else {
        try {
            // The attempted flag is passed by reference and set just before the node is written,
            // so a write that then throws still counts as an access below.
            if (IsWritable(value->GetAccessMode()))
                status = WriteNode(h, value, attempted);
        } catch (const GenICam::GenericException& e) {
            status = ReportFailure(kFunction, __LINE__, FormatGenApiExceptionText(e), kStatusInvalidValue,
                                   kStatusInvalidValue);
            // The property still shows the value the node refused. Marking it makes the next read
            // fetch what the node really holds.
            MarkOutOfDate(h);
        } catch (const ETransportLayer& e) {
            const int32_t translated = TranslateGenTLError(e.getErrorCode());
            status = ReportFailure(kFunction, __LINE__, e.getMessage(), translated, translated);
            MarkOutOfDate(h);
        }
    }
    if (attempted)
        CountAccess(h);
    return reportErrors_ ? status : 0;
}

// Carries the property's value into its node when that changes the node.
int32_t GenICamAdapter::WriteNode(uint32_t h, IValue* value, bool& attempted) {
    INode* node = value->GetNode();
    // Only a node that cannot be read is written blindly. A readable one is
    // compared with its value, fetched from the device when its cache is not
    // valid, so that an unchanged value never reaches the device.
    const bool force = !IsReadable(value->GetAccessMode());
    const EInterfaceType type = node->GetPrincipalInterfaceType();
    if (type == intfIFloat || type == intfIInteger || type == intfIBoolean || type == intfIEnumeration ||
        type == intfIString || type == intfIRegister) {
        // Must be in place before the property is read below; otherwise the read callback could
        // replace the value just set by the caller with the node's old one, and the write would be
        // lost.
        CallbackDetachScope detach(h, readCallback_);
        // Writes the wanted value under a write scope unless the node holds it
        // already; a forced write skips reading the node.
        auto writeWhenChanged = [&](const auto& wanted, auto current, auto write) {
            if (force || current() != wanted) {
                NodeWriteScope guard(node, *this);
                attempted = true;
                write(wanted);
            }
        };
        switch (type) {
        case intfIFloat:
            WriteFloatNode(h, CFloatPtr(node), force, attempted);
            break;
        case intfIInteger: {
            CIntegerPtr integer = node;
            writeWhenChanged(
                ReadInt64Property(h), [&] { return integer->GetValue(false, false); },
                [&](int64_t wanted) { integer->SetValue(wanted, true); });
            break;
        }
        case intfIBoolean: {
            CBooleanPtr boolean = node;
            writeWhenChanged(
                ReadIntProperty(h) != 0, [&] { return boolean->GetValue(false, false); },
                [&](bool wanted) { boolean->SetValue(wanted, true); });
            break;
        }
        case intfIEnumeration: {
            CEnumerationPtr enumeration = node;
            writeWhenChanged(
                ReadInt64Property(h), [&] { return enumeration->GetIntValue(false, false); },
                [&](int64_t wanted) { enumeration->SetIntValue(wanted, true); });
            break;
        }
        case intfIString: {
            CStringPtr text = node;
            writeWhenChanged(
                ReadStringProperty(h), [&] { return text->GetValue(false, false); },
                [&](const std::string& wanted) { text->SetValue(wanted, true); });
            break;
        }
        default:
            WriteRegisterNode(h, CRegisterPtr(node), force, attempted);
            break;
        }
        return 0;
    }
    // Node kinds without a branch above are written through their text form. There is no
    // comparison with the present value here, so the write is always attempted.
    writer_->writeWarning("%s: Unhandled node(%s) modified.\n", "zk::GenICamAdapter::OnPropertyChanged",
                          node->GetName().c_str());
    const std::string text = ReadStringProperty(h);
    NodeWriteScope guard(node, *this);
    attempted = true;
    value->FromString(text, true);
    return 0;
}

void GenICamAdapter::WriteFloatNode(uint32_t h, IFloat* node, bool force, bool& attempted) {
    const double wanted = ReadDoubleProperty(h);
    if (!force) {
        const double current = node->GetValue(false, false);
        if (FloatWriteChangesNothing(*node, current, wanted)) {
            // Within half an increment: the node keeps its value, and so
            // shall the property.
            if (current != wanted)
                MarkOutOfDate(h);
            return;
        }
    }
    NodeWriteScope guard(node->GetNode(), *this);
    attempted = true;
    node->SetValue(wanted, true);
    // Reached only when SetValue did not throw. It reports the wanted value, not one read back
    // from the node.
    OnFloatValueWritten(node->GetNode(), wanted);
}

void GenICamAdapter::WriteRegisterNode(uint32_t h, IRegister* node, bool force, bool& attempted) {
    // The size of the property's binary value in bytes; an empty value writes nothing.
    const int64_t n = GetComponentParam36(h, 0);
    if (n <= 0)
        return;
    std::vector<uint8_t> wanted(static_cast<size_t>(n));
    if (const int32_t rc = zkPropLib::ReadBinaryValue(h, wanted.data(), n, 0, 1))
        ThrowComponentException(h, rc);
    const int64_t length = node->GetLength();
    // Never more bytes than both sides have: 8 bytes for a 16 byte register give 8, and 32 bytes
    // for the same register give 16.
    const int64_t m = n < length ? n : length;
    if (m <= 0)
        return;
    // Differing lengths count as a change at once. Past this test both lengths are equal, so the
    // comparison of m bytes below covers the whole register. A forced write also skips the read,
    // which an unreadable register would refuse.
    bool write = force || length != n;
    if (!write) {
        std::vector<uint8_t> current(static_cast<size_t>(length));
        node->Get(current.data(), length, false, false);
        write = std::memcmp(current.data(), wanted.data(), static_cast<size_t>(m)) != 0;
    }
    if (!write)
        return;
    NodeWriteScope guard(node->GetNode(), *this);
    attempted = true;
    node->Set(wanted.data(), m, true);
}

// A write the node refused leaves the property showing the refused value;
// the next read fetches the node's value instead.
void GenICamAdapter::MarkOutOfDate(uint32_t h) noexcept {
    // The result is ignored on purpose of noexcept: this runs inside exception handlers, where a
    // second failure must not hide the first.
    zkPropLib::SetComponentAttribute(h, ZKPROP_ATTR_OUT_OF_DATE, nullptr, 0, 1);
}

// The remembered error and the returned status are separate because they can differ: a failed read
// stores the general failure code but returns the translated one.
int32_t GenICamAdapter::ReportFailure(const char* function, int line, const std::string& text,
                                      int32_t lastError, int32_t status) {
    writer_->writeError("%s(%d): %s.\n", function, line, text.c_str());
    zkPropLib::SetLastError(lastError, text.c_str());
    return status;
}

// ---- node changes into properties ----------------------------------------------------

void GenICamAdapter::RegisterNodeCallback(INode* node, uint32_t component) {
    {
        CCriticalSectionLock lock(section_);
        if (nodeCallbacks_.count(node))
            throw PROPERTY_EXCEPTION("The node %s already has a registered update callback",
                                     node->GetName().c_str());
    }
    // Registering takes the node map's lock, which node callbacks never hold
    // while they take the section: register outside it.
    CallbackHandleType callback = Register(node, *this, &GenICamAdapter::UpdateProperty, cbPostOutsideLock);
    bool inserted;
    {
        // Checked again through the insert: two threads can both pass the first test while the
        // section is free. emplace leaves the existing entry untouched, so the later thread sees
        // false and takes back its own registration, leaving the first one intact.
        CCriticalSectionLock lock(section_);
        inserted = nodeCallbacks_.emplace(node, NodeCallbackEntry{callback, component}).second;
    }
    if (!inserted) {
        DeregisterNodeCallback(node, callback);
        throw PROPERTY_EXCEPTION("The node %s already has a registered update callback",
                                 node->GetName().c_str());
    }
}

void GenICamAdapter::BindPropertyToNode(uint32_t component, INode* node) {
    static const char* const kFunction = "zk::GenICamAdapter::BindPropertyToNode";
    CValuePtr value = node;
    if (!value.IsValid())
        throw PROPERTY_EXCEPTION("The node %s is not a value node",
                                 node ? node->GetName().c_str() : "(null)");
    // Stored as an IValue pointer because ReadValuePointer hands it back as one; an INode pointer
    // to the same object may have another address. It has to be set before the callbacks are
    // attached, since they find their node through it.
    SetComponentPointerAttribute(component, static_cast<IValue*>(value));
    try {
        RegisterNodeCallback(node, component);
    } catch (const GenICam::GenericException& e) {
        writer_->writeError("%s(%d): %s\n", kFunction, __LINE__, FormatGenApiExceptionText(e).c_str());
        // The property stays bound to its node, but neither store callback is attached to it.
        return;
    }
    // A value read asks the refresh first, so entries the node gained are
    // there before its value is taken.
    for (uint32_t callback : {refreshCallback_, readCallback_})
        if (callback != kInvalidHandle)
            if (const int32_t rc = zkPropLib::AttachCallback(component, callback, 1))
                ThrowComponentException(component, rc);
}

// Called by the node map when a node changed. It fetches no value: the property is only marked out
// of date, and the device is asked when somebody next reads it. A burst of changes therefore costs
// marks, not device reads.
void GenICamAdapter::UpdateProperty(INode* node) {
    static const char* const kFunction = "zk::GenICamAdapter::UpdateProperty";
    if (nodeUpdatesOff_.load() != 0 || !node)
        return;
    try {
        // Only value nodes get callbacks (CreateElement), so the map answers
        // the value-node test as well, without a cast per change.
        uint32_t h;
        {
            // The section covers only the lookup. The handle is copied out and the store is called
            // after the lock is released. A node in writeGuards_ is being written by the adapter
            // itself, so its property already holds the new value and needs no mark.
            CCriticalSectionLock lock(section_);
            const auto entry = nodeCallbacks_.find(node);
            if (entry == nodeCallbacks_.end() || writeGuards_.count(node))
                return;
            h = entry->second.component;
        }
        if (h != kInvalidHandle && IsComponentValid(h)) {
            if (const int32_t rc =
                    zkPropLib::SetComponentAttribute(h, ZKPROP_ATTR_OUT_OF_DATE, nullptr, 0, 1))
                ThrowComponentException(h, rc);
        } else {
            writer_->writeError("%s: Failed to update node %s(Referenced property is invalid).\n", kFunction,
                                node->GetName().c_str());
        }
    } catch (const Ezk& e) {
        writer_->writeError("%s: Failed to update property (%s(%d)).\n", kFunction, e.getMessage().c_str(),
                            e.getErrorCode());
    } catch (const GenICam::GenericException& e) {
        writer_->writeError("%s(%d): %s\n", kFunction, __LINE__, FormatGenApiExceptionText(e).c_str());
        writer_->writeError("%s: Failed to update node %s.\n", kFunction, node->GetName().c_str());
    } catch (...) {
        // A node callback must not unwind into the node map.
    }
}

// Fetches the node's value into the property before the store hands it out. The first try may use
// the node's cache; if that throws, a second one reads past the cache. Unreadable nodes leave the
// property as it is and count as success.
int32_t GenICamAdapter::OnPropertyRead(uint32_t h) {
    static const char* const kFunction = "zk::GenICamAdapter::OnPropertyRead";
    int32_t status = 0;
    try {
        IValue* value = ReadValuePointer(h);
        if (!value || !IsReadable(value->GetAccessMode()))
            return 0;
        // The value is written into the property below, which would call the changed method; the
        // guard makes OnPropertyChanged return at once. Both scopes also cover the retry.
        ComponentReentrancyGuard guard(*this, h);
        Attribute51Scope mark(h);
        try {
            UpdatePropertyValue(h, value, false);
        } catch (const GenICam::GenericException& e) {
            writer_->writeError(
                "%s: Failed to update property '%s' from cache(Original message: '%s'). Retrying "
                "ignoring the cache now!\n",
                kFunction, SafeComponentName(h).c_str(),
                ReplaceXMLSpecialChars(e.GetDescription(), '#').c_str());
            // An exception from this second try is not caught by the handlers next to it but by
            // the outer ones, which report it as the final failure.
            UpdatePropertyValue(h, value, true);
        } catch (const Ezk& e) {
            writer_->writeError("%s: Failed to update property '%s' from cache(Original message: '%s(%d)'). "
                                "Retrying ignoring the cache now!\n",
                                kFunction, SafeComponentName(h).c_str(), e.getMessage().c_str(),
                                e.getErrorCode());
            UpdatePropertyValue(h, value, true);
        }
    } catch (const Ezk& e) {
        const std::string text =
            FormatString("Failed to update property '%s'(%s(%d))", SafeComponentName(h).c_str(),
                         e.getMessage().c_str(), e.getErrorCode());
        status =
            ReportFailure(kFunction, __LINE__, text, kStatusFailed, TranslateGenTLError(e.getErrorCode()));
    } catch (const GenICam::GenericException& e) {
        status = ReportFailure(kFunction, __LINE__, ReplaceXMLSpecialChars(e.GetDescription(), '#'),
                               kStatusInvalidPointer, kStatusInvalidPointer);
    }
    return reportErrors_ ? status : 0;
}

// Brings flags, choices and limits up to date but leaves the value to OnPropertyRead. There is no
// test for readability here, because a node that has just become unreadable still needs its flags
// corrected.
int32_t GenICamAdapter::OnRefreshComponentCache(uint32_t h) {
    static const char* const kFunction = "zk::GenICamAdapter::OnRefreshComponentCache";
    int32_t status = 0;
    try {
        IValue* value = ReadValuePointer(h);
        if (!value)
            return 0;
        ComponentReentrancyGuard guard(*this, h);
        Attribute51Scope mark(h);
        RefreshProperty(h, value, false);
    } catch (const Ezk& e) {
        const std::string text =
            FormatString("Failed to update property '%s'(%s(%d))", SafeComponentName(h).c_str(),
                         e.getMessage().c_str(), e.getErrorCode());
        status =
            ReportFailure(kFunction, __LINE__, text, kStatusFailed, TranslateGenTLError(e.getErrorCode()));
    } catch (const GenICam::GenericException& e) {
        status = ReportFailure(kFunction, __LINE__, ReplaceXMLSpecialChars(e.GetDescription(), '#'),
                               kStatusInvalidPointer, kStatusInvalidPointer);
    }
    return reportErrors_ ? status : 0;
}

void GenICamAdapter::RefreshProperty(uint32_t h, IValue* value, bool updateValue) {
    // Flags come first and for every node, whatever its access mode. The rest needs a readable
    // node and a real property, so lists and unreadable nodes stop after the flags. Choices and
    // limits precede the value, so that the value meets the table and range that belong to it.
    const uint32_t wanted = GetPropertyFlagsFromNode(value->GetNode());
    const uint32_t current = GetComponentFlags(h);
    SyncPropertyFlag(h, current, wanted, ZKPROP_FLAG_READABLE);
    SyncPropertyFlag(h, current, wanted, ZKPROP_FLAG_WRITABLE);
    SyncPropertyFlag(h, current, wanted, ZKPROP_FLAG_INVISIBLE);
    if (includeAll_)
        SyncPropertyFlag(h, current, wanted, 1024);
    if (!IsReadable(value->GetAccessMode()) || !(GetComponentType(h) & ZKPROP_TYPE_PROPERTY))
        return;
    UpdateTranslationTable(h, value);
    UpdatePropertyLimits(h, value);
    if (updateValue)
        UpdatePropertyValue(h, value, false);
}

// Touches one bit, and only when it differs, which spares needless store writes. The caller can
// use one snapshot of the flags for several calls because each call looks at a different bit.
void GenICamAdapter::SyncPropertyFlag(uint32_t h, uint32_t current, uint32_t wanted, uint32_t bit) {
    const bool has = (current & bit) != 0, want = (wanted & bit) != 0;
    if (has != want)
        ChangeComponentFlags(h, want ? 1 : 0, bit);
}

// Callers hold a ComponentReentrancyGuard, since each write here would otherwise run the changed
// method. Integers, booleans and enumerations go by the property's own type: an int32 property
// gets a clamped value. Kinds without a branch are stored as text.
void GenICamAdapter::UpdatePropertyValue(uint32_t h, IValue* value, bool ignoreCache) {
    INode* node = value->GetNode();
    switch (node->GetPrincipalInterfaceType()) {
    case intfIInteger:
        WriteIntegerByType(h, GetComponentType(h), CIntegerPtr(node)->GetValue(false, ignoreCache), 0);
        break;
    case intfIBoolean:
        WriteIntegerByType(h, GetComponentType(h), CBooleanPtr(node)->GetValue(false, ignoreCache) ? 1 : 0,
                           0);
        break;
    case intfIEnumeration:
        WriteIntegerByType(h, GetComponentType(h), CEnumerationPtr(node)->GetIntValue(false, ignoreCache), 0);
        break;
    case intfIFloat:
        WriteDoubleProperty(h, CFloatPtr(node)->GetValue(false, ignoreCache));
        break;
    case intfIString:
        WriteStringProperty(h, CStringPtr(node)->GetValue(false, ignoreCache));
        break;
    case intfIRegister: {
        CRegisterPtr reg = node;
        const int64_t length = reg->GetLength();
        std::vector<uint8_t> bytes(static_cast<size_t>(length > 0 ? length : 0));
        if (!bytes.empty())
            reg->Get(bytes.data(), length, false, ignoreCache);
        // Passed with an explicit length because register bytes may contain zeros, at which a
        // plain C string would end.
        WriteStringPropertyEx(h, reinterpret_cast<const char*>(bytes.data()),
                              static_cast<int64_t>(bytes.size()));
        break;
    }
    default:
        WriteStringProperty(h, value->ToString(false, ignoreCache));
        break;
    }
}

// The negative indices address the limits of a property: -2 is the minimum, -1 the maximum and -3
// the increment. Values go through the comparing helpers, so an unchanged range causes no store
// writes.
void GenICamAdapter::UpdatePropertyLimits(uint32_t h, IValue* value) {
    INode* node = value->GetNode();
    switch (node->GetPrincipalInterfaceType()) {
    case intfIInteger: {
        CIntegerPtr integer = node;
        const int32_t type = GetComponentType(h);
        UpdateIntegerLimit(h, type, GetIntegerMinSafe(integer), -2);
        UpdateIntegerLimit(h, type, GetIntegerMaxSafe(integer), -1);
        UpdateIntegerLimit(h, type, GetIntegerIncSafe(integer), -3);
        break;
    }
    case intfIFloat: {
        CFloatPtr number = node;
        UpdateDoubleLimit(h, GetFloatMinSafe(number), -2);
        UpdateDoubleLimit(h, GetFloatMaxSafe(number), -1);
        // A float node need not have an increment, and asking one without it would fail.
        if (number->HasInc())
            UpdateDoubleLimit(h, number->GetInc(), -3);
        break;
    }
    case intfIRegister:
        // A register has no range; its current length in bytes is recorded instead.
        SetComponentAttribute49(h, static_cast<int32_t>(CRegisterPtr(node)->GetLength()));
        break;
    default:
        break;
    }
}

// The table follows the node's current choices. It is compared with them
// rather than tested by writing each choice: test writes would change the
// property's value and, through its changed method, the device.
void GenICamAdapter::UpdateTranslationTable(uint32_t h, IValue* value) {
    INode* node = value->GetNode();
    switch (node->GetPrincipalInterfaceType()) {
    case intfIInteger: {
        CIntegerPtr integer = node;
        // A node without a list of valid values gives an empty table here. That matches a property
        // without choices and returns early, while a property that still has old choices gets them
        // cleared.
        std::vector<std::pair<std::string, int64_t>> wanted;
        for (int64_t v : integer->GetListOfValidValues(true))
            wanted.emplace_back(std::to_string(v), v);
        if (SameTable(GetTranslationDictionary(h), wanted))
            return;
        // Read before the table is cleared: if the node throws here, the old table is still whole.
        // The value is written again at the end, once the new choices are in place.
        const int64_t current = integer->GetValue(false, false);
        ClearTranslationTable(h);
        for (const auto& [text, v] : wanted)
            AddTranslationEntry64(h, text, v);
        TryWriteInt64Property(h, current);
        break;
    }
    case intfIFloat: {
        CFloatPtr number = node;
        std::vector<std::pair<std::string, double>> wanted;
        for (double v : number->GetListOfValidValues(true))
            wanted.emplace_back(FormatDoubleText(v), v);
        // Text and number must both match exactly. No tolerance is needed, as both sides come from
        // the same list of valid values when nothing has changed.
        if (SameTable(GetTranslationDictionaryDouble(h), wanted))
            return;
        const double current = number->GetValue(false, false);
        ClearTranslationTable(h);
        for (const auto& [text, v] : wanted) {
            zkPropValue entry{};
            entry.kind = ZKPROP_KIND_DOUBLE;
            entry.v.d = v;
            // Leaves only the loop. The entries added so far stay and the value is still written;
            // the shorter table differs from the wanted one, so the next refresh builds it again.
            if (zkPropLib::AddTranslationEntry(h, text.c_str(), &entry, 1) != 0)
                break;
        }
        TryWriteDoubleProperty(h, current);
        break;
    }
    case intfIEnumeration: {
        CEnumerationPtr enumeration = node;
        gcstring_vector symbolics;
        enumeration->GetSymbolics(symbolics);
        std::vector<std::pair<std::string, int64_t>> wanted;
        for (const std::string& symbolic : symbolics)
            if (IEnumEntry* entry = enumeration->GetEntryByName(symbolic))
                wanted.emplace_back(symbolic, entry->GetValue());
        // Both the names and their numbers are compared, so an entry that keeps its name but
        // changes its value also leads to a rebuild.
        if (SameTable(GetTranslationDictionary(h), wanted))
            return;
        // As with integers, the value is taken from the node before anything is cleared, so a
        // failed read cannot leave the property without its choices.
        const int64_t current = enumeration->GetIntValue(false, false);
        ClearTranslationTable(h);
        for (const auto& [text, v] : wanted) {
            zkPropValue entry{};
            entry.kind = ZKPROP_KIND_INT64;
            entry.v.i64 = v;
            if (zkPropLib::AddTranslationEntry(h, text.c_str(), &entry, 1) != 0)
                break;
        }
        TryWriteInt64Property(h, current);
        break;
    }
    default:
        break;
    }
}

} // namespace zk
