#include "driver/FuncObj.h"

#include "driver/Driver.h"
#include "driver/EDriver.h"
#include "driver/ImageBufferPixelFormat.h"
#include "driver/ProcHead.h"
#include "foundation/FormatString.h"

#include <algorithm>
#include <array>

namespace zk {

CFuncObj::CFuncObjData::~CFuncObjData() = default;

CFuncObj::CFuncObj(CDriver* driver, const std::string& name)
    : driver_(driver)
    , name_(name) {}

CFuncObj::~CFuncObj() {
    // Per-request data first, the highest number last, then the default data.
    for (auto& data : data_)
        data.reset();
    defaultData_.reset();
}

int32_t CFuncObj::ExecuteTrial(CProcHead* request) {
    return Execute(request);
}

int32_t CFuncObj::SetupRequestBuffer(CProcHead* request) {
    return next_ ? next_->SetupRequestBuffer(request) : 0;
}

void CFuncObj::InitExternalListAccess(uint32_t) {}

CFuncObj::CFuncObjData* CFuncObj::GetData(int32_t requestNumber) {
    std::lock_guard<std::mutex> lock(dataLock_);
    if (requestNumber == -1) {
        if (!defaultData_)
            defaultData_.reset(CreateData());
        return defaultData_.get();
    }
    if (requestNumber < 0)
        return nullptr;
    const size_t wanted = static_cast<size_t>(requestNumber);
    while (data_.size() <= wanted)
        data_.emplace_back(CreateData());
    return data_[wanted].get();
}

CFuncObj::CFuncObjData* CFuncObj::LookUpRequestData(CProcHead* request) {
    CFuncObjData* data = GetData(request->GetRequestNumber());
    if (data)
        request->KeepStepData(chainIndex_, this, data);
    return data;
}

size_t CFuncObj::GetDataCount() const {
    std::lock_guard<std::mutex> lock(dataLock_);
    return data_.size();
}

void CFuncObj::SetFormatList(CProcHead* request, const std::set<int32_t>& supported,
                             std::vector<int32_t>& previous) {
    std::vector<int32_t>& formats = request->GetChainData().acceptableFormats;
    previous = formats;
    formats.clear();
    for (const int32_t format : previous)
        if (supported.count(format) != 0)
            formats.push_back(format);
}

bool CFuncObj::IsFormatInList(CProcHead* request, int32_t format) {
    const std::vector<int32_t>& formats = request->GetChainData().acceptableFormats;
    return std::find(formats.begin(), formats.end(), format) != formats.end();
}

int32_t CFuncObj::ToBufferFormat(int32_t value) {
    // Values of the destination format property, 0 to 30; 11 and 12 name no
    // format.
    constexpr int32_t kNone = -2;
    static constexpr std::array<int32_t, 31> kFormats = {
        ibpfAuto,
        ibpfRaw,
        ibpfMono8,
        ibpfRGBx888Packed,
        ibpfYUV422Packed,
        ibpfRGBx888Planar,
        ibpfMono10,
        ibpfMono12,
        ibpfMono14,
        ibpfMono16,
        ibpfRGB888Packed,
        kNone,
        kNone,
        ibpfYUV422Planar,
        ibpfRGB101010Packed,
        ibpfRGB121212Packed,
        ibpfRGB141414Packed,
        ibpfRGB161616Packed,
        ibpfYUV422_UYVYPacked,
        ibpfMono12Packed_V2,
        ibpfYUV422_10Packed,
        ibpfYUV422_UYVY_10Packed,
        ibpfBGR888Packed,
        ibpfBGR101010Packed_V2,
        ibpfYUV444_UYVPacked,
        ibpfYUV444_UYV_10Packed,
        ibpfYUV444Packed,
        ibpfYUV444_10Packed,
        ibpfMono12Packed_V1,
        ibpfYUV411_UYYVYY_Packed,
        ibpfRGB888Planar,
    };
    if (value < 0 || value >= static_cast<int32_t>(kFormats.size()) || kFormats[value] == kNone)
        throw EInternalError(FormatString("Invalid input format detected in function %s(%d).\n",
                                          "zk::CFuncObj::ToBufferFormat", value));
    return kFormats[value];
}

LogMsgWriter* CFuncObj::GetLogWriter() const {
    return driver_ ? driver_->GetLogWriter() : nullptr;
}

void PointerVectorResize(CFuncObj& element, size_t count) {
    std::lock_guard<std::mutex> lock(element.dataLock_);
    while (element.data_.size() < count)
        element.data_.emplace_back(element.CreateData());
    while (element.data_.size() > count)
        element.data_.pop_back();
}

} // namespace zk
