// The software gain and exposure controller of a camera device element.
// Its controller state and calculation belong to the camera auto control.
#pragma once

namespace zk {

class CAutoGain {
public:
    CAutoGain() = default;
    virtual ~CAutoGain() = default;
    CAutoGain(const CAutoGain&) = delete;
    CAutoGain& operator=(const CAutoGain&) = delete;
};

} // namespace zk
