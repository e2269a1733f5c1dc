// Where a Float or Integer node's value comes from: held by the node itself,
// taken from another node (pValue), or chosen by an index among several
// (pIndex with ValueIndexed / pValueIndexed and a default); with the node's
// own Min, Max and Inc, each a value or a node.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Builder.h"
#include "Node.h"
#include "Xml.h"

namespace GenApi_3_1::detail {

// A node's value, and the text of an element, in the number type T.
template <typename T>
struct NumberOf;

template <>
struct NumberOf<double> {
    static double Read(CNodeImpl& node, bool ignoreCache) { return node.ReadFloat(ignoreCache); }
    static double Parse(const CBuilder& builder, const XmlElement& element) { return builder.Float(element); }
};

template <>
struct NumberOf<int64_t> {
    static int64_t Read(CNodeImpl& node, bool ignoreCache) { return node.ReadInt(ignoreCache); }
    static int64_t Parse(const CBuilder& builder, const XmlElement& element) { return builder.Int(element); }
};

template <typename T>
class CValueSource {
public:
    struct Limit {
        bool given = false;
        T value = 0;
        CNodeImpl* node = nullptr;
    };

    // Takes a child element that describes the value or a limit; false for
    // any other.
    bool LoadChild(CNodeImpl& owner, const XmlElement& child, CBuilder& builder);
    // Fails a node whose description gives no value, or an index without a
    // default; `kind` names the node type in the message.
    void Finalize(const CNodeImpl& owner, const CBuilder& builder, const std::string& kind) const;

    // The node the value currently comes from; null when it is held here.
    CNodeImpl* Source() { return m_pIndex ? Selected().node : m_pValue; }
    T Read(bool ignoreCache);
    // Writes through `writeNode` to the node the value comes from, else holds
    // the value here and returns true (the owner then reports the change).
    template <typename WriteNode>
    bool Write(T value, WriteNode writeNode);
    // A limit: the node's own, else the source node's, else `fallback()`.
    template <typename Fallback>
    T LimitOf(const Limit& own, T (CNodeImpl::*ofSource)(), Fallback fallback);

    CNodeImpl* ValueNode() const { return m_pValue; }

    Limit min, max, inc;

private:
    struct Choice {
        int64_t index = 0;
        T value = 0;
        CNodeImpl* node = nullptr; // null: the value is held here
    };

    Choice& Selected();

    bool m_HasValue = false;
    T m_Value = 0;
    CNodeImpl* m_pValue = nullptr;
    CNodeImpl* m_pIndex = nullptr;
    std::vector<Choice> m_Choices;
    Choice m_Default;
    bool m_HasDefault = false;
};

template <typename T>
bool CValueSource<T>::LoadChild(CNodeImpl& owner, const XmlElement& child, CBuilder& builder) {
    const std::string& tag = child.name;
    auto limit = [&](Limit& l, bool pointer) {
        l.given = true;
        if (pointer)
            builder.Link(owner, child, kPolyIntegerKinds, EdgeKind::Range,
                         [&l](CNodeImpl* n) { l.node = n; });
        else
            l.value = NumberOf<T>::Parse(builder, child);
    };
    if (tag == "Value") {
        m_Value = NumberOf<T>::Parse(builder, child);
        m_HasValue = true;
    } else if (tag == "pValue") {
        builder.Link(owner, child, kPolyIntegerKinds, EdgeKind::Value,
                     [this](CNodeImpl* n) { m_pValue = n; });
    } else if (tag == "pIndex") {
        builder.Link(owner, child, kPolyIntegerKinds, EdgeKind::Value,
                     [this](CNodeImpl* n) { m_pIndex = n; });
    } else if (tag == "ValueIndexed" || tag == "pValueIndexed") {
        const std::string* index = child.Attribute("Index");
        if (!index)
            builder.Fail(child, tag + " has no Index");
        XmlElement indexText;
        indexText.name = "Index";
        indexText.text = *index;
        indexText.line = child.line;
        m_Choices.push_back(Choice{builder.Int(indexText), 0, nullptr});
        size_t slot = m_Choices.size() - 1;
        if (tag == "ValueIndexed")
            m_Choices[slot].value = NumberOf<T>::Parse(builder, child);
        else
            builder.Link(owner, child, kPolyIntegerKinds, EdgeKind::Value,
                         [this, slot](CNodeImpl* n) { m_Choices[slot].node = n; });
    } else if (tag == "ValueDefault") {
        m_Default.value = NumberOf<T>::Parse(builder, child);
        m_HasDefault = true;
    } else if (tag == "pValueDefault") {
        builder.Link(owner, child, kPolyIntegerKinds, EdgeKind::Value,
                     [this](CNodeImpl* n) { m_Default.node = n; });
        m_HasDefault = true;
    } else if (tag == "Min" || tag == "pMin") {
        limit(min, tag[0] == 'p');
    } else if (tag == "Max" || tag == "pMax") {
        limit(max, tag[0] == 'p');
    } else if (tag == "Inc" || tag == "pInc") {
        limit(inc, tag[0] == 'p');
    } else {
        return false;
    }
    return true;
}

template <typename T>
void CValueSource<T>::Finalize(const CNodeImpl& owner, const CBuilder& builder,
                               const std::string& kind) const {
    if (m_pIndex && !m_HasDefault)
        builder.Fail(owner, "an indexed " + kind + " needs ValueDefault or pValueDefault");
    if (!m_HasValue && !m_pValue && !m_pIndex)
        builder.Fail(owner, "the " + kind + " has neither Value, pValue nor pIndex");
}

template <typename T>
typename CValueSource<T>::Choice& CValueSource<T>::Selected() {
    int64_t index = m_pIndex->ReadInt(false);
    for (Choice& choice : m_Choices)
        if (choice.index == index)
            return choice;
    return m_Default;
}

template <typename T>
T CValueSource<T>::Read(bool ignoreCache) {
    if (m_pIndex) {
        Choice& choice = Selected();
        return choice.node ? NumberOf<T>::Read(*choice.node, ignoreCache) : choice.value;
    }
    if (m_pValue)
        return NumberOf<T>::Read(*m_pValue, ignoreCache);
    return m_Value;
}

template <typename T>
template <typename WriteNode>
bool CValueSource<T>::Write(T value, WriteNode writeNode) {
    if (m_pIndex) {
        Choice& choice = Selected();
        if (choice.node) {
            writeNode(*choice.node, value);
            return false;
        }
        choice.value = value;
        return true;
    }
    if (m_pValue) {
        writeNode(*m_pValue, value);
        return false;
    }
    m_Value = value;
    return true;
}

template <typename T>
template <typename Fallback>
T CValueSource<T>::LimitOf(const Limit& own, T (CNodeImpl::*ofSource)(), Fallback fallback) {
    if (own.node)
        return NumberOf<T>::Read(*own.node, false);
    if (own.given)
        return own.value;
    if (CNodeImpl* source = Source())
        return (source->*ofSource)();
    return fallback();
}

} // namespace GenApi_3_1::detail
