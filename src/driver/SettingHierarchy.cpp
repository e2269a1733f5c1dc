#include "driver/SettingHierarchy.h"

#include "foundation/Ezk.h"
#include "foundation/FormatString.h"
#include "foundation/LogMsgWriter.h"
#include "os/Registry.h"
#include "propstore/zkPropHandling.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <set>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace zk {
namespace {

constexpr const char* kRootPath = "SOFTWARE\\QUORVAL\\Settings\\";
constexpr const char* kHierarchySuffix = "_SettingHierarchy";
constexpr const char* kTable = "HierarchyTable";
constexpr const char* kEntry = "HierarchyEntry";
constexpr const char* kPropList = "<PropList";

ECantAccessData CantAccess(const std::string& what) {
    return ECantAccessData("Can't access data '" + what + "'");
}

EInvalidFileContent InvalidHierarchy(const std::string& setting, const std::string& why) {
    return EInvalidFileContent("The setting hierarchy of '" + setting + "' is invalid: " + why);
}

void AppendEscaped(std::string& out, const std::string& name) {
    for (const char c : name) {
        switch (c) {
        case '&':
            out += "&#38;";
            break;
        case '<':
            out += "&#60;";
            break;
        case '>':
            out += "&#62;";
            break;
        case '"':
            out += "&#34;";
            break;
        default:
            out += c;
        }
    }
}

class TextBuilder {
public:
    explicit TextBuilder(const SettingHierarchyMap& map)
        : map_(map) {}

    void Entry(const std::string& name, size_t depth) {
        if (depth > kMaxSettingHierarchyDepth)
            throw InvalidHierarchy(name, FormatString("the settings are nested deeper than %zu levels",
                                                      kMaxSettingHierarchyDepth));
        if (!visited_.insert(name).second)
            throw InvalidHierarchy(name, "the setting is based on itself");
        text += "<HierarchyEntry name=\"";
        AppendEscaped(text, name);
        text += "\">";
        for (const auto& [child, parent] : map_)
            if (parent == name)
                Entry(child, depth + 1);
        text += "</HierarchyEntry>";
    }

    std::string text;

private:
    const SettingHierarchyMap& map_;
    std::set<std::string> visited_;
};

zkos::RegistryRoot RootOf(int32_t scope) {
    return scope != 0 ? zkos::RegistryRoot::CurrentUser : zkos::RegistryRoot::LocalMachine;
}

// Where the hierarchy text goes: before the second "<PropList"; npos when the
// text holds fewer than two.
size_t InsertionPoint(const std::string& text) {
    const size_t first = text.find(kPropList);
    return first == std::string::npos ? first : text.find(kPropList, first + 1);
}

// The text with a hierarchy table that an earlier store left removed, and the
// new one inserted; false when there is no place for it.
bool InsertHierarchy(std::string& text, const std::string& hierarchy) {
    const size_t old = text.find("<HierarchyTable>");
    if (old != std::string::npos) {
        const std::string end = "</HierarchyTable>";
        const size_t close = text.find(end, old);
        if (close != std::string::npos)
            text.erase(old, close + end.size() - old);
    }
    const size_t at = InsertionPoint(text);
    if (at == std::string::npos)
        return false;
    text.insert(at, hierarchy);
    return true;
}

bool ReadWholeFile(std::FILE* file, std::string& out) {
    char buffer[65536];
    for (;;) {
        const size_t n = std::fread(buffer, 1, sizeof buffer, file);
        out.append(buffer, n);
        if (n < sizeof buffer)
            return std::ferror(file) == 0;
    }
}

} // namespace

std::string SettingFileName(const std::string& name) {
    const size_t separator = name.find_last_of("/\\");
    const std::string last = separator == std::string::npos ? name : name.substr(separator + 1);
    size_t pieces = 0;
    bool inPiece = false;
    for (const char c : last) {
        if (c == '.')
            inPiece = false;
        else if (!inPiece) {
            inPiece = true;
            ++pieces;
        }
    }
    return name.empty() || pieces >= 2 ? name : name + ".xml";
}

