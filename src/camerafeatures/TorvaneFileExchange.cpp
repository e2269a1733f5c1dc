// The system list "FileExchange": file names, transfer mode and buffer,
// the five file methods and the outcome of the last call. The methods reach
// the feature set's virtual file operations; what a line does not offer
// answers -2127.
#include "camerafeatures/TorvaneFunc.h"
#include "camerafeatures/TorvaneHandlerCall.h"

#include "foundation/LogMsgWriter.h"
#include "foundation/PropertyAccess.h"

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

} // namespace zk
