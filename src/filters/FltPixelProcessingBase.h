// The base of the filters that turn multi-channel data into mono parts
// (channel split, polarisation data extraction): the input format the step
// records at prepare time, and the mono counterpart of a format.
#pragma once

#include "filters/FltBase.h"

#include <cstdint>
#include <string>

namespace zk {

class CFltPixelProcessingBase : public CFltBase {
public:
    explicit CFltPixelProcessingBase(const std::string& name)
        : CFltBase(name, false) {}
    ~CFltPixelProcessingBase() override = default;

    // A one-channel format itself (Mono12Packed_V1 stays so); otherwise the
    // mono format of its channel bit depth: 10, 12, 14, 16, else Mono8.
    static int GetMonoFormat(int pixelFormat);

    // The pixel format the request carries into the step; written by the
    // step when it prepares a request.
    int32_t inputFormat = -1;
};

} // namespace zk
