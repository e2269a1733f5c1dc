// SwissKnife (float arithmetic) and IntSwissKnife (64-bit integer
// arithmetic): a read-only value computed by a formula over other nodes.
#pragma once

#include "FloatNodeBase.h"
#include "Formula.h"
#include "FormulaVariables.h"
#include "IntegerNodeBase.h"

namespace GenApi_3_1::detail {

class CSwissKnifeNode final : public CFloatNodeBase {
public:
    explicit CSwissKnifeNode(CNodeMapImpl& map)
        : CFloatNodeBase(map, NodeKind::SwissKnife)
        , m_Vars(*this) {}

    bool LoadChild(const XmlElement& child, CBuilder& builder) override;
    void Finalize(CBuilder& builder) override;

protected:
    double DoReadFloat(bool ignoreCache) override;
    void DoWriteFloat(double) override;
    EAccessMode NaturalAccess() override { return RO; }

private:
    CFormulaVariables m_Vars;
    std::string m_Text;
    const XmlElement* m_FormulaElement = nullptr;
    CFormula m_Formula;
};

class CIntSwissKnifeNode final : public CIntegerNodeBase {
public:
    explicit CIntSwissKnifeNode(CNodeMapImpl& map)
        : CIntegerNodeBase(map, NodeKind::IntSwissKnife)
        , m_Vars(*this) {}

    bool LoadChild(const XmlElement& child, CBuilder& builder) override;
    void Finalize(CBuilder& builder) override;

protected:
    int64_t DoReadInt(bool ignoreCache) override;
    void DoWriteInt(int64_t) override;
    EAccessMode NaturalAccess() override { return RO; }

private:
    CFormulaVariables m_Vars;
    std::string m_Text;
    const XmlElement* m_FormulaElement = nullptr;
    CFormula m_Formula;
};

// Compiles a formula of a node, turning a compile error into a load error
// that names the node and the line.
CFormula CompileFormula(CBuilder& builder, const CNodeImpl& node, const XmlElement* element,
                        const std::string& text, bool integerMode, const FormulaSymbols& symbols);

} // namespace GenApi_3_1::detail
