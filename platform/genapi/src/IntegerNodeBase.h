// IInteger for every integer node type (Integer, IntReg, MaskedIntReg,
// StructEntry, IntSwissKnife, IntConverter, IntKey, AdvFeatureLock,
// SmartFeature): access checks, range verification, text and limits over the
// engine views the concrete type supplies.
#pragma once

#include <limits>
#include <string>
#include <vector>

#include "Node.h"
#include "genapi/IInteger.h"

namespace GenApi_3_1::detail {

class CIntegerNodeBase : public CValueNodeImpl, public virtual IInteger {
public:
    using CValueNodeImpl::CValueNodeImpl;

    void SetValue(int64_t Value, bool Verify = true) override;
    int64_t GetValue(bool Verify = false, bool IgnoreCache = false) override;
    int64_t operator()() override { return GetValue(); }
    int64_t GetMin() override;
    int64_t GetMax() override;
    EIncMode GetIncMode() override;
    int64_t GetInc() override;
    int64_autovector_t GetListOfValidValues(bool bounded = true) override;
    ERepresentation GetRepresentation() override;
    gcstring GetUnit() const override { return m_Unit; }
    void ImposeMin(int64_t Value) override;
    void ImposeMax(int64_t Value) override;

    EInterfaceType PrincipalInterface() const override { return intfIInteger; }
    bool LoadChild(const XmlElement& child, CBuilder& builder) override;
    // The representation, for a node that shows this one's value (caller holds the lock).
    ERepresentation RepresentationView() { return DoRepresentation(); }

protected:
    std::string DoToString(bool verify, bool ignoreCache) override;
    void DoFromString(const std::string& text, bool verify) override;
    // The representation the node states, else what its value node states.
    virtual ERepresentation DoRepresentation() {
        return m_Representation == _UndefinedRepresentation ? PureNumber : m_Representation;
    }

    // Effective limits: the node's own, narrowed by ImposeMin/ImposeMax.
    int64_t EffectiveMin();
    int64_t EffectiveMax();
    void Verify(int64_t value);
    void Set(int64_t value, bool verify);

    std::string m_Unit;
    ERepresentation m_Representation = _UndefinedRepresentation;
    std::vector<int64_t> m_ValidValues; // the ValidValueSet, when given
    bool m_HasValidValues = false;
    int64_t m_ImposedMin = std::numeric_limits<int64_t>::min();
    int64_t m_ImposedMax = std::numeric_limits<int64_t>::max();
};

ERepresentation ParseRepresentation(const XmlElement& element, CBuilder& builder);

} // namespace GenApi_3_1::detail
