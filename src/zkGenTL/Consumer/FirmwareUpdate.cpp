// The firmware update of zk::CGenICamFunc: its features, the entry point and
// the choice of the firmware file from the package.
#include "zkGenTL/Consumer/GenICamFunc.h"

#include "foundation/CStopWatch.h"
#include "foundation/FormatString.h"
#include "foundation/LogMsgWriter.h"
#include "genapi/GCException.h"
#include "zkGenTL/Consumer/FirmwareUpdateSupport.h"
#include "zkGenTL/Consumer/GenICamAdapterRemoteDevice.h"
#include "zkGenTL/Consumer/GenTLFuncDevice.h"
#include "zkGenTL/Consumer/PollingPause.h"

namespace zk {
namespace {

using namespace firmware;

enum class UpdateProcedure { None, Torvane, Pellix3 };

// The sequence a product type code has; None for every family the maker
// gives no update procedure, and for codes outside the maker's families
// (reporting success there would leave the old firmware unnoticed).
UpdateProcedure ProcedureOf(uint32_t familyCode) {
    switch (familyCode) {
    case 0x10002:
    case 0x10003:
    case 0x10008:
    case 0x10009:
    case 0x1000A:
        return UpdateProcedure::Torvane;
    case 0x20000:
        return UpdateProcedure::Pellix3;
    default:
        return UpdateProcedure::None;
    }
}

// "KeepUserSets" as the application set it, written back when the update
// ends (the version rules may switch it off for one update).
class KeepUserSetsRestore {
public:
    explicit KeepUserSetsRestore(CDriver* driver)
        : h_(Entry(driver, CDeviceFuncObj::kFwKeepUserSets)) {
        if (h_ != kInvalidHandle)
            value_ = ReadIntProperty(h_);
    }
    ~KeepUserSetsRestore() {
        try {
            if (h_ != kInvalidHandle && IsComponentValid(h_) && ReadIntProperty(h_) != value_)
                WriteIntProperty(h_, value_);
        } catch (...) {
            // The driver's tree is gone: nothing to restore.
        }
    }
    KeepUserSetsRestore(const KeepUserSetsRestore&) = delete;
    KeepUserSetsRestore& operator=(const KeepUserSetsRestore&) = delete;

private:
    uint32_t h_;
    int32_t value_ = 0;
};

} // namespace

void CGenICamFunc::CreateCustomSystemElements() {
    CGenTLFunc::CreateCustomSystemElements();
    uint32_t list = kInvalidHandle;
    CreateFirmwareUpdateFeatures(list, true, true, true);
    uint32_t h = kInvalidHandle;
    CreateProperty(list, h, "FileName", ZKPROP_KIND_TEXT, 7, 1, "", kFwFileName);
    SetComponentVisibility(h, 2);
    SetComponentDocString(h, "Defines the file which should be used to update the firmware of the device");
    CreateYesNoProperty(h, list, "KeepUserSets", kFwKeepUserSets, 1,
                        "A boolean property to define whether user sets shall be saved and reapplied after a "
                        "firmware update. If not selected user sets will be lost during the update.");
}

void CGenICamFunc::SetFirmwareUpdateClock(std::shared_ptr<FirmwareUpdateClock> clock) {
    firmwareClock_ = std::move(clock);
}

void CGenICamFunc::SetBootProgrammer(std::shared_ptr<Pellix3BootProgrammer> bootProgrammer) {
    bootProgrammer_ = std::move(bootProgrammer);
}

int32_t CGenICamFunc::UpdateFirmware() {
    const char* const function = "zk::CGenICamFunc::UpdateFirmware";
    CDriver* driver = GetDriver();
    LogMsgWriter* log = GetLogWriter();
    auto refuse = [&](int32_t status, const std::string& text, int line) {
        log->writeError("%s(%d): %s.\n", function, line, text.c_str());
        zkPropLib::SetLastError(status, text.c_str());
        return status;
    };
    if (!firmwareClock_)
        firmwareClock_ = std::make_shared<SteadyFirmwareUpdateClock>();
    if (!bootProgrammer_)
        bootProgrammer_ = std::make_shared<DeviceBootProgrammer>(driver->GetDevice());

    const CStopWatch watch;
    const UpdateProcedure procedure = ProcedureOf(GetGenTLDevice()->GetFamilyCode());
    if (procedure == UpdateProcedure::None) {
        const std::string text = "The firmware update is not supported for this device";
        driver->SetFirmwareUpdateStatus("ERROR: " + text);
        return refuse(kNoUpdateProcedure, text, __LINE__);
    }
    const KeepUserSetsRestore keepUserSets(driver);
    try {
        ArrayHolder content;
        const int32_t selected = GetSelectedFirmwareUpdateFileContent(content, watch);
        if (selected == kStepFailed)
            return refuse(kStepFailed, "The firmware update was stopped by the progress listener", __LINE__);
        if (selected != 0)
            return refuse(kPackageFailed,
                          "Something was wrong with the provided archive that should contain the firmware",
                          __LINE__);
        const PollingPause pause(GetRemoteDeviceAdapter());
        return procedure == UpdateProcedure::Torvane ? DoFirmwareUpdateTorvane(content, kBlockSize, watch)
                                                     : DoFirmwareUpdatePellix3(content, kBlockSize, watch);
    } catch (const GenICam::GenericException& e) {
        // A node the update needs is missing or refused: the update ends
        // here rather than the exception crossing the store.
        const std::string text = FormatString("ERROR: The firmware update failed: %s", e.GetDescription());
        driver->SetFirmwareUpdateStatus(text);
        CDriver::FirmwareUpdateInfoCallback(driver, -1, watch.elapsed());
        return refuse(kStepFailed, text, __LINE__);
    }
}

// ---- the choice of the file ---------------------------------------------------------------------

int32_t CGenICamFunc::GetSelectedFirmwareUpdateFileContent(ArrayHolder& content, const CStopWatch& watch) {
    const char* const function = "zk::CGenICamFunc::GetSelectedFirmwareUpdateFileContent";
    CDriver* driver = GetDriver();
    auto fail = [&](int32_t status, const std::string& text) {
        GetLogWriter()->writeError("%s: %s.\n", function, text.c_str());
        driver->SetFirmwareUpdateStatus(text);
        CDriver::FirmwareUpdateInfoCallback(driver, -1, watch.elapsed());
        return status;
    };
    const std::string path = ReadStringValue(Entry(driver, kFwFileName));
    if (path.find("zku") == std::string::npos && path.find("zip") == std::string::npos)
        return fail(kUnsupportedFileFormat, "ERROR: Unsupported file format");
    // The one opening of the archive: the file is chosen from it and read
    // from it, so a file replaced meanwhile cannot slip in.
    const std::unique_ptr<ZipArchiveReader> archive = ZipArchiveReader::Create(path);
    if (CDriver::FirmwareUpdateInfoCallback(driver, 5, watch.elapsed()) != 0)
        return kStepFailed;
    const std::string serial = ReadStringProperty(driver->GetDevice()->GetEntry(DeviceBase::kSerial));
    const std::string family = ReadStringProperty(driver->GetDevice()->GetEntry(DeviceBase::kFamily));
    std::vector<FirmwareFileDescription> suitable;
    if (GetSuitableFirmwareUpdateFile(archive.get(), path, suitable) != 0)
        return fail(kNoSuitableFile,
                    FormatString("ERROR: No suitable firmware for device %s (%s) in file: %s found",
                                 serial.c_str(), family.c_str(), path.c_str()));
    std::vector<FirmwareFileDescription> allowed;
    if (FilterFirmwareByVersionRules(suitable, allowed) != 0)
        return fail(
            kPackageFailed,
            FormatString("Due to set version restrictions, there was no allowed firmware for device %s "
                         "(%s) in file: %s found.\nIf you want to override a broken firmware, try to use "
                         "the 'forceBreakingChange' parameter.",
                         serial.c_str(), family.c_str(), path.c_str()));
    const int32_t status = GetFirmwareUpdateFileContent(archive.get(), allowed, "", content);
    if (status != 0)
        CDriver::FirmwareUpdateInfoCallback(driver, -1, watch.elapsed());
    return status;
}

int32_t CGenICamFunc::GetSuitableFirmwareUpdateFile(ZipArchiveReader* archive, const std::string& path,
                                                    std::vector<FirmwareFileDescription>& suitable) {
    const char* const function = "zk::CGenICamFunc::GetSuitableFirmwareUpdateFile";
    CDriver* driver = GetDriver();
    auto fail = [&](int32_t status, const std::string& text) {
        GetLogWriter()->writeError("%s: %s.\n", function, text.c_str());
        driver->SetFirmwareUpdateStatus(text);
        return status;
    };
    suitable.clear();
    if (!archive)
        return fail(kPackageFailed, FormatString("Error while opening firmware package: %s", path.c_str()));
    const char* const descriptionName = "packageDescription.xml";
    if (!archive->HasEntry(descriptionName))
        return fail(
            kNoSuitableFile,
            FormatString("No package description found. This might be not a valid firmware package: %s",
                         path.c_str()));
    std::string text;
    if (!archive->ReadEntryAsText(descriptionName, text))
        return fail(
            kPackageFailed,
            FormatString("Error while reading package description of firmware package: %s", path.c_str()));
    PackageDescriptionFileParser parser;
    if (!parser.Parse(text))
        return fail(
            kPackageFailed,
            FormatString("No suitable firmware file found in package description of firmware package: %s",
                         path.c_str()));
    if (!parser.GetLastError().empty())
        return fail(kPackageFailed, FormatString("Package description file parser error(last error: %s)",
                                                 parser.GetLastError().c_str()));
    const std::string product = DeviceText(driver, "Product");
    const std::string information = DeviceText(driver, "ManufacturerSpecificInformation");
    const VersionInfo revision = ParseVersionString(DeviceText(driver, "DeviceVersion", "1.0"));
    for (const FirmwareFileDescription& file : parser.GetFiles()) {
        if (file.Type != "Firmware")
            continue;
        for (const SuitableProductKey& key : FindMatchingProductKeys(file, product, information)) {
            if (revision.IsWithin(key.RevisionMin, key.RevisionMax)) {
                suitable.push_back(file);
                break;
            }
        }
    }
    if (suitable.empty())
        return fail(kNoSuitableFile, "Error: No suitable firmware file found within the provided zku file.");
    return 0;
}

std::vector<SuitableProductKey> CGenICamFunc::FindMatchingProductKeys(const FirmwareFileDescription& file,
                                                                      const std::string& product,
                                                                      const std::string& manufacturerInfo) {
    return MatchProductKeys(file, product, manufacturerInfo);
}

int32_t CGenICamFunc::FilterFirmwareByVersionRules(const std::vector<FirmwareFileDescription>& suitable,
                                                   std::vector<FirmwareFileDescription>& allowed) {
    CDriver* driver = GetDriver();
    allowed.clear();
    const VersionInfo current =
        ParseVersionString(ReadStringProperty(driver->GetDevice()->GetEntry(DeviceBase::kFirmwareVersion)));
    VersionRules rules;
    rules.forceDowngrade = Option(driver, kFwForceDowngrade, false);
    rules.forceOverrideSameVersion = Option(driver, kFwForceOverrideSameVersion, false);
    rules.forceBreakingChange = Option(driver, kFwForceBreakingChange, false);
    if (suitable.empty())
        return kPackageFailed;
    bool dropUserSets = false;
    allowed = FilterByVersionRules(suitable, current, rules, dropUserSets);
    if (dropUserSets)
        DropUserSetsForThisUpdate();
    return allowed.empty() ? kPackageFailed : 0;
}

bool CGenICamFunc::IsBreakingChange(const VersionInfo& current, const VersionInfo& candidate) {
    bool dropUserSets = false;
    const bool breaking = IsBreakingVersionChange(current, candidate, dropUserSets);
    if (dropUserSets)
        DropUserSetsForThisUpdate();
    return breaking;
}

void CGenICamFunc::DropUserSetsForThisUpdate() {
    const uint32_t keep = firmware::Entry(GetDriver(), kFwKeepUserSets);
    if (keep == kInvalidHandle || ReadIntProperty(keep) == 0)
        return;
    // The user asked for the user sets: say that they go, and why.
    WriteIntProperty(keep, 0);
    const std::string text =
        "Warning: The device runs a firmware of major version 0, whose user sets cannot be "
        "kept. 'KeepUserSets' is off for this update: the user sets of the device will be "
        "lost.";
    GetDriver()->SetFirmwareUpdateStatus(text);
    GetLogWriter()->writeWarning("%s: %s\n", "zk::CGenICamFunc::IsBreakingChange", text.c_str());
}

int32_t CGenICamFunc::GetFirmwareUpdateFileContent(ZipArchiveReader* archive,
                                                   const std::vector<FirmwareFileDescription>& allowed,
                                                   std::string name, ArrayHolder& content) {
    const char* const function = "zk::CGenICamFunc::GetFirmwareUpdateFileContent";
    CDriver* driver = GetDriver();
    auto fail = [&](int32_t status, const std::string& text) {
        GetLogWriter()->writeError("%s: %s\n", function, text.c_str());
        driver->SetFirmwareUpdateStatus(text);
        return status;
    };
    if (!archive)
        return fail(kPackageFailed, "ERROR: No archive has been opened");
    if (name.empty() && !allowed.empty())
        name = allowed.front().Name;
    if (name.empty() || !archive->HasEntry(name))
        return fail(kNoSuitableFile, "Error: No firmware file found within the provided zku file");
    if (!archive->ReadEntryAsBytes(name, content))
        return fail(kNoSuitableFile, FormatString("Error while reading firmware file: %s", name.c_str()));
    return 0;
}

} // namespace zk
