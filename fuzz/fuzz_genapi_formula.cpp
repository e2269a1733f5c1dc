// SwissKnife, IntSwissKnife and Converter formulas. The first byte picks the
// node, the rest is split at ';' into the formula and the named expressions
// E1, E2, ... it may use, over the variables X (integer 7), Y (float 2.5),
// Z (integer 0) and the constant C (3). The formula is compiled as the
// description file loads and evaluated by reading the node.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "genapi/GenApi.h"
#include "genapi/MemoryPort.h"

namespace {

// XML-escaped; bytes that no XML text may hold become blanks.
std::string Escape(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (c == '&')
            out += "&amp;";
        else if (c == '<')
            out += "&lt;";
        else if (c == '>')
            out += "&gt;";
        else if ((u < 0x20 && c != '\t' && c != '\n' && c != '\r') || u >= 0x80)
            out += ' ';
        else
            out += c;
    }
    return out;
}

std::string Description(uint8_t kind, const std::vector<std::string>& parts) {
    std::string vars = "<pVariable Name=\"X\">X</pVariable><pVariable Name=\"Y\">Y</pVariable>"
                       "<pVariable Name=\"Z\">Z</pVariable><Constant Name=\"C\">3</Constant>";
    for (size_t i = 1; i < parts.size(); ++i)
        vars += "<Expression Name=\"E" + std::to_string(i) + "\">" + Escape(parts[i]) + "</Expression>";
    const std::string formula = Escape(parts[0]);
    std::string node;
    switch (kind % 3) {
    case 0:
        node = "<IntSwissKnife Name=\"K\">" + vars + "<Formula>" + formula + "</Formula></IntSwissKnife>";
        break;
    case 1:
        node = "<SwissKnife Name=\"K\">" + vars + "<Formula>" + formula + "</Formula></SwissKnife>";
        break;
    default:
        // The same text both ways: FROM is the register's value, TO the feature's.
        node = "<Converter Name=\"K\">" + vars + "<FormulaTo>" + formula + "</FormulaTo><FormulaFrom>" +
               formula + "</FormulaFrom><pValue>X</pValue></Converter>";
        break;
    }
    return R"(<?xml version="1.0" encoding="utf-8"?>
<RegisterDescription ModelName="Fuzz" VendorName="Fuzz" StandardNameSpace="None"
    SchemaMajorVersion="1" SchemaMinorVersion="1" SchemaSubMinorVersion="0"
    MajorVersion="1" MinorVersion="0" SubMinorVersion="0"
    ProductGuid="00000000-0000-0000-0000-000000000001" VersionGuid="00000000-0000-0000-0000-000000000002"
    xmlns="http://www.genicam.org/GenApi/Version_1_1">
<Port Name="Device"/>
<Integer Name="X"><Value>7</Value></Integer>
<Float Name="Y"><Value>2.5</Value></Float>
<Integer Name="Z"><Value>0</Value></Integer>
)" + node + "\n</RegisterDescription>\n";
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1)
        return 0;
    std::vector<std::string> parts(1);
    for (size_t i = 1; i < size; ++i) {
        if (data[i] == ';' && parts.size() < 64)
            parts.emplace_back();
        else
            parts.back() += static_cast<char>(data[i]);
    }
    try {
        GenApi::CNodeMapRef map("Device");
        map._LoadXMLFromString(Description(data[0], parts));
        zk::genapi::CMemoryPort port;
        map._Connect(&port, "Device");
        GenApi::CValuePtr value = map._GetNode("K");
        if (value.IsValid())
            value->ToString();
    } catch (const GenICam::GenericException&) {
        // A refused formula or a refused evaluation (division by zero).
    }
    return 0;
}
