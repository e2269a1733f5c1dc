#include "zkGenTL/Consumer/GenICamDescriptionFiles.h"

#include "foundation/Folders.h"
#include "foundation/LogMsgWriter.h"
#include "foundation/LogText.h"
#include "foundation/StringUtilities.h"
#include "os/Folders.h"

#include <cstdio>
#include <memory>
#include <sys/stat.h>

namespace zk {
namespace {

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

LogMsgWriter& WriterOr(LogMsgWriter* writer) {
    return writer ? *writer : GlobalLogWriter();
}

} // namespace

bool ValidateFilename(const std::string& fileName, bool& zipped, LogMsgWriter* writer) {
    const std::string lower = MakeLowerCase(fileName);
    const size_t dot = lower.rfind('.');
    if (dot == std::string::npos) {
        WriterOr(writer).writeError("%s: Invalid file extension: %s.\n", "zk::ValidateFilename",
                                    fileName.c_str());
        return false;
    }
    zipped = lower.compare(dot + 1, std::string::npos, "zip") == 0;
    return true;
}

bool ReadDescriptionDataFromFile(const std::string& path, ByteBuffer& buffer, LogMsgWriter* writer) {
    const std::string shown = ReplaceXMLSpecialChars(path, '#');
    File file(std::fopen(path.c_str(), "rb"));
    if (!file) {
        WriterOr(writer).writeError("%s: Cannot open file '%s'.\n", "zk::ReadDescriptionDataFromFile",
                                    shown.c_str());
        buffer.resize(0);
        return false;
    }
    struct stat info {};
    long size = -1;
    if (::fstat(::fileno(file.get()), &info) == 0 && S_ISREG(info.st_mode) &&
        std::fseek(file.get(), 0, SEEK_END) == 0)
        size = std::ftell(file.get());
    if (size < 0 || std::fseek(file.get(), 0, SEEK_SET) != 0) {
        // Not a seekable file (a folder, a pipe): nothing can be read whole.
        WriterOr(writer).writeError("%s: Cannot open file '%s'.\n", "zk::ReadDescriptionDataFromFile",
                                    shown.c_str());
        buffer.resize(0);
        return false;
    }
    buffer.resize(static_cast<size_t>(size));
    const size_t read = size ? std::fread(buffer.data(), 1, buffer.size(), file.get()) : 0;
    if (read == buffer.size())
        return true;
    WriterOr(writer).writeError(
        "%s: Could not read all the data from file '%s'. Expected %d bytes, got :%u.\n",
        "zk::ReadDescriptionDataFromFile", shown.c_str(), static_cast<int>(size),
        static_cast<unsigned>(read));
    buffer.resize(0);
    return false;
}

std::string MakeCachedDescriptionFileName(const std::string& fileName) {
    std::string name = fileName;
    ReplaceCharacters(name, "\\/", '@');
    return name;
}

bool WriteDescriptionDataToDirectory(const std::string& folder, const std::string& fileName, const void* data,
                                     uint64_t size) {
    if (folder.empty())
        return false;
    const std::string name = MakeCachedDescriptionFileName(fileName);
    if (name.empty() || name == "." || name == "..")
        return false;
    zkos::CreateDirectories(folder);
    File file(std::fopen((folder + "/" + name).c_str(), "wb"));
    if (!file)
        return false;
    const size_t written = size ? std::fwrite(data, 1, static_cast<size_t>(size), file.get()) : 0;
    return written == size && std::fflush(file.get()) == 0;
}

std::string GetDescriptionFileCacheDirectory(const std::string& customDataDirectory) {
    if (!customDataDirectory.empty()) {
        const char last = customDataDirectory.back();
        return customDataDirectory + (last == '/' || last == '\\' ? "" : "/") + "genicam";
    }
    char buffer[256];
    return GetGenICamDirectory(buffer, sizeof buffer) ? std::string(buffer) : std::string();
}

} // namespace zk
