#include "foundation/DebugFileParsers.h"

#include "foundation/Folders.h"
#include "foundation/StringUtilities.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace zk {
namespace {

const char* Attribute(const char** attributes, const char* name) {
    for (const char** a = attributes; a && a[0] && a[1]; a += 2)
        if (std::strcmp(a[0], name) == 0)
            return a[1];
    return nullptr;
}

void ReportUnknownTag(const char* reader, const char* name) {
    std::fprintf(stderr, "%s::OnStartElement: Unrecognized XML tag: %s\n", reader, name);
}

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

} // namespace

uint32_t BitStringToMask(const char* digits) {
    uint32_t mask = 0;
    const size_t n = digits ? std::strlen(digits) : 0;
    for (size_t k = 0; k < n; ++k)
        if (digits[n - 1 - k] == '1')
            mask |= 1u << (k % 32);
    return mask;
}

CDebugFileParser::CDebugFileParser(const std::string& writerName)
    : writerName_(writerName) {
    create();
}

void CDebugFileParser::onPostCreate() {
    enableStartElementHandler();
}

void CDebugFileParser::OnStartElement(const char* name, const char** attributes) {
    if (std::strcmp(name, "DebugWriterList") == 0)
        return;
    if (std::strcmp(name, "DebugWriter") != 0) {
        ReportUnknownTag("CDebugFileParser", name);
        return;
    }
    const char* writer = Attribute(attributes, "name");
    const char* flags = Attribute(attributes, "flags");
    const char* outputMask = Attribute(attributes, "outputmask");
    const char* outputFile = Attribute(attributes, "outputfile");
    const char* fileFormat = Attribute(attributes, "fileFormat");
    const char* clearFile = Attribute(attributes, "clearFile");
    const char* styleSheet = Attribute(attributes, "stylesheet");

    uint32_t format = kLogFormatXML;
    if (fileFormat) {
        const std::string lower = MakeLowerCase(fileFormat);
        format = lower == "text" ? kLogFormatText : (lower == "zklog" ? kLogFormatZKLog : kLogFormatXML);
    }
    if (outputFile && format == kLogFormatZKLog)
        zklogFiles_.emplace_back(outputFile);
    if (!writer || CompareNoCase(writer, writerName_) != 0)
        return;
    found_ = true;
    if (!flags)
        return;
    entry_.flags = BitStringToMask(flags);
    entry_.outputMask = outputMask ? BitStringToMask(outputMask) : 2;
    if (outputFile)
        entry_.outputFileName = outputFile;
    else
        entry_.outputMask &= ~4u;
    entry_.clearFile = clearFile ? std::strtol(clearFile, nullptr, 10) != 0 : true;
    entry_.fileFormat = format;
    if (styleSheet)
        entry_.styleSheet = styleSheet;
}

CLogFileListParser::CLogFileListParser() {
    create();
}

void CLogFileListParser::onPostCreate() {
    enableStartElementHandler();
}

void CLogFileListParser::OnStartElement(const char* name, const char** attributes) {
    if (std::strcmp(name, "logfiles") == 0)
        return;
    if (std::strcmp(name, "logfile") != 0) {
        ReportUnknownTag("CLogFileListParser", name);
        return;
    }
    if (const char* file = Attribute(attributes, "name"))
        names_.emplace_back(file);
}

bool DebugFileHasWriter(const std::string& writerName, const std::string& debugFileName) {
    const std::string folder = GetLogDirectory();
    if (folder.empty())
        return false;
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen((folder + "/" + debugFileName).c_str(), "rb"));
    if (!file)
        return false;
    CDebugFileParser parser(writerName);
    parser.ParseFile(file.get());
    return parser.found();
}

} // namespace zk
