// The mirror step ("Mirror"): flips the image top-down, left-right or both,
// with one mode for all channels ("Global") or a mode per channel
// ("ChannelBased"), through CFltMirror. The older single "MirrorMode"
// stays, hidden, and decides whenever the new properties ask for no
// mirroring and "MirrorModeGlobal" was never changed.
//
// Thread safety: the handler runs on the thread that writes a property and
// touches only the store; Prepare reads the store and the request's own
// filter. The work layout is shared by the filters of all requests, which
// the chain executes one after the other.
#pragma once

#include "driver/ImageLayout.h"
#include "filters/FltMirror.h"
#include "imageproc/ImageProcFunc.h"

#include <cstdint>

namespace zk {

class CImageProcFuncMirror : public CImageProcFunc {
public:
    // In "ImageProcessing".
    static constexpr uint16_t kDeprecatedModePosition = 8;
    static constexpr uint16_t kPosition = 9;
    // In "Mirror".
    enum : uint16_t { kOperationMode = 0, kModeGlobal = 1, kChannels = 2 };

    using CData = CStepFilterData<CFltMirror>;

    explicit CImageProcFuncMirror(CDriver* driver);
    ~CImageProcFuncMirror() override;

    int32_t Prepare(CProcHead* request) override;
    int32_t Execute(CProcHead* request) override;
    void Close() override;
    CFuncObjData* CreateData() override;

    // Shows the modes the operation mode uses; logs a store failure and
    // returns 0.
    int32_t MirrorOperationModeChanged(uint32_t component);

    // The three channel modes the request's setting asks for; false when
    // the step has nothing to do.
    bool ChooseChannelModes(CProcHead* request, uint32_t modes[3]) const;

private:
    CImageLayout2D workLayout_;
};

} // namespace zk