std::string BuildSettingHierarchyText(const SettingHierarchyMap& map) {
    TextBuilder builder(map);
    builder.Entry("Base", 1);
    return "<HierarchyTable>" + builder.text + "</HierarchyTable>";
}

void CheckSettingHierarchy(const SettingHierarchyMap& map, const std::string& setting) {
    if (map.empty())
        return;
    for (const auto& [name, parent] : map) {
        // Up the parents to the root, within the bound (a cycle never gets there).
        std::string at = parent;
        size_t depth = 1;
        while (!at.empty()) {
            const auto up = map.find(at);
            if (up == map.end())
                throw InvalidHierarchy(setting,
                                       "'" + name + "' is based on '" + at + "', which it does not hold");
            if (++depth > kMaxSettingHierarchyDepth)
                throw InvalidHierarchy(setting, "'" + name + "' is based on a cycle or on more than " +
                                                    std::to_string(kMaxSettingHierarchyDepth) + " levels");
            at = up->second;
        }
    }
}

std::string SettingFilePath(const std::string& name) {
    uint64_t size = 0;
    int32_t status = zkPropLib::GetSettingFilePath(name.c_str(), nullptr, &size);
    std::vector<char> buffer(static_cast<size_t>(size) + 1, '\0');
    if (status == 0)
        status = zkPropLib::GetSettingFilePath(name.c_str(), buffer.data(), &size);
    if (status != 0)
        throw CantAccess(name);
    return std::string(buffer.data());
}

// ---- XML reader ---------------------------------------------------------------------

SettingHierarchyXMLParser::SettingHierarchyXMLParser(LogMsgWriter* log)
    : log_(log) {
    created_ = create();
}

SettingHierarchyXMLParser::~SettingHierarchyXMLParser() = default;

void SettingHierarchyXMLParser::onPostCreate() {
    enableStartElementHandler();
    enableEndElementHandler();
}

void SettingHierarchyXMLParser::OnStartElement(const char* name, const char** attributes) {
    static const char* const kFunction = "zk::SettingHierarchyXMLParser::OnStartElement";
    if (std::strcmp(name, kTable) == 0) {
        if (!tableSeen_)
            tableSeen_ = true;
        else if (!tableClosed_)
            log_->writeError("%s(%d): ERROR!!! Nested hierarchy table detected.\n", kFunction, __LINE__);
        else
            log_->writeError("%s(%d): ERROR!!! more than one hierarchy tables detected.\n", kFunction,
                             __LINE__);
        return;
    }
    if (std::strcmp(name, kEntry) != 0)
        return;
    const char* entryName = nullptr;
    for (const char** a = attributes; a && a[0] && a[1]; a += 2)
        if (std::strcmp(a[0], "name") == 0)
            entryName = a[1];
    if (!entryName) {
        log_->writeError("%s(%d): ERROR: %s element without a name attribute detected.\n", kFunction,
                         __LINE__, name);
        ++unpushed_;
        return;
    }
    if (stack_.size() >= kMaxSettingHierarchyDepth) {
        // Deeper than any stored hierarchy can be: nothing below is read.
        tooDeep_ = true;
        ++unpushed_;
        return;
    }
    if (unpushed_ > 0) {
        // Below an unnamed or too deep entry: not part of the tree.
        ++unpushed_;
        return;
    }
    map_[entryName] = stack_.empty() ? std::string() : stack_.back();
    stack_.emplace_back(entryName);
}

void SettingHierarchyXMLParser::OnEndElement(const char* name) {
    if (std::strcmp(name, kTable) == 0) {
        tableClosed_ = true;
    } else if (std::strcmp(name, kEntry) == 0) {
        if (unpushed_ > 0)
            --unpushed_;
        else if (!stack_.empty())
            stack_.pop_back();
    }
}

