#include "imageproc/ImageProcessingSteps.h"

#include "driver/ProcessingChain.h"
#include "imageproc/BufferFunc.h"
#include "imageproc/ChannelSplitFunc.h"
#include "imageproc/ColorTwistFunc.h"
#include "imageproc/FormatReinterpreterFunc.h"
#include "imageproc/ImageFormatConvertFunc.h"
#include "imageproc/ImageProcFuncLUT.h"
#include "imageproc/ImageRotateFunc.h"
#include "imageproc/MirrorFunc.h"
#include "imageproc/PolarizedDataExtractionFunc.h"
#include "imageproc/SoftScalerFunc.h"
#include "imageproc/WatermarkFunc.h"

namespace zk {

CFuncObj* CreateImageProcessingStep(int32_t key, CDriver* driver, int32_t, CFuncObj*) {
    switch (key) {
    case cpFormatConvertInternal:
        return new CImageFormatConvertFuncInternal(driver);
    case cpLUT:
        return new CImageProcFuncLUT(driver);
    case cpColorTwist:
        return new CColorTwistFunc(driver);
    case cpFormatConvert:
        return new CImageFormatConvertFuncWithProperties(driver);
    case cpFormatReinterpreter:
        return new CFormatReinterpreterFunc(driver);
    case cpPolarizedDataExtraction:
        return new CImageProcFuncPolarizedDataExtraction(driver);
    case cpMirror:
        return new CImageProcFuncMirror(driver);
    case cpSoftScaler:
        return new CSoftScalerFunc(driver);
    case cpChannelSplit:
        return new CImageProcFuncChannelSplit(driver);
    case cpWatermark:
        return new CImageProcFuncWatermark(driver);
    case cpRotation:
        return new CImageRotateFunc(driver);
    case cpBuffer:
        return new CBufferFunc(driver);
    default:
        return nullptr;
    }
}

} // namespace zk
