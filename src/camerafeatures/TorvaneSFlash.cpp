// The S line's uploads into the camera's flash: a description file (".xml",
// ".zip") or an FPGA image (".fpg"), written over the device port in
// manufacturer mode.
//
//   checks (producer, access, name, file, size, firmware version)
//     -> manufacturer mode on -> message time-out 5000 ms
//     -> erase the area's pages -> one write -> read back and compare
//     -> description: URLs, save, mode off, time-out back
//     -> FPGA image:  time-out back, commit (the camera restarts), wait
//
// Once the mode is on, every way out switches it off again and restores the
// time-out (only a time-out that was read), unless the commit restarted the
// camera, which ends the mode itself. A file larger than its area is refused
// before anything is erased.
#include "camerafeatures/TorvaneFileExchange.h"
#include "camerafeatures/TorvaneModelLines.h"

#include "discovery/DeviceBase.h"
#include "discovery/GigEVision.h"
#include "driver/Driver.h"
#include "driver/EDriver.h"
#include "foundation/Ezk.h"
#include "foundation/FormatString.h"
#include "foundation/LogMsgWriter.h"
#include "foundation/PropertyAccess.h"
#include "genapi/GCException.h"
#include "zkGenTL/Consumer/GenTLFuncDevice.h"
#include "zkGenTL/Consumer/GenTLProducerAdapter.h"

#include <arpa/inet.h>

#include <cerrno>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace zk {
namespace {

using namespace fileexchange;

constexpr uint32_t kRegisterBlock = 0xB0000000u;
constexpr uint32_t kManufacturerMode = 0xB6054010u;
constexpr uint32_t kEraseRegister = 0xB000006Cu;
constexpr uint32_t kDescriptionSave = 0xB0000070u;
constexpr uint32_t kFpgaCommit = 0xB0000080u;
constexpr uint32_t kFirstUrl = 0x0200;
constexpr uint32_t kSecondUrl = 0x0400;
constexpr uint32_t kFlashPage = 0x20000;
constexpr uint32_t kFlashTimeout_ms = 5000;

constexpr uint32_t kDescriptionPages[] = {0x41280000u, 0x412A0000u, 0x412C0000u};
constexpr uint32_t kFpgaPages[] = {
    0x41300000u, 0x41320000u, 0x41340000u, 0x41360000u, 0x41380000u, 0x413A0000u, 0x413C0000u, 0x413E0000u,
    0x41400000u, 0x41420000u, 0x41440000u, 0x41460000u, 0x41480000u, 0x414A0000u, 0x414C0000u, 0x414E0000u,
    0x41500000u, 0x41520000u, 0x41540000u, 0x41560000u, 0x41580000u, 0x415A0000u, 0x415C0000u, 0x415E0000u};

struct FlashArea {
    const uint32_t* pages;
    size_t count;
    size_t size() const { return count * kFlashPage; }
};
constexpr FlashArea kDescriptionArea{kDescriptionPages, std::size(kDescriptionPages)};
constexpr FlashArea kFpgaArea{kFpgaPages, std::size(kFpgaPages)};

enum class FileKind { None, Description, Fpga };

// By the last four characters, case-sensitively.
FileKind KindOf(const std::string& name) {
    if (name.size() < 4)
        return FileKind::None;
    const std::string ending = name.substr(name.size() - 4);
    if (ending == ".zip" || ending == ".xml")
        return FileKind::Description;
    if (ending == ".fpg")
        return FileKind::Fpga;
    return FileKind::None;
}

// The device port of the opened camera.
struct DevicePort {
    GenTLProducerAdapter* producer = nullptr;
    GenTL::DEV_HANDLE device = nullptr;
    GenTL::PORT_HANDLE port = nullptr;

