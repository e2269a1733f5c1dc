#include <algorithm>
#include <cstring>

#include "CommandWait.h"
#include "NodeMap.h"
#include "genapi/Filestream.h"
#include "genapi/GCException.h"
#include "genapi/INodeMap.h"
#include "genapi/Pointer.h"
#include "genapi/Synch.h"

namespace GenApi_3_1 {

using GenICam::GenericException;

namespace {

const char* const kRequired[] = {"FileSelector",        "FileOperationSelector", "FileOperationExecute",
                                 "FileOperationStatus", "FileOpenMode",          "FileAccessBuffer",
                                 "FileAccessOffset",    "FileAccessLength",      "FileOperationResult"};

INode* Feature(INodeMap& map, const char* name) {
    INode* node = map.GetNode(name);
    if (!node)
        throw ACCESS_EXCEPTION("The device has no %s", name);
    return node;
}

void SetText(INodeMap& map, const char* name, const std::string& value) {
    CValuePtr feature = Feature(map, name);
    if (!feature.IsValid())
        throw LOGICAL_ERROR_EXCEPTION("%s has no value", name);
    feature->FromString(value, true);
}

void SelectFile(INodeMap& map, const char* fileName) {
    if (!fileName || !*fileName)
        throw INVALID_ARGUMENT_EXCEPTION("No device file named");
    CEnumerationPtr selector = Feature(map, "FileSelector");
    if (!selector.IsValid())
        throw LOGICAL_ERROR_EXCEPTION("FileSelector is no enumeration");
    if (!selector->GetEntryByName(fileName))
        throw INVALID_ARGUMENT_EXCEPTION("The device has no file '%s'", fileName);
    selector->FromString(fileName, true);
}

int64_t RoundUp4(int64_t n) {
    return (n + 3) & ~int64_t(3);
}

} // namespace

bool FileProtocolAdapter::attach(INodeMap* pInterface) {
    m_pMap = pInterface;
    if (!pInterface)
        return false;
    for (const char* name : kRequired)
        if (!pInterface->GetNode(name))
            return false;
    return true;
}

INodeMap& FileProtocolAdapter::Map() const {
    if (!m_pMap)
        throw LOGICAL_ERROR_EXCEPTION("The file protocol adapter is attached to no node map");
    return *m_pMap;
}

void FileProtocolAdapter::Prepare(const char* fileName, const char* operation) {
    SelectFile(Map(), fileName);
    SetText(Map(), "FileOperationSelector", operation);
}

int64_t FileProtocolAdapter::ExecuteAndCheck(const char* fileName, const char* operation) {
    INodeMap& map = Map();
    CCommandPtr execute = Feature(map, "FileOperationExecute");
    if (!execute.IsValid())
        throw LOGICAL_ERROR_EXCEPTION("FileOperationExecute is no command");
    detail::ExecuteAndWait(*execute, m_TimeoutMs, "FileOperationExecute");
    CValuePtr status = Feature(map, "FileOperationStatus");
    std::string text = status->ToString(false, true);
    if (text != "Success")
        throw RUNTIME_EXCEPTION("The device reports FileOperationStatus '%s' for %s of the file '%s'",
                                text.c_str(), operation, fileName);
    CIntegerPtr result = map.GetNode("FileOperationResult");
    return result.IsValid() && IsReadable(result) ? result->GetValue(false, true) : -1;
}

bool FileProtocolAdapter::openFile(const char* pFileName, std::ios_base::openmode mode) {
    GenICam::AutoLock lock(Map().GetLock());
    bool out = mode & (std::ios_base::out | std::ios_base::trunc | std::ios_base::app);
    bool in = mode & std::ios_base::in;
    if (!out && !in)
        throw INVALID_ARGUMENT_EXCEPTION("A device file opens for reading or writing");
    SelectFile(Map(), pFileName);
    std::string openMode = out ? "Write" : "Read";
    CEnumerationPtr modes = Feature(Map(), "FileOpenMode");
    if (out && in && modes.IsValid() && modes->GetEntryByName("ReadWrite"))
        openMode = "ReadWrite";
    SetText(Map(), "FileOpenMode", openMode);
    SetText(Map(), "FileOperationSelector", "Open");
    ExecuteAndCheck(pFileName, "Open");
    return true;
}

bool FileProtocolAdapter::closeFile(const char* pFileName) {
    GenICam::AutoLock lock(Map().GetLock());
    Prepare(pFileName, "Close");
    ExecuteAndCheck(pFileName, "Close");
    return true;
}

bool FileProtocolAdapter::deleteFile(const char* pFileName) {
    GenICam::AutoLock lock(Map().GetLock());
    Prepare(pFileName, "Delete");
    ExecuteAndCheck(pFileName, "Delete");
    return true;
}

int64_t FileProtocolAdapter::getBufSize(const char* pFileName, std::ios_base::openmode mode) {
    GenICam::AutoLock lock(Map().GetLock());
    bool out = mode & (std::ios_base::out | std::ios_base::trunc | std::ios_base::app);
    Prepare(pFileName, out ? "Write" : "Read");
    CRegisterPtr buffer = Feature(Map(), "FileAccessBuffer");
    if (!buffer.IsValid())
        throw LOGICAL_ERROR_EXCEPTION("FileAccessBuffer is no register");
    return buffer->GetLength();
}

int64_t FileProtocolAdapter::getFileSize(const char* pFileName) {
    GenICam::AutoLock lock(Map().GetLock());
    SelectFile(Map(), pFileName);
    CIntegerPtr size = Map().GetNode("FileSize");
    return size.IsValid() && IsReadable(size) ? size->GetValue(false, true) : -1;
}

std::streamsize FileProtocolAdapter::write(const char* buf, int64_t offs, int64_t len,
                                           const char* pFileName) {
    if (offs < 0 || len < 0 || (!buf && len > 0))
        throw INVALID_ARGUMENT_EXCEPTION(
            "A write needs a buffer, a length and an offset that are not negative");
    GenICam::AutoLock lock(Map().GetLock());
    Prepare(pFileName, "Write");
    CRegisterPtr buffer = Feature(Map(), "FileAccessBuffer");
    CIntegerPtr offset = Feature(Map(), "FileAccessOffset");
    CIntegerPtr length = Feature(Map(), "FileAccessLength");
    if (!buffer.IsValid() || !offset.IsValid() || !length.IsValid())
        throw LOGICAL_ERROR_EXCEPTION("The file access buffer, offset or length has the wrong type");
    int64_t piece = buffer->GetLength();
    if (piece <= 0)
        throw RUNTIME_EXCEPTION("The device's FileAccessBuffer has no room");
    std::vector<uint8_t> data(static_cast<size_t>(piece));
    int64_t done = 0;
    while (done < len) {
        int64_t at = offs + done;
        if (at > offset->GetMax())
            throw OUT_OF_RANGE_EXCEPTION(
                "Offset %lld of '%s' lies beyond the device's FileAccessOffset maximum %lld",
                static_cast<long long>(at), pFileName, static_cast<long long>(offset->GetMax()));
        int64_t n = std::min(piece, len - done);
        offset->SetValue(at);
        length->SetValue(n);
        // The device takes whole 32-bit words: the piece goes zero-padded.
        int64_t words = std::min(RoundUp4(n), piece);
        std::fill(data.begin(), data.end(), 0);
        std::memcpy(data.data(), buf + done, static_cast<size_t>(n));
        buffer->Set(data.data(), words);
        int64_t written = ExecuteAndCheck(pFileName, "Write");
        if (written <= 0 || written > n)
            throw RUNTIME_EXCEPTION("The device wrote %lld of %lld bytes of '%s'",
                                    static_cast<long long>(written), static_cast<long long>(n), pFileName);
        done += written;
    }
    return static_cast<std::streamsize>(done);
}

std::streamsize FileProtocolAdapter::read(char* buf, int64_t offs, std::streamsize len,
                                          const char* pFileName) {
    if (offs < 0 || len < 0 || (!buf && len > 0))
        throw INVALID_ARGUMENT_EXCEPTION(
            "A read needs a buffer, a length and an offset that are not negative");
    GenICam::AutoLock lock(Map().GetLock());
    int64_t size = getFileSize(pFileName);
    if (size >= 0)
        len = std::min<std::streamsize>(len, std::max<int64_t>(0, size - offs));
    Prepare(pFileName, "Read");
    CRegisterPtr buffer = Feature(Map(), "FileAccessBuffer");
    CIntegerPtr offset = Feature(Map(), "FileAccessOffset");
    CIntegerPtr length = Feature(Map(), "FileAccessLength");
    if (!buffer.IsValid() || !offset.IsValid() || !length.IsValid())
        throw LOGICAL_ERROR_EXCEPTION("The file access buffer, offset or length has the wrong type");
    int64_t piece = buffer->GetLength();
    if (piece <= 0)
        throw RUNTIME_EXCEPTION("The device's FileAccessBuffer has no room");
    std::vector<uint8_t> data(static_cast<size_t>(piece));
    int64_t done = 0;
    while (done < len) {
        int64_t at = offs + done;
        if (at > offset->GetMax())
            break; // the device cannot address more of the file
        int64_t n = std::min<int64_t>(piece, len - done);
        offset->SetValue(at);
        length->SetValue(n);
        int64_t got;
        try {
            got = ExecuteAndCheck(pFileName, "Read");
        } catch (const GenICam::RuntimeException&) {
            // Without FileSize a failed read marks the end of the file.
            if (size < 0)
                break;
            throw;
        }
        if (got > n)
            throw RUNTIME_EXCEPTION("The device read %lld bytes of '%s' where %lld were asked",
                                    static_cast<long long>(got), pFileName, static_cast<long long>(n));
        if (got <= 0)
            break;
        buffer->Get(data.data(), got);
        std::memcpy(buf + done, data.data(), static_cast<size_t>(got));
        done += got;
        if (got < n)
            break;
    }
    return static_cast<std::streamsize>(done);
}

} // namespace GenApi_3_1
