// Handlers of methods whose work belongs to the settings management of the
// driver object. Until those exist each reports
// -2124 with a text that names the method, so a caller learns that nothing
// was done; the loads that opening a device runs find nothing stored.
#include "driver/Driver.h"
#include "driver/EDriver.h"

namespace zk {
namespace {

[[noreturn]] void NotAvailable(const char* method) {
    throw EInternalError(std::string("The method '") + method + "' is not available in this driver instance");
}

} // namespace

void CDriver::LoadSystem(const std::string&) {}

void CDriver::AutoLoadSettings() {}

int32_t CDriver::LoadDocFile(const zkPropCallContext*, zkPropValue*, int32_t, zkPropValue*) {
    NotAvailable("LoadDocFile@is");
}

int32_t CDriver::SaveDocFile(const zkPropCallContext*, zkPropValue*, int32_t, zkPropValue*) {
    NotAvailable("SaveDocFile@is");
}

int32_t CDriver::DriverLoadSettings(const zkPropCallContext*, zkPropValue*, int32_t, zkPropValue*) {
    NotAvailable("LoadSettings@isii");
}

int32_t CDriver::DriverSaveSettings(const zkPropCallContext*, zkPropValue*, int32_t, zkPropValue*) {
    NotAvailable("SaveSettings@isii");
}

int32_t CDriver::LoadSettingsFromDefault(const zkPropCallContext*, zkPropValue*, int32_t, zkPropValue*) {
    NotAvailable("LoadSettingsFromDefault@i");
}

int32_t CDriver::SaveSettingsToDefault(const zkPropCallContext*, zkPropValue*, int32_t, zkPropValue*) {
    NotAvailable("SaveSettingsToDefault@i");
}

int32_t CDriver::SaveSystemToDefault(const zkPropCallContext*, zkPropValue*, int32_t, zkPropValue*) {
    NotAvailable("SaveSystemToDefault@i");
}

} // namespace zk