    GenTL::GC_ERROR Write(uint64_t address, const void* data, size_t size) const {
        size_t n = size;
        const GenTL::GC_ERROR rc = producer->pGCWritePort_(port, address, data, &n);
        return rc == GenTL::GC_ERR_SUCCESS && n != size ? GenTL::GC_ERR_IO : rc;
    }
    GenTL::GC_ERROR Read(uint64_t address, void* data, size_t size) const {
        size_t n = size;
        const GenTL::GC_ERROR rc = producer->pGCReadPort_(port, address, data, &n);
        return rc == GenTL::GC_ERR_SUCCESS && n != size ? GenTL::GC_ERR_IO : rc;
    }
    GenTL::GC_ERROR WriteWord(uint64_t address, uint32_t value) const {
        const uint32_t big = htonl(value);
        return Write(address, &big, sizeof big);
    }
};

DevicePort PortOf(CTorvaneFunc& func) {
    DevicePort p;
    GenTLFuncDevice* device = func.GetGenTLDevice();
    if (!device)
        throw EInternalError("the feature set has no GenTL device");
    p.producer = device->GetProducerAdapter();
    p.device = device->GetDeviceHandle();
    p.port = device->GetPortHandle();
    if (!p.producer || !p.producer->pGCWritePort_ || !p.producer->pGCReadPort_)
        throw EInternalError("the device's producer has no port access");
    return p;
}

// The producer's GVCP message time-out of the device, raised for the flash
// operations. Only a value that was read is written back.
class FlashTimeout {
public:
    FlashTimeout(const DevicePort& port, const char* function)
        : port_(port)
        , function_(function) {
        GenTL::INFO_DATATYPE dataType = GenTL::INFO_DATATYPE_UNKNOWN;
        uint32_t value = 0;
        size_t bufSize = sizeof value;
        const GenTL::GC_ERROR read =
            port_.producer->pDevGetInfo_
                ? port_.producer->pDevGetInfo_(port_.device, GenTL::DEVICE_INFO_GVCP_MESSAGE_TIMEOUT,
                                               &dataType, &value, &bufSize)
                : GenTL::GC_ERR_NOT_IMPLEMENTED;
        if (read == GenTL::GC_ERR_SUCCESS) {
            old_ = value;
            haveOld_ = true;
        } else {
            port_.producer->LogProducerCallError(
                function_, "pDevGetInfo_",
                "( m_pDeviceTorvane->GetDeviceHandle(), GenTL::DEVICE_INFO_GVCP_MESSAGE_TIMEOUT, &dataType, "
                "&oldGVCPMessageChannelTimeout, &bufSize )",
                read);
        }
        const uint32_t tempGVCPMessageChannelTimeout = kFlashTimeout_ms;
        const GenTL::GC_ERROR set =
            port_.producer->pTLIZK_DevSetParam_
                ? port_.producer->pTLIZK_DevSetParam_(port_.device, GenTL::DEVICE_INFO_GVCP_MESSAGE_TIMEOUT,
                                                      &tempGVCPMessageChannelTimeout,
                                                      sizeof(tempGVCPMessageChannelTimeout))
                : GenTL::GC_ERR_NOT_IMPLEMENTED;
        if (set != GenTL::GC_ERR_SUCCESS)
            port_.producer->LogProducerCallError(
                function_, "pTLIZK_DevSetParam_",
                "( m_pDeviceTorvane->GetDeviceHandle(), GenTL::DEVICE_INFO_GVCP_MESSAGE_TIMEOUT, "
                "&tempGVCPMessageChannelTimeout, sizeof( tempGVCPMessageChannelTimeout ) )",
                set);
    }
    ~FlashTimeout() {
        try {
            Restore();
        } catch (...) {
        }
    }
    FlashTimeout(const FlashTimeout&) = delete;
    FlashTimeout& operator=(const FlashTimeout&) = delete;

    void Restore() {
        if (!haveOld_ || !port_.producer->pTLIZK_DevSetParam_)
            return;
        haveOld_ = false;
        const uint32_t oldGVCPMessageChannelTimeout = old_;
        const GenTL::GC_ERROR rc = port_.producer->pTLIZK_DevSetParam_(
            port_.device, GenTL::DEVICE_INFO_GVCP_MESSAGE_TIMEOUT, &oldGVCPMessageChannelTimeout,
            sizeof(oldGVCPMessageChannelTimeout));
        if (rc != GenTL::GC_ERR_SUCCESS)
            port_.producer->LogProducerCallError(
                function_, "pTLIZK_DevSetParam_",
                "( m_pDeviceTorvane->GetDeviceHandle(), GenTL::DEVICE_INFO_GVCP_MESSAGE_TIMEOUT, "
                "&oldGVCPMessageChannelTimeout, sizeof( oldGVCPMessageChannelTimeout ) )",
                rc);
    }

private:
    const DevicePort& port_;
    const char* function_;
    uint32_t old_ = 0;
    bool haveOld_ = false;
};

// Manufacturer mode, switched off again on every way out unless a restart
// of the camera ended it.
class ManufacturerMode {
public:
    ManufacturerMode(const DevicePort& port, LogMsgWriter* log, const char* function)
        : port_(port)
        , log_(log)
        , function_(function) {}
    ~ManufacturerMode() {
        try {
            SwitchOff();
        } catch (...) {
        }
    }
    ManufacturerMode(const ManufacturerMode&) = delete;
    ManufacturerMode& operator=(const ManufacturerMode&) = delete;

