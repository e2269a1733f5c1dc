/*
 * Turns a processing-chain key into a newly allocated step object. One switch holds the whole
 * mapping, so a step joins the build through its header above and one case below. No state is
 * kept, so two calls with the same key give two separate objects.
 */
#include "imageproc/ImageProcessingSteps.h"

#include "driver/ProcessingChain.h"
#include "imageproc/BayerConversionFunc.h"
#include "imageproc/BufferFunc.h"
#include "imageproc/ChannelSplitFunc.h"
#include "imageproc/ColorTwistFunc.h"
#include "imageproc/DecouplerFunc.h"
#include "imageproc/DefectivePixelsFunc.h"
#include "imageproc/FormatReinterpreterFunc.h"
#include "imageproc/GainOffsetKneeFunc.h"
#include "imageproc/ImageFormatConvertFunc.h"
#include "imageproc/ImageProcFuncLUT.h"
#include "imageproc/ImageRotateFunc.h"
#include "imageproc/MirrorFunc.h"
#include "imageproc/PixelCorrectionFunc.h"
#include "imageproc/PolarizedDataExtractionFunc.h"
#include "imageproc/SoftScalerFunc.h"
#include "imageproc/WatermarkFunc.h"

namespace zk {

// Only the cpBayer case uses bayerOption and only the cpDecoupler case uses bufferStep; the other
// keys ignore both.
CFuncObj* CreateImageProcessingStep(int32_t key, CDriver* driver, int32_t bayerOption, CFuncObj* bufferStep) {
    switch (key) {
    case cpFormatConvertInternal:
        return new CImageFormatConvertFuncInternal(driver);
    case cpDecoupler:
        // The pointer is passed on as given, null included, so the buffer step has to be created
        // before the decoupler that is to use it.
        return new CDecouplerFunc(driver, bufferStep);
    case cpDefectivePixels:
        return new CDefectivePixelsFunc(driver);
    case cpDarkCurrent:
        return new CDarkCurrentFunc(driver);
    case cpFlatField:
        return new CFlatFieldFunc(driver);
    case cpGainOffsetKnee:
        return new CImageProcFuncGainOffsetKnee(driver);
    case cpLUT:
        return new CImageProcFuncLUT(driver);
    case cpBayer:
        return new CBayerConversionFunc(driver, bayerOption);
    case cpColorTwist:
        return new CColorTwistFunc(driver);
    case cpFormatConvert:
        // A different class from the one for cpFormatConvertInternal; the two keys are not
        // interchangeable.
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
        // An unknown key is an ordinary result here, neither logged nor thrown.
        return nullptr;
    }
}

} // namespace zk
