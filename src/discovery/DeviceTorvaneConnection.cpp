// Opening and closing a GenTL device, the in-use test, and the removal and
// arrival of a device that a driver object uses.
#include "discovery/DeviceTorvane.h"

#include "discovery/DeviceLockScope.h"
#include "discovery/DeviceProperties.h"
#include "driver/Driver.h"
#include "driver/RQItem.h"
#include "foundation/LogMsgWriter.h"
#include "foundation/PropertyAccess.h"
#include "zkGenTL/Consumer/GenTLProducerAdapter.h"

namespace zk {
namespace {

constexpr const char* kOpen = "zk::DeviceTorvane::Open";

// What NotifyDriver achieved.
enum class Notified { noDriver, refused, posted };

} // namespace

// ---- ScopedOpen ----------------------------------------------------------------------

DeviceTorvane::ScopedOpen::ScopedOpen(DeviceTorvane& device, uint32_t access)
    : device_(device)
    , locked_(device.deviceLock_.waitFor(kInfinite) != kWaitFailed) {
    try {
        opened_ = device_.Open(access) == 0;
    } catch (...) {
        if (locked_)
            device_.deviceLock_.release();
        throw;
    }
}

DeviceTorvane::ScopedOpen::~ScopedOpen() {
    if (opened_) {
        try {
            device_.Close();
        } catch (...) {
            // Close resets the handles before anything can throw; the store
            // error that interrupted it has nothing left to undo.
        }
    }
    if (locked_)
        device_.deviceLock_.release();
}

// ---- the driver object ---------------------------------------------------------------

void DeviceTorvane::SetDriver(CDriver* driver) {
    std::lock_guard<std::mutex> lock(driverLock_);
    driver_ = driver;
}

// Without the lock: the driver's worker may ask while a notification waits
// for it.
CDriver* DeviceTorvane::GetDriver() const {
    return driver_;
}

// The driver pointer stays locked while the message is posted and waited
// for, so the driver object cannot leave in between; the wait is bounded so
// that a driver whose worker has already ended cannot hang the caller.
bool DeviceTorvane::NotifyDriver(int32_t control, const char* function, const char* failureText,
                                 int32_t infoState) {
    std::lock_guard<std::mutex> lock(driverLock_);
    CDriver* const driver = driver_;
    if (!driver)
        return false;
    auto done = std::make_unique<CEvent>(false, false);
    const bool posted = driver->PostDeviceControl(control, 0, done.get());
    if (!posted) {
        GetLogWriter()->writeError(failureText, function);
    } else if (done->waitFor(kDriverReplyTimeoutMs) == kWaitFailed) {
        GetLogWriter()->writeError("%s: The driver did not handle the %s message within %u ms.\n", function,
                                   DeviceControlToString(control), kDriverReplyTimeoutMs);
        // The queued message still points at the event.
        abandonedEvents_.push_back(std::move(done));
    }
    if (posted || control == dcRemoval)
        WriteIntProperty(driver->GetInfoStateProperty(), infoState);
    return posted;
}

// ---- open and close ------------------------------------------------------------------

void DeviceTorvane::SetGrantedAccess(int32_t access) {
    WriteIntProperty(GetEntry(kGrantedAccess), access);
}

// The maker's producer takes the switch-over settings before the open; a
// refusal is logged and the open goes on.
void DeviceTorvane::SetSwitchoverItems(uint32_t access, GenTL::IF_HANDLE hIface) {
    GenTL::INFO_DATATYPE dataType = GenTL::INFO_DATATYPE_UNKNOWN;
    const uint32_t enableEntry = GetEntry(kPrimaryApplicationSwitchoverEnable);
    if (IsComponentValid(enableEntry)) {
        const uint8_t enable = access == kAccessControl && ReadIntProperty(enableEntry) != 0 ? 1 : 0;
        size_t size = sizeof enable;
        const GenTL::GC_ERROR rc = adapter_->pTLIZK_IFSetDeviceInfo_(
            hIface, m_deviceID.c_str(), GenTL::DEVICE_INFO_PRIMARY_APP_SWITCHOVER_ENABLE, &dataType, &enable,
            &size);
        if (rc != GenTL::GC_ERR_SUCCESS)
            adapter_->LogProducerCallError(kOpen, "pTLIZK_IFSetDeviceInfo_",
                                           "( GetInterfaceHandle(), m_deviceID.c_str(), "
                                           "GenTL::DEVICE_INFO_PRIMARY_APP_SWITCHOVER_ENABLE, &dataType, "
                                           "&primaryApplicationSwitchoverEnable, &bufSize )",
                                           rc);
    }
    const uint32_t keyEntry = GetEntry(kPrimaryApplicationSwitchoverKey);
    if (IsComponentValid(keyEntry)) {
        const uint32_t key = access == kAccessControl || access == kAccessExclusive
                                 ? static_cast<uint32_t>(ReadInt64Property(keyEntry))
                                 : 0;
        size_t size = sizeof key;
        const GenTL::GC_ERROR rc = adapter_->pTLIZK_IFSetDeviceInfo_(
            hIface, m_deviceID.c_str(), GenTL::DEVICE_INFO_PRIMARY_APP_SWITCHOVER_KEY, &dataType, &key,
            &size);
        if (rc != GenTL::GC_ERR_SUCCESS)
            adapter_->LogProducerCallError(kOpen, "pTLIZK_IFSetDeviceInfo_",
                                           "( GetInterfaceHandle(), m_deviceID.c_str(), "
                                           "GenTL::DEVICE_INFO_PRIMARY_APP_SWITCHOVER_KEY, &dataType, "
                                           "&primaryApplicationSwitchoverKey, &bufSize )",
                                           rc);
    }
}

// IFOpenDevice, retried once with control access where read-only access is
// not implemented. `access` ends as the mode that was asked for last.
GenTL::GC_ERROR DeviceTorvane::OpenDevice(GenTL::IF_HANDLE hIface, uint32_t& access) {
    GenTL::GC_ERROR rc = adapter_->pIFOpenDevice_(hIface, m_deviceID.c_str(),
                                                  static_cast<GenTL::DEVICE_ACCESS_FLAGS>(access), &m_hDev);
    if (rc != GenTL::GC_ERR_SUCCESS)
        adapter_->LogProducerCallError(kOpen, "pIFOpenDevice_",
                                       "( GetInterfaceHandle(), m_deviceID.c_str(), access, &m_hDev )", rc);
    if (rc == GenTL::GC_ERR_NOT_IMPLEMENTED && access == static_cast<uint32_t>(kAccessRead)) {
        GetLogWriter()->writeInformation(
            "%s: As read-only access to this device doesn't seem to be implemented "
            "we will now try to establish control access instead.\n",
            kOpen);
        access = kAccessControl;
        rc = adapter_->pIFOpenDevice_(hIface, m_deviceID.c_str(),
                                      static_cast<GenTL::DEVICE_ACCESS_FLAGS>(access), &m_hDev);
        if (rc != GenTL::GC_ERR_SUCCESS)
            adapter_->LogProducerCallError(
                kOpen, "pIFOpenDevice_", "( GetInterfaceHandle(), m_deviceID.c_str(), access, &m_hDev )", rc);
    }
    return rc;
}

int32_t DeviceTorvane::Open(uint32_t access) {
    const DeviceLockScope lock(deviceLock_);
    if (m_hDev)
        return GenTL::GC_ERR_RESOURCE_IN_USE;
    if (!adapter_)
        return GenTL::GC_ERR_NOT_INITIALIZED;
    const GenTL::IF_HANDLE hIface = GetInterfaceHandle();
    if (makerExtensions_ && adapter_->pTLIZK_IFSetDeviceInfo_)
        SetSwitchoverItems(access, hIface);
    GenTL::GC_ERROR rc = OpenDevice(hIface, access);
    if (rc != GenTL::GC_ERR_SUCCESS) {
        m_hDev = nullptr;
        SetGrantedAccess(rc == GenTL::GC_ERR_ACCESS_DENIED ? kAccessNone : kAccessUnknown);
        return rc;
    }
    rc = adapter_->pDevGetPort_(m_hDev, &m_hPort);
    if (rc != GenTL::GC_ERR_SUCCESS) {
        adapter_->LogProducerCallError(kOpen, "pDevGetPort_", "( m_hDev, &m_hPort )", rc);
        // A device without its remote port is of no use to any caller, and
        // one left open would make every later open fail: close it again.
        adapter_->pDevClose_(m_hDev);
        m_hDev = nullptr;
        m_hPort = nullptr;
        SetGrantedAccess(kAccessUnknown);
        return rc;
    }
    try {
        SetGrantedAccess(static_cast<int32_t>(access));
    } catch (...) {
        // The caller learns of no open: nothing may stay open either.
        adapter_->pDevClose_(m_hDev);
        m_hDev = nullptr;
        m_hPort = nullptr;
        throw;
    }
    // A trial open of the in-use test leaves the device's memory alone.
    if (!probeOpen_) {
        try {
            if (setup_.sectionUnlockWord)
                ConfigureCustomDataSection(false, *setup_.sectionUnlockWord);
            if (static_cast<uint32_t>(ReadIntProperty(GetEntry(kFirmwareVersion))) >=
                    kLibraryVersionFirmware &&
                HasControlAccess())
                SetIntData(kLibraryVersionKey, kLibraryVersionValue);
        } catch (const Ezk& e) {
            // The device is open: these steps only prepare its memory.
            GetLogWriter()->writeError("%s: %s(%d).\n", kOpen, e.getMessage().c_str(), e.getErrorCode());
        }
    }
    return GenTL::GC_ERR_SUCCESS;
}

void DeviceTorvane::Close() {
    const DeviceLockScope lock(deviceLock_);
    if (m_hDev) {
        if (!probeOpen_ && setup_.sectionLockWord) {
            try {
                ConfigureCustomDataSection(true, *setup_.sectionLockWord);
            } catch (const Ezk& e) {
                // The device must be closed all the same.
                GetLogWriter()->writeError("%s: %s(%d).\n", "zk::DeviceTorvane::Close",
                                           e.getMessage().c_str(), e.getErrorCode());
            }
        }
        const GenTL::DEV_HANDLE hDev = m_hDev;
        m_hDev = nullptr;
        m_hPort = nullptr;
        const GenTL::GC_ERROR rc = adapter_->pDevClose_(hDev);
        if (rc != GenTL::GC_ERR_SUCCESS)
            adapter_->LogProducerCallError("zk::DeviceTorvane::Close", "pDevClose_", "( m_hDev )", rc);
    }
    SetGrantedAccess(kAccessUnknown);
}

// ---- in use --------------------------------------------------------------------------

// 1 or 0 from the producer's access status; -1 when it cannot tell.
int32_t DeviceTorvane::AccessStatusInUse(GenTL::IF_HANDLE hIface) {
    if (!adapter_ || !adapter_->IsVersionAtLeast(1, 5) || !hIface)
        return -1;
    int32_t status = 0;
    size_t size = sizeof status;
    GenTL::INFO_DATATYPE type = GenTL::INFO_DATATYPE_UNKNOWN;
    if (adapter_->pIFGetDeviceInfo_(hIface, m_deviceID.c_str(), GenTL::DEVICE_INFO_ACCESS_STATUS, &type,
                                    &status, &size) != GenTL::GC_ERR_SUCCESS)
        return -1;
    switch (status) {
    case GenTL::DEVICE_ACCESS_STATUS_UNKNOWN:
    case GenTL::DEVICE_ACCESS_STATUS_READWRITE:
    case GenTL::DEVICE_ACCESS_STATUS_NOACCESS:
        return 0;
    case GenTL::DEVICE_ACCESS_STATUS_READONLY:
    case GenTL::DEVICE_ACCESS_STATUS_BUSY:
    case GenTL::DEVICE_ACCESS_STATUS_OPEN_READWRITE:
    case GenTL::DEVICE_ACCESS_STATUS_OPEN_READONLY:
        return 1;
    default:
        return -1;
    }
}

int32_t DeviceTorvane::IsInUse() {
    if (m_hDev)
        return 1;
    const int32_t status = AccessStatusInUse(GetInterfaceHandle());
    if (status >= 0)
        return status;
    // An exclusive trial open: only a free device grants it. It writes
    // nothing to the device.
    const DeviceLockScope lock(deviceLock_);
    probeOpen_ = true;
    struct Reset {
        bool& flag;
        ~Reset() { flag = false; }
    } reset{probeOpen_};
    const ScopedOpen trial(*this, kAccessExclusive);
    return trial.opened() ? 0 : 1;
}

// ---- removal and arrival -------------------------------------------------------------

void DeviceTorvane::Disconnect(bool notifyDriver) {
    const uint32_t state = GetEntry(kState);
    if (ReadIntProperty(state) == kStateAbsent)
        return;
    if (notifyDriver)
        NotifyDriver(
            dcRemoval, "zk::DeviceTorvane::Disconnect",
            "%s: Failed to send device removal message to event queue. Driver might be shutting down.\n", 0);
    WriteIntProperty(state, kStateAbsent);
}

int32_t DeviceTorvane::ValidateConnection(const std::string& ipAddress) {
    const uint32_t state = GetEntry(kState);
    {
        const DeviceLockScope lock(deviceLock_);
        if (ReadIntProperty(state) == kStatePresent)
            return 1;
        WriteIntProperty(GetEntry(kHWUpdateResult), 0);
        WriteIPv4Property(GetEntry(kDeviceIPAddress), ipAddress);
        if (!GetDriver()) {
            WriteIntProperty(state, kStatePresent);
            return 1;
        }
        if (m_hDev)
            Close();
        if (Open(static_cast<uint32_t>(GetDesiredAccess())) != 0)
            return 0;
    }
    // The driver is told without the device lock held: its worker may need
    // the device to handle the arrival.
    if (!NotifyDriver(
            dcArrival, "zk::DeviceTorvane::ValidateConnection",
            "%s: Failed to send device arrival message to event queue. Driver might be shutting down.\n",
            1)) {
        if (!GetDriver()) {
            // The driver left meanwhile: nobody uses the re-opened device.
            Close();
            WriteIntProperty(state, kStatePresent);
            return 1;
        }
        return 0;
    }
    WriteIntProperty(state, kStatePresent);
    return 1;
}

// Without a way to ask the device function object whether its error
// listener reports the loss itself, the driver is always told; a second
// report of the same loss finds the device Absent and does nothing.
void DeviceTorvane::OnDeviceRemoved() {
    Disconnect(GetDriver() != nullptr);
}

} // namespace zk