    GenTL::GC_ERROR SwitchOn(uint32_t unlockValue) {
        const GenTL::GC_ERROR rc = port_.WriteWord(kManufacturerMode, unlockValue);
        on_ = rc == GenTL::GC_ERR_SUCCESS;
        return rc;
    }
    // 0, or the producer's status of the refused write (logged).
    GenTL::GC_ERROR SwitchOff() {
        if (!on_)
            return GenTL::GC_ERR_SUCCESS;
        on_ = false;
        const GenTL::GC_ERROR rc = port_.WriteWord(kManufacturerMode, 0);
        if (rc != GenTL::GC_ERR_SUCCESS && log_)
            log_->writeError("%s: ERROR: Failed to switch off manufacturer mode(%d).\n", function_, rc);
        return rc;
    }
    // The camera restarted: the mode ended with it.
    void EndedByRestart() { on_ = false; }

private:
    const DevicePort& port_;
    LogMsgWriter* log_;
    const char* function_;
    bool on_ = false;
};

// The firmware version gate of FPGA images: 0 to go on, else the status
// with the text set.
int32_t CheckFirmwareVersion(GenApi::CNodeMapRef& map, Outcome& outcome, LogMsgWriter* log,
                             const char* function) {
    GenApi::CStringPtr version = map._GetNode("DeviceFirmwareVersion");
    if (!version.IsValid() || !GenApi::IsImplemented(version)) {
        outcome.Set("ERROR: Failed to establish access to 'DeviceFirmwareVersion' feature", log, function);
        return kFailed;
    }
    if (!GenApi::IsReadable(version)) {
        outcome.Set("ERROR: No read access for 'DeviceFirmwareVersion' feature", log, function);
        return kFailed;
    }
    const std::string text = version->GetValue().c_str();
    errno = 0;
    char* end = nullptr;
    const long long value = std::strtoll(text.c_str(), &end, 10);
    if (text.empty() || errno != 0 || !end || *end != '\0') {
        outcome.Set(FormatString("ERROR: Failed to convert 'DeviceFirmwareVersion' feature to 64 bit "
                                 "integer(string value: %s)",
                                 text.c_str()),
                    log, function);
        return kFailed;
    }
    if (value < 9200) {
        outcome.Set(
            FormatString("ERROR: This device does not support firmware updates. Min version required: "
                         "010002, version detected: %s",
                         text.c_str()),
            log, function);
        return kNotSupported;
    }
    if (value < 10002) {
        outcome.Set(
            FormatString("ERROR: This device supports a deprecated firmware update procedure that this "
                         "driver does not support. Min version required: 010002, version detected: %s",
                         text.c_str()),
            log, function);
        return kNotSupported;
    }
    return 0;
}

} // namespace

