/*
 * Gathers the names a formula may use while the description loads, answers the compiler's lookups,
 * and supplies variable values during evaluation. LoadChild comes first and leaves node pointers
 * for links to fill; Finalize needs those pointers to look up enumeration entries. Resolve and
 * Reader share one numbering: pVariables take the indexes from 0 and special names follow directly
 * after. AddSpecial must therefore run after the last pVariable is loaded, or its indexes shift.
 */
#include "FormulaVariables.h"

#include "Builder.h"
#include "EnumEntryNode.h"
#include "EnumerationNode.h"
#include "Node.h"
#include "Text.h"
#include "Xml.h"

namespace GenApi_3_1::detail {

bool CFormulaVariables::LoadChild(const XmlElement& child, CBuilder& builder, bool integerConstants) {
    const std::string* name = child.Attribute("Name");
    if (child.name == "pVariable") {
        if (!name || name->empty())
            builder.Fail(child, "a pVariable of '" + m_Owner.Name() + "' has no Name");
        Variable variable;
        variable.name = *name;
        static const std::pair<const char*, Facet> kSuffixes[] = {{".Value", Facet::Value},
                                                                  {".Min", Facet::Min},
                                                                  {".Max", Facet::Max},
                                                                  {".Inc", Facet::Inc},
                                                                  {".AccessMode", Facet::AccessMode},
                                                                  {".Visibility", Facet::Visibility},
                                                                  {".CachingMode", Facet::CachingMode}};
        // The name must be longer than the suffix, so ".Min" alone stays a plain value. In
        // "Gain.Max" the last 4 of 8 characters match and the facet becomes Max.
        for (const auto& [suffix, facet] : kSuffixes) {
            size_t length = std::string_view(suffix).size();
            if (name->size() > length && name->compare(name->size() - length, length, suffix) == 0)
                variable.facet = facet;
        }
        // Tested after the suffixes so that it overrides them: "Mode.Entry.Max" is first taken for
        // Max, then becomes Entry with the entry name "Max". The 7 is the length of ".Entry.".
        size_t entry = name->find(".Entry.");
        if (entry != std::string::npos) {
            variable.facet = Facet::Entry;
            variable.entry = name->substr(entry + 7);
        }
        // The callback keeps the slot number, not a pointer to the element, because later
        // push_backs can move the elements. It also captures this, so the object must stay in
        // place until the link is resolved.
        size_t slot = m_Variables.size();
        m_Variables.push_back(variable);
        builder.Link(m_Owner, child, kAnyKind & ~(KindBit(NodeKind::Port) | KindBit(NodeKind::Category)),
                     variable.facet == Facet::Value ? EdgeKind::Value : EdgeKind::Range,
                     [this, slot](CNodeImpl* n) { m_Variables[slot].node = n; });
    } else if (child.name == "Constant") {
        if (!name || name->empty())
            builder.Fail(child, "a Constant of '" + m_Owner.Name() + "' has no Name");
        FormulaSymbol symbol;
        symbol.kind = FormulaSymbol::Kind::Constant;
        // Integers are tried first: "10" is stored as both 10 and 10.0, while "2.5" fails here, is
        // parsed as a double and flagged as float.
        if (ParseInt64(child.text, symbol.intConstant)) {
            symbol.constant = static_cast<double>(symbol.intConstant);
        } else if (ParseDouble(child.text, symbol.constant)) {
            // An integer formula takes a float constant truncated.
            (void)integerConstants;
            symbol.constantIsFloat = true;
        } else {
            builder.Fail(child,
                         "Constant '" + *name + "' has the value '" + builder.Text(child) + "', no number");
        }
        // Both lists must grow together, since Resolve pairs name and value by position.
        m_ConstantNames.push_back(*name);
        m_ConstantValues.push_back(symbol);
    } else if (child.name == "Expression") {
        if (!name || name->empty())
            builder.Fail(child, "an Expression of '" + m_Owner.Name() + "' has no Name");
        m_Expressions.push_back({*name, child.text});
    } else {
        return false;
    }
    return true;
}

void CFormulaVariables::Finalize(CBuilder& builder) {
    for (Variable& variable : m_Variables) {
        if (variable.facet != Facet::Entry)
            continue;
        // A null node or one of another type gives a null enumeration and fails like a missing
        // entry. The entry's value is copied, so evaluation need not consult the enumeration.
        auto* enumeration = dynamic_cast<CEnumerationNode*>(variable.node);
        CEnumEntryNode* entry = enumeration ? enumeration->FindEntry(variable.entry) : nullptr;
        if (!entry)
            builder.Fail(m_Owner, "pVariable '" + variable.name + "' names no entry of an enumeration");
        variable.entryValue = entry->m_Value;
    }
}

int CFormulaVariables::AddSpecial(const std::string& name) {
    m_Specials.push_back(name);
    // With two variables loaded, the first special name gets 2 + 1 - 1 = 2 and the next one 3.
    return static_cast<int>(m_Variables.size() + m_Specials.size() - 1);
}

// The first match wins, in the order variables, special names, constants, expressions. An
// unmatched name comes back as Unknown instead of raising an error here.
FormulaSymbol CFormulaVariables::Resolve(std::string_view name) const {
    FormulaSymbol symbol;
    for (size_t i = 0; i < m_Variables.size(); ++i)
        if (m_Variables[i].name == name) {
            symbol.kind = FormulaSymbol::Kind::Variable;
            symbol.variable = static_cast<int>(i);
            return symbol;
        }
    for (size_t i = 0; i < m_Specials.size(); ++i)
        if (m_Specials[i] == name) {
            symbol.kind = FormulaSymbol::Kind::Variable;
            symbol.variable = static_cast<int>(m_Variables.size() + i);
            return symbol;
        }
    for (size_t i = 0; i < m_ConstantNames.size(); ++i)
        if (m_ConstantNames[i] == name)
            return m_ConstantValues[i];
    for (const Named& expression : m_Expressions)
        if (expression.name == name) {
            symbol.kind = FormulaSymbol::Kind::Expression;
            // This is a view into the stored text, so m_Expressions must not change while the
            // symbol is in use.
            symbol.expression = expression.text;
            return symbol;
        }
    return symbol;
}

int64_t CFormulaVariables::ReadVariableInt(const Variable& v, bool ignoreCache) {
    switch (v.facet) {
    case Facet::Value:
        // Only the Value facet passes ignoreCache on; the other facets have no use for it.
        return v.node->ReadInt(ignoreCache);
    case Facet::Min:
        return v.node->MinInt();
    case Facet::Max:
        return v.node->MaxInt();
    case Facet::Inc:
        return v.node->IncInt();
    case Facet::AccessMode:
        return static_cast<int64_t>(v.node->Access());
    case Facet::Visibility:
        return static_cast<int64_t>(v.node->m_Visibility);
    case Facet::CachingMode:
        return static_cast<int64_t>(v.node->m_CachingMode);
    case Facet::Entry:
        return v.entryValue;
    }
    return 0;
}

double CFormulaVariables::ReadVariableFloat(const Variable& v, bool ignoreCache) {
    switch (v.facet) {
    case Facet::Value:
        return v.node->ReadFloat(ignoreCache);
    case Facet::Min:
        return v.node->MinFloat();
    case Facet::Max:
        return v.node->MaxFloat();
    case Facet::Inc:
        return v.node->HasFloatInc() ? v.node->IncFloat() : 0.0;
    default:
        // The remaining facets are whole numbers, so the integer path serves them.
        return static_cast<double>(ReadVariableInt(v, ignoreCache));
    }
}

int64_t CFormulaVariables::Reader::ReadInt(int variable) {
    // Indexes past the variables belong to special names, which all read the one value the caller
    // put into the reader. Integer formulas take specialInt and float formulas special.
    if (static_cast<size_t>(variable) >= m_Vars.m_Variables.size())
        return specialInt;
    return m_Vars.ReadVariableInt(m_Vars.m_Variables[static_cast<size_t>(variable)], m_IgnoreCache);
}

double CFormulaVariables::Reader::ReadFloat(int variable) {
    if (static_cast<size_t>(variable) >= m_Vars.m_Variables.size())
        return special;
    return m_Vars.ReadVariableFloat(m_Vars.m_Variables[static_cast<size_t>(variable)], m_IgnoreCache);
}

} // namespace GenApi_3_1::detail
