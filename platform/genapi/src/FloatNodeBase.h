// IFloat for every float node type (Float, FloatReg, SwissKnife, Converter).
#pragma once

#include <limits>
#include <string>
#include <vector>

#include "Node.h"
#include "genapi/IFloat.h"

namespace GenApi_3_1::detail {

// Node types fit in through the Do hooks: a subclass supplies DoReadFloat and DoWriteFloat, and
// narrows DoMinFloat and DoMaxFloat when its storage holds less than a full double.
class CFloatNodeBase : public CValueNodeImpl, public virtual IFloat {
public:
    using CValueNodeImpl::CValueNodeImpl;

    void SetValue(double Value, bool Verify = true) override;
    double GetValue(bool Verify = false, bool IgnoreCache = false) override;
    // Uses the defaults of GetValue, so the value is not verified and a cached one is acceptable.
    double operator()() override { return GetValue(); }
    double GetMin() override;
    double GetMax() override;
    bool HasInc() override;
    EIncMode GetIncMode() override;
    double GetInc() override;
    double_autovector_t GetListOfValidValues(bool bounded = true) override;
    ERepresentation GetRepresentation() override;
    gcstring GetUnit() const override { return m_Unit; }
    EDisplayNotation GetDisplayNotation() const override { return m_DisplayNotation; }
    int64_t GetDisplayPrecision() const override { return m_DisplayPrecision; }
    void ImposeMin(double Value) override;
    void ImposeMax(double Value) override;

    EInterfaceType PrincipalInterface() const override { return intfIFloat; }
    bool LoadChild(const XmlElement& child, CBuilder& builder) override;
    bool IsFloatNative() const override { return true; }

protected:
    std::string DoToString(bool verify, bool ignoreCache) override;
    void DoFromString(const std::string& text, bool verify) override;
    // An undefined representation is reported as PureNumber, so m_Representation itself still
    // tells whether one was set.
    virtual ERepresentation DoRepresentation() {
        return m_Representation == _UndefinedRepresentation ? PureNumber : m_Representation;
    }
    // Integer view of a float node: rounded to nearest.
    int64_t DoReadInt(bool ignoreCache) override;
    // The conversion is exact up to 2^53 in magnitude; beyond that the nearest double is written,
    // so 9007199254740993 goes out as 9007199254740992.
    void DoWriteInt(int64_t value) override { DoWriteFloat(static_cast<double>(value)); }
    int64_t DoMinInt() override;
    int64_t DoMaxInt() override;
    // The lower bound is -max(), because min() of a floating type is its smallest positive normal
    // value.
    double DoMinFloat() override { return -std::numeric_limits<double>::max(); }
    double DoMaxFloat() override { return std::numeric_limits<double>::max(); }

    double EffectiveMin();
    double EffectiveMax();
    void Verify(double value);
    void Set(double value, bool verify);

    std::string m_Unit;
    ERepresentation m_Representation = _UndefinedRepresentation;
    EDisplayNotation m_DisplayNotation = fnAutomatic;
    int64_t m_DisplayPrecision = 6;
    // The imposed limits start as the widest finite range, so in this state they exclude no finite
    // value.
    double m_ImposedMin = -std::numeric_limits<double>::max();
    double m_ImposedMax = std::numeric_limits<double>::max();
};

} // namespace GenApi_3_1::detail
