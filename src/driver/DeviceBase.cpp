#include "driver/DeviceBase.h"

#include "foundation/LogMsgWriter.h"
#include "foundation/PropertyAccess.h"

namespace zk {

DeviceBase::DeviceBase(uint32_t propertyList, LogMsgWriter* logWriter)
    : propertyList_(propertyList)
    , logWriter_(logWriter) {}

DeviceBase::~DeviceBase() = default;

uint32_t DeviceBase::GetEntry(uint16_t position) const {
    return GetListEntryHandle(GetListID(propertyList_), position);
}

LogMsgWriter* DeviceBase::GetLogWriter() const {
    return logWriter_ ? logWriter_ : &GlobalLogWriter();
}

bool DeviceBase::IsUserControlledImageProcessingEnabled() const {
    const uint32_t entry = GetEntry(kUserControlledImageProcessingEnable);
    return IsComponentValid(entry) && ReadIntProperty(entry) == 1;
}

} // namespace zk
