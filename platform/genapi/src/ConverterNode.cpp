/*
 * Converts between a linked node's value and the converter's own through a pair of compiled
 * formulas. The float and integer nodes each own a CConversion, which takes the XML children first
 * and leaves the rest to the base class. A read fetches the raw value, runs FormulaFrom and may
 * cache the result; a write runs FormulaTo and passes the outcome to the linked node. Loading only
 * collects texts and variables, so Finalize has to run before any formula is evaluated.
 */
#include "ConverterNode.h"

#include <algorithm>
#include <limits>

#include "Builder.h"
#include "FloatNode.h"
#include "SwissKnifeNode.h"
#include "Text.h"
#include "Xml.h"

namespace GenApi_3_1::detail {

bool CConversion::LoadChild(const XmlElement& child, CBuilder& builder) {
    if (child.name == "pVariable" || child.name == "Constant" || child.name == "Expression") {
        // Both formulas may use the same variables, so each declaration goes into both sets. They
        // stay separate because each set gets a different special name in Finalize.
        m_ToVars.LoadChild(child, builder, false);
        m_FromVars.LoadChild(child, builder, false);
    } else if (child.name == "FormulaTo") {
        m_TextTo = child.text;
        // The element is kept for CompileFormula, so the XML tree must still exist when Finalize
        // runs.
        m_ElementTo = &child;
    } else if (child.name == "FormulaFrom") {
        m_TextFrom = child.text;
        m_ElementFrom = &child;
    } else if (child.name == "pValue") {
        builder.Link(m_Owner, child, kPolyIntegerKinds, EdgeKind::Value,
                     [this](CNodeImpl* n) { m_pValue = n; });
    } else if (child.name == "Slope") {
        m_Slope = builder.Choice<ESlope>(child, {{"Increasing", Increasing},
                                                 {"Decreasing", Decreasing},
                                                 {"Varying", Varying},
                                                 {"Automatic", Automatic}});
    } else if (child.name == "IsLinear") {
        // The value is parsed, but the result is not kept and does not influence the conversion.
        builder.YesNo(child);
    } else {
        return false;
    }
    return true;
}

void CConversion::Finalize(CBuilder& builder, bool integerMode) {
    if (!m_pValue)
        builder.Fail(m_Owner, "the converter has no pValue");
    m_ToVars.Finalize(builder);
    m_FromVars.Finalize(builder);
    // TO is known to FormulaFrom alone and FROM to FormulaTo alone. Both names must be registered
    // before the formulas that use them are compiled.
    m_FromVars.AddSpecial("TO");
    m_ToVars.AddSpecial("FROM");
    m_FormulaFrom = CompileFormula(builder, m_Owner, m_ElementFrom, m_TextFrom, integerMode, m_FromVars);
    m_FormulaTo = CompileFormula(builder, m_Owner, m_ElementTo, m_TextTo, integerMode, m_ToVars);
}

double CConversion::From(double raw, bool ignoreCache) {
    CFormulaVariables::Reader reader(m_FromVars, ignoreCache);
    reader.special = raw;
    int64_t i = 0;
    // The reader carries the input in float and integer form. A raw value that does not convert to
    // int64 leaves 0 in the integer form, while the float form keeps the real value.
    reader.specialInt = DoubleToInt64(raw, i) ? i : 0;
    return m_FormulaFrom.EvaluateFloat(reader);
}

int64_t CConversion::FromInt(int64_t raw, bool ignoreCache) {
    CFormulaVariables::Reader reader(m_FromVars, ignoreCache);
    reader.special = static_cast<double>(raw);
    // Passing the integer alongside its double keeps it exact: above 2^53 a double can no longer
    // represent every integer.
    reader.specialInt = raw;
    return m_FormulaFrom.EvaluateInt(reader);
}

// The variables are read with ignoreCache false, and the formula's result, not the given value, is
// what reaches the linked node.
void CConversion::Write(double value) {
    CFormulaVariables::Reader reader(m_ToVars, false);
    reader.special = value;
    int64_t i = 0;
    reader.specialInt = DoubleToInt64(value, i) ? i : 0;
    WriteNumber(*m_pValue, m_FormulaTo.EvaluateFloat(reader));
}

void CConversion::WriteInt(int64_t value) {
    CFormulaVariables::Reader reader(m_ToVars, false);
    reader.special = static_cast<double>(value);
    reader.specialInt = value;
    m_pValue->WriteInt(m_FormulaTo.EvaluateInt(reader));
}

bool CConversion::Limits(double& low, double& high, bool integerMode) {
    // An unbounded node maps to no limits: its extremes would only wrap or
    // overflow in the formula. A formula may also fail at an extreme (a
    // division by zero there); the converter then states no limit rather than
    // failing.
    try {
        double a, b;
        // Integer nodes are asked for integer limits even in float mode, so that the int64
        // extremes can be recognised exactly as "unbounded". One unbounded side is enough to give
        // up both limits.
        if (integerMode || !m_pValue->IsFloatNative()) {
            int64_t min = m_pValue->MinInt(), max = m_pValue->MaxInt();
            if (min == std::numeric_limits<int64_t>::min() || max == std::numeric_limits<int64_t>::max())
                return false;
            a = integerMode ? static_cast<double>(FromInt(min, false))
                            : From(static_cast<double>(min), false);
            b = integerMode ? static_cast<double>(FromInt(max, false))
                            : From(static_cast<double>(max), false);
        } else {
            double min = m_pValue->MinFloat(), max = m_pValue->MaxFloat();
            if (min <= -std::numeric_limits<double>::max() || max >= std::numeric_limits<double>::max())
                return false;
            a = From(min, false);
            b = From(max, false);
        }
        // A falling formula swaps the ends: with 100 - TO and a linked range of 0 to 10, a is 100
        // and b is 90, so Decreasing yields 90 to 100.
        if (m_Slope == Increasing) {
            low = a;
            high = b;
        } else if (m_Slope == Decreasing) {
            low = b;
            high = a;
        } else {
            // For Varying and Automatic the two mapped ends are sorted. Only the ends are
            // evaluated, so an extreme that the formula reaches between them does not show up
            // here.
            low = std::min(a, b);
            high = std::max(a, b);
        }
        return true;
    } catch (const GenICam::GenericException&) {
        return false;
    }
}

bool CConverterNode::LoadChild(const XmlElement& child, CBuilder& builder) {
    return m_Conversion.LoadChild(child, builder) || CFloatNodeBase::LoadChild(child, builder);
}

double CConverterNode::DoReadFloat(bool ignoreCache) {
    // A cache hit skips both the linked node and the formula. Otherwise ignoreCache is handed on
    // to the raw value and to the formula's variables alike.
    if (UseCache(ignoreCache))
        return m_CachedFloat;
    double value = m_Conversion.From(m_Conversion.ReadRaw(ignoreCache), ignoreCache);
    if (Cacheable()) {
        m_CachedFloat = value;
        // The value is stored before it is marked valid, and only if the node may cache at all.
        m_ValueValid = true;
    }
    return value;
}

void CConverterNode::DoWriteFloat(double value) {
    m_Conversion.Write(value);
}

double CConverterNode::DoMinFloat() {
    double low, high;
    // low and high are left unset when Limits returns false, so they may be read only after it
    // returned true.
    return m_Conversion.Limits(low, high, false) ? low : CFloatNodeBase::DoMinFloat();
}

double CConverterNode::DoMaxFloat() {
    double low, high;
    return m_Conversion.Limits(low, high, false) ? high : CFloatNodeBase::DoMaxFloat();
}

bool CIntConverterNode::LoadChild(const XmlElement& child, CBuilder& builder) {
    return m_Conversion.LoadChild(child, builder) || CIntegerNodeBase::LoadChild(child, builder);
}

int64_t CIntConverterNode::DoReadInt(bool ignoreCache) {
    if (UseCache(ignoreCache))
        return m_CachedInt;
    // Stays in int64 from the raw read to the result, unlike the float converter.
    int64_t value = m_Conversion.FromInt(m_Conversion.ReadRawInt(ignoreCache), ignoreCache);
    if (Cacheable()) {
        m_CachedInt = value;
        m_ValueValid = true;
    }
    return value;
}

void CIntConverterNode::DoWriteInt(int64_t value) {
    m_Conversion.WriteInt(value);
}

int64_t CIntConverterNode::DoMinInt() {
    double low, high;
    int64_t result = 0;
    // Limits delivers doubles, so the bound must also fit back into int64. If either step fails,
    // the node reports the full int64 range on this side.
    if (m_Conversion.Limits(low, high, true) && DoubleToInt64(low, result))
        return result;
    return std::numeric_limits<int64_t>::min();
}

int64_t CIntConverterNode::DoMaxInt() {
    double low, high;
    int64_t result = 0;
    if (m_Conversion.Limits(low, high, true) && DoubleToInt64(high, result))
        return result;
    return std::numeric_limits<int64_t>::max();
}

} // namespace GenApi_3_1::detail
