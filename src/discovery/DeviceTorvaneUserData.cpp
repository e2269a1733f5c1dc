// The user data of the maker's device families: reading the table from
// device memory, writing it back, and the lock of its memory section.
#include "discovery/DeviceTorvane.h"

#include "discovery/DeviceProperties.h"
#include "foundation/LogMsgWriter.h"
#include "foundation/PropertyAccess.h"
#include "zkGenTL/Consumer/GVCPTimeoutScope.h"
#include "zkGenTL/Consumer/GenTLProducerAdapter.h"

#include <chrono>
#include <thread>

namespace zk {
namespace {

constexpr uint32_t kUserDataWriteTimeoutMs = 5000;
constexpr int32_t kResultReadFailed = 12;
// The device needs this long after a lock or unlock of the section.
constexpr std::chrono::milliseconds kSectionSettleTime{1000};

bool HoldsUserData(uint32_t family) {
    return family == 0x10003 || (family >= 0x10005 && family <= 0x1000a) || family == 0x50000;
}

} // namespace

void DeviceTorvane::UpdatePropsCustom(const EnumeratedDeviceInfo&) {
    if (!HoldsUserData(familyCode_))
        return;
    std::vector<UserDataEntry> entries;
    const uint32_t size = GetUserDataMemorySize();
    if (size == 0) {
        // Old firmware keeps no table: nothing to read.
        InterpretUserData(nullptr, 0, entries);
        return;
    }
    const ScopedOpen scope(*this, kAccessRead);
    if (!m_hPort) {
        GetLogWriter()->writeError("%s(%d): No access to device. Cannot read user data entries\n",
                                   "zk::DeviceTorvane::UpdatePropsCustom", __LINE__);
        return;
    }
    std::vector<uint8_t> buffer(size, 0);
    size_t read = buffer.size();
    const GenTL::GC_ERROR rc = adapter_->pGCReadPort_(m_hPort, kUserDataAddress, buffer.data(), &read);
    if (rc != GenTL::GC_ERR_SUCCESS) {
        GetLogWriter()->writeError("%s: Failed to read %d bytes of user data(status: %d).\n",
                                   "zk::DeviceTorvane::UpdatePropsCustom", static_cast<int>(size), rc);
        WriteIntProperty(GetEntry(kHWUpdateResult), kResultReadFailed);
        return;
    }
    InterpretUserData(buffer.data(), std::min(read, buffer.size()), entries);
}

int32_t DeviceTorvane::WriteToHardware(const uint8_t* data, size_t size) {
    if (!HoldsUserData(familyCode_))
        return -2126;
    const ScopedOpen scope(*this, kAccessControl);
    if (!m_hDev || !m_hPort)
        return -2140;
    int32_t result = 0;
    const GVCPTimeoutScope timeout(kUserDataWriteTimeoutMs, adapter_, m_hDev, GetLogWriter());
    size_t written = size;
    const GenTL::GC_ERROR rc = adapter_->pGCWritePort_(m_hPort, kUserDataAddress, data, &written);
    if (rc != GenTL::GC_ERR_SUCCESS) {
        GetLogWriter()->writeError(
            "%s: ERROR: Failed to write %d bytes of user data to device(%d) at address 0x%x.\n",
            "zk::DeviceTorvane::WriteToHardware", static_cast<int>(size), rc,
            static_cast<unsigned>(kUserDataAddress));
        result = -2122;
    }
    return result;
}

void DeviceTorvane::ConfigureCustomDataSection(bool lock, uint32_t guardWord) {
    const uint32_t enable = GetEntry(kUnlockZKCustomData);
    if (!IsComponentValid(enable) || ReadIntProperty(enable) != 1 || !m_hPort)
        return;
    const int32_t granted = GetGrantedAccess();
    if (granted != kAccessControl && granted != kAccessExclusive)
        return;
    const uint32_t word = ConvertToDeviceByteOrder(guardWord);
    size_t size = sizeof word;
    const GenTL::GC_ERROR rc = adapter_->pGCWritePort_(m_hPort, kSectionLockAddress, &word, &size);
    if (rc != GenTL::GC_ERR_SUCCESS)
        GetLogWriter()->writeError("%s: ERROR: Failed to %slock 'zkCustomData' section(%d).\n",
                                   "zk::DeviceTorvane::ConfigureCustomDataSection", lock ? "" : "un", rc);
    std::this_thread::sleep_for(kSectionSettleTime);
}

} // namespace zk
