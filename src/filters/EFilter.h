// The exceptions of the image filters. Filters catch EFilter; the filter
// frame (zk::CFltBase::Execute) catches every zk::Ezk.
#pragma once

#include "foundation/Ezk.h"

#include <string>

namespace zk {

class EFilter : public Ezk {
public:
    using Ezk::Ezk;
};

// A missing input layout or an input format the filter does not accept; the
// message is the filter's name.
class EInvalidInputFormat : public EFilter {
public:
    static constexpr int kCode = -4000;
    explicit EInvalidInputFormat(const std::string& message)
        : EFilter(message, kCode) {}
};

// An output format the filter cannot produce.
class EInvalidOutputFormat : public EFilter {
public:
    static constexpr int kCode = -4001;
    explicit EInvalidOutputFormat(const std::string& message)
        : EFilter(message, kCode) {}
};

// Any internal failure of a pixel routine.
class EImageProcessing : public EFilter {
public:
    static constexpr int kCode = -4002;
    explicit EImageProcessing(const std::string& message)
        : EFilter(message, kCode) {}
};

} // namespace zk
