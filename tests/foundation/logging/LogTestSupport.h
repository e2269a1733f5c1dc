// Helpers of the log tests: the debug-flags file, reading log files back and
// checking that XML logs are well-formed.
#pragma once

#include "TestSupport.h"

#include <expat.h>

#include <set>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace zktest {

// mkdir creates one level at a time, so the data folder comes first. Its result is ignored because
// the folders usually exist already from an earlier call.
inline std::string LogFolder() {
    const std::string dir = ProcessDirectory() + "/data/Logs";
    ::mkdir((ProcessDirectory() + "/data").c_str(), 0755);
    ::mkdir(dir.c_str(), 0755);
    return dir;
}

inline void WriteDebugFlags(const std::string& contents) {
    WriteFile(LogFolder() + "/zkDebugFlags.zkd", contents);
}

// The attributes go in as they are, so callers must escape them for XML, for instance "c&amp;d"
// for a file named c&d.
inline std::string Writer(const std::string& attributes) {
    return "<DebugWriterList><DebugWriter " + attributes + " /></DebugWriterList>";
}

inline bool FileExists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

// Counts matches that do not overlap: "aa" occurs twice in "aaaa". The searched text must not be
// empty, or the position would never advance.
inline size_t Count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t pos = text.find(what); pos != std::string::npos; pos = text.find(what, pos + what.size()))
        ++n;
    return n;
}

// Parses an XML document with Expat; counts its logmsg elements.
struct XMLCheck {
    bool wellFormed = false;
    std::string error;
    std::string root;
    std::vector<std::string> messages;
    std::vector<std::string> procIds;
};

inline XMLCheck CheckXML(const std::string& text) {
    XMLCheck check;
    XML_Parser p = XML_ParserCreate(nullptr);
    XML_SetUserData(p, &check);
    // Expat takes a plain function pointer, so the lambda captures nothing and reaches the result
    // through the user data.
    XML_SetStartElementHandler(p, [](void* user, const char* name, const char** atts) {
        auto* c = static_cast<XMLCheck*>(user);
        // Elements are reported in document order, so the first one is the root.
        if (c->root.empty())
            c->root = name;
        if (std::string(name) != "logmsg")
            return;
        // Names and values alternate in the array, and a null name ends it.
        for (const char** a = atts; a[0]; a += 2) {
            if (std::string(a[0]) == "msg")
                c->messages.push_back(a[1]);
            if (std::string(a[0]) == "procId")
                c->procIds.push_back(a[1]);
        }
    });
    // XML_TRUE marks the text as complete, so a missing closing tag counts as an error. Messages
    // read before an error stay in the result.
    check.wellFormed = XML_Parse(p, text.data(), static_cast<int>(text.size()), XML_TRUE) == XML_STATUS_OK;
    if (!check.wellFormed)
        check.error = XML_ErrorString(XML_GetErrorCode(p));
    XML_ParserFree(p);
    return check;
}

} // namespace zktest
