#include "FloatNodeBase.h"

#include <algorithm>
#include <cmath>

#include "Builder.h"
#include "IntegerNodeBase.h"
#include "NodeMap.h"
#include "Text.h"
#include "Xml.h"
#include "genapi/Synch.h"

namespace GenApi_3_1::detail {

using GenICam::AutoLock;
using GenICam::GenericException;

bool CFloatNodeBase::LoadChild(const XmlElement& child, CBuilder& builder) {
    if (child.name == "Unit") {
        m_Unit = builder.Text(child);
    } else if (child.name == "Representation") {
        m_Representation = ParseRepresentation(child, builder);
    } else if (child.name == "DisplayNotation") {
        m_DisplayNotation = builder.Choice<EDisplayNotation>(
            child, {{"Automatic", fnAutomatic}, {"Fixed", fnFixed}, {"Scientific", fnScientific}});
    } else if (child.name == "DisplayPrecision") {
        m_DisplayPrecision = builder.Int(child);
    } else {
        return false;
    }
    return true;
}

int64_t CFloatNodeBase::DoReadInt(bool ignoreCache) {
    double value = DoReadFloat(ignoreCache);
    int64_t result = 0;
    if (!DoubleToInt64(value, result))
        Raise(OUT_OF_RANGE_EXCEPTION("%s does not fit a 64-bit integer", FormatDouble(value).c_str()));
    return result;
}

int64_t CFloatNodeBase::DoMinInt() {
    int64_t result = 0;
    return DoubleToInt64(DoMinFloat(), result) ? result : std::numeric_limits<int64_t>::min();
}

int64_t CFloatNodeBase::DoMaxInt() {
    int64_t result = 0;
    return DoubleToInt64(DoMaxFloat(), result) ? result : std::numeric_limits<int64_t>::max();
}

double CFloatNodeBase::EffectiveMin() {
    return std::max(MinFloat(), m_ImposedMin);
}

double CFloatNodeBase::EffectiveMax() {
    return std::min(MaxFloat(), m_ImposedMax);
}

void CFloatNodeBase::Verify(double value) {
    if (std::isnan(value))
        Raise(OUT_OF_RANGE_EXCEPTION("The value is not a number"));
    double min = EffectiveMin(), max = EffectiveMax();
    if (value < min)
        Raise(OUT_OF_RANGE_EXCEPTION("Value %s is below the minimum %s", FormatDouble(value).c_str(),
                                     FormatDouble(min).c_str()));
    if (value > max)
        Raise(OUT_OF_RANGE_EXCEPTION("Value %s is above the maximum %s", FormatDouble(value).c_str(),
                                     FormatDouble(max).c_str()));
    if (HasFloatInc()) {
        double inc = IncFloat();
        if (inc > 0) {
            double steps = (value - min) / inc;
            // Tolerates the rounding of decimal texts such as 0.1 steps.
            if (std::fabs(steps - std::round(steps)) > 1e-6 * std::max(1.0, std::fabs(steps)))
                Raise(OUT_OF_RANGE_EXCEPTION(
                    "Value %s is not the minimum %s plus a multiple of the increment %s",
                    FormatDouble(value).c_str(), FormatDouble(min).c_str(), FormatDouble(inc).c_str()));
        }
    }
}

void CFloatNodeBase::Set(double value, bool verify) {
    CheckWritable();
    if (verify)
        Verify(value);
    WriteFloat(value);
}

void CFloatNodeBase::SetValue(double Value, bool Verify) {
    return LockedNodeCall(*this, [&] { Set(Value, Verify); });
}

double CFloatNodeBase::GetValue(bool Verify, bool IgnoreCache) {
    return LockedNodeCall(*this, [&] {
        CheckReadable();
        double value = ReadFloat(IgnoreCache || Verify);
        if (Verify)
            this->Verify(value);
        return value;
    });
}

double CFloatNodeBase::GetMin() {
    return LockedNodeCall(*this, [&] { return EffectiveMin(); });
}
double CFloatNodeBase::GetMax() {
    return LockedNodeCall(*this, [&] { return EffectiveMax(); });
}
bool CFloatNodeBase::HasInc() {
    return LockedNodeCall(*this, [&] { return HasFloatInc(); });
}
EIncMode CFloatNodeBase::GetIncMode() {
    return LockedNodeCall(*this, [&] { return HasFloatInc() ? fixedIncrement : noIncrement; });
}
double CFloatNodeBase::GetInc() {
    return LockedNodeCall(*this, [&] { return IncFloat(); });
}
ERepresentation CFloatNodeBase::GetRepresentation() {
    return LockedNodeCall(*this, [&] { return DoRepresentation(); });
}

double_autovector_t CFloatNodeBase::GetListOfValidValues(bool) {
    return {};
}

void CFloatNodeBase::ImposeMin(double Value) {
    AutoLock lock(m_Map.MapLock());
    m_ImposedMin = Value;
    m_Map.NotifyChanged(*this, false);
}

void CFloatNodeBase::ImposeMax(double Value) {
    AutoLock lock(m_Map.MapLock());
    m_ImposedMax = Value;
    m_Map.NotifyChanged(*this, false);
}

std::string CFloatNodeBase::DoToString(bool verify, bool ignoreCache) {
    double value = ReadFloat(ignoreCache || verify);
    if (verify)
        Verify(value);
    return FormatDouble(value);
}

void CFloatNodeBase::DoFromString(const std::string& text, bool verify) {
    double value = 0;
    if (!ParseDouble(text, value))
        Raise(INVALID_ARGUMENT_EXCEPTION("'%s' is not a number", text.c_str()));
    Set(value, verify);
}

} // namespace GenApi_3_1::detail
