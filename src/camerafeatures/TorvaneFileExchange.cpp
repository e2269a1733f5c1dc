// The system list "FileExchange": file names, transfer mode and buffer,
// the five file methods and the outcome of the last call. The methods reach
// the feature set's virtual file operations; what a line does not offer
// answers -2127. Below them, what the model lines' handlers share.
#include "camerafeatures/TorvaneFileExchange.h"

#include "camerafeatures/TorvaneFunc.h"
#include "camerafeatures/TorvaneHandlerCall.h"

#include "discovery/DeviceBase.h"
#include "discovery/DeviceProperties.h"
#include "discovery/FeaturesFile.h"
#include "foundation/Ezk.h"
#include "foundation/FormatString.h"
#include "foundation/LogMsgWriter.h"
#include "foundation/PropertyAccess.h"
#include "zkGenTL/Consumer/GenTLFuncDevice.h"

#include <cstring>
#include <fstream>
#include <string>

namespace zk {
namespace {

constexpr uint32_t kNone = 0xFFFFFFFFu;
constexpr uint32_t kBinaryData = 2048; // the store's flag for binary string values

int32_t FileDownloadStub(const zkPropCallContext* call, zkPropValue* params, int32_t count,
                         zkPropValue* result) noexcept {
    return TorvaneHandlerCall(&CTorvaneFunc::OnDoFileDownload, call, params, count, result);
}
int32_t FileUploadStub(const zkPropCallContext* call, zkPropValue* params, int32_t count,
                       zkPropValue* result) noexcept {
    return TorvaneHandlerCall(&CTorvaneFunc::OnDoFileUpload, call, params, count, result);
}
int32_t InstallFileStub(const zkPropCallContext* call, zkPropValue* params, int32_t count,
                        zkPropValue* result) noexcept {
    return TorvaneHandlerCall(&CTorvaneFunc::OnDoInstallFile, call, params, count, result);
}
int32_t ExecuteFileStub(const zkPropCallContext* call, zkPropValue* params, int32_t count,
                        zkPropValue* result) noexcept {
    return TorvaneHandlerCall(&CTorvaneFunc::OnDoExecuteFile, call, params, count, result);
}
int32_t FirmwareUpdateStub(const zkPropCallContext* call, zkPropValue* params, int32_t count,
                           zkPropValue* result) noexcept {
    return TorvaneHandlerCall(&CTorvaneFunc::OnDoFirmwareUpdate, call, params, count, result);
}

uint32_t Text(uint32_t list, const char* name, uint32_t flags, uint16_t position, const char* doc) {
    uint32_t h = kNone;
    CreateProperty(list, h, name, ZKPROP_KIND_TEXT, flags, 1, "", position);
    if (doc)
        SetComponentDocString(h, doc);
    return h;
}

} // namespace

void CTorvaneFunc::CreateFileExchangeElements(uint32_t list) {
    Text(list, "SourceFileName", 7, 0, "The name and full path of for the source file");
    Text(list, "DestinationFileName", 7, 1, "The name and full path for the destination file");
    uint32_t mode = kNone;
    CreateProperty(list, mode, "TransferMode", ZKPROP_KIND_INT32, 7, 1, "", 2);
    AddTranslationEntry(mode, "Binary", 1);
    AddTranslationEntry(mode, "Text", 0);
    WriteIntProperty(mode, 1);
    Text(list, "TransferBuffer", 7 | kBinaryData, 3, nullptr);
    Text(list, "ExecutionCommand", 7, 4, "The command to execute on the device");

    struct Method {
        const char* name;
        zkPropMethodFn function;
        uint16_t position;
        const char* doc;
    };
    const Method methods[] = {
        {"DoFileUpload@i", &FileUploadStub, 5,
         "Calling this function will upload the file selected by the SourceFileName property to the device "
         "and will store the file under the path and name as selected by the DestinationFileName property as "
         "seen from the device"},
        {"DoFileDownload@i", &FileDownloadStub, 6,
         "Calling this function will download the file selected by the SourceFileName property from the "
         "device and will store the file under the path and name as selected by the DestinationFileName as "
         "seen from the host computer"},
        {"DoInstallFile@i", &InstallFileStub, 7,
         "Calling this function will try to install the file selected by the property DestinationFileName on "
         "the device"},
        {"DoExecuteFile@i", &ExecuteFileStub, 8,
         "Calling this function will try to execute the command selected by the property ExecutionCommand on "
         "the device"},
        {"DoFirmwareUpdate@i", &FirmwareUpdateStub, 9,
         "Calling this function will try to upload and install the firmware file selected by the "
         "SourceFileName property on the device"}};
    zkPropValue instance{};
    instance.kind = ZKPROP_KIND_POINTER;
    instance.v.p = this;
    for (const Method& m : methods) {
        uint32_t h = kNone;
        CreateMethodInList(list, h, m.name, m.function, instance, 1, 1, m.position);
        SetComponentDocString(h, m.doc);
    }
    const uint32_t result = Text(list, "LastResult", 5, 10, nullptr);
    WriteStringProperty(result, "No error");
}

// The restart took the device's handle with it while the error listener was
// stopped, so nobody saw the loss: the device is disconnected and connected
// again here, which the driver object handles as a loss and a return (its
// arrival runs the error listener again).
bool CTorvaneFunc::ResumeAfterRestart() {
    GenTLFuncDevice* device = GetGenTLDevice();
    if (!device)
        return false;
    device->Disconnect(true);
    return device->ValidateConnection("") == 1;
}

namespace fileexchange {

uint32_t Element(uint32_t method, uint16_t position) {
    const uint32_t h = (method & 0xFFFF0000u) | position;
    if (!IsComponentValid(h))
        throw EComponentNotFound("FileExchange has no element at position " + std::to_string(position));
    return h;
}

Outcome::~Outcome() {
    if (!active_)
        return;
    try {
        const uint32_t h = (method_ & 0xFFFF0000u) | kLastResult;
        if (IsComponentValid(h))
            WriteStringProperty(h, text_);
    } catch (...) {
        // The list went with its driver object: nobody can read the text.
    }
}

void Outcome::Set(const std::string& text, LogMsgWriter* log, const char* function) {
    text_ = text;
    active_ = true;
    if (log && function)
        log->writeError("%s: %s.\n", function, text_.c_str());
}

FileRead ReadWholeFile(const std::string& path, std::vector<uint8_t>& bytes, uint64_t& fileSize) {
    bytes.clear();
    fileSize = 0;
    std::ifstream file(path, std::ios::binary);
    if (!file.is_open())
        return FileRead::CannotOpen;
    file.seekg(0, std::ios::end);
    const std::streamoff size = file.tellg();
    if (size < 0)
        return FileRead::CannotOpen; // a folder, or a stream without an end
    fileSize = static_cast<uint64_t>(size);
    if (size == 0)
        return FileRead::Empty;
    file.seekg(0, std::ios::beg);
    bytes.assign(static_cast<size_t>(size), 0);
    file.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(size));
    if (file.gcount() != static_cast<std::streamsize>(size)) {
        bytes.clear();
        bytes.shrink_to_fit();
        return FileRead::ShortRead;
    }
    return FileRead::Ok;
}

int32_t ReadUploadFile(const std::string& path, std::vector<uint8_t>& bytes, Outcome& outcome,
                       LogMsgWriter* log, const char* function, const char* cannotOpen) {
    uint64_t size = 0;
    switch (ReadWholeFile(path, bytes, size)) {
    case FileRead::Ok:
        return 0;
    case FileRead::CannotOpen:
        outcome.Set(FormatString(cannotOpen, path.c_str()), log, function);
        return kNoFile;
    case FileRead::Empty:
        outcome.Set(FormatString("ERROR: File %s does not contain any data.", path.c_str()), log, function);
        return kNoData;
    case FileRead::ShortRead:
        outcome.Set(
            FormatString("Failed to read %d bytes from file %s", static_cast<int>(size), path.c_str()));
        return kNoData;
    }
    return kNoData;
}

std::string BaseName(const std::string& path) {
    const size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool IsStorableFileName(const std::string& name) {
    if (name.empty())
        return false;
    for (const char c : name) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u >= 0x7F || c == ';')
            return false;
    }
    return true;
}

