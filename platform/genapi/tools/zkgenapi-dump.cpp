// zkgenapi-dump FILE [--values]
//
// Loads a GenICam description file (plain XML or a zip archive holding one)
// into a node map whose ports read zero-filled memory, and prints every node
// reachable from the category "Root", one line each:
//
//   <category path>/<name> <TAB> <interface> <TAB> <access mode> [<TAB> <value>]
//
// With --values each readable feature's value follows, or the error its read
// raised. A file the engine refuses ends the program with status 1 and the
// error's text.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

#include "genapi/GenApi.h"
#include "genapi/MemoryPort.h"

namespace {

using namespace GenApi;

// Keeps a value or error text from breaking the output format, where tabs separate fields and a
// newline ends a record.
std::string OneLine(std::string text) {
    for (char& c : text)
        if (c == '\n' || c == '\r' || c == '\t')
            c = ' ';
    return text;
}

// Prints the node tree depth first, one record per visit. A feature listed in two categories is
// therefore printed once under each path.
class Dumper {
public:
    explicit Dumper(bool values)
        : m_Values(values) {}

    // The path is empty just for the starting node, which avoids a leading slash: "Root", then
    // "Root/" and the child's name.
    void Walk(INode* node, const std::string& path, int depth) {
        std::string here = path.empty() ? node->GetName() : path + "/" + node->GetName();
        std::cout << here << '\t' << EInterfaceTypeClass::ToString(node->GetPrincipalInterfaceType()) << '\t';
        // NI is a placeholder until the read succeeds; known tells a real NI apart from a failed
        // query, for which no value is attempted.
        EAccessMode mode = NI;
        bool known = false;
        try {
            mode = node->GetAccessMode();
            known = true;
            std::cout << EAccessModeClass::ToString(mode);
        } catch (const GenICam::GenericException& e) {
            std::cout << "? (" << OneLine(e.GetDescription()) << ")";
        }
        if (m_Values && known)
            PrintValue(node, mode);
        std::cout << '\n';
        // Assigning the node to the smart pointer asks for its category interface; the pointer is
        // invalid for other nodes, which end the recursion as leaves.
        CCategoryPtr category = node;
        // Bounds the recursion if categories refer to each other in a loop. The start has depth 0,
        // so a category at depth 65 still gets its line but its features are not visited.
        if (!category.IsValid() || depth > 64)
            return;
        FeatureList_t features;
        category->GetFeatures(features);
        for (IValue* feature : features)
            Walk(feature->GetNode(), here, depth + 1);
    }

private:
    void PrintValue(INode* node, EAccessMode mode) {
        EInterfaceType type = node->GetPrincipalInterfaceType();
        // Categories and commands hold no value to show, and unreadable nodes are skipped
        // silently, leaving the record with three fields.
        if (type == intfICategory || type == intfICommand || !IsReadable(mode))
            return;
        CValuePtr value = node;
        if (!value.IsValid())
            return;
        try {
            // Converted completely before the tab is written, so a throwing ToString leaves no
            // half-printed field ahead of the error text.
            std::string text = OneLine(value->ToString());
            std::cout << '\t' << text;
        } catch (const GenICam::GenericException& e) {
            std::cout << "\t<error: " << OneLine(e.GetDescription()) << ">";
        }
    }

    bool m_Values;
};

} // namespace

// Exit status is 2 for wrong usage, 1 for a file, engine or output failure and 0 otherwise.
int main(int argc, char** argv) {
    std::string file;
    bool values = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--values") == 0)
            values = true;
        else if (file.empty())
            file = argv[i];
        else
            file.clear(), i = argc;
    }
    // Reached with no file name, or with two: the second clears the name and ends the loop by
    // setting i to argc.
    if (file.empty()) {
        std::fprintf(stderr, "usage: zkgenapi-dump FILE [--values]\n");
        return 2;
    }
    try {
        std::ifstream in(file, std::ios::binary);
        if (!in) {
            std::fprintf(stderr, "zkgenapi-dump: cannot open '%s'\n", file.c_str());
            return 1;
        }
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // Local zip entries start with these four bytes. The explicit lengths make this a byte
        // comparison, and the size test leaves shorter files to be read as plain XML.
        bool zipped = bytes.size() >= 4 && bytes.compare(0, 4, "PK\x03\x04", 4) == 0;
        CNodeMapFactory factory(zipped ? ContentType_ZippedXml : ContentType_Xml, bytes.data(), bytes.size(),
                                CacheUsage_Ignore);
        CNodeMapRef map("Device");
        map._Initialize(factory.CreateNodeMap("Device"));

        zk::genapi::CMemoryPort memory;
        NodeList_t nodes;
        map._GetNodes(nodes);
        // Each port node gets the same memory object, before the walk starts, because access modes
        // and values may depend on registers read through a port.
        for (INode* node : nodes)
            if (node->GetPrincipalInterfaceType() == intfIPort)
                map._Connect(&memory, node->GetName());

        INode* root = map._GetNode("Root");
        if (!root) {
            std::fprintf(stderr, "zkgenapi-dump: '%s' has no category Root\n", file.c_str());
            return 1;
        }
        Dumper(values).Walk(root, "", 0);
        std::cout.flush();
        // A stream that failed while writing, for example to a full disk, turns into status 1; the
        // flush above brings such an error to light first.
        return std::cout ? 0 : 1;
    } catch (const GenICam::GenericException& e) {
        std::fprintf(stderr, "zkgenapi-dump: %s\n", e.GetDescription());
        return 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "zkgenapi-dump: %s\n", e.what());
        return 1;
    }
}