int32_t CTorvaneSFunc::OnDoFileUpload(uint32_t method) {
    const char* const function = "zk::CTorvaneSFunc::OnDoFileUpload";
    LogMsgWriter* log = GetLogWriter();
    Outcome outcome(method);
    try {
        const DevicePort port = PortOf(*this);
        if (!port.producer->makerExtensionsPresent_) {
            outcome.Set(FormatString("ERROR: GenTL producer '%s' does not support this feature(custom symbol "
                                     "could not be located)",
                                     port.producer->GetProducerName().c_str()),
                        log, function);
            return kNotSupported;
        }
        std::string path;
        if (const int32_t refused = BeginFileUpload(*this, method, outcome, log, function, path);
            refused != 0)
            return refused;
        const FileKind kind = KindOf(path);
        if (kind == FileKind::None) {
            outcome.Set("ERROR: Invalid file type selected for uploading", log, function);
            return kInvalidFileType;
        }
        // The name goes into the description file's URL on the camera, whose
        // fields are separated by ';'.
        const std::string name = BaseName(path);
        if (!IsStorableFileName(name)) {
            outcome.Set("ERROR: The file name may hold printable ASCII characters other than ';' only", log,
                        function);
            return kInvalidFileType;
        }
        std::vector<uint8_t> file;
        if (const int32_t read =
                ReadUploadFile(path, file, outcome, log, function, "ERROR: Cannot open file %s.");
            read != 0)
            return read;
        const FlashArea& area = kind == FileKind::Fpga ? kFpgaArea : kDescriptionArea;
        if (file.size() > area.size()) {
            outcome.Set(
                FormatString("ERROR: File %s does not fit into the flash area (%zu bytes, at most %zu)",
                             path.c_str(), file.size(), area.size()),
                log, function);
            return kNoData;
        }
        if (kind == FileKind::Fpga)
            if (const int32_t gate = CheckFirmwareVersion(NodeMap(), outcome, log, function); gate != 0)
                return gate;

        const fileexchange::FlashSettings settings =
            ReadFlashSettings(GetDriver()->GetDevice()->GetPropertyListHandle(), log);
        int32_t result = kFailed;
        // Destroyed in reverse order: the mode goes off before the time-out
        // comes back.
        std::optional<FlashTimeout> timeout;
        ManufacturerMode mode(port, log, function);
        if (const GenTL::GC_ERROR rc = mode.SwitchOn(settings.manufacturerModeValue);
            rc != GenTL::GC_ERR_SUCCESS) {
            outcome.Set(FormatString("ERROR: Failed to switch to manufacturer mode(%d)", rc), log, function);
            return kFailed;
        }
        timeout.emplace(port, function);

        std::string text;
        if (!EraseFlashPages(area.pages, area.count, text)) {
            outcome.Set(text, log, function);
            return kFailed;
        }
        const uint32_t start = area.pages[0];
        if (const GenTL::GC_ERROR rc = port.Write(start, file.data(), file.size());
            rc != GenTL::GC_ERR_SUCCESS) {
            outcome.Set(FormatString("ERROR: Failed to upload the file to flash(%d)", rc), log, function);
            return kFailed;
        }
        {
            std::vector<uint8_t> readBack(file.size(), 0);
            if (const GenTL::GC_ERROR rc = port.Read(start, readBack.data(), readBack.size());
                rc != GenTL::GC_ERR_SUCCESS) {
                outcome.Set(
                    FormatString("ERROR: Failed to download the uploaded file for verification(%d)", rc), log,
                    function);
                return kFailed;
            }
            if (!UploadMatches(file.data(), readBack.data(), file.size())) {
                outcome.Set(
                    "ERROR: The file uploaded file and the file downloaded for verification don't match. "
                    "Try again",
                    log, function);
                return kFailed;
            }
        }

        if (kind == FileKind::Description) {
            text = outcome.text();
            const int32_t status = DoDescriptionFileUpdate(kDescriptionSave, 1, path, file.size(), text);
            result = status == 0 ? 0 : kFailed;
            if (const GenTL::GC_ERROR off = mode.SwitchOff(); off != GenTL::GC_ERR_SUCCESS) {
                result = kFailed;
                if (status == 0)
                    text = FormatString("ERROR: Failed to switch off manufacturer mode(%d)", off);
            }
            timeout->Restore();
            outcome.Set(text);
            return result;
        }
        timeout->Restore();
        result = WriteFlashSaveCommand(kFpgaCommit, htonl(settings.fpgaCommitValue), sizeof(uint32_t));
        mode.EndedByRestart();
        if (result != 0) {
            outcome.Set(
                FormatString("ERROR: The device did not come back after storing the FPGA image(%d)", result),
                log, function);
            return result;
        }
        if (!ResumeAfterRestart()) {
            outcome.Set("ERROR: The FPGA image was stored and the device restarted, but the driver cannot "
                        "reconnect to it. Close the device and open it again",
                        log, function);
            return 0;
        }
        return 0;
    } catch (const Ezk& e) {
        outcome.Set(
            FormatString("ERROR: Failed to upload file (%s(%d))", e.getMessage().c_str(), e.getErrorCode()));
        throw;
    } catch (const GenICam::GenericException& e) {
        outcome.Set(FormatString("ERROR: Failed to upload file (%s)", e.GetDescription()));
        throw;
    } catch (const std::exception& e) {
        outcome.Set(FormatString("ERROR: Failed to upload file (STL exception: %s)", e.what()));
        throw;
    }
}

