#include "driver/DefaultDeviceFuncObj.h"

#include "driver/ImageBufferPixelFormat.h"

namespace zk {

CDefaultDeviceFuncObj::CDefaultDeviceFuncObj(CDriver* driver)
    : CDeviceFuncObj(driver) {}

CDefaultDeviceFuncObj::~CDefaultDeviceFuncObj() = default;

int32_t CDefaultDeviceFuncObj::Execute(CProcHead* request) {
    return GetNext() ? GetNext()->Execute(request) : 0;
}

CFuncObj::CFuncObjData* CDefaultDeviceFuncObj::CreateData() {
    return new CDeviceFuncData();
}

uint32_t CDefaultDeviceFuncObj::GetRawFormat(uint32_t) {
    return ibpfMono8;
}

} // namespace zk
