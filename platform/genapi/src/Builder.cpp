/*
 * Drives loading from Build. While elements load, nodes only queue PendingLinks, because a
 * reference may name a node that comes later in the file; ResolveLinks turns these into typed
 * edges in the owner's m_Links and hands the pointers over. The later passes walk those edges,
 * chosen by EdgeKind: BuildGraph fills the relation lists, CheckAcyclic refuses cycles and yields
 * a children-first order, and DeriveCaching relies on that order. A fault throws, so the passes
 * behind it do not run.
 */
#include "Builder.h"

#include <algorithm>
#include <unordered_map>

#include "NodeFactory.h"
#include "NodeMap.h"
#include "Nodes.h"
#include "Text.h"
#include "Xml.h"

namespace GenApi_3_1::detail {

// Gives the text for kind faults in ResolveLinks. The switch has no default label, so a compiler
// that checks switches over enumerations can point out a new kind that lacks a name; a value
// outside the enumeration gives "?".
const char* KindName(NodeKind kind) {
    switch (kind) {
    case NodeKind::Node:
        return "Node";
    case NodeKind::Category:
        return "Category";
    case NodeKind::Integer:
        return "Integer";
    case NodeKind::IntReg:
        return "IntReg";
    case NodeKind::MaskedIntReg:
        return "MaskedIntReg";
    case NodeKind::StructEntry:
        return "StructEntry";
    case NodeKind::Boolean:
        return "Boolean";
    case NodeKind::Command:
        return "Command";
    case NodeKind::Enumeration:
        return "Enumeration";
    case NodeKind::EnumEntry:
        return "EnumEntry";
    case NodeKind::Float:
        return "Float";
    case NodeKind::FloatReg:
        return "FloatReg";
    case NodeKind::String:
        return "String";
    case NodeKind::StringReg:
        return "StringReg";
    case NodeKind::Register:
        return "Register";
    case NodeKind::Converter:
        return "Converter";
    case NodeKind::IntConverter:
        return "IntConverter";
    case NodeKind::SwissKnife:
        return "SwissKnife";
    case NodeKind::IntSwissKnife:
        return "IntSwissKnife";
    case NodeKind::Port:
        return "Port";
    case NodeKind::ConfRom:
        return "ConfRom";
    case NodeKind::TextDesc:
        return "TextDesc";
    case NodeKind::IntKey:
        return "IntKey";
    case NodeKind::AdvFeatureLock:
        return "AdvFeatureLock";
    case NodeKind::SmartFeature:
        return "SmartFeature";
    }
    return "?";
}

CBuilder::CBuilder(CNodeMapImpl& map, const XmlDocument& document)
    : m_Map(map)
    , m_Doc(document) {}

// The order matters: Finalize may test pointers, as CBooleanNode does with m_pValue, so it runs
// after ResolveLinks, and the caching pass needs the order that the check of the Value edges
// returns. The category check is run for its refusal alone; its order is dropped.
void CBuilder::Build() {
    const XmlElement& root = m_Doc.Root();
    if (root.name != "RegisterDescription")
        Fail(root, "the root element is <" + root.name + ">, not <RegisterDescription>");
    ReadRootAttributes();
    CreateNodes();
    ResolveLinks();
    BuildGraph();
    CheckAcyclic(EdgeKind::Feature, "categories");
    std::vector<CNodeImpl*> order = CheckAcyclic(EdgeKind::Value, "pointers");
    for (const auto& node : m_Map.Nodes())
        node->Finalize(*this);
    DeriveCaching(order);
    MarkFeatures();
    for (const auto& node : m_Map.Nodes()) {
        if (node->m_PollingTime >= 0)
            m_Map.m_Pollable.push_back(node.get());
        if (node->Kind() == NodeKind::Port)
            m_Map.m_Ports.push_back(static_cast<CPortNode*>(node.get()));
    }
}

// ---- Helpers for the loaders ----

void CBuilder::Fail(const XmlElement& where, const std::string& message) const {
    // The message is passed as an argument, not as the format, so a percent sign from the
    // description file is printed as it stands.
    throw PROPERTY_EXCEPTION("Description file line %u: %s", where.line, message.c_str());
}

void CBuilder::Fail(const CNodeImpl& node, const std::string& message) const {
    throw PROPERTY_EXCEPTION("Description file line %u: node '%s': %s", node.Line(), node.Name().c_str(),
                             message.c_str());
}

std::string CBuilder::Text(const XmlElement& element) const {
    return std::string(Trim(element.text));
}

int64_t CBuilder::Int(const XmlElement& element) const {
    int64_t value = 0;
    if (!ParseInt64(element.text, value))
        Fail(element, element.name + " '" + Text(element) + "' is not an integer");
    return value;
}

double CBuilder::Float(const XmlElement& element) const {
    double value = 0;
    if (!ParseDouble(element.text, value))
        Fail(element, element.name + " '" + Text(element) + "' is not a number");
    return value;
}

bool CBuilder::YesNo(const XmlElement& element) const {
    bool value = false;
    if (!ParseBool(element.text, value))
        Fail(element, element.name + " '" + Text(element) + "' is neither Yes nor No");
    return value;
}

bool CBuilder::Bool(const XmlElement& element) const {
    bool value = false;
    if (!ParseBool(element.text, value))
        Fail(element, element.name + " '" + Text(element) + "' is neither true nor false");
    return value;
}

EAccessMode CBuilder::AccessMode(const XmlElement& element) const {
    return Choice<EAccessMode>(element, {{"RO", RO}, {"WO", WO}, {"RW", RW}});
}

void CBuilder::Link(CNodeImpl& owner, const XmlElement& element, uint32_t kinds, EdgeKind edge,
                    std::function<void(CNodeImpl*)> assign) {
    LinkName(owner, Text(element), element, element.name, kinds, edge, std::move(assign));
}

void CBuilder::LinkName(CNodeImpl& owner, const std::string& name, const XmlElement& where,
                        const std::string& role, uint32_t kinds, EdgeKind edge,
                        std::function<void(CNodeImpl*)> assign) {
    // An empty reference is refused at once; an unknown name has to wait for ResolveLinks, as its
    // node may not exist yet.
    if (name.empty())
        Fail(where, role + " of node '" + owner.Name() + "' names no node");
    // Name and line are copied, since the element may be a temporary: CreateStructEntries passes
    // elements that are gone before ResolveLinks runs. The owner is kept as a bare pointer and
    // must live in the map until then.
    m_Links.push_back(PendingLink{&owner, name, where.line, role, kinds, edge, std::move(assign)});
}

CNodeImpl* CBuilder::AddNested(std::unique_ptr<CNodeImpl> node, const XmlElement& element,
                               const std::string& name, bool named) {
    // The map takes ownership before Load, so raw stays valid afterwards. Load receives the
    // builder, so a node can add nodes nested in it in turn.
    CNodeImpl* raw = m_Map.Adopt(std::move(node));
    raw->Load(element, *this);
    raw->m_Name = name;
    // An unnamed node still gets its name for messages but is not entered for lookup here, so its
    // name may repeat.
    if (named && !m_Map.AddName(raw))
        Fail(element, "the node name '" + name + "' is used twice (also at line " +
                          std::to_string(m_Map.Find(name)->Line()) + ")");
    return raw;
}

// ---- Phases ----

void CBuilder::ReadRootAttributes() {
    const XmlElement& root = m_Doc.Root();
    DeviceInfo& info = m_Map.m_Info;
    auto text = [&](const char* name) {
        const std::string* value = root.Attribute(name);
        return value ? *value : std::string();
    };
    auto number = [&](const char* name) -> uint16_t {
        int64_t value = 0;
        const std::string* t = root.Attribute(name);
        // Missing, malformed or out-of-range numbers become 0 instead of being cut to 16 bits:
        // 70000 gives 0, not 4464.
        if (t && ParseInt64(*t, value) && value >= 0 && value <= 0xFFFF)
            return static_cast<uint16_t>(value);
        return 0;
    };
    info.modelName = text("ModelName");
    info.vendorName = text("VendorName");
    info.toolTip = text("ToolTip");
    info.standardNameSpace = text("StandardNameSpace");
    info.productGuid = text("ProductGuid");
    info.versionGuid = text("VersionGuid");
    info.schemaVersion = {number("SchemaMajorVersion"), number("SchemaMinorVersion"),
                          number("SchemaSubMinorVersion")};
    info.deviceVersion = {number("MajorVersion"), number("MinorVersion"), number("SubMinorVersion")};
    // A file without the attribute passes; one with an unreadable major version reads as 0 and is
    // refused.
    if (root.Attribute("SchemaMajorVersion") && info.schemaVersion.Major != 1)
        Fail(root, "schema version " + std::to_string(info.schemaVersion.Major) + "." +
                       std::to_string(info.schemaVersion.Minor) + " is not supported (1.0 and 1.1 are)");
}

void CBuilder::CreateNodes() {
    // Groups only bundle nodes; their contents count as top-level nodes. The
    // walk is iterative: the XML reader already bounds the nesting.
    std::vector<uint32_t> pending(m_Doc.Root().children.rbegin(), m_Doc.Root().children.rend());
    // The list works as a stack, filled in reverse so that nodes are made in file order: for A, B,
    // C the back is A. A Group's children take the Group's own place.
    while (!pending.empty()) {
        const XmlElement& element = m_Doc.Element(pending.back());
        pending.pop_back();
        if (element.name == "Group") {
            pending.insert(pending.end(), element.children.rbegin(), element.children.rend());
            continue;
        }
        if (element.name == "StructReg") {
            CreateStructEntries(element);
            continue;
        }
        std::unique_ptr<CNodeImpl> node = CreateNode(element.name, m_Map);
        if (node)
            AddTopLevel(std::move(node), element);
        // Other elements (Extension, a maker's own) carry no node.
    }
}

CNodeImpl* CBuilder::AddTopLevel(std::unique_ptr<CNodeImpl> node, const XmlElement& element) {
    const std::string* name = element.Attribute("Name");
    if (!name || name->empty())
        Fail(element, "<" + element.name + "> has no Name");
    return AddNested(std::move(node), element, *name, true);
}

void CBuilder::CreateStructEntries(const XmlElement& structReg) {
    // Each entry is a masked register over the StructReg's register: the
    // StructReg's register elements first, the entry's own after them.
    static const char* const kShared[] = {
        "Address", "IntSwissKnife", "pAddress",    "pIndex",       "Length",    "pLength",   "AccessMode",
        "pPort",   "Cachable",      "PollingTime", "pInvalidator", "Endianess", "Streamable"};
    XmlElement shared;
    for (uint32_t index : structReg.children) {
        const XmlElement& child = m_Doc.Element(index);
        for (const char* tag : kShared)
            if (child.name == tag)
                shared.children.push_back(index);
    }
    for (uint32_t index : structReg.children) {
        const XmlElement& entry = m_Doc.Element(index);
        if (entry.name != "StructEntry")
            continue;
        // The copy keeps the entry's own attributes and line, so Name is looked up on the entry
        // and faults point to it. With 2 shared elements and 3 of its own, the entry loads 5.
        XmlElement combined = entry;
        combined.children = shared.children;
        combined.children.insert(combined.children.end(), entry.children.begin(), entry.children.end());
        AddTopLevel(CreateNode("StructEntry", m_Map), combined);
    }
}

void CBuilder::ResolveLinks() {
    for (PendingLink& link : m_Links) {
        CNodeImpl* target = m_Map.Find(link.name);
        if (!target)
            throw PROPERTY_EXCEPTION(
                "Description file line %u: node '%s': %s names '%s', which does not exist", link.line,
                link.owner->Name().c_str(), link.role.c_str(), link.name.c_str());
        if (!(KindBit(target->Kind()) & link.kinds))
            throw PROPERTY_EXCEPTION(
                "Description file line %u: node '%s': %s names '%s' of type %s, which it cannot use",
                link.line, link.owner->Name().c_str(), link.role.c_str(), link.name.c_str(),
                KindName(target->Kind()));
        // Links are handled in the order they were queued, so lists filled by assign, such as a
        // category's features, keep file order. A node named twice is entered twice here;
        // BuildGraph drops the repeats for children and parents.
        link.owner->m_Links.emplace_back(link.edge, target);
        link.assign(target);
    }
    m_Links.clear();
}

void CBuilder::BuildGraph() {
    // Each list holds a node once. Stamps (the index of the node whose links
    // are being read) find duplicates in constant time, so a category of
    // thousands of features or a port of thousands of registers loads in
    // linear time.
    const auto& nodes = m_Map.Nodes();
    std::unordered_map<const CNodeImpl*, size_t> index;
    index.reserve(nodes.size());
    for (size_t i = 0; i < nodes.size(); ++i)
        index.emplace(nodes[i].get(), i);
    // No node has this position. Starting at 0 instead would make the first node's links look
    // already recorded.
    const size_t none = static_cast<size_t>(-1);
    std::vector<size_t> childStamp(nodes.size(), none), dependentStamp(nodes.size(), none);
    std::vector<size_t> selectedStamp(nodes.size(), none);
    for (size_t i = 0; i < nodes.size(); ++i) {
        CNodeImpl* node = nodes[i].get();
        for (const auto& [edge, target] : node->m_Links) {
            // Relies on the target being among the map's nodes: operator[] would enter an absent
            // one with position 0.
            size_t t = index[target];
            // If node 4 links to node 7 by Value and by Range, the first sets childStamp[7] to 4
            // and the second is skipped; node 5 finds 4 there, not 5, and is recorded.
            if (childStamp[t] != i) {
                childStamp[t] = i;
                node->m_Children.push_back(target);
                target->m_Parents.push_back(node);
            }
            switch (edge) {
            case EdgeKind::Value:
            case EdgeKind::Range:
            case EdgeKind::Access:
            case EdgeKind::Invalidator:
            case EdgeKind::Port:
            case EdgeKind::Entry:
                // Here the reader is entered with the node it reads; a Selected edge goes the
                // other way and enters the target with the selector.
                if (dependentStamp[t] != i) {
                    dependentStamp[t] = i;
                    target->m_Dependents.push_back(node);
                }
                break;
            case EdgeKind::Selected:
                // A selector's change reaches everything it selects.
                if (selectedStamp[t] != i) {
                    selectedStamp[t] = i;
                    node->m_Dependents.push_back(target);
                    target->m_Selecting.push_back(node);
                }
                break;
            default:
                break;
            }
        }
    }
}

std::vector<CNodeImpl*> CBuilder::CheckAcyclic(EdgeKind edge, const char* what) {
    // Iterative depth-first search: a description file cannot exhaust the stack.
    enum : uint8_t { kNew, kOpen, kDone };
    // Nodes not yet seen read as kNew, because operator[] enters them with 0, so kNew must stay
    // the first enumerator. kOpen marks nodes on the current path, kDone those whose links are all
    // followed.
    std::unordered_map<CNodeImpl*, uint8_t> state;
    std::vector<CNodeImpl*> order;
    struct Frame {
        CNodeImpl* node;
        size_t next;
    };
    std::vector<Frame> stack;
    for (const auto& owned : m_Map.Nodes()) {
        if (state[owned.get()] != kNew)
            continue;
        stack.push_back({owned.get(), 0});
        state[owned.get()] = kOpen;
        while (!stack.empty()) {
            Frame& frame = stack.back();
            const auto& links = frame.node->m_Links;
            while (frame.next < links.size() && links[frame.next].first != edge)
                ++frame.next;
            if (frame.next == links.size()) {
                // A node is appended once all its targets of this edge kind are done, which puts
                // children first.
                state[frame.node] = kDone;
                order.push_back(frame.node);
                stack.pop_back();
                continue;
            }
            // next is advanced before the push below, which may move the stack and leave frame
            // dangling.
            CNodeImpl* target = links[frame.next++].second;
            uint8_t& s = state[target];
            if (s == kDone)
                continue;
            // Meeting an open node closes a cycle. The path starts at that node, not where the
            // search began: with X, A, B on the stack and B naming A, it reads "A -> B -> A".
            if (s == kOpen) {
                std::string path;
                auto it = std::find_if(stack.begin(), stack.end(),
                                       [&](const Frame& f) { return f.node == target; });
                for (; it != stack.end(); ++it)
                    path += it->node->Name() + " -> ";
                path += target->Name();
                Fail(*target, std::string("the ") + what + " form a cycle: " + path);
            }
            if (stack.size() >= static_cast<size_t>(kMaxChain))
                Fail(*target, std::string("the ") + what + " nest deeper than " + std::to_string(kMaxChain) +
                                  " levels");
            s = kOpen;
            stack.push_back({target, 0});
        }
    }
    return order;
}

void CBuilder::DeriveCaching(const std::vector<CNodeImpl*>& childrenFirst) {
    // A node caches only as well as everything it reads.
    for (CNodeImpl* node : childrenFirst) {
        // A mode of the node's own stands, whatever its targets have.
        if (node->HasOwnCachingMode())
            continue;
        // WriteThrough gives way to NoCache and WriteAround in Combine, so a node without value
        // links keeps it. One NoCache target makes the node NoCache and so, in turn, the nodes
        // without a mode of their own that read it.
        ECachingMode mode = WriteThrough;
        for (const auto& [edge, target] : node->m_Links)
            if (edge == EdgeKind::Value)
                mode = Combine(mode, target->m_CachingMode);
        node->m_CachingMode = mode;
    }
    // Its access mode caches while what decides it does.
    for (CNodeImpl* node : childrenFirst) {
        // A second pass is needed: the order follows Value edges only, so an Access target may
        // come later in it, and its m_CachingMode must be settled first.
        bool cacheable = true;
        for (const auto& [edge, target] : node->m_Links) {
            if (edge == EdgeKind::Access && target->m_CachingMode == NoCache)
                cacheable = false;
            if (edge == EdgeKind::Value && !target->m_AccessCacheable)
                cacheable = false;
        }
        node->m_AccessCacheable = cacheable && node->m_AccessCacheable;
    }
}

void CBuilder::MarkFeatures() {
    CNodeImpl* root = m_Map.Find("Root");
    if (!root)
        return;
    std::vector<CNodeImpl*> pending{root};
    root->m_IsFeature = true;
    while (!pending.empty()) {
        CNodeImpl* node = pending.back();
        pending.pop_back();
        for (const auto& [edge, target] : node->m_Links)
            if (edge == EdgeKind::Feature && !target->m_IsFeature) {
                // Marked when queued, not when taken off, so a feature listed in several
                // categories is queued once.
                target->m_IsFeature = true;
                pending.push_back(target);
            }
    }
}

} // namespace GenApi_3_1::detail