int32_t CTorvaneSFunc::DoDescriptionFileUpdate(uint32_t saveRegister, uint32_t saveValue,
                                               const std::string& fileName, size_t fileSize,
                                               std::string& errorText) {
    const std::string name = fileexchange::BaseName(fileName);
    int32_t status =
        WriteURLRegister(kFirstUrl, FormatString("Local:%s;41280000;%zx", name.c_str(), fileSize), errorText);
    if (status != 0)
        return status;
    const fileexchange::FlashSettings settings =
        fileexchange::ReadFlashSettings(GetDriver()->GetDevice()->GetPropertyListHandle(), GetLogWriter());
    status = WriteURLRegister(kSecondUrl, settings.downloadLocation + name, errorText);
    if (status != 0)
        return status;
    status = PortOf(*this).WriteWord(saveRegister, saveValue);
    if (status != 0) {
        errorText = FormatString("ERROR: Failed to save the changes applied to flash(%d)", status);
        GetLogWriter()->writeError("%s: %s.\n", "zk::CTorvaneSFunc::DoDescriptionFileUpdate",
                                   errorText.c_str());
    }
    return status;
}

int32_t CTorvaneSFunc::WriteURLRegister(uint32_t bootstrapAddress, const std::string& url,
                                        std::string& errorText) {
    const char* const function = "zk::CTorvaneSFunc::WriteURLRegister";
    const uint32_t size = GigEVision::GetRegisterSize(bootstrapAddress);
    if (url.size() >= size) {
        errorText = FormatString("ERROR: The URL for address 0x%x needs %zu bytes, the register holds %u",
                                 bootstrapAddress, url.size() + 1, size);
        GetLogWriter()->writeError("%s: %s.\n", function, errorText.c_str());
        return GenTL::GC_ERR_INVALID_PARAMETER;
    }
    std::vector<uint8_t> buffer(size, 0);
    std::copy(url.begin(), url.end(), buffer.begin());
    const GenTL::GC_ERROR rc =
        PortOf(*this).Write(kRegisterBlock + bootstrapAddress, buffer.data(), buffer.size());
    if (rc != GenTL::GC_ERR_SUCCESS) {
        errorText =
            FormatString("ERROR: Failed to write URL to device(%d) at address 0x%x.\n", rc, bootstrapAddress);
        GetLogWriter()->writeError("%s: %s.\n", function, errorText.c_str());
    }
    return rc;
}

bool CTorvaneSFunc::EraseFlashPages(const uint32_t* pages, size_t count, std::string& errorText) {
    if (!pages || count == 0) {
        errorText = FormatString("ERROR: Invalid parameter to erase flash(%p, %d)",
                                 static_cast<const void*>(pages), static_cast<int>(count));
        return false;
    }
    const DevicePort port = PortOf(*this);
    for (size_t i = 0; i < count; ++i) {
        if (const GenTL::GC_ERROR rc = port.WriteWord(kEraseRegister, pages[i]);
            rc != GenTL::GC_ERR_SUCCESS) {
            errorText =
                FormatString("ERROR: Failed to erase flash page %d(zero-based)(%d)", static_cast<int>(i), rc);
            return false;
        }
    }
    return true;
}

int32_t CTorvaneSFunc::WriteFlashSaveCommand(uint32_t commandRegister, uint32_t valueInNetworkOrder,
                                             size_t size) {
    UpdateErrorListenerThread(false);
    // The camera restarts on this write; whether its answer arrives says
    // nothing, so only the wait for the camera decides.
    const DevicePort port = PortOf(*this);
    (void)port.Write(commandRegister, &valueInNetworkOrder, size);
    return WaitForDeviceToReappear();
}

} // namespace zk
