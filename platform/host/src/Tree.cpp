/*
 * Lists a component tree and renders it as indented text, one line per entry. WalkTree flattens
 * the tree into entries that carry their depth, and FormatTree turns each into a line. Properties
 * are described only at that second stage, so their values are read after the walk has finished.
 * Names, values and choices are escaped on the way out.
 */
#include "host/Tree.h"

#include "host/Properties.h"
#include "host/Text.h"

#include "StoreErrors.h"

namespace zkhost {
namespace prop = zk::prop;

namespace {

constexpr int kMaxDepth = 1024;

void Walk(Handle list, int depth, bool includeInvisible, std::vector<TreeEntry>& out) {
    // Bounds the recursion; lists nested deeper than this are cut off without an error.
    if (depth > kMaxDepth)
        return;
    for (const Handle child : prop::Children(list)) {
        // Skipping an invisible list also skips everything below it, even children that are
        // visible themselves.
        if (!includeInvisible && (prop::Flags(child) & ZKPROP_FLAG_INVISIBLE) != 0)
            continue;
        const ComponentType type = TypeOf(child);
        // The parent goes in before its children, and this order is what lets FormatTree show
        // nesting by indentation alone.
        out.push_back(TreeEntry{child, depth, prop::Name(child), type});
        if (type == ComponentType::List)
            Walk(child, depth + 1, includeInvisible, out);
    }
}

std::string Access(const PropertyInfo& info) {
    if (info.readable && info.writable)
        return "read/write";
    if (info.readable)
        return "read-only";
    if (info.writable)
        return "write-only";
    return "no access";
}

std::string ValueText(const PropertyInfo& info) {
    // The angle brackets set an error apart from a value, as in "<not readable>".
    if (!info.readError.empty())
        return "<" + info.readError + ">";
    std::string joined;
    for (const std::string& value : info.values) {
        const std::string shown = EscapeForDisplay(value);
        joined += (joined.empty() ? "" : ", ") + (info.kind == "text" ? "\"" + shown + "\"" : shown);
    }
    // Compares the full count with what was read: two of 100 values give "[1, 2, ... (100
    // values)]".
    if (info.valueCount > static_cast<int64_t>(info.values.size()))
        joined += ", ... (" + std::to_string(info.valueCount) + " values)";
    // Brackets mark anything but exactly one value, so a property without values shows as "[]".
    return info.valueCount == 1 ? joined : "[" + joined + "]";
}

std::string Details(const PropertyInfo& info) {
    std::string details = info.kind + ", " + Access(info);
    if (!info.choices.empty()) {
        details += ", one of: ";
        for (size_t i = 0; i < info.choices.size(); ++i)
            details += (i ? ", " : "") + EscapeForDisplay(info.choices[i]);
    } else if (info.minimum && info.maximum) {
        details += ", " + *info.minimum + " to " + *info.maximum;
    } else if (info.minimum) {
        details += ", at least " + *info.minimum;
    } else if (info.maximum) {
        details += ", at most " + *info.maximum;
    }
    // The step is left out beside choices, as the limits are.
    if (info.choices.empty() && info.step)
        details += ", step " + *info.step;
    return details;
}

std::string Line(const TreeEntry& entry) {
    switch (entry.type) {
    case ComponentType::List:
        return EscapeForDisplay(entry.name) + "/";
    case ComponentType::Method:
        return EscapeForDisplay(entry.name) + "  (method)";
    case ComponentType::Property:
        return FormatProperty(entry.handle);
    default:
        return EscapeForDisplay(entry.name);
    }
}

} // namespace

std::vector<TreeEntry> WalkTree(Handle start, bool includeInvisible) {
    std::vector<TreeEntry> out;
    try {
        const ComponentType type = TypeOf(start);
        // The start is listed at depth 0 even when it is invisible; the filter applies only to
        // what lies below it.
        out.push_back(TreeEntry{start, 0, prop::Name(start), type});
        if (type == ComponentType::List)
            Walk(start, 1, includeInvisible, out);
    } catch (const prop::Error& e) {
        ThrowStoreError("cannot list the tree", e);
    }
    return out;
}

// An int feature might read "Gain = 3  (int, read/write, 0 to 10, step 2)".
std::string FormatProperty(Handle property) {
    const PropertyInfo info = DescribeProperty(property);
    return EscapeForDisplay(info.name) + " = " + ValueText(info) + "  (" + Details(info) + ")";
}

std::string FormatTree(Handle start, bool includeInvisible) {
    std::string text;
    // Two spaces per level, so an entry at depth 2 is indented by four. If a property cannot be
    // described, the Error ends the whole listing.
    for (const TreeEntry& entry : WalkTree(start, includeInvisible))
        text += std::string(2 * static_cast<size_t>(entry.depth), ' ') + Line(entry) + "\n";
    return text;
}

} // namespace zkhost
