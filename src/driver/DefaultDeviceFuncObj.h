// A device element that answers every device operation with the base's
// default: it executes a request by handing it to the next element and
// delivers Mono8. It stands in for the device function objects of the
// interface layouts until a driver object creates one of those.
#pragma once

#include "driver/DeviceFuncObj.h"

namespace zk {

class CDefaultDeviceFuncObj : public CDeviceFuncObj {
public:
    explicit CDefaultDeviceFuncObj(CDriver* driver);
    ~CDefaultDeviceFuncObj() override;

    int32_t Execute(CProcHead* request) override;
    CFuncObjData* CreateData() override;
    uint32_t GetRawFormat(uint32_t settingList) override;
};

} // namespace zk
