// The text rules of the wrapper-code generator, as tables whose rows name
// the fault they guard against, and the enumeration blocks built from a
// node map.
#include "zkGenTL/Consumer/CodeGenerator.h"
#include "zkGenTL/Consumer/GenTLFunc.h"

#include "genapi/GenApi.h"
#include "genapi/NodeMapRef.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Case {
    const char* input;
    const char* expected;
    const char* fault;
};

TEST(CodeGeneratorNames, MemberNames) {
    for (const Case& c : std::vector<Case>{
             {"Gain", "gain", "the first letter is lowered"},
             {"IPAddress", "IPAddress", "kept when the second letter is upper-case"},
             {"AcquisitionStart@i", "acquisitionStart", "a method's signature is no part of the name"},
             {"X", "X", "a name of one character stays"},
             {"zkGain", "zkGain", "an already lower first letter stays"},
             {"A1", "a1", "a digit second is not upper-case"},
             {"Set@isi@x", "set", "cut at the first '@'"}})
        EXPECT_EQ(zk::MakeMemberName(c.input), c.expected) << c.fault;
}

TEST(CodeGeneratorNames, IncludeGuards) {
    for (const Case& c : std::vector<Case>{{"Halvora_acquire_GenICam_X.h", "HALVORA_ACQUIRE__GEN_I_CAM__X_H_",
                                            "each original upper-case letter"},
                                           {"/some/folder/maker.h", "MAKER_H_", "only the bare file name"},
                                           {"C:\\dir\\Cam.h", "CAM_H_", "backslashes separate folders too"},
                                           {"a.b.c", "A_B_C_", "every '.' becomes '_'"},
                                           {"Halvora_acquire_GenICam_A-B Inc._M_1.h",
                                            "HALVORA_ACQUIRE__GEN_I_CAM__A__B__INC___M_1_H_",
                                            "characters that cannot stand in a macro name"},
                                           {"1cam.h", "_1CAM_H_", "a leading digit"}})
        EXPECT_EQ(zk::MakeIncludeGuard(c.input), c.expected) << c.fault;
}

TEST(CodeGeneratorNames, Identifiers) {
    for (const Case& c : std::vector<Case>{{"ExposureTime", "ExposureTime", "a valid name stays"},
                                           {"Sim Vision_SimCam 2448_1", "Sim_Vision_SimCam_2448_1", "spaces"},
                                           {"a-b", "a_b", "'-'"},
                                           {"3D", "_3D", "a leading digit"},
                                           {"delete", "delete_", "a keyword"},
                                           {"class", "class_", "a keyword"},
                                           {"", "_", "an empty name"},
                                           {"A/../B Inc.", "A____B_Inc_", "path characters"},
                                           {"Temp\xC3\xA9rature", "Temp__rature", "bytes beyond ASCII"},
                                           {"Q\"B\\S", "Q_B_S", "quotes and backslashes"}})
        EXPECT_EQ(zk::MakeIdentifier(c.input), c.expected) << c.fault;
    std::set<std::string> used;
    EXPECT_EQ(zk::MakeUnique("gain_A", used), "gain_A");
    EXPECT_EQ(zk::MakeUnique("gain_A", used), "gain_A2") << "a clash gets a number";
    EXPECT_EQ(zk::MakeUnique("gain_A", used), "gain_A3");
}

TEST(CodeGeneratorText, StringLiteralsAndFileNames) {
    for (const Case& c : std::vector<Case>{{"Gain", "Gain", "a plain name stays"},
                                           {"A\"B", "A\\\"B", "a quote would end the literal"},
                                           {"A\\B", "A\\\\B", "a backslash would escape the next character"},
                                           {"A\nB", "A\\012B", "a line break"},
                                           {"\x01"
                                            "1",
                                            "\\0011", "an octal escape ends after three digits"},
                                           {"?\?/", "\\077\\077/", "no trigraph"},
                                           {"\xC3\xA9", "\\303\\251", "bytes beyond ASCII"}})
        EXPECT_EQ(zk::EscapeStringLiteral(c.input), c.expected) << c.fault;
    for (const Case& c :
         std::vector<Case>{{"Sim Vision_SimCam 2448_1", "Sim Vision_SimCam 2448_1", "a plain name stays"},
                           {"A/../B Inc._M_1", "A____B Inc._M_1", "no folder in the name"},
                           {"..\\x", "___x", "backslashes and .."},
                           {"", "_", "never empty"}})
        EXPECT_EQ(zk::MakeFileNameComponent(c.input), c.expected) << c.fault;
}

