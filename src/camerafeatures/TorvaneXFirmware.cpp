// The X line's firmware through the camera's file access: a host file
// ("DoFileUpload@i", stored without a restart) or the bytes of
// "TransferBuffer" ("DoFirmwareUpdate@i", stored, then the camera restarted
// and waited for).
//
//   polling paused -> "DeviceFirmware" written -> "ZkFlashWrite"
//     -> its FileOperationStatus -> [error listener stopped, DeviceReset,
//     wait for the camera, error listener again] -> polling as it was
//
// Every outcome, exceptions included, stands in "LastResult".
#include "camerafeatures/TorvaneFileExchange.h"
#include "camerafeatures/TorvaneModelLines.h"

#include "driver/EDriver.h"
#include "foundation/Ezk.h"
#include "foundation/FormatString.h"
#include "foundation/LogMsgWriter.h"
#include "foundation/MethodGuards.h"
#include "foundation/PropertyAccess.h"
#include "genapi/Filestream.h"
#include "genapi/GCException.h"
#include "zkGenTL/Consumer/GenICamAdapterRemoteDevice.h"
#include "zkGenTL/Consumer/GenICamNodeHelpers.h"
#include "zkGenTL/Consumer/GenTLErrors.h"
#include "zkGenTL/Consumer/GenTLPort.h"
#include "zkGenTL/Consumer/PollingPause.h"

#include <propstore/zkPropHandling.h>

#include <string>
#include <vector>