std::string AccessRefusal(CTorvaneFunc& func) {
    if (!func.HasControlAccess())
        return "ERROR: Files can only be uploaded to a device opened with control access";
    if (func.IsAcquisitionStarted() || func.IsAnyStreamGrabbing())
        return "ERROR: Files cannot be uploaded while the device acquires images. Stop the acquisition first";
    return {};
}

int32_t RefuseWithoutAccess(CTorvaneFunc& func, Outcome& outcome, LogMsgWriter* log, const char* function) {
    const std::string refusal = AccessRefusal(func);
    if (refusal.empty())
        return 0;
    outcome.Set(refusal, log, function);
    return kNotSupported;
}

int32_t BeginFileUpload(CTorvaneFunc& func, uint32_t method, Outcome& outcome, LogMsgWriter* log,
                        const char* function, std::string& path) {
    if (const int32_t refused = RefuseWithoutAccess(func, outcome, log, function); refused != 0)
        return refused;
    path = ReadStringValue(Element(method, kSourceFileName));
    if (path.empty()) {
        outcome.Set("ERROR: No file selected for uploading", log, function);
        return kNoFile;
    }
    return 0;
}

FlashSettings ReadFlashSettings(uint32_t parent, LogMsgWriter* log) {
    FlashSettings settings;
    if (!FeaturesFileExists())
        return settings;
    try {
        const LoadedFeaturesFile file(parent);
        const uint32_t section = file.DriverSection();
        if (section == kInvalidHandle)
            return settings;
        const auto word = [&](const char* name, uint32_t& value) {
            if (const uint32_t h = FindMember(section, name, 6); h != kInvalidHandle)
                value = static_cast<uint32_t>(ReadIntProperty(h));
        };
        word("ManufacturerModeEnableValue", settings.manufacturerModeValue);
        word("FPGACommitValue", settings.fpgaCommitValue);
        if (const uint32_t h = FindMember(section, "DescriptionFileDownloadLocation", 6); h != kInvalidHandle)
            settings.downloadLocation = ReadStringValue(h);
    } catch (const Ezk& e) {
        // The values themselves are never logged, only that the file failed.
        if (log)
            log->writeError("%s: Failed to read the features file '%s': %s(%d).\n",
                            "zk::fileexchange::ReadFlashSettings", GetFeaturesFilePath().c_str(),
                            e.getMessage().c_str(), e.getErrorCode());
    }
    return settings;
}

bool UploadMatches(const uint8_t* written, const uint8_t* readBack, size_t size) noexcept {
    return std::memcmp(written, readBack, size) == 0;
}

} // namespace fileexchange

} // namespace zk
