// Converter (float) and IntConverter (integer): a value that maps to and from
// another node's value through two formulas. FormulaFrom gives the value from
// the other node's (named TO); FormulaTo gives what to write there from the
// value (named FROM). The limits are the other node's limits mapped through
// FormulaFrom, ordered by the Slope.
#pragma once

#include "FloatNodeBase.h"
#include "Formula.h"
#include "FormulaVariables.h"
#include "IntegerNodeBase.h"

namespace GenApi_3_1::detail {

// The part both converters share.
class CConversion {
public:
    explicit CConversion(CNodeImpl& owner)
        : m_Owner(owner)
        , m_ToVars(owner)
        , m_FromVars(owner) {}

    bool LoadChild(const XmlElement& child, CBuilder& builder);
    void Finalize(CBuilder& builder, bool integerMode);

    double From(double raw, bool ignoreCache);
    int64_t FromInt(int64_t raw, bool ignoreCache);
    double ReadRaw(bool ignoreCache) { return m_pValue->ReadFloat(ignoreCache); }
    int64_t ReadRawInt(bool ignoreCache) { return m_pValue->ReadInt(ignoreCache); }
    void Write(double value);
    void WriteInt(int64_t value);
    // The limits mapped through FormulaFrom; false when the other node has no
    // limits or the mapping fails at one.
    bool Limits(double& low, double& high, bool integerMode);
    EAccessMode Access() { return m_pValue->Access(); }

private:
    CNodeImpl& m_Owner;
    // The same variables, seen by FormulaFrom (with TO) and FormulaTo (with FROM).
    CFormulaVariables m_ToVars;
    CFormulaVariables m_FromVars;
    CNodeImpl* m_pValue = nullptr;
    std::string m_TextTo, m_TextFrom;
    const XmlElement* m_ElementTo = nullptr;
    const XmlElement* m_ElementFrom = nullptr;
    CFormula m_FormulaTo, m_FormulaFrom;
    ESlope m_Slope = Automatic;
};

class CConverterNode final : public CFloatNodeBase {
public:
    explicit CConverterNode(CNodeMapImpl& map)
        : CFloatNodeBase(map, NodeKind::Converter)
        , m_Conversion(*this) {}

    bool LoadChild(const XmlElement& child, CBuilder& builder) override;
    void Finalize(CBuilder& builder) override { m_Conversion.Finalize(builder, false); }

protected:
    double DoReadFloat(bool ignoreCache) override;
    void DoWriteFloat(double value) override;
    double DoMinFloat() override;
    double DoMaxFloat() override;
    EAccessMode NaturalAccess() override { return m_Conversion.Access(); }

private:
    CConversion m_Conversion;
};

class CIntConverterNode final : public CIntegerNodeBase {
public:
    explicit CIntConverterNode(CNodeMapImpl& map)
        : CIntegerNodeBase(map, NodeKind::IntConverter)
        , m_Conversion(*this) {}

    bool LoadChild(const XmlElement& child, CBuilder& builder) override;
    void Finalize(CBuilder& builder) override { m_Conversion.Finalize(builder, true); }

protected:
    int64_t DoReadInt(bool ignoreCache) override;
    void DoWriteInt(int64_t value) override;
    int64_t DoMinInt() override;
    int64_t DoMaxInt() override;
    EAccessMode NaturalAccess() override { return m_Conversion.Access(); }

private:
    CConversion m_Conversion;
};

} // namespace GenApi_3_1::detail