// ---- registry form --------------------------------------------------------------------

void SettingHierarchyProcessorImpl::store(LogMsgWriter* log, const std::string& name,
                                          const SettingHierarchyMap& map, int32_t flags, int32_t scope) {
    BuildSettingHierarchyText(map); // refuses a cycle before anything is changed
    zkos::RegistryKey root;
    if (zkos::RegistryKey::Create(RootOf(scope), kRootPath, root) != zkos::kRegistrySuccess) {
        log->writeError("%s: ERROR!!! Couldn't create root key (%s).\n",
                        "zk::SettingHierarchyProcessorImpl::store", kRootPath);
        throw CantAccess(kRootPath);
    }
    const std::string keyName = name + kHierarchySuffix;
    root.DeleteTree(keyName);
    const bool isVolatile = (flags & 4) != 0;
    zkos::RegistryKey key;
    if (root.CreateSubKey(keyName, key, isVolatile) != zkos::kRegistrySuccess)
        throw CantAccess(kRootPath + keyName);
    doStore(log, map, "Base", key, isVolatile, 1);
}

void SettingHierarchyProcessorImpl::doStore(LogMsgWriter* log, const SettingHierarchyMap& map,
                                            const std::string& parent, const zkos::RegistryKey& parentKey,
                                            bool isVolatile, size_t depth) {
    zkos::RegistryKey key;
    // A '\' would make the name a path of several keys, which reads back as
    // other settings.
    if (depth > kMaxSettingHierarchyDepth || parent.find('\\') != std::string::npos ||
        parentKey.CreateSubKey(parent, key, isVolatile) != zkos::kRegistrySuccess) {
        log->writeError("%s: ERROR!!! Could not create key %s while processing setting hierarchy.\n",
                        "zk::SettingHierarchyProcessorImpl::doStore", parent.c_str());
        return;
    }
    for (const auto& [child, childParent] : map)
        if (childParent == parent)
            doStore(log, map, child, key, isVolatile, depth + 1);
}

void SettingHierarchyProcessorImpl::query(LogMsgWriter* log, const std::string& name,
                                          SettingHierarchyMap& map, int32_t, int32_t scope) {
    static const char* const kFunction = "zk::SettingHierarchyProcessorImpl::query";
    zkos::RegistryKey root;
    if (zkos::RegistryKey::Open(RootOf(scope), kRootPath, root) != zkos::kRegistrySuccess) {
        log->writeError("%s: ERROR!!! Could not open root key (%s).\n", kFunction, kRootPath);
        throw CantAccess(kRootPath);
    }
    const std::string keyName = name + kHierarchySuffix;
    zkos::RegistryKey key;
    const long opened = root.OpenSubKey(keyName, key);
    if (opened == zkos::kRegistryFileNotFound || opened == zkos::kRegistryPathNotFound) {
        log->writeWarning("%s: Could not open key %s%s. System message: %s.\n", kFunction, kRootPath,
                          keyName.c_str(), zkos::RegistryErrorText(opened).c_str());
        return;
    }
    if (opened != zkos::kRegistrySuccess) {
        log->writeError("%s: ERROR!!! Could not open key %s%s. System message: %s\n", kFunction, kRootPath,
                        keyName.c_str(), zkos::RegistryErrorText(opened).c_str());
        throw CantAccess(kRootPath + keyName);
    }
    doQuery(map, "", key, 1, name);
}

