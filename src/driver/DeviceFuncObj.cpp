#include "driver/DeviceFuncObj.h"

#include "driver/Driver.h"
#include "driver/ImageBufferPixelFormat.h"
#include "foundation/ComponentException.h"
#include "foundation/LogMsgWriter.h"
#include "foundation/MethodGuards.h"
#include "foundation/PropertyAccess.h"

namespace zk {

CDeviceFuncObj::CDeviceFuncData::CDeviceFuncData()
    : first(ibpfMono8)
    , second(ibpfMono8) {}

CDeviceFuncObj::CDeviceFuncData::~CDeviceFuncData() = default;

CDeviceFuncObj::CDeviceFuncObj(CDriver* driver)
    : CFuncObj(driver, "Device") {}

CDeviceFuncObj::~CDeviceFuncObj() {
    for (uint32_t* registration : {&readCallback_, &secondCallback_}) {
        if (*registration != kInvalidHandle)
            zkPropLib::UnregisterCallback(*registration, ZKPROP_ACCESS_DRIVER);
        *registration = kInvalidHandle;
    }
    transferFormats_.clear();
}

int32_t CDeviceFuncObj::DeviceControl(int32_t, const uint64_t*, int32_t) {
    return 0;
}

int32_t CDeviceFuncObj::UpdateListVisibility() {
    CDriver* driver = GetDriver();
    if (!driver)
        return 0;
    for (const uint32_t list : driver->GetSwitchableLists()) {
        const uint32_t first = GetFirstChild(list);
        const uint32_t toggle = (first & 0xFFFF0000u) | 0u;
        const uint32_t shown = (first & 0xFFFF0000u) | 1u;
        const bool on = ReadIntProperty(toggle) == 1;
        ChangeComponentFlags(shown, on ? 0 : 1, ZKPROP_FLAG_INVISIBLE);
    }
    return 0;
}

void CDeviceFuncObj::RequestUnlocked(CProcHead*) {}

void CDeviceFuncObj::RequestDoneWithoutCapture(CProcHead*) {}

int32_t CDeviceFuncObj::OnDigitalInputsRead(uint32_t) {
    return 0;
}

int32_t CDeviceFuncObj::OnPropertyChanged(uint32_t) {
    return 0;
}

int32_t CDeviceFuncObj::SaveSettings(uint32_t list, const std::string& name, int32_t flags, int32_t mode) {
    ListCall106ByName(list, name, flags, mode);
    return 0;
}

int32_t CDeviceFuncObj::LoadSettings(uint32_t list, const std::string& name, int32_t flags, int32_t mode) {
    ListCall113ByName(list, name, flags | 0x8000, mode);
    return 0;
}

int32_t CDeviceFuncObj::AcquisitionStartHandler(const zkPropCallContext*, zkPropValue*, int32_t) {
    return kNotAvailable;
}

int32_t CDeviceFuncObj::AcquisitionStopHandler(const zkPropCallContext*, zkPropValue*, int32_t) {
    return kNotAvailable;
}

int32_t CDeviceFuncObj::ReadDefectivePixelDataFromDevice(std::vector<int32_t>&, std::vector<int32_t>&) {
    return kNotAvailable;
}

int32_t CDeviceFuncObj::WriteDataDefectivePixelToDevice(const std::vector<int32_t>&,
                                                        const std::vector<int32_t>&) {
    return kNotAvailable;
}

int32_t CDeviceFuncObj::GetDefectivePixelMaxCount(uint32_t& count) {
    count = kDefaultDefectivePixelMaxCount;
    return 0;
}

int32_t CDeviceFuncObj::UpdateFirmware() {
    return kNoFirmwareUpdate;
}

uint32_t CDeviceFuncObj::GetOrCreateCallbackHandle(void* context, uint32_t& place,
                                                   zkPropCallbackFn function) {
    if (place != kInvalidHandle)
        return place;
    zkPropValue record{};
    record.kind = ZKPROP_KIND_POINTER;
    record.v.p = context;
    uint32_t registration = kInvalidHandle;
    const int32_t status = zkPropLib::RegisterCallback(ZKPROP_CALLBACK_READ, function, &record, 1,
                                                       &registration, ZKPROP_ACCESS_DRIVER);
    if (status != 0) {
        const uint32_t none = kInvalidHandle;
        ThrowComponentException(none, status);
    }
    place = registration;
    return place;
}

void CDeviceFuncObj::AddTransferPixelFormat(int32_t pixelFormat) {
    if (!transferFormats_.insert(pixelFormat).second)
        return;
    if (pixelFormatProperty_ != kInvalidHandle)
        AddTranslationEntry(pixelFormatProperty_,
                            CImageLayout2D::GetPixelFormatAsString_Stripped(pixelFormat), pixelFormat);
}

uint32_t CDeviceFuncObj::CreatePixelFormatProperty(uint32_t& out, uint32_t list, uint16_t index) {
    if (pixelFormatProperty_ != kInvalidHandle) {
        out = pixelFormatProperty_;
        return out;
    }
    CreateProperty(list, out, "PixelFormat", ZKPROP_KIND_INT32, 7, 1, "", index);
    AddTranslationEntry(out, "Auto", -1);
    WriteIntProperty(out, -1);
    SetComponentDocString(out,
                          "Defines the transfer pixel format from the capture device into the host systems "
                          "memory. This can differ from the pixel format delivered to the user application "
                          "if needed.");
    pixelFormatProperty_ = out;
    return out;
}

uint32_t CDeviceFuncObj::CreateImageRequestTimeoutProperty(uint32_t& out, uint32_t list, uint16_t index) {
    CreateProperty(list, out, "ImageRequestTimeout_ms", ZKPROP_KIND_INT32, 7, 1, "%d ms", index);
    WriteIntProperty(out, 0, ZKPROP_INDEX_MIN);
    WriteIntProperty(out, 2147483647, ZKPROP_INDEX_MAX);
    WriteIntProperty(out, 1, ZKPROP_INDEX_STEP);
    WriteIntProperty(out, 0);
    SetComponentVisibility(out, 1);
    SetComponentRepresentation(out, 2);
    SetComponentDocString(
        out,
        "Defines the timeout for the request in ms. Once the timeout has elapsed the request object is "
        "returned to the user even if no data has been captured into it. The timespan taken into account "
        "for the measurement starts when the driver begins to capture data into this particular buffer! So "
        "when queuing 4 buffers with a timeout of 3000 ms each and no data being transmitted by the device "
        "will cause the last buffer to time out 3000*4 = 12000 ms AFTER the buffer has been queued and the "
        "acquisition has been started. A timeout of 0 never elapses.");
    return out;
}

uint32_t CDeviceFuncObj::CreateYesNoProperty(uint32_t& out, uint32_t list, const std::string& name,
                                             uint16_t index, int32_t value,
                                             const std::string& documentation) {
    CreateProperty(list, out, name, ZKPROP_KIND_INT32, 7, 1, "", index);
    AddTranslationEntry(out, "No", 0);
    AddTranslationEntry(out, "Yes", 1);
    WriteIntProperty(out, value);
    SetComponentRepresentation(out, 3);
    SetComponentVisibility(out, 2);
    SetComponentDocString(out, documentation);
    return out;
}

int32_t CDeviceFuncObj::DigitalInputsReadCallback(uint32_t component, const zkPropValue* context,
                                                  int32_t contextCount, const zkPropValue*, int32_t) {
    return ObjectHandlerCall(&CDeviceFuncObj::OnDigitalInputsRead, component, context, contextCount);
}

int32_t CDeviceFuncObj::UpdateFirmwareStub(const zkPropCallContext* call, zkPropValue* params, int32_t count,
                                           zkPropValue* result) {
    return ObjectHandlerCall(&CDeviceFuncObj::UpdateFirmwareEntry, call, params, count, result);
}

int32_t CDeviceFuncObj::UpdateFirmwareEntry(const zkPropCallContext*, zkPropValue*, int32_t, zkPropValue*) {
    return UpdateFirmware();
}

} // namespace zk
