#include "imageproc/ImageProcessingSteps.h"

#include "driver/ProcessingChain.h"
#include "imageproc/BufferFunc.h"

namespace zk {

CFuncObj* CreateImageProcessingStep(int32_t key, CDriver* driver, int32_t, CFuncObj*) {
    switch (key) {
    case cpBuffer:
        return new CBufferFunc(driver);
    default:
        return nullptr;
    }
}

} // namespace zk
