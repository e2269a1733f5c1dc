/*
 * Computes read-only values from formulas over other nodes, once in floating point and once in
 * integers. LoadChild collects variables and formula text, Finalize compiles them, and reads
 * evaluate the result unless a cached value may be used.
 */
#include "SwissKnifeNode.h"

#include "Builder.h"
#include "Xml.h"

namespace GenApi_3_1::detail {

CFormula CompileFormula(CBuilder& builder, const CNodeImpl& node, const XmlElement* element,
                        const std::string& text, bool integerMode, const FormulaSymbols& symbols) {
    // The pointer stays null when no Formula child was loaded, so the error can name just the
    // node.
    if (!element)
        builder.Fail(node, "the formula is missing");
    try {
        return CFormula(text, integerMode, symbols);
    } catch (const GenICam::GenericException& e) {
        builder.Fail(*element, "node '" + node.Name() + "': " + e.GetDescription());
    }
}

bool CSwissKnifeNode::LoadChild(const XmlElement& child, CBuilder& builder) {
    if (m_Vars.LoadChild(child, builder, false))
        return true;
    if (child.name == "Formula") {
        m_Text = child.text;
        // The element is kept for error positions, so it must outlive the call to Finalize.
        m_FormulaElement = &child;
        return true;
    }
    return CFloatNodeBase::LoadChild(child, builder);
}

void CSwissKnifeNode::Finalize(CBuilder& builder) {
    // The variables are completed first because the compiler looks up the formula's symbols in
    // them.
    m_Vars.Finalize(builder);
    m_Formula = CompileFormula(builder, *this, m_FormulaElement, m_Text, false, m_Vars);
}

double CSwissKnifeNode::DoReadFloat(bool ignoreCache) {
    if (UseCache(ignoreCache))
        return m_CachedFloat;
    // The reader carries ignoreCache along, so an uncached read reaches the variables too.
    CFormulaVariables::Reader reader(m_Vars, ignoreCache);
    double value = m_Formula.EvaluateFloat(reader);
    if (Cacheable()) {
        m_CachedFloat = value;
        m_ValueValid = true;
    }
    return value;
}

void CSwissKnifeNode::DoWriteFloat(double) {
    Raise(ACCESS_EXCEPTION("A SwissKnife is read-only"));
}

bool CIntSwissKnifeNode::LoadChild(const XmlElement& child, CBuilder& builder) {
    // The flag selects the integer treatment of the variables, matching the integer mode used to
    // compile the formula.
    if (m_Vars.LoadChild(child, builder, true))
        return true;
    if (child.name == "Formula") {
        m_Text = child.text;
        m_FormulaElement = &child;
        return true;
    }
    return CIntegerNodeBase::LoadChild(child, builder);
}

void CIntSwissKnifeNode::Finalize(CBuilder& builder) {
    m_Vars.Finalize(builder);
    m_Formula = CompileFormula(builder, *this, m_FormulaElement, m_Text, true, m_Vars);
}

// Follows the float version, but evaluates with integers and fills m_CachedInt.
int64_t CIntSwissKnifeNode::DoReadInt(bool ignoreCache) {
    if (UseCache(ignoreCache))
        return m_CachedInt;
    CFormulaVariables::Reader reader(m_Vars, ignoreCache);
    int64_t value = m_Formula.EvaluateInt(reader);
    if (Cacheable()) {
        m_CachedInt = value;
        m_ValueValid = true;
    }
    return value;
}

void CIntSwissKnifeNode::DoWriteInt(int64_t) {
    Raise(ACCESS_EXCEPTION("An IntSwissKnife is read-only"));
}

} // namespace GenApi_3_1::detail