namespace zk {
namespace {

using namespace fileexchange;

constexpr int32_t kNoDeviceReset = -2127;
const char* const kSuccess = "File successfully uploaded to device";

GenApi::INode* Implemented(GenApi::CNodeMapRef& map, const char* name) {
    GenApi::INode* node = map._GetNode(name);
    return node && GenApi::IsImplemented(node->GetAccessMode()) ? node : nullptr;
}

// A finished file operation has still to say that it worked (a device
// that does not show its status is taken at its word).
bool FileOperationSucceeded(GenApi::INode* statusNode) {
    GenApi::CEnumerationPtr status = statusNode;
    if (!status.IsValid() || !GenApi::IsReadable(status))
        return true;
    return status->ToString(false, true) == "Success";
}

// The handlers' own exception handling: the text goes into "LastResult"
// (through `outcome`) and the store's last error; the code is returned.
template <typename Body>
int32_t Guarded(const char* function, Outcome& outcome, LogMsgWriter* log, Body&& body) {
    try {
        return body();
    } catch (const Ezk& e) {
        const std::string text =
            FormatString("ERROR: Failed to upload file (%s(%d))", e.getMessage().c_str(), e.getErrorCode());
        log->writeError("%s(%d): %s.\n", function, __LINE__, text.c_str());
        detail::SetGuardLastError(kStepFailed, text);
        outcome.Set(text);
        return TranslateGenTLError(e.getErrorCode());
    } catch (const GenICam::GenericException& e) {
        const std::string text = FormatString("ERROR: Failed to upload file (%s)", e.GetDescription());
        log->writeError("%s(%d): %s.\n", function, __LINE__, text.c_str());
        detail::SetGuardLastError(kFailed, text);
        outcome.Set(text);
        return kFailed;
    } catch (const std::exception& e) {
        log->writeError("%s: ERROR: Failed to upload file (STL exception: %s).\n", function, e.what());
        outcome.Set(FormatString("ERROR: Failed to upload file (STL exception: %s)", e.what()));
        return kFailed;
    }
}

} // namespace

int32_t CTorvaneXFunc::OnDoFileUpload(uint32_t method) {
    const char* const function = "zk::CTorvaneXFunc::OnDoFileUpload";
    LogMsgWriter* log = GetLogWriter();
    // UpdateFirmwareDeviceSpecific writes "LastResult" on its own.
    Outcome outcome(method);
    return Guarded(function, outcome, log, [&]() -> int32_t {
        std::string path;
        if (const int32_t refused = BeginFileUpload(*this, method, outcome, log, function, path);
            refused != 0)
            return refused;
        std::vector<uint8_t> file;
        if (const int32_t read =
                ReadUploadFile(path, file, outcome, log, function, "ERROR: Can not open file %s.");
            read != 0)
            return read;
        outcome.HandOver();
        return UpdateFirmwareDeviceSpecific(method, file.data(), file.size(), false);
    });
}

int32_t CTorvaneXFunc::OnDoFirmwareUpdate(uint32_t method) {
    const char* const function = "zk::CTorvaneXFunc::OnDoFirmwareUpdate";
    LogMsgWriter* log = GetLogWriter();
    Outcome outcome(method);
    return Guarded(function, outcome, log, [&]() -> int32_t {
        if (const int32_t refused = RefuseWithoutAccess(*this, outcome, log, function); refused != 0)
            return refused;
        const uint32_t buffer = Element(method, kTransferBuffer);
        const int64_t size = GetComponentParam36(buffer, 0);
        if (size <= 0) {
            outcome.Set("ERROR: Transfer buffer is empty", log, function);
            return kNoData;
        }
        std::vector<uint8_t> bytes(static_cast<size_t>(size), 0);
        if (const int32_t rc =
                zkPropLib::ReadBinaryValue(buffer, bytes.data(), size, 0, ZKPROP_ACCESS_DRIVER);
            rc != 0)
            throw EInternalError(FormatString("the transfer buffer could not be read(%d)", rc));
        outcome.HandOver();
        return UpdateFirmwareDeviceSpecific(method, bytes.data(), bytes.size(), true);
    });
}

int32_t CTorvaneXFunc::UpdateFirmwareDeviceSpecific(uint32_t method, const uint8_t* data, size_t size,
                                                    bool reset) {
    const char* const function = "zk::CTorvaneXFunc::UpdateFirmwareDeviceSpecific";
    LogMsgWriter* log = GetLogWriter();
    Outcome outcome(method);
    GenICamAdapterRemoteDevice* adapter = GetRemoteDeviceAdapter();
    return Guarded(function, outcome, log, [&]() -> int32_t {
        if (!adapter)
            throw EInternalError("the device has no node map");
        // Polling runs again, as it was, before "LastResult" is written.
        const PollingPause pause(adapter);
        GenApi::CNodeMapRef& map = adapter->GetNodeMap();
        {
            GenApi::ODevFileStream stream(map._Ptr, "DeviceFirmware",
                                          std::ios_base::out | std::ios_base::trunc);
            if (!stream.is_open() || !stream.good()) {
                outcome.Set("ERROR: Cannot open file on device", log, function);
                return kNoData;
            }
            stream.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
            const bool written = stream.good();
            stream.close();
            if (!written || !stream.good()) {
                outcome.Set("ERROR: Failed to upload file to device", log, function);
                return kNoData;
            }
        }
        GenApi::CEnumerationPtr selector = Implemented(map, "FileOperationSelector");
        GenApi::CCommandPtr execute = Implemented(map, "FileOperationExecute");
        GenApi::INode* status = Implemented(map, "FileOperationStatus");
        const char* const flashFailed = "ERROR: Failed to write firmware to non-volatile memory";
        if (!selector.IsValid() || !execute.IsValid()) {
            outcome.Set(flashFailed, log, function);
            return kStepFailed;
        }
        selector->FromString("ZkFlashWrite", true);
        if (!ExecuteCommandAndWait(execute.operator->(), 30, 3000) || !FileOperationSucceeded(status)) {
            outcome.Set(flashFailed, log, function);
            return kStepFailed;
        }
        if (!reset) {
            outcome.Set(kSuccess);
            return 0;
        }
        GenApi::CCommandPtr deviceReset = Implemented(map, "DeviceReset");
        if (!deviceReset.IsValid()) {
            outcome.Set(
                "ERROR: DeviceReset node is invalid. Please disconnect the device from the power supply "
                "now and close the driver");
            log->writeError("%s: %s\n", function, outcome.text().c_str());
            return kNoDeviceReset;
        }
        UpdateErrorListenerThread(false);
        const char* const resetFailed = "ERROR: Failed to reset device";
        try {
            const bool done = RunResetCommand(GetRemoteDevicePort(), [&] {
                return ExecuteCommandAndWait(deviceReset.operator->(), 5, 100);
            });
            if (!done) {
                outcome.Set(
                    "ERROR: Failed to reset the device. Please disconnect the device from the power supply "
                    "now and close the driver",
                    log, function);
                return kStepFailed;
            }
        } catch (const Ezk& e) {
            outcome.Set(resetFailed);
            log->writeError("%s: %s(%s(%d)).\n", function, resetFailed, e.getMessage().c_str(),
                            e.getErrorCode());
            return kStepFailed;
        } catch (const GenICam::GenericException&) {
            outcome.Set(resetFailed, log, function);
            return kStepFailed;
        }
        if (const int32_t back = WaitForDeviceToReappear(); back != 0) {
            outcome.Set(FormatString("ERROR: Failed to apply firmware update(%d).\n", back));
            return back;
        }
        if (!ResumeAfterRestart()) {
            outcome.Set(
                "ERROR: The firmware was stored and the device restarted, but the driver cannot reconnect "
                "to it. Close the device and open it again",
                log, function);
            return 0;
        }
        outcome.Set(kSuccess);
        return 0;
    });
}

} // namespace zk