void SettingHierarchyProcessorImpl::doQuery(SettingHierarchyMap& map, const std::string& parent,
                                            const zkos::RegistryKey& parentKey, size_t depth,
                                            const std::string& setting) {
    std::string sub;
    for (uint32_t i = 0; parentKey.EnumerateSubKey(i, sub) == zkos::kRegistrySuccess; ++i) {
        zkos::RegistryKey key;
        if (parentKey.OpenSubKey(sub, key) != zkos::kRegistrySuccess)
            continue;
        if (depth > kMaxSettingHierarchyDepth)
            throw InvalidHierarchy(setting, FormatString("the settings are nested deeper than %zu levels",
                                                         kMaxSettingHierarchyDepth));
        if (!map.emplace(sub, parent).second)
            throw InvalidHierarchy(setting, "'" + sub + "' appears more than once");
        doQuery(map, sub, key, depth + 1, setting);
    }
}

bool SettingHierarchyProcessorImpl::deleteHierarchy(LogMsgWriter* log, const std::string& name, int32_t flags,
                                                    int32_t scope) {
    if ((flags & 3) == 0)
        return false;
    zkos::RegistryKey root;
    if (zkos::RegistryKey::Open(RootOf(scope), kRootPath, root) != zkos::kRegistrySuccess ||
        zkos::RegistryKey::Create(RootOf(scope), kRootPath, root) != zkos::kRegistrySuccess) {
        log->writeWarning("%s: WARNING!!! Couldn't open root key (%s).\n",
                          "zk::SettingHierarchyProcessorImpl::deleteHierarchy", kRootPath);
        return false;
    }
    return root.DeleteTree(name + kHierarchySuffix) == zkos::kRegistrySuccess;
}

// ---- the three forms ---------------------------------------------------------------------

void SettingHierarchyProcessor::store(const std::string& name, const SettingHierarchyMap& map, int32_t flags,
                                      int32_t scope) {
    if (map.empty())
        return;
    if (flags & 1) {
        SettingHierarchyProcessorImpl::store(log_, name, map, flags, scope);
        return;
    }
    const std::string text = BuildSettingHierarchyText(map);
    if (flags & 0x4000)
        storeInDataBlock(name, text);
    else
        storeInFile(name, text);
}

void SettingHierarchyProcessor::storeInFile(const std::string& name, const std::string& hierarchy) {
    static const char* const kFunction = "zk::SettingHierarchyProcessor::store";
    const std::string path = SettingFilePath(name);
    std::string text;
    {
        std::unique_ptr<std::FILE, int (*)(std::FILE*)> in(std::fopen(path.c_str(), "rb"), &std::fclose);
        if (!in) {
            log_->writeError("%s(%d): Cannot open file %s for reading.\n", kFunction, __LINE__, path.c_str());
            return;
        }
        if (!ReadWholeFile(in.get(), text)) {
            log_->writeError("%s(%d): Failed to read from file %s.\n", kFunction, __LINE__, path.c_str());
            return;
        }
    }
    if (text.find('\0') != std::string::npos) {
        // Not a settings text: cutting it at the zero byte would lose the rest.
        log_->writeError("%s(%d): The file %s holds a zero byte; it is left unchanged.\n", kFunction,
                         __LINE__, path.c_str());
        return;
    }
    if (!InsertHierarchy(text, hierarchy))
        return;
    // The new text goes into a file of its own that replaces the old one
    // whole, so a failed write or a crash leaves the old file.
    std::string temporary = path + ".XXXXXX";
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0) {
        log_->writeError("%s(%d): Cannot open file %s for writing.\n", kFunction, __LINE__, path.c_str());
        return;
    }
    // The new file keeps the old one's permissions.
    struct stat old {};
    bool written = ::stat(path.c_str(), &old) != 0 || ::fchmod(fd, old.st_mode & 07777) == 0;
    for (size_t done = 0; done < text.size() && written;) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        written = n > 0;
        if (written)
            done += static_cast<size_t>(n);
    }
    written = written && ::fsync(fd) == 0;
    written = (::close(fd) == 0) && written;
    if (!written) {
        log_->writeError("%s(%d): Failed to write block 1 to file %s.\n", kFunction, __LINE__, path.c_str());
        ::unlink(temporary.c_str());
        return;
    }
    if (::rename(temporary.c_str(), path.c_str()) != 0) {
        log_->writeError("%s(%d): Cannot open file %s for writing.\n", kFunction, __LINE__, path.c_str());
        ::unlink(temporary.c_str());
    }
}

