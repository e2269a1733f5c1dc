#include "imageproc/ImageProcessingSteps.h"

#include "driver/ProcessingChain.h"
#include "imageproc/BayerConversionFunc.h"
#include "imageproc/BufferFunc.h"
#include "imageproc/ColorTwistFunc.h"
#include "imageproc/ImageFormatConvertFunc.h"
#include "imageproc/ImageProcFuncLUT.h"

namespace zk {

CFuncObj* CreateImageProcessingStep(int32_t key, CDriver* driver, int32_t bayerOption, CFuncObj*) {
    switch (key) {
    case cpFormatConvertInternal:
        return new CImageFormatConvertFuncInternal(driver);
    case cpLUT:
        return new CImageProcFuncLUT(driver);
    case cpBayer:
        return new CBayerConversionFunc(driver, bayerOption);
    case cpColorTwist:
        return new CColorTwistFunc(driver);
    case cpFormatConvert:
        return new CImageFormatConvertFuncWithProperties(driver);
    case cpBuffer:
        return new CBufferFunc(driver);
    default:
        return nullptr;
    }
}

} // namespace zk
