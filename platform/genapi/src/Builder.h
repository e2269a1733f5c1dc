// Turns a parsed description file into the nodes of a node map.
//
// Loading runs in phases: create every node from its element, resolve the
// references by name, check them (kinds, cycles, depth), let each node finish
// itself (formulas), then derive caching modes and the feature tree. Any fault
// is refused with a PropertyException that names the line and the node.
#pragma once

#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Node.h"
#include "Xml.h"
#include "genapi/Types.h"

namespace GenApi_3_1::detail {

class CNodeMapImpl;
class XmlDocument;
struct XmlElement;

class CBuilder {
public:
    CBuilder(CNodeMapImpl& map, const XmlDocument& document);
    void Build();

    const XmlDocument& Doc() const { return m_Doc; }

    // ---- For the nodes' loaders ----
    [[noreturn]] void Fail(const XmlElement& where, const std::string& message) const;
    [[noreturn]] void Fail(const CNodeImpl& node, const std::string& message) const;
    std::string Text(const XmlElement& element) const;
    int64_t Int(const XmlElement& element) const;
    double Float(const XmlElement& element) const;
    bool YesNo(const XmlElement& element) const;
    bool Bool(const XmlElement& element) const;
    EAccessMode AccessMode(const XmlElement& element) const;
    template <class T>
    T Choice(const XmlElement& element, std::initializer_list<std::pair<const char*, T>> choices) const;

    // Records a reference named by the element's text; resolved once every node
    // exists. kinds: the node kinds the reference may name.
    void Link(CNodeImpl& owner, const XmlElement& element, uint32_t kinds, EdgeKind edge,
              std::function<void(CNodeImpl*)> assign);
    void LinkName(CNodeImpl& owner, const std::string& name, const XmlElement& where, const std::string& role,
                  uint32_t kinds, EdgeKind edge, std::function<void(CNodeImpl*)> assign);

    // Loads a node that another node's element holds (an enumeration's entry, a
    // register's inline address formula). Named nodes are found by GetNode.
    CNodeImpl* AddNested(std::unique_ptr<CNodeImpl> node, const XmlElement& element, const std::string& name,
                         bool named);

    // Pointers nest at most this deep (longest chain of value references).
    static constexpr int kMaxChain = 48;

private:
    struct PendingLink {
        CNodeImpl* owner;
        std::string name;
        uint32_t line;
        std::string role;
        uint32_t kinds;
        EdgeKind edge;
        std::function<void(CNodeImpl*)> assign;
    };

    void ReadRootAttributes();
    void CreateNodes();
    void CreateStructEntries(const XmlElement& structReg);
    CNodeImpl* AddTopLevel(std::unique_ptr<CNodeImpl> node, const XmlElement& element);
    void ResolveLinks();
    void BuildGraph();
    // Depth-first over the edges of one kind: refuses cycles and overlong chains;
    // returns the nodes children first.
    std::vector<CNodeImpl*> CheckAcyclic(EdgeKind edge, const char* what);
    void DeriveCaching(const std::vector<CNodeImpl*>& childrenFirst);
    void MarkFeatures();

    CNodeMapImpl& m_Map;
    const XmlDocument& m_Doc;
    std::vector<PendingLink> m_Links;
};

template <class T>
T CBuilder::Choice(const XmlElement& element,
                   std::initializer_list<std::pair<const char*, T>> choices) const {
    std::string text = Text(element);
    for (const auto& choice : choices)
        if (text == choice.first)
            return choice.second;
    std::string allowed;
    for (const auto& choice : choices)
        allowed += (allowed.empty() ? "" : ", ") + std::string(choice.first);
    Fail(element, element.name + " '" + text + "' is not one of " + allowed);
}

const char* KindName(NodeKind kind);

} // namespace GenApi_3_1::detail
