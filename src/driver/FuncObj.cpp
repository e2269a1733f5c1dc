#include "driver/FuncObj.h"

#include "driver/Driver.h"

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

int32_t CFuncObj::Prepare(CProcHead* request) {
    return prev_ ? prev_->Prepare(request) : 0;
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

size_t CFuncObj::GetDataCount() const {
    std::lock_guard<std::mutex> lock(dataLock_);
    return data_.size();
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
