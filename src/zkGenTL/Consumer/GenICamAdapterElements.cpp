// Element creation: one value node becomes one property (or, for a command,
// one method) with its flags, limits, translation table, value, description
// and callbacks.
#include "zkGenTL/Consumer/GenICamAdapter.h"

#include "foundation/ComponentException.h"
#include "foundation/FormatString.h"
#include "foundation/LogMsgWriter.h"
#include "foundation/PropertyAccess.h"

#include <vector>

namespace zk {

using namespace GenApi;

namespace {

// Added only where the enumeration property is created, so GetPropertyFlagsFromNode does not
// report it. A read-write enumeration ends up with 3 | 260 | 4096 = 4359.
constexpr uint32_t kFlagsEnumeration = 4096;
constexpr uint32_t kFlagNotImplemented = 1024;

// Bit 1 stands for readable and bit 2 for writable, so RW gives 3. NI gives 1040 = 1024 + 16, and
// the 1024 makes CreateElement drop the node unless everything is included. NA gives 17 = 16 + 1
// without the 1024, so a feature that is only unavailable at the moment still gets its component.
uint32_t AccessModeFlags(EAccessMode mode) {
    switch (mode) {
    case NI:
        return 1040;
    case NA:
        return 17;
    case WO:
        return 2;
    case RO:
        return 1;
    case RW:
        return 3;
    default:
        return 0;
    }
}

std::string Decimal(int64_t value) {
    return std::to_string(value);
}

} // namespace

// Combines access, visibility, type and name set bits. A read-write integer gives 3 | 260 = 263,
// and 279 if its name is also in the hidden set. Commands fall into the default case and carry no
// type bits.
uint32_t GenICamAdapter::GetPropertyFlagsFromNode(INode* node) const {
    if (!node)
        return 0;
    uint32_t flags = AccessModeFlags(node->GetAccessMode());
    if (node->GetVisibility() == Invisible)
        flags |= 16;
    switch (node->GetPrincipalInterfaceType()) {
    case intfIInteger:
    case intfIBoolean:
    case intfIFloat:
    case intfIString:
    case intfIEnumeration:
        flags |= 260;
        break;
    case intfIRegister:
        flags |= 2308;
        break;
    default:
        break;
    }
    if (node->GetCachingMode() == NoCache)
        flags |= ZKPROP_FLAG_NOT_CACHED;
    // The node's own name is looked up here, not an override given to CreateElement. The sets come
    // from pure virtual methods, so this must not run from the base class constructor or
    // destructor.
    const std::string name = node->GetName();
    if (GetMarkedFeatureNames().count(name))
        flags |= 128;
    if (GetHiddenFeatureNames().count(name))
        flags |= 16;
    return flags;
}

// Works in two stages: the component is created and filled first, then its information and
// callbacks are attached. Every early return leaves *outHandle invalid, so a caller that needs the
// component has to test it. A feature skipped on purpose, because it is not implemented or is
// ignored, is not logged.
void GenICamAdapter::CreateElement(uint32_t list, INode* node, uint32_t changedMethod, uint16_t componentId,
                                   const std::string& nameOverride, bool storeNodePointer,
                                   uint32_t* outHandle, bool registerCallbacks) {
    static const char* const kFunction = "zk::GenICamAdapter::CreateElement";
    if (outHandle)
        *outHandle = kInvalidHandle;
    CValuePtr value = node;
    if (!node) {
        writer_->writeError("%s: Unassigned pointer detected.\n", kFunction);
        return;
    }
    if (!value.IsValid()) {
        writer_->writeError("%s: Node %s is not a value node.\n", kFunction, node->GetName().c_str());
        return;
    }

    // Grows with each step of the creation and is passed by reference, so a log line written after
    // an exception shows how far the node got and which limits it had reported.
    std::string info = node->GetName() + ";";
    uint32_t handle = kInvalidHandle;
    try {
        const uint32_t flags = GetPropertyFlagsFromNode(node);
        const std::string name = nameOverride.empty() ? node->GetName() : nameOverride;
        // IsIgnored receives the override when there is one, unlike the hidden and marked sets,
        // which are matched against the node's name.
        if (((flags & kFlagNotImplemented) && !includeAll_) || IsIgnored(name))
            return;
        // The range errors need this inner block: they continue with the attachment below, while
        // the outer handlers remove the component. If the write of the current value throws, the
        // rest of that type's steps, such as the copy at index -4, are skipped.
        try {
            CreateElementComponent(list, node, value, name, flags, componentId, info, handle);
        } catch (const EValTooLarge& e) {
            // The node's value lies outside the limits it reported: keep the
            // element, the value shows once the node is consistent again.
            writer_->writeWarning("%s: %s(%d) while accessing node %s(collected feature info so far: %s).\n",
                                  kFunction, e.getMessage().c_str(), e.getErrorCode(),
                                  node->GetName().c_str(), info.c_str());
        } catch (const EValTooSmall& e) {
            writer_->writeWarning("%s: %s(%d) while accessing node %s(collected feature info so far: %s).\n",
                                  kFunction, e.getMessage().c_str(), e.getErrorCode(),
                                  node->GetName().c_str(), info.c_str());
        }
    } catch (const Ezk& e) {
        writer_->writeError("%s: %s(%d) Info: %s.\n", kFunction, e.getMessage().c_str(), e.getErrorCode(),
                            info.c_str());
        RemoveComponentFromList(list, handle);
        return;
    } catch (const GenICam::GenericException& e) {
        writer_->writeError("%s(%d): %s\n", kFunction, __LINE__,
                            FormatGenApiExceptionText(e, FormatString(" Info: %s.", info.c_str())).c_str());
        RemoveComponentFromList(list, handle);
        return;
    }
    // An unsupported node type ends here: it raises no exception but leaves the handle invalid.
    if (handle == kInvalidHandle || !IsComponentValid(handle))
        return;

    // The changed method is set only after the initial values are in the property. Set earlier,
    // those writes could run it and send the values back to the node.
    AttachElementCallbacks(handle, node, value, changedMethod, storeNodePointer, registerCallbacks);
    if (outHandle)
        *outHandle = handle;
    // Counts only components that were created and attached; skipped and removed ones are not
    // included.
    ++createdElements_;
    ResetAccessCount(handle);
}

// The per-type part of CreateElement. `handle` is set as soon as the
// component exists, so that the caller can remove it when a later step fails.
void GenICamAdapter::CreateElementComponent(uint32_t list, INode* node, IValue* value,
                                            const std::string& name, uint32_t flags, uint16_t componentId,
                                            std::string& info, uint32_t& h) {
    // Decides for all types whether a value is read. A write-only node still gets its property
    // with type and limits, but no current value.
    const bool readable = IsReadable(value->GetAccessMode());
    switch (node->GetPrincipalInterfaceType()) {
    case intfIInteger: {
        CIntegerPtr integer = node;
        const std::string format = GetHexFormatForRepresentation(integer->GetRepresentation());
        const int64_t min = GetIntegerMinSafe(integer), max = GetIntegerMaxSafe(integer),
                      inc = GetIntegerIncSafe(integer);
        info += "IInteger;Min=" + Decimal(min) + ",Max=" + Decimal(max) + ",Inc=" + Decimal(inc);
        CreateProperty(list, h, name, ZKPROP_KIND_INT64, flags, 1, format, componentId);
        // Index -1 takes the maximum, -2 the minimum and -3 the increment. They go in before the
        // value so that the store can check it: with limits 0 to 100 and a node value of 120, the
        // write at index 0 is the one that raises EValTooLarge.
        WriteInt64Property(h, max, -1);
        WriteInt64Property(h, min, -2);
        WriteInt64Property(h, inc, -3);
        if (readable) {
            // A node restricted to certain values gets one table entry for each, its text being
            // the decimal number, so 8 becomes "8". An empty list leaves the property without a
            // table.
            for (int64_t v : integer->GetListOfValidValues(true)) {
                AddTranslationEntry64(h, Decimal(v), v);
                info += Decimal(v) + ",";
            }
            // The two false arguments mean no range verification by GenApi and no bypass of its
            // cache, so an inconsistent value is not rejected by the node and a cached one may be
            // used.
            const int64_t current = integer->GetValue(false, false);
            info += ",Val=" + Decimal(current);
            WriteInt64Property(h, current, 0);
            WriteInt64Property(h, current, -4);
        }
        break;
    }
    case intfIBoolean: {
        CBooleanPtr boolean = node;
        info += "IBoolean;";
        // Booleans are 32-bit integers with a two-entry table, so the texts are "0" and "1" and no
        // limits are written.
        CreateProperty(list, h, name, ZKPROP_KIND_INT32, flags, 1, "", componentId);
        AddTranslationEntry(h, "0", 0);
        AddTranslationEntry(h, "1", 1);
        if (readable) {
            const int32_t current = boolean->GetValue(false, false) ? 1 : 0;
            info += "Val=" + Decimal(current);
            WriteIntProperty(h, current, 0);
            WriteIntProperty(h, current, -4);
        }
        break;
    }
    case intfICommand: {
        info += "ICommand;";
        CommandHandler handler;
        bool haveHandler = false;
        {
            // The handler is looked up by node name, even if the method gets an override, and
            // copied so that the lock is released before the store is called. Holding it during
            // CreateMethodInList would break the rule for the critical section.
            CCriticalSectionLock lock(section_);
            const auto it = commandHandlers_.find(node->GetName());
            if (it != commandHandlers_.end()) {
                handler = it->second;
                haveHandler = true;
            }
        }
        zkPropValue context{};
        context.kind = ZKPROP_KIND_POINTER;
        // Function and context must come from the same source: CommandMethodEntry casts its
        // context to the adapter, while a registered handler expects its own user pointer and
        // context count.
        context.v.p = haveHandler ? handler.user : this;
        CreateMethodInList(list, h, name + "@i", haveHandler ? handler.function : &CommandMethodEntry,
                           context, haveHandler ? handler.contextCount : 1, flags, componentId);
        break;
    }
    case intfIFloat: {
        CFloatPtr number = node;
        const double min = GetFloatMinSafe(number), max = GetFloatMaxSafe(number);
        info += "IFloat;Min=" + FormatDoubleText(min) + ",Max=" + FormatDoubleText(max);
        CreateProperty(list, h, name, ZKPROP_KIND_DOUBLE, flags, 1, "%.3f", componentId);
        WriteDoubleProperty(h, min, -2);
        WriteDoubleProperty(h, max, -1);
        if (readable) {
            // The table text comes from FormatDoubleText and not from the property's "%.3f"
            // format, so the two can show the same number differently.
            for (double v : number->GetListOfValidValues(true)) {
                zkPropValue entry{};
                entry.kind = ZKPROP_KIND_DOUBLE;
                entry.v.d = v;
                const std::string text = FormatDoubleText(v);
                if (const int32_t rc = zkPropLib::AddTranslationEntry(h, text.c_str(), &entry, 1))
                    ThrowComponentException(h, rc);
                info += text + ",";
            }
            // An increment is optional for floats, so index -3 is written only if the node has
            // one. Integers always get it.
            if (number->HasInc()) {
                const double inc = number->GetInc();
                WriteDoubleProperty(h, inc, -3);
                info += ",Inc=" + FormatDoubleText(inc);
            }
            const double current = number->GetValue(false, false);
            info += ",Val=" + FormatDoubleText(current);
            WriteDoubleProperty(h, current, 0);
            WriteDoubleProperty(h, current, -4);
        }
        break;
    }
    case intfIString: {
        CStringPtr text = node;
        info += "IString;";
        CreateProperty(list, h, name, ZKPROP_KIND_TEXT, flags, 1, "", componentId);
        if (readable) {
            const std::string current = text->GetValue(false, false);
            info += "Val=" + current;
            WriteStringProperty(h, current, 0);
        }
        break;
    }
    case intfIRegister: {
        CRegisterPtr reg = node;
        info += "IRegister;";
        CreateProperty(list, h, name, ZKPROP_KIND_TEXT, flags, 1, "", componentId);
        if (readable) {
            const int64_t length = reg->GetLength();
            // A length of zero or less gives an empty buffer, and the node is then not read.
            std::vector<uint8_t> bytes(static_cast<size_t>(length > 0 ? length : 0));
            if (!bytes.empty())
                reg->Get(bytes.data(), length, false, false);
            // The size is passed along because register bytes may contain zeros and have no
            // terminator. A register of 4 bytes is written with size 4, and attribute 49 records
            // the same length.
            WriteStringPropertyEx(h, reinterpret_cast<const char*>(bytes.data()),
                                  static_cast<int64_t>(bytes.size()));
            SetComponentAttribute49(h, static_cast<int32_t>(length));
            info += "Val=" + ReadStringProperty(h);
        }
        break;
    }
    case intfIEnumeration: {
        CEnumerationPtr enumeration = node;
        info += "IEnumeration;";
        CreateProperty(list, h, name, ZKPROP_KIND_INT64, flags | kFlagsEnumeration, 1, "", componentId);
        gcstring_vector symbolics;
        enumeration->GetSymbolics(symbolics);
        // The table must be complete before the current value is written below, since that write
        // can be refused for a value without an entry.
        for (const std::string& symbolic : symbolics) {
            IEnumEntry* entry = enumeration->GetEntryByName(symbolic);
            if (!entry)
                continue;
            const int64_t v = entry->GetValue();
            AddTranslationEntry64(h, symbolic, v);
            info += symbolic + "(" + Decimal(v) + "),";
        }
        if (readable) {
            const int64_t current = enumeration->GetIntValue(false, false);
            // A refused value does not cost the feature its property. With entries 0 and 1 and a
            // current value of 5, the warning is logged, index -4 is not written and the property
            // remains.
            if (!TryWriteInt64Property(h, current))
                writer_->writeWarning(
                    "%s: Feature %s has a current value of %lld which is not part of the valid enum range.\n",
                    "zk::GenICamAdapter::CreateElement", node->GetName().c_str(),
                    static_cast<long long>(current));
            else
                WriteInt64Property(h, current, -4);
            info += "Val=" + Decimal(current);
        }
        break;
    }
    default:
        writer_->writeWarning("%s: Unsupported node(%s) ignored.\n", "zk::GenICamAdapter::CreateElement",
                              node->GetName().c_str());
        // The invalid handle tells CreateElement that there is nothing to attach.
        h = kInvalidHandle;
        return;
    }
}

// With registerCallbacks false the component gets its description and, if asked for, the node
// pointer, but no link in either direction; changedMethod is then ignored.
void GenICamAdapter::AttachElementCallbacks(uint32_t h, INode* node, IValue* value, uint32_t changedMethod,
                                            bool storeNodePointer, bool registerCallbacks) {
    SetComponentInfoFromNode(h, node);
    if (storeNodePointer)
        SetComponentPointerAttribute(h, value);
    if (!registerCallbacks)
        return;
    try {
        RegisterNodeCallback(node, h);
    } catch (const GenICam::GenericException& e) {
        // A feature that two categories list is mirrored twice; node changes
        // reach the first of its properties only.
        writer_->writeError("%s(%d): %s\n", "zk::GenICamAdapter::CreateElement", __LINE__,
                            FormatGenApiExceptionText(e).c_str());
    }
    // This comes before the property test because methods need the refresh too. The read callback
    // and the changed method below are for properties only.
    if (refreshCallback_ != kInvalidHandle)
        if (const int32_t rc = zkPropLib::AttachCallback(h, refreshCallback_, 1))
            ThrowComponentException(h, rc);
    if (!(GetComponentType(h) & ZKPROP_TYPE_PROPERTY))
        return;
    if (readCallback_ != kInvalidHandle)
        if (const int32_t rc = zkPropLib::AttachCallback(h, readCallback_, 1))
            ThrowComponentException(h, rc);
    if (changedMethod != kInvalidHandle && IsComponentValid(changedMethod))
        if (const int32_t rc = zkPropLib::SetChangedMethod(h, changedMethod, 0, 1))
            ThrowComponentException(h, rc);
}

// Builds the documentation from the description, or the tooltip if that is empty, and then adds
// type details: a unit is put in brackets, so "Exposure time" with unit "us" becomes "Exposure
// time (us)", and an enumeration gets one line for each symbolic. A null node changes nothing.
void GenICamAdapter::SetComponentInfoFromNode(uint32_t h, INode* node) {
    if (!node)
        return;
    std::string doc = node->GetDescription();
    if (doc.empty())
        doc = node->GetToolTip();
    switch (node->GetPrincipalInterfaceType()) {
    case intfIInteger: {
        const std::string unit = CIntegerPtr(node)->GetUnit();
        if (!unit.empty())
            doc += " (" + unit + ")";
        break;
    }
    case intfIFloat: {
        const std::string unit = CFloatPtr(node)->GetUnit();
        if (!unit.empty())
            doc += " (" + unit + ")";
        break;
    }
    case intfIEnumeration: {
        CEnumerationPtr enumeration = node;
        gcstring_vector symbolics;
        enumeration->GetSymbolics(symbolics);
        for (const std::string& symbolic : symbolics) {
            IEnumEntry* entry = enumeration->GetEntryByName(symbolic);
            std::string text = entry ? entry->GetNode()->GetDescription() : std::string();
            if (text.empty())
                text = node->GetToolTip();
            doc += "\n" + symbolic + ": " + text;
        }
        break;
    }
    default:
        break;
    }
    SetComponentDocString(h, doc);
    const std::string displayName = node->GetDisplayName();
    // An empty display name is not written, so the component keeps the one it has. The
    // documentation above is written even when empty.
    if (!displayName.empty())
        SetComponentDisplayName(h, displayName);
    SetComponentVisibility(h, GetNodeVisibility(node));
    SetComponentRepresentation(h, GetNodeRepresentation(node));
}

} // namespace zk
