// The boot programmer of the maker's USB3 family (0x20000) and the firmware
// update of the Drumlin family (0x50000), asked of the maker's producer
// through its extension functions and device information items.
#include "discovery/DeviceTorvane.h"

#include "discovery/DeviceProperties.h"
#include "foundation/LogMsgWriter.h"
#include "foundation/MethodGuards.h"
#include "foundation/PropertyAccess.h"
#include "zkGenTL/Consumer/GenTLErrors.h"
#include "zkGenTL/Consumer/GenTLProducerAdapter.h"

namespace zk {
namespace {

constexpr int32_t kNoDevice = -2140;
constexpr int32_t kFamilyNotServed = -2126;
constexpr int32_t kVisibilityGuru = 2;

} // namespace

bool DeviceTorvane::IsPellix3BootProgrammerOutdated() {
    if (familyCode_ != 0x20000 || !makerExtensions_ || !adapter_)
        return false;
    GenTL::INFO_DATATYPE dataType = GenTL::INFO_DATATYPE_UNKNOWN;
    uint8_t isBootProgrammerOutdated = 0;
    size_t querySize = sizeof isBootProgrammerOutdated;
    const GenTL::GC_ERROR rc = adapter_->pIFGetDeviceInfo_(
        GetInterfaceHandle(), m_deviceID.c_str(), GenTL::DEVICE_INFO_FIRMWARE_BOOT_PROGRAMMER_OUTDATED,
        &dataType, &isBootProgrammerOutdated, &querySize);
    if (rc != GenTL::GC_ERR_SUCCESS) {
        adapter_->LogProducerCallError("zk::DeviceTorvane::IsPellix3BootProgrammerOutdated",
                                       "pIFGetDeviceInfo_",
                                       "( GetInterfaceHandle(), m_deviceID.c_str(), "
                                       "GenTL::DEVICE_INFO_FIRMWARE_BOOT_PROGRAMMER_OUTDATED, &dataType, "
                                       "&isBootProgrammerOutdated, &querySize )",
                                       rc);
        return false;
    }
    return isBootProgrammerOutdated != 0;
}

// Opens the device for the call and closes it again; a refusal of the
// producer is returned, so that an update that did not happen is not
// reported as done.
int32_t DeviceTorvane::BootProgrammerCall(uint32_t item, const char* function, const char* arguments) {
    if (m_hDev)
        return kNoDevice;
    const ScopedOpen scope(*this, kAccessControl);
    if (!scope.opened() || !m_hDev)
        return kNoDevice;
    if (!adapter_->pTLIZK_DevSetParam_)
        return TranslateGenTLError(GenTL::GC_ERR_NOT_IMPLEMENTED);
    const uint8_t doIt = 1;
    const GenTL::GC_ERROR rc = adapter_->pTLIZK_DevSetParam_(m_hDev, item, &doIt, sizeof(doIt));
    if (rc != GenTL::GC_ERR_SUCCESS) {
        adapter_->LogProducerCallError(function, "pTLIZK_DevSetParam_", arguments, rc);
        return TranslateGenTLError(rc);
    }
    return 0;
}

int32_t DeviceTorvane::UpdateBootProgrammer() {
    if (!IsPellix3BootProgrammerOutdated())
        return 0;
    return BootProgrammerCall(
        GenTL::DEVICE_INFO_DO_UPDATE_BOOT_PROGRAMMER, "zk::DeviceTorvane::UpdateBootProgrammer",
        "( m_hDev, GenTL::DEVICE_INFO_DO_UPDATE_BOOT_PROGRAMMER, &doIt, sizeof( doIt ) )");
}

int32_t DeviceTorvane::WriteBootLoaderAndBootProgrammer() {
    return BootProgrammerCall(GenTL::DEVICE_INFO_DO_WRITE_BOOT_LOADER_AND_BOOT_PROGRAMMER,
                              "zk::DeviceTorvane::WriteBootLoaderAndBootProgrammer",
                              "( m_hDev, GenTL::DEVICE_INFO_DO_WRITE_BOOT_LOADER_AND_BOOT_PROGRAMMER, &doIt, "
                              "sizeof( doIt ) )");
}

int32_t DeviceTorvane::UpdateFirmwareDrumlin() {
    if (familyCode_ != 0x50000)
        return kFamilyNotServed;
    if (!adapter_ || !adapter_->pTLIZK_IFSetDeviceInfo_)
        return TranslateGenTLError(GenTL::GC_ERR_NOT_IMPLEMENTED);
    GenTL::INFO_DATATYPE dataType = GenTL::INFO_DATATYPE_BOOL8;
    const uint8_t doUpdate = 1;
    size_t bufSize = sizeof doUpdate;
    const GenTL::GC_ERROR rc = adapter_->pTLIZK_IFSetDeviceInfo_(
        GetInterfaceHandle(), m_deviceID.c_str(), GenTL::DEVICE_INFO_DO_FIRMWARE_UPDATE_DRUMLIN, &dataType,
        &doUpdate, &bufSize);
    if (rc != GenTL::GC_ERR_SUCCESS)
        adapter_->LogProducerCallError("zk::DeviceTorvane::UpdateFirmwareDrumlin", "pTLIZK_IFSetDeviceInfo_",
                                       "( GetInterfaceHandle(), m_deviceID.c_str(), "
                                       "GenTL::DEVICE_INFO_DO_FIRMWARE_UPDATE_DRUMLIN, &dataType, &doUpdate, "
                                       "&bufSize )",
                                       rc);
    return TranslateGenTLError(rc);
}

// ---- publishing and method entries -------------------------------------------------

void DeviceTorvane::PublishFirmwareMethods() {
    zkPropValue self{};
    self.kind = ZKPROP_KIND_POINTER;
    self.v.p = this;
    const uint32_t list = GetPropertyListHandle();
    uint32_t method = kInvalidHandle;
    if (IsPellix3BootProgrammerOutdated())
        CreateMethodInList(list, method, "UpdateBootProgrammer@i", &UpdateBootProgrammerStub, self, 1, 1,
                           kUpdateBootProgrammer);
    if (familyCode_ == 0x50000) {
        CreateMethodInList(list, method, "UpdateFirmware@i", &UpdateFirmwareStub, self, 1, 1,
                           kUpdateFirmware);
        SetComponentVisibility(method, kVisibilityGuru);
        SetComponentDocString(method,
                              "Updates the firmware of the device to the version embedded into the GenTL "
                              "producer used to operate this device.");
    }
}

void DeviceTorvane::PublishWriteBootLoaderMethod(uint32_t section) {
    const uint32_t unlock = FindMember(section, "UnlockProductionFeatures", 6);
    if (familyCode_ != 0x20000 || unlock == kInvalidHandle || ReadIntProperty(unlock) == 0)
        return;
    zkPropValue self{};
    self.kind = ZKPROP_KIND_POINTER;
    self.v.p = this;
    uint32_t method = kInvalidHandle;
    CreateMethodInList(GetPropertyListHandle(), method, "WriteBootLoaderAndBootProgrammer@i",
                       &WriteBootLoaderAndBootProgrammerStub, self, 1, 1, kWriteBootLoaderAndBootProgrammer);
}

int32_t DeviceTorvane::OnUpdateBootProgrammer(const zkPropCallContext*, zkPropValue*, int32_t, zkPropValue*) {
    return UpdateBootProgrammer();
}

int32_t DeviceTorvane::OnWriteBootLoaderAndBootProgrammer(const zkPropCallContext*, zkPropValue*, int32_t,
                                                          zkPropValue*) {
    return WriteBootLoaderAndBootProgrammer();
}

int32_t DeviceTorvane::OnUpdateFirmware(const zkPropCallContext*, zkPropValue*, int32_t, zkPropValue*) {
    return UpdateFirmwareDrumlin();
}

int32_t DeviceTorvane::UpdateBootProgrammerStub(const zkPropCallContext* call, zkPropValue* params,
                                                int32_t count, zkPropValue* result) {
    return ObjectHandlerCall(&DeviceTorvane::OnUpdateBootProgrammer, call, params, count, result);
}

int32_t DeviceTorvane::WriteBootLoaderAndBootProgrammerStub(const zkPropCallContext* call,
                                                            zkPropValue* params, int32_t count,
                                                            zkPropValue* result) {
    return ObjectHandlerCall(&DeviceTorvane::OnWriteBootLoaderAndBootProgrammer, call, params, count, result);
}

int32_t DeviceTorvane::UpdateFirmwareStub(const zkPropCallContext* call, zkPropValue* params, int32_t count,
                                          zkPropValue* result) {
    return ObjectHandlerCall(&DeviceTorvane::OnUpdateFirmware, call, params, count, result);
}

} // namespace zk
