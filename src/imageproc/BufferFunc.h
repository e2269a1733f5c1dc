// The tail of every processing chain. After the processing steps have run on
// a captured request it makes sure the image lies in memory that may be
// handed to the application (a ring-pool block is copied out, and so is an
// image the application supplied a buffer for), publishes that layout in the
// request's "Image" list, records its result and hands the request to the
// driver's worker.
//
// A copy that fails, or an application buffer too small for the image, is
// recorded as Failed; the request still reaches the worker, with the result
// "Not enough memory for the requested image" (0x80000002) for a buffer too
// small and "The request couldn't be processed(internal error)"
// (0x80000000) for any other failure of a capture that was OK. Nothing is
// written past a buffer's capacity.
//
// Thread safety: Execute runs on the thread that executes the chain (the
// device's post-processing thread or the decoupler's); the request's result
// map is written under the request's lock.
#pragma once

#include "driver/FuncObj.h"
#include "driver/ImageLayout.h"

#include <cstdint>

namespace zk {

class CBufferFunc : public CFuncObj {
public:
    // Result codes the step hands on when it cannot deliver the image.
    static constexpr int32_t kResultNotEnoughMemory = static_cast<int32_t>(0x80000002u);
    static constexpr int32_t kResultInternalError = static_cast<int32_t>(0x80000000u);

    // Per request: the layout that receives an image leaving the ring pool.
    class CData : public CFuncObjData {
    public:
        CData();
        ~CData() override;
        CImageLayout2D destination;
    };

    explicit CBufferFunc(CDriver* driver);
    ~CBufferFunc() override;

    int32_t Execute(CProcHead* request) override;
    CFuncObjData* CreateData() override;

private:
    // Moves the image where the application gets it and publishes it.
    // Throws what the installation, the copy or the publication throws.
    void Deliver(CProcHead* request, CImageLayout2D* current);
};

} // namespace zk