TEST(CodeGeneratorText, CommentLines) {
    using Lines = std::vector<std::string>;
    EXPECT_EQ(zk::CommentLines("one\ntwo\r\nthree\rfour", false), (Lines{"one", "two", "three", "four"}));
    EXPECT_EQ(zk::CommentLines("one\ntwo", true), Lines{"one two"}) << "a tool tip stays one line";
    EXPECT_EQ(zk::CommentLines("ends \\\\ \n", false), (Lines{"ends", ""})) << "no line continues";
    EXPECT_EQ(zk::CommentLines("a\tb\x01"
                               "c",
                               false),
              Lines{"a b c"})
        << "control characters";
    EXPECT_EQ(zk::CommentLines("", true), Lines{""});
}

// Enumerations: entries sorted by value, then by name, '-' as '_', values
// as a stream writes them; a name already in the table keeps its first
// block, and every call adds its trailer line.
TEST(CodeGeneratorEnumerations, BlocksFromANodeMap) {
    const char* xml = R"(<?xml version="1.0"?>
<RegisterDescription ModelName="M" VendorName="V" ToolTip="t" StandardNameSpace="None"
  SchemaMajorVersion="1" SchemaMinorVersion="1" SchemaSubMinorVersion="0" MajorVersion="1" MinorVersion="0"
  SubMinorVersion="0" ProductGuid="0c8f7a52-3d4e-4b7e-9c1a-5a1e2f3d4c5b"
  VersionGuid="7f3e2d1c-4b5a-4968-8776-655443322110" xmlns="http://www.genicam.org/GenApi/Version_1_1">
  <Category Name="Root"><pFeature>First</pFeature><pFeature>Second</pFeature></Category>
  <Enumeration Name="First">
    <EnumEntry Name="Zeta"><Value>1</Value></EnumEntry>
    <EnumEntry Name="Mono-8"><Value>0</Value></EnumEntry>
    <EnumEntry Name="Alpha"><Value>1</Value></EnumEntry>
    <EnumEntry Name="Big"><Value>0x100000000</Value></EnumEntry>
    <EnumEntry Name="Low"><Value>-3</Value></EnumEntry>
    <Value>0</Value>
  </Enumeration>
  <Enumeration Name="Second">
    <EnumEntry Name="Other"><Value>7</Value></EnumEntry>
    <Value>7</Value>
  </Enumeration>
</RegisterDescription>)";
    GenApi::CNodeMapRef map;
    map._LoadXMLFromString(xml);
    zk::CodeGenerator generator;
    generator.qualifiedNamespace = "Halvora::acquire::GenICam::V_M_1";
    auto* first = dynamic_cast<GenApi::IEnumeration*>(map._GetNode("First"));
    auto* second = dynamic_cast<GenApi::IEnumeration*>(map._GetNode("Second"));
    ASSERT_TRUE(first && second);
    zk::CGenTLFunc::EmitEnumerationFromNode(first, "First", generator);
    zk::CGenTLFunc::EmitEnumerationFromNode(second, "First", generator);
    ASSERT_EQ(generator.enumerations.size(), 1u);
    EXPECT_EQ(generator.enumerations.at("First"),
              "//-----------------------------------------------------------------------------\n"
              "enum TFirst\n"
              "//-----------------------------------------------------------------------------\n"
              "{\n"
              "\tFirst_Low = -3,\n"
              "\tFirst_Mono_8 = 0,\n"
              "\tFirst_Alpha = 1,\n"
              "\tFirst_Zeta = 1,\n"
              "\tFirst_Big = 4294967296\n"
              "};\n"
              "\n"
              "/// \\brief Defines a property for values defined by "
              "<b>Halvora::acquire::GenICam::V_M_1::TFirst</b>.\n"
              "typedef EnumPropertyI64<TFirst> PropertyI64First;\n");
    const std::string trailer =
        "PYTHON_OR_JAVA_ONLY( ENUM_PROPERTY( PropertyI64First, EnumPropertyI64, TFirst, "
        "Halvora::acquire::GenICam::V_M_1:: ) )";
    EXPECT_EQ(generator.trailerLines, (std::vector<std::string>{trailer, trailer}));

    std::string text;
    std::set<std::string> enumerators;
    zk::CGenTLFunc::EmitEnumerationBodyDouble(text, {{"b", 1234567.0}, {"a", 0.5}}, "F", "F", "N",
                                              enumerators);
    EXPECT_EQ(text.substr(0, text.find("};")), "\n\tF_a = 0.5,\n\tF_b = 1.23457e+06\n")
        << "doubles with six significant digits";
}

} // namespace
