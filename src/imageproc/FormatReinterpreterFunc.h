// The format reinterpreter step ("FormatReinterpreter"): declares the
// captured data to be of another format (mono data holding packed RGB or
// BGR pixels) or attaches or removes a Bayer parity, through
// CFltFormatReinterpreter. No pixel changes; only the buffer's description
// does, on the executed buffer. The request's prepared format stays the
// device's: every later step takes its pixel decisions from the layout
// that arrives.
//
// Thread safety: the handler runs on the thread that writes a property and
// touches only the store; Prepare reads the store and the request's own
// filter.
#pragma once

#include "filters/FltFormatReinterpreter.h"
#include "imageproc/ImageProcFunc.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace zk {

class CFormatReinterpreterFunc : public CImageProcFunc {
public:
    static constexpr uint16_t kPosition = 1;
    enum : uint16_t { kEnable = 0, kMode = 1, kBayerParity = 2 };

    using CData = CStepFilterData<CFltFormatReinterpreter>;

    explicit CFormatReinterpreterFunc(CDriver* driver);
    ~CFormatReinterpreterFunc() override;

    int32_t Prepare(CProcHead* request) override;
    int32_t Execute(CProcHead* request) override;
    CFuncObjData* CreateData() override;

    // Visibility of the mode and the parity; logs a store failure and
    // returns 0.
    int32_t PropertyChanged(uint32_t component);

    // The entries of "FormatReinterpreterMode" in the order they are added.
    static const std::vector<std::pair<std::string, int32_t>>& ModeEntries();

private:
    CFltFormatReinterpreter& Filter(CProcHead* request);
};

} // namespace zk
