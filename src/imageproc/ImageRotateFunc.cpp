/*
 * Publishes the rotation switch and angle as properties and carries their values into each
 * request's own CFltRotate. Prepare switches the filter and, when it is on, stores the output
 * format and angle in it. SetupRequestBuffer relies on those stored values to size the
 * destination, and Execute runs the filter before handing the request to the next step.
 */
#include "imageproc/ImageRotateFunc.h"

#include "driver/Driver.h"
#include "driver/ProcHead.h"
#include "foundation/LogMsgWriter.h"
#include "foundation/MethodGuards.h"
#include "imageproc/GeometryStepSupport.h"

#include <cmath>
#include <string>
#include <vector>

namespace zk {
namespace {

using namespace geometry;

int32_t Handler(const zkPropCallContext* c, zkPropValue* p, int32_t n, zkPropValue* r) noexcept {
    return ObjectHandlerCallEx(&CImageRotateFunc::PropertyChanged, c, p, n, r);
}

} // namespace

CImageRotateFunc::CImageRotateFunc(CDriver* driver)
    : CImageProcFunc(driver, "Rotation", slImageProcessing) {
    CreateHandlerMethod("RotationPropHandler@ii", &Handler);
    CreateStepList("Rotation", kPosition,
                   "Features of this filter will allow to rotate the image before passing it back to the "
                   "application");
    PropertyDefinition enable;
    enable.index = kEnable;
    enable.name = "RotationEnable";
    enable.translations = {{"Off", 0}, {"On", 1}};
    enable.documentation = "Enables the filter";
    enable.representation = 3;
    const uint32_t enableProperty = CreateStepProperty(enable);
    PropertyDefinition angle;
    angle.index = kAngle;
    angle.name = "RotationAngle";
    angle.kind = ZKPROP_KIND_DOUBLE;
    angle.format = "%.3f";
    angle.limited = true;
    angle.minimum = 0.0;
    angle.maximum = 360.0;
    angle.defaultValue = 90.0;
    angle.documentation = "Defines the desired rotation value in degrees (counterclockwise)";
    CreateStepProperty(angle);
    // Only the switch gets the handler, since a new angle changes no visibility. It is attached
    // once both properties exist, because the handler touches the angle too.
    AttachHandler(enableProperty);
    // A new setting shows the angle only once the rotation is switched on.
    PropertyChanged(enableProperty);
}

CImageRotateFunc::~CImageRotateFunc() = default;

CFuncObj::CFuncObjData* CImageRotateFunc::CreateData() {
    return new CData(*this);
}

CFltRotate& CImageRotateFunc::Filter(CProcHead* request) {
    auto* data = &RequestData<CData>(request);
    return data->filter;
}

int32_t CImageRotateFunc::PropertyChanged(uint32_t component) {
    try {
        // The handler knows only the changed property, so both positions are reached from the
        // first component of the list that owns it.
        const uint32_t first = FirstOfOwner(component);
        // Only the value 1 (On) shows the angle; any other value hides it.
        SetHidden(At(first, kAngle), ReadIntProperty(At(first, kEnable)) != 1);
    } catch (const Ezk& e) {
        GetLogWriter()->writeError("%s failed (exception: %s(%d))\n", "zk::CImageRotateFunc::PropertyChanged",
                                   e.getMessage().c_str(), e.getErrorCode());
    }
    return 0;
}

int32_t CImageRotateFunc::Prepare(CProcHead* request) {
    CData& data = RequestData<CData>(request);
    CFltRotate& filter = data.filter;
    const bool enabled = KeptSettingInt(request, data.kept, kEnable) != 0;
    // A rotation that is off leaves the request's acceptable formats alone.
    if (enabled) {
        std::vector<int32_t> previous;
        SetFormatList(request, {filter.GetSupportedFormats().begin(), filter.GetSupportedFormats().end()},
                      previous);
    }
    // Called with false as well, so that a filter used before does not stay switched on.
    if (filter.SetActive(enabled))
        ++request->GetChainData().outputBufferSteps;
    // The base call sits after the format list is narrowed and before currentPixelFormat is read.
    // On a nonzero status the filter keeps its former output format and angle.
    if (const int32_t status = CFuncObj::Prepare(request); status != 0)
        return status;
    if (!enabled)
        return 0;
    // The image leaves in the pixel format it arrives in; rotation changes only its size and
    // content.
    filter.SetOutputFormat(request->GetChainData().currentPixelFormat);
    // Read anew for each enabled request; only the switch goes through data.kept.
    const double angle = ReadDoubleProperty(GetRequestProperty(request, kAngle));
    // The store keeps the angle inside 0 .. 360; anything else (NaN) has no
    // bounding box, and the filter then fails the image instead.
    filter.angle = angle;
    return 0;
}

int32_t CImageRotateFunc::Execute(CProcHead* request) {
    // The switch is not tested here; an inactive filter is passed to ExecuteFilter too.
    ExecuteFilter(this, request, Filter(request));
    return ExecuteNext(request);
}

int32_t CImageRotateFunc::SetupRequestBuffer(CProcHead* request) {
    CFltRotate& filter = Filter(request);
    CImageLayout2D* layout = request->GetImageLayout();
    // Without a layout there is nothing to resize, and a NaN or infinite angle gives no usable
    // size.
    if (filter.IsActive() && layout && std::isfinite(filter.angle)) {
        int width = 0, height = 0;
        // For example, a 640 x 480 image turned by 90 degrees has a bounding box of 480 x 640.
        filter.GetOutputDimension(layout, &width, &height);
        GetDriver()->InstallLayoutBuffer(layout, layout->GetPixelFormat(), width, height, 0, 0, 0, 0, false);
    }
    // Runs whether or not the layout was replaced above.
    return CFuncObj::SetupRequestBuffer(request);
}

} // namespace zk
