// The names a SwissKnife or converter formula may use: pVariable (a node's
// value, or with a suffix its .Min, .Max, .Inc, .AccessMode, .Visibility,
// .CachingMode or .Entry.<name>), Constant and Expression, plus the converter's
// TO and FROM.
#pragma once

#include <string>
#include <vector>

#include "Formula.h"

namespace GenApi_3_1::detail {

class CBuilder;
class CNodeImpl;
struct XmlElement;

class CFormulaVariables final : public FormulaSymbols {
public:
    explicit CFormulaVariables(CNodeImpl& owner)
        : m_Owner(owner) {}

    bool LoadChild(const XmlElement& child, CBuilder& builder, bool integerConstants);
    // Checks the suffixes once the nodes are known (.Entry.<name> must name an entry).
    void Finalize(CBuilder& builder);
    FormulaSymbol Resolve(std::string_view name) const override;

    // Names bound to values the caller supplies (TO, FROM); returns their index.
    int AddSpecial(const std::string& name);

    // Reads a variable, with the caller's values for the special names.
    class Reader final : public FormulaReader {
    public:
        Reader(CFormulaVariables& variables, bool ignoreCache)
            : m_Vars(variables)
            , m_IgnoreCache(ignoreCache) {}
        int64_t ReadInt(int variable) override;
        double ReadFloat(int variable) override;
        double special = 0; // value of the special name
        int64_t specialInt = 0;

    private:
        CFormulaVariables& m_Vars;
        bool m_IgnoreCache;
    };

private:
    enum class Facet { Value, Min, Max, Inc, AccessMode, Visibility, CachingMode, Entry };
    struct Variable {
        std::string name; // as the formula writes it
        CNodeImpl* node = nullptr;
        Facet facet = Facet::Value;
        std::string entry; // for .Entry.<name>
        int64_t entryValue = 0;
    };
    struct Named {
        std::string name;
        std::string text;
    };

    int64_t ReadVariableInt(const Variable& v, bool ignoreCache);
    double ReadVariableFloat(const Variable& v, bool ignoreCache);

    CNodeImpl& m_Owner;
    std::vector<Variable> m_Variables;
    std::vector<std::string> m_Specials;
    std::vector<FormulaSymbol> m_ConstantValues;
    std::vector<std::string> m_ConstantNames;
    std::vector<Named> m_Expressions;
};

} // namespace GenApi_3_1::detail
