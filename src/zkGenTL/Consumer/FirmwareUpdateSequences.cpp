// The firmware update sequences of zk::CGenICamFunc: keep the user sets,
// write the file through the device's file access, store it in the
// device's non-volatile memory, reset the device, wait until it has gone and
// come back, and restore the user sets.
//
//   [save user sets] -> [USB3: boot programmer, erase] -> upload (25..90)
//       -> flash -> 90 -> reset -> State Absent -> State Present -> [load user sets]
//
// A failed step ends the sequence; what was done on the device stays done.
// The temporary setting with the user sets is deleted on every way out.
#include "zkGenTL/Consumer/GenICamFunc.h"

#include "foundation/CStopWatch.h"
#include "foundation/Ezk.h"
#include "foundation/FormatString.h"
#include "foundation/LogMsgWriter.h"
#include "genapi/Filestream.h"
#include "genapi/GCException.h"
#include "genapi/GenApi.h"
#include "zkGenTL/Consumer/FirmwareUpdateSupport.h"
#include "zkGenTL/Consumer/GenICamAdapterRemoteDevice.h"
#include "zkGenTL/Consumer/GenTLPort.h"

#include <algorithm>

namespace zk {
namespace {

using namespace firmware;

constexpr int32_t kUserSetFlags = 0xC4000;
constexpr int32_t kUserSetFlagsWithoutSequencer = 0x84000;
constexpr int32_t kDataBlockStorage = 0x4000;
constexpr uint32_t kReappearPolls = 600;
constexpr uint32_t kReappearSleep_ms = 500;

// Executes the command and asks up to count + 1 times whether it is done,
// sleeping the interval on the update's clock after each "not yet". True at
// once for a command that cannot be read; false when it is missing, cannot
// be written or never finishes.
bool ExecuteAndWait(GenApi::ICommand* command, uint32_t count, uint32_t sleep_ms,
                    FirmwareUpdateClock& clock) {
    if (!command || !GenApi::IsWritable(command->GetAccessMode()))
        return false;
    command->Execute(true);
    if (!GenApi::IsReadable(command->GetAccessMode()) || count == 0)
        return true;
    for (uint64_t test = 0; test <= count; ++test) {
        if (command->IsDone(true))
            return true;
        clock.Sleep(sleep_ms);
    }
    return false;
}

// A file operation that finished is not yet one that succeeded: the device
// says so in "FileOperationStatus" (a device that does not show it is taken
// at its word).
bool FileOperationSucceeded(GenApi::INode* statusNode) {
    GenApi::CValuePtr status = statusNode;
    if (!status.IsValid() || !GenApi::IsReadable(status))
        return true;
    return status->ToString(false, true) == "Success";
}

GenApi::INode* Node(GenApi::CNodeMapRef& map, const char* name) {
    GenApi::INode* node = map._GetNode(name);
    return node && GenApi::IsImplemented(node->GetAccessMode()) ? node : nullptr;
}

// Sets an enumeration from text with verification; a missing node raises
// the GenICam exception of a null dereference.
void SelectEntry(GenApi::INode* node, const char* name, const char* entry) {
    GenApi::CEnumerationPtr enumeration = node;
    if (!enumeration.IsValid())
        throw ACCESS_EXCEPTION("The device has no %s", name);
    enumeration->FromString(entry, true);
}

// Deletes the temporary setting with the user sets when the sequence did
// not get to load and delete it.
class SavedUserSets {
public:
    SavedUserSets(LogMsgWriter* log)
        : log_(log) {}
    ~SavedUserSets() { Delete(); }
    SavedUserSets(const SavedUserSets&) = delete;
    SavedUserSets& operator=(const SavedUserSets&) = delete;

    std::string name;

