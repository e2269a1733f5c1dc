// Readers of the debug-flags file "zkDebugFlags.zkd" and of the log-file list
// "files.zkloglist".
//
// The debug-flags file holds a DebugWriterList of DebugWriter elements with
// the attributes name, flags, outputmask, outputfile, fileFormat, clearFile
// and stylesheet. Unknown elements are reported on the debug output and
// skipped; unknown attributes are ignored.
#pragma once

#include "foundation/ExpatImpl.h"

#include <cstdint>
#include <string>
#include <vector>

namespace zk {

// Log file formats.
inline constexpr uint32_t kLogFormatXML = 0;
inline constexpr uint32_t kLogFormatText = 1;
inline constexpr uint32_t kLogFormatZKLog = 2;

inline constexpr const char kDefaultLogStyleSheet[] = "Halvora_acquireLogFile.xsl";

// A digit string as bits: the k-th character from the right sets bit k
// modulo 32 when it is '1'; every other character leaves its bit clear.
uint32_t BitStringToMask(const char* digits);

class CDebugFileParser : public CExpatImpl {
public:
    // What the entry of the writer's name holds.
    struct Entry {
        std::string outputFileName;
        std::string styleSheet = kDefaultLogStyleSheet;
        uint32_t fileFormat = kLogFormatXML;
        uint32_t flags = 0;
        uint32_t outputMask = 0;
        bool clearFile = false;
    };

    explicit CDebugFileParser(const std::string& writerName);

    void OnStartElement(const char* name, const char** attributes) override;
    void onPostCreate() override;

    bool found() const { return found_; }
    const Entry& entry() const { return entry_; }
    // The outputfile values of every zklog entry, whatever its name.
    const std::vector<std::string>& zklogFiles() const { return zklogFiles_; }

private:
    std::string writerName_;
    bool found_ = false;
    Entry entry_;
    std::vector<std::string> zklogFiles_;
};

class CLogFileListParser : public CExpatImpl {
public:
    CLogFileListParser();
    void OnStartElement(const char* name, const char** attributes) override;
    void onPostCreate() override;
    std::vector<std::string>& names() { return names_; }

private:
    std::vector<std::string> names_;
};

// True when the debug-flags file in the log folder holds a DebugWriter whose
// name equals `writerName` ignoring case; XML errors are ignored.
bool DebugFileHasWriter(const std::string& writerName, const std::string& debugFileName);

} // namespace zk
