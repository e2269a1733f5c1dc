// The parameter query and setting of the driver library: what DriverGetParam
// and DriverSetParam do. The exports build one configurator on their stack
// per call; it keeps nothing but the log writer it reports to.
//
//   DriverConfigurator                                  every parameter: -2120
//     DriverConfiguratorWithCustomFeatureListSupport    sets parameter 2
//       DriverConfiguratorTorvane                       answers 0, 3 and 4
//
// GetParam and SetParam are the guards: a failure inside becomes a status
// and a log line, nothing is thrown out of them.
//
// Thread safety: a configurator is used by one call on one thread; the
// library-wide values it reads and writes are the exports' (DriverExports.h).
#pragma once

#include <cstddef>
#include <cstdint>

namespace zk {

class LogMsgWriter;

// The record the parameter functions exchange with the host: type code,
// 4 unused bytes, value.
struct DriverParamValue {
    uint32_t type;
    uint32_t unused;
    uint32_t value;
};
static_assert(sizeof(DriverParamValue) == 12);

// Status codes of the parameter functions and of the exports.
constexpr int32_t kDriverStatusDeviceNotFound = -2100;
constexpr int32_t kDriverStatusInvalidParameter = -2108;
constexpr int32_t kDriverStatusNoData = -2112;
constexpr int32_t kDriverStatusNotSupported = -2120;

// Type codes of DriverParamValue.
constexpr uint32_t kDriverParamTypeBool = 5;
constexpr uint32_t kDriverParamTypeHandle = 6;

// Parameter numbers.
constexpr uint32_t kDriverParamConstantTrue = 0;
constexpr uint32_t kDriverParamCustomFeatureList = 2;
constexpr uint32_t kDriverParamConstantTrue2 = 3;
constexpr uint32_t kDriverParamDeviceInUse = 4;

class DriverConfigurator {
public:
    explicit DriverConfigurator(LogMsgWriter* log)
        : log_(log) {}
    virtual ~DriverConfigurator() = default;
    DriverConfigurator(const DriverConfigurator&) = delete;
    DriverConfigurator& operator=(const DriverConfigurator&) = delete;

    int32_t GetParam(uint32_t hostContext, uint32_t param, DriverParamValue* in, size_t inSize,
                     DriverParamValue* out, size_t outSize) noexcept;
    // Null data: -2112, whatever the parameter.
    int32_t SetParam(uint32_t hostContext, uint32_t param, DriverParamValue* data, size_t size) noexcept;

protected:
    virtual int32_t DoGetParam(uint32_t hostContext, uint32_t param, DriverParamValue* in, size_t inSize,
                               DriverParamValue* out, size_t outSize);
    virtual int32_t DoSetParam(uint32_t hostContext, uint32_t param, DriverParamValue* data, size_t size);

    LogMsgWriter* Log() const { return log_; }

private:
    LogMsgWriter* log_;
};

// Parameter 2: the list below which the library publishes its library-wide
// lists (a record of type 6 holding a list handle).
class DriverConfiguratorWithCustomFeatureListSupport : public DriverConfigurator {
public:
    using DriverConfigurator::DriverConfigurator;

protected:
    int32_t DoSetParam(uint32_t hostContext, uint32_t param, DriverParamValue* data, size_t size) override;
};

// Parameters 0 and 3: constant true. Parameter 4: whether the device whose
// list handle `in` holds is in use.
class DriverConfiguratorTorvane : public DriverConfiguratorWithCustomFeatureListSupport {
public:
    using DriverConfiguratorWithCustomFeatureListSupport::DriverConfiguratorWithCustomFeatureListSupport;

protected:
    int32_t DoGetParam(uint32_t hostContext, uint32_t param, DriverParamValue* in, size_t inSize,
                       DriverParamValue* out, size_t outSize) override;

private:
    int32_t AnswerTrue(uint32_t param, DriverParamValue* out, size_t outSize);
    int32_t AnswerInUse(DriverParamValue* in, size_t inSize, DriverParamValue* out, size_t outSize);
};

} // namespace zk