    void Delete() noexcept {
        if (name.empty())
            return;
        if (zkPropLib::DeleteSetting(name.c_str(), kDataBlockStorage, 1, ZKPROP_ACCESS_DRIVER) != 0)
            log_->writeError("%s: Deleting setting failed.\n", "zk::CGenICamFunc::LoadUserSets");
        name.clear();
    }

private:
    LogMsgWriter* log_;
};

} // namespace

int32_t CGenICamFunc::DoFirmwareUpdateTorvane(const ArrayHolder& content, uint32_t blockSize,
                                              const CStopWatch& watch) {
    return DoFirmwareUpdateSequence(content, blockSize, watch, false,
                                    "zk::CGenICamFunc::DoFirmwareUpdateTorvane");
}

int32_t CGenICamFunc::DoFirmwareUpdatePellix3(const ArrayHolder& content, uint32_t blockSize,
                                              const CStopWatch& watch) {
    return DoFirmwareUpdateSequence(content, blockSize, watch, true,
                                    "zk::CGenICamFunc::DoFirmwareUpdatePellix3");
}

int32_t CGenICamFunc::DoFirmwareUpdateSequence(const ArrayHolder& content, uint32_t blockSize,
                                               const CStopWatch& watch, bool usb3, const char* function) {
    CDriver* driver = GetDriver();
    LogMsgWriter* log = GetLogWriter();
    auto fail = [&](const char* text, bool statusText, int line) {
        if (statusText)
            driver->SetFirmwareUpdateStatus(text);
        log->writeError("%s(%d): %s.\n", function, line, text);
        zkPropLib::SetLastError(kStepFailed, text);
        return kStepFailed;
    };
    auto announce = [&](int32_t value) {
        return CDriver::FirmwareUpdateInfoCallback(driver, value, watch.elapsed());
    };

    const bool keepUserSets = Option(driver, kFwKeepUserSets, false);
    const bool forceDowngrade = Option(driver, kFwForceDowngrade, false);
    if (keepUserSets && forceDowngrade) {
        const char* const warning = "Warning: Firmware downgrade is allowed and keeping UserSets is enabled. "
                                    "This could lead to issues "
                                    "while loading UserSets of a newer firmware to an older version. Try to "
                                    "discard the UserSets if you "
                                    "encounter any issues during a firmware downgrade.";
        driver->SetFirmwareUpdateStatus(warning);
        announce(-1);
        log->writeWarning("%s: %s\n", function, warning);
    }
    SavedUserSets saved(log);
    if (keepUserSets && SaveUserSets(saved.name) != 0) {
        saved.name.clear(); // nothing was stored
        return fail("Failed to save the user sets of the device", true, __LINE__);
    }
    if (usb3) {
        if (bootProgrammer_->IsPellix3BootProgrammerOutdated()) {
            if (announce(20) != 0)
                return kStepFailed;
            if (!bootProgrammer_->UpdateBootProgrammer())
                return fail("Failed to update the boot programmer of the device. Access denied", true,
                            __LINE__);
        }
        if (announce(15) != 0)
            return kStepFailed;
        if (EraseDeviceFirmware() != 0)
            return fail("Failed to erase firmware from non-volatile memory", true, __LINE__);
    }
    if (UploadFirmwareAndReboot(content, blockSize, watch) != 0)
        return fail("Failed to upload the firmware to the device", true, __LINE__);
    if (WaitForDeviceToReappear(watch) != 0)
        return fail("Device did not reappear after reboot", false, __LINE__);
    if (keepUserSets) {
        const std::string name = saved.name;
        saved.name.clear(); // LoadUserSets deletes it
        if (LoadUserSets(name) != 0)
            return fail("Failed to load the saved user sets back into the device", true, __LINE__);
    }
    driver->SetFirmwareUpdateStatus("Firmware update finished successfully.");
    return 0;
}

int32_t CGenICamFunc::EraseDeviceFirmware() {
    GenApi::CNodeMapRef& map = GetRemoteDeviceAdapter()->GetNodeMap();
    GenApi::INode* file = Node(map, "FileSelector");
    GenApi::INode* operation = Node(map, "FileOperationSelector");
    GenApi::CCommandPtr execute = Node(map, "FileOperationExecute");
    GenApi::INode* status = Node(map, "FileOperationStatus");
    SelectEntry(file, "FileSelector", "DeviceFirmware");
    SelectEntry(operation, "FileOperationSelector", "Delete");
    if (!ExecuteAndWait(execute, 30, 1000, *firmwareClock_) || !FileOperationSucceeded(status))
        return kStepFailed;
    return 0;
}

int32_t CGenICamFunc::UploadFirmwareAndReboot(const ArrayHolder& content, uint32_t blockSize,
                                              const CStopWatch& watch) {
    CDriver* driver = GetDriver();
    if (CDriver::FirmwareUpdateInfoCallback(driver, 25, watch.elapsed()) != 0)
        return kStepFailed;
    if (UploadFirmwareFile(content, blockSize, watch) != 0)
        return kStepFailed;
    if (CDriver::FirmwareUpdateInfoCallback(driver, 90, watch.elapsed()) != 0)
        return kStepFailed;
    if (RebootDevice() != 0)
        return kStepFailed;
    return 0;
}

int32_t CGenICamFunc::UploadFirmwareFile(const ArrayHolder& content, uint32_t blockSize,
                                         const CStopWatch& watch) {
    const char* const function = "zk::CGenICamFunc::UploadFirmwareFile";
    CDriver* driver = GetDriver();
    LogMsgWriter* log = GetLogWriter();
    auto fail = [&](int32_t status, const char* text) {
        log->writeError("%s: %s.\n", function, text);
        driver->SetFirmwareUpdateStatus(text);
        return status;
    };
    GenApi::CNodeMapRef& map = GetRemoteDeviceAdapter()->GetNodeMap();
    {
        GenApi::ODevFileStream stream(map._Ptr, "DeviceFirmware", std::ios_base::out | std::ios_base::trunc);
        if (!stream.good())
            return fail(kUploadStreamFailed, "ERROR: Failed to upload file to device");
        if (blockSize == 0)
            blockSize = kBlockSize;
        // One announcement per n + 1 blocks: at most 13, from 30 to 90.
        const uint64_t blocks = content.count / blockSize;
        const uint64_t n = blocks / 13;
        int32_t percent = 25;
        uint64_t counter = 0;
        for (uint64_t offset = 0; offset < content.count; offset += blockSize) {
            const uint64_t length = std::min<uint64_t>(blockSize, content.count - offset);
            stream.write(reinterpret_cast<const char*>(content.data.get() + offset),
                         static_cast<std::streamsize>(length));
            if (counter < n) {
                ++counter;
                continue;
            }
            percent += 5;
            counter = 0;
            if (CDriver::DoFirmwareUpdateInfoCallback(driver, 25, percent, watch.elapsed()) != 0) {
                stream.close();
                return kStepFailed;
            }
        }
        if (!stream.good()) {
            stream.close();
            return fail(kPackageFailed, "ERROR: Failed to upload firmware file to device");
        }
        stream.close();
        if (!stream.good())
            return fail(kPackageFailed, "ERROR: Failed to upload firmware file to device");
    }
    GenApi::INode* operation = Node(map, "FileOperationSelector");
    GenApi::CCommandPtr execute = Node(map, "FileOperationExecute");
    GenApi::INode* status = Node(map, "FileOperationStatus");
    SelectEntry(operation, "FileOperationSelector", "ZkFlashWrite");
    const char* const flashFailed = "ERROR: Failed to write firmware to non-volatile memory";
    try {
        if (!ExecuteAndWait(execute, 30, 5000, *firmwareClock_) || !FileOperationSucceeded(status))
            return fail(kStepFailed, flashFailed);
        return 0;
    } catch (const Ezk& e) {
        const std::string text =
            FormatString("%s (%s(%d))", flashFailed, e.getMessage().c_str(), e.getErrorCode());
        return fail(kStepFailed, text.c_str());
    } catch (const GenICam::GenericException& e) {
        log->writeError("%s(%d): %s\n", function, __LINE__,
                        FormatString("GenApi exception: %s.%s", e.GetDescription(), "").c_str());
        return fail(kStepFailed, flashFailed);
    }
}

int32_t CGenICamFunc::RebootDevice() {
    const char* const function = "zk::CGenICamFunc::RebootDevice";
    CDriver* driver = GetDriver();
    LogMsgWriter* log = GetLogWriter();
    GenApi::CCommandPtr reset = Node(GetRemoteDeviceAdapter()->GetNodeMap(), "DeviceReset");
    if (!reset.IsValid()) {
        const char* const text =
            "ERROR: DeviceReset node is invalid. Please disconnect the device from the power "
            "supply now and close the driver";
        log->writeError("%s: %s\n", function, text);
        driver->SetFirmwareUpdateStatus(text);
        return kNoDeviceReset;
    }
    const char* const failed = "ERROR: Failed to reset device";
    try {
        const bool done = RunResetCommand(GetRemoteDevicePort(),
                                          [&] { return ExecuteAndWait(reset, 5, 1000, *firmwareClock_); });
        if (done)
            return 0;
        const char* const text =
            "ERROR: Failed to reset the device. Please disconnect the device from the power "
            "supply now and close the driver";
        log->writeError("%s: %s.\n", function, text);
        driver->SetFirmwareUpdateStatus(text);
        return kStepFailed;
    } catch (const Ezk& e) {
        log->writeError("%s: %s(%s(%d)).\n", function, failed, e.getMessage().c_str(), e.getErrorCode());
        driver->SetFirmwareUpdateStatus(failed);
        return kStepFailed;
    } catch (const GenICam::GenericException& e) {
        log->writeError("%s(%d): %s\n", function, __LINE__, e.GetDescription());
        log->writeError("%s: %s.\n", function, failed);
        driver->SetFirmwareUpdateStatus(failed);
        return kStepFailed;
    }
}

int32_t CGenICamFunc::WaitForDeviceToReappear(const CStopWatch& watch) {
    const char* const function = "zk::CGenICamFunc::WaitForDeviceToReappear";
    CDriver* driver = GetDriver();
    const uint32_t state = driver->GetDevice()->GetEntry(DeviceBase::kState);
    auto fail = [&](const char* text) {
        GetLogWriter()->writeError("%s: %s\n", function, text);
        driver->SetFirmwareUpdateStatus(text);
        CDriver::FirmwareUpdateInfoCallback(driver, -1, watch.elapsed());
        return kStepFailed;
    };
    for (uint32_t counter = 0; ReadIntProperty(state) != DeviceBase::kStateAbsent; ++counter) {
        if (counter > kReappearPolls)
            return fail("ERROR: The device did not start the reboot process within the expected duration");
        firmwareClock_->Sleep(kReappearSleep_ms);
    }
    bool announced = false;
    for (uint32_t counter = 0; ReadIntProperty(state) != DeviceBase::kStatePresent; ++counter) {
        if (!announced) {
            CDriver::FirmwareUpdateInfoCallback(driver, 90, watch.elapsed());
            announced = true;
        }
        if (counter > kReappearPolls)
            return fail("ERROR: The device did not reappear within the expected duration");
        firmwareClock_->Sleep(kReappearSleep_ms);
    }
    return 0;
}

int32_t CGenICamFunc::LoadUserSets(const std::string& name) {
    const char* const function = "zk::CGenICamFunc::LoadUserSets";
    if (name.empty()) {
        const char* const text = "ERROR: Failed to load the user sets of the device";
        GetLogWriter()->writeError("%s: %s\n", function, text);
        GetDriver()->SetFirmwareUpdateStatus(text);
        return kStepFailed;
    }
    SavedUserSets saved(GetLogWriter());
    saved.name = name; // deleted whether the load works or not
    if (GetDriver()->LoadSettings(name, kUserSetFlags, 1, true) != 0 &&
        GetDriver()->LoadSettings(name, kUserSetFlagsWithoutSequencer, 1, true) != 0)
        return kStepFailed;
    return 0;
}

} // namespace zk