namespace {

// The named data block's text (without the zero byte that ends it).
std::string ReadDataBlockText(const std::string& name) {
    uint64_t size = 0;
    if (zkPropLib::ReadDataBlock(name.c_str(), nullptr, &size, 0, ZKPROP_ACCESS_DRIVER) != 0)
        throw CantAccess(name);
    std::string text(static_cast<size_t>(size), '\0');
    if (size > 0 && zkPropLib::ReadDataBlock(name.c_str(), text.data(), &size, 0, ZKPROP_ACCESS_DRIVER) != 0)
        throw CantAccess(name);
    text.resize(static_cast<size_t>(size));
    if (!text.empty() && text.back() == '\0')
        text.pop_back();
    return text;
}

} // namespace

void SettingHierarchyProcessor::storeInDataBlock(const std::string& name, const std::string& hierarchy) {
    std::string text = ReadDataBlockText(name);
    if (text.find('\0') != std::string::npos) {
        log_->writeError("%s(%d): The data block %s holds a zero byte; it is left unchanged.\n",
                         "zk::SettingHierarchyProcessor::store", __LINE__, name.c_str());
        return;
    }
    if (!InsertHierarchy(text, hierarchy))
        return;
    // Kept in the store's form: the text followed by one zero byte.
    if (zkPropLib::WriteDataBlock(name.c_str(), text.c_str(), text.size() + 1, 0, ZKPROP_ACCESS_DRIVER) != 0)
        throw CantAccess(name);
}

void SettingHierarchyProcessor::parseText(SettingHierarchyXMLParser& parser, const std::string& name,
                                          const std::string& text) {
    if (text.size() >= 0x7FFFFFFF || !parser.parse(text.data(), static_cast<int>(text.size()), true)) {
        log_->writeError("%s(%d): ERROR!!! XML error: %d(%s).\n", "zk::SettingHierarchyProcessor::query",
                         __LINE__, parser.getErrorCode(), parser.getErrorString().c_str());
        throw InvalidHierarchy(name,
                               "the stored text is not well-formed XML(" + parser.getErrorString() + ")");
    }
}

void SettingHierarchyProcessor::query(const std::string& name, SettingHierarchyMap& map, int32_t flags,
                                      int32_t scope) {
    map.clear();
    if (flags & 1) {
        SettingHierarchyProcessorImpl::query(log_, name, map, flags, scope);
        CheckSettingHierarchy(map, name);
        return;
    }
    SettingHierarchyXMLParser parser(log_);
    if (!parser.isCreated())
        throw CantAccess(name);
    if (flags & 0x4000) {
        parseText(parser, name, ReadDataBlockText(name));
    } else {
        std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(SettingFilePath(name).c_str(), "r"),
                                                             &std::fclose);
        if (!file)
            throw CantAccess(name);
        if (!parser.ParseFile(file.get())) {
            log_->writeError("%s(%d): ERROR!!! XML error: %d(%s).\n", "zk::SettingHierarchyProcessor::query",
                             __LINE__, parser.getErrorCode(), parser.getErrorString().c_str());
            throw InvalidHierarchy(name, "the settings file is empty or not well-formed XML(" +
                                             parser.getErrorString() + ")");
        }
    }
    if (parser.isTooDeep())
        throw InvalidHierarchy(
            name, FormatString("the settings are nested deeper than %zu levels", kMaxSettingHierarchyDepth));
    map = parser.getMap();
    CheckSettingHierarchy(map, name);
}

bool SettingHierarchyProcessor::deleteHierarchy(const std::string& name, int32_t flags, int32_t scope) {
    return SettingHierarchyProcessorImpl::deleteHierarchy(log_, name, flags, scope);
}

} // namespace zk
