// The description-file URL parser: every URL form a producer may give, the
// messages for malformed ones, and the number conversions.
#include "GenICamTestSupport.h"
#include "zkGenTL/Consumer/GenICamURLParser.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using zk::GenICamURLRecord;

std::string List(std::initializer_list<std::string> urls) {
    std::string text;
    for (const std::string& url : urls)
        text += url + '\0';
    return text + '\0';
}

struct Parsed {
    GenICamURLRecord record;
    std::string log;
};

Parsed ParseOne(const std::string& url) {
    zkgenicamtest::LogCapture log;
    zk::GenICamURLParserGenTL parser(log.writer());
    Parsed result;
    result.log = log.Capture([&] { parser.Parse(List({url})); });
    if (!parser.GetRecords().empty())
        result.record = parser.GetRecords()[0];
    return result;
}

TEST(GenICamURLParser, LocalURLWithSchemaVersion) {
    const Parsed p = ParseOne("local:Device.zip;8000;2A00?SchemaVersion=1.0.0");
    EXPECT_EQ(p.record.scheme, GenICamURLRecord::kSchemeLocal);
    EXPECT_EQ(p.record.fileName, "Device.zip");
    EXPECT_EQ(p.record.address, 0x8000u);
    EXPECT_EQ(p.record.length, 0x2A00u);
    EXPECT_TRUE(p.record.schemaVersionPresent);
    EXPECT_EQ(p.record.schemaVersionMajor, 1u);
    EXPECT_EQ(p.record.schemaVersionMinor, 0u);
    EXPECT_FALSE(p.record.fileVersionPresent);
    EXPECT_EQ(p.log, "");
}

TEST(GenICamURLParser, UpperCaseSchemeAndExtensionKeepTheNamesCase) {
    const Parsed p = ParseOne("LOCAL:Cam.XML;0x1000; 0X100 ?FileVersion=3.2.1");
    EXPECT_EQ(p.record.scheme, GenICamURLRecord::kSchemeLocal);
    EXPECT_EQ(p.record.fileName, "Cam.XML");
    EXPECT_EQ(p.record.address, 0x1000u);
    EXPECT_EQ(p.record.length, 0x100u);
    EXPECT_TRUE(p.record.fileVersionPresent);
    EXPECT_EQ(p.record.fileVersionMajor, 3u);
    EXPECT_EQ(p.record.fileVersionMinor, 2u);
    EXPECT_EQ(p.record.fileVersionSubMinor, 1u);
}

TEST(GenICamURLParser, FileAndHttpLocationsBecomePaths) {
    EXPECT_EQ(ParseOne("file:///D|/dir/cam%20a.xml").record.fileName, "D:/dir/cam a.xml");
    EXPECT_EQ(ParseOne("file:///D|/dir/cam%20a.xml").record.scheme, GenICamURLRecord::kSchemeFile);
    EXPECT_EQ(ParseOne("file:\\\\server\\Share\\Cam.xml").record.fileName, "server/Share/Cam.xml");
    EXPECT_EQ(ParseOne("http://www.example.com/Cam.zip").record.fileName, "www.example.com/Cam.zip");
    EXPECT_EQ(ParseOne("http://www.example.com/Cam.zip").record.scheme, GenICamURLRecord::kSchemeHttp);
    // An escape that does not spell a byte stays as it is: no NUL can cut the path.
    EXPECT_EQ(ParseOne("file:///tmp/a%zz%00b.xml").record.fileName, "tmp/a%zz");
}

TEST(GenICamURLParser, ANegativeLocalAddressIsKept) {
    EXPECT_EQ(ParseOne("local:a.xml;-10;20").record.address, static_cast<uint64_t>(-0x10));
}

struct BadURL {
    const char* fault;
    const char* url;
    const char* message;
    uint32_t scheme; // what the record keeps
};

void PrintTo(const BadURL& c, std::ostream* os) {
    *os << c.fault;
}

class GenICamURLParserErrors : public ::testing::TestWithParam<BadURL> {};

TEST_P(GenICamURLParserErrors, AreReportedAndLeaveTheRecordUnusable) {
    const Parsed p = ParseOne(GetParam().url);
    EXPECT_NE(p.log.find(GetParam().message), std::string::npos) << p.log;
    EXPECT_NE(p.log.find("zk::GenICamURLParserGenTL::OnErrorMessage"), std::string::npos);
    EXPECT_EQ(p.record.scheme, GetParam().scheme);
    EXPECT_TRUE(p.record.fileName.empty());
}

const BadURL kBadURLs[] = {
    {"no colon", "localDevice.xml", "Invalid string format(string: localDevice.xml, URL index: 0).",
     GenICamURLRecord::kSchemeNotSet},
    {"colon at the end", "local:", "Invalid string format(string: local:, URL index: 0)",
     GenICamURLRecord::kSchemeNotSet},
    {"unknown scheme, shown lower-cased", "FTP://Host/Cam.xml",
     "Unrecognized location string(ftp)(complete string: ftp://host/cam.xml, URL index: 0)",
     GenICamURLRecord::kSchemeNotSet},
    {"nothing but tags", "local:?", "Invalid local location string format(string: ?, URL index: 0)",
     GenICamURLRecord::kSchemeLocal},
    {"too few local pieces", "local:Cam.xml;1000",
     "Invalid local location string format(string: cam.xml;1000", GenICamURLRecord::kSchemeLocal},
    {"file name without a dot", "local:Camera;1000;10", "Invalid filename(string: camera, URL index: 0)",
     GenICamURLRecord::kSchemeLocal},
    {"extension other than zip or xml", "local:Camera.txt;1000;10",
     "Invalid file extension(txt, URL index: 0)", GenICamURLRecord::kSchemeLocal},
};

INSTANTIATE_TEST_SUITE_P(Malformed, GenICamURLParserErrors, ::testing::ValuesIn(kBadURLs));

TEST(GenICamURLParser, TagErrorsKeepTheLocation) {
    Parsed p = ParseOne("local:a.xml;10;20?FileVersion=1.2");
    EXPECT_NE(p.log.find("Invalid file version string(string: fileversion=1.2, URL index: 0)"),
              std::string::npos);
    EXPECT_FALSE(p.record.fileVersionPresent) << "two numbers are not a file version";
    EXPECT_EQ(p.record.fileName, "a.xml");

    p = ParseOne("local:a.xml;10;20?Version=1.2.3");
    EXPECT_NE(p.log.find("Invalid tag string format(string: version=1.2.3, URL index: 0)"),
              std::string::npos);

    p = ParseOne("local:a.xml;10;20?SchemaVersion=1");
    EXPECT_NE(p.log.find("Invalid schema string(string: schemaversion=1, URL index: 0)"), std::string::npos);
    EXPECT_FALSE(p.record.schemaVersionPresent);

    p = ParseOne("local:a.xml;zz;20?SchemaVersion=x.1");
    EXPECT_NE(p.log.find("Error during conversion of zz to integer(-1/0), URL index: 0"), std::string::npos);
    EXPECT_NE(p.log.find("Error during conversion of x to integer(-1/0), URL index: 0"), std::string::npos);
    EXPECT_TRUE(p.record.schemaVersionPresent) << "the value so far is used";
    EXPECT_EQ(p.record.schemaVersionMinor, 1u);
}

TEST(GenICamURLParser, ListsFillOneRecordPerURL) {
    zkgenicamtest::LogCapture log;
    zk::GenICamURLParserGenTL parser(log.writer());
    parser.Parse(List({"local:a.xml;10;20", "file:///b.zip"}));
    ASSERT_EQ(parser.GetRecords().size(), 2u);
    EXPECT_EQ(parser.GetRecords()[0].fileName, "a.xml");
    EXPECT_EQ(parser.GetRecords()[1].fileName, "b.zip");

    zk::GenICamURLParserGenTL empty(log.writer());
    empty.Parse(std::string(2, '\0'));
    EXPECT_TRUE(empty.GetRecords().empty()) << "a list that starts with NUL holds nothing";
}

TEST(GenICamURLParser, TheDeviceVariantGrowsWithAWarningOnlyBeyond128) {
    zkgenicamtest::LogCapture log;
    zk::GenICamURLParserDevice parser(log.writer());
    EXPECT_EQ(parser.GetRecords().size(), 128u);
    std::string list;
    for (int i = 0; i < 128; ++i)
        list += "local:a.xml;10;20" + std::string(1, '\0');
    std::string text = log.Capture([&] { parser.Parse(list + '\0'); });
    EXPECT_EQ(text.find("Invalid URL index"), std::string::npos) << text;
    EXPECT_EQ(parser.GetRecords().size(), 128u);

    list += "file:///x.xml" + std::string(1, '\0');
    text = log.Capture([&] { parser.Parse(list + '\0'); });
    EXPECT_NE(
        text.find("zk::GenICamURLParserDevice::URLIndexValid: Invalid URL index(128)! Full parser input: "
                  "local:a.xml;10;20. Resizing internal container from 128 to 129."),
        std::string::npos)
        << text;
    ASSERT_EQ(parser.GetRecords().size(), 129u);
    EXPECT_EQ(parser.GetRecords()[128].fileName, "x.xml");
}

struct Conversion {
    const char* fault;
    const char* text;
    int base;
    int32_t status;
    uint64_t value;
};

void PrintTo(const Conversion& c, std::ostream* os) {
    *os << c.fault;
}

class NumberConversion : public ::testing::TestWithParam<Conversion> {};

TEST_P(NumberConversion, ReadsTheLeadingDigits) {
    uint64_t value = 99;
    EXPECT_EQ(zk::StringToUInt64HexOrDecimal(GetParam().text, value, GetParam().base), GetParam().status);
    EXPECT_EQ(value, GetParam().value);
}

const Conversion kConversions[] = {
    {"decimal", "1234", 10, 0, 1234},
    {"0x selects hex over a decimal default", "0x1F", 10, 0, 0x1F},
    {"upper-case 0X", "0XaB", 10, 0, 0xAB},
    {"hex default without prefix", "8000", 16, 0, 0x8000},
    {"trailing text ends the digits", "12;rest", 10, 0, 12},
    {"sixteen hex digits fit", "FFFFFFFFFFFFFFFF", 16, 0, 0xFFFFFFFFFFFFFFFFull},
    {"seventeen hex digits are too many", "1FFFFFFFFFFFFFFFF", 16, -1, 0x1FFFFFFFFFFFFFFFull},
    {"a hex letter in a decimal number", "12a", 10, -1, 12},
    {"no digits at all", "zz", 16, -1, 0},
    {"decimal overflow", "18446744073709551616", 10, -1, 1844674407370955161ull},
};

INSTANTIATE_TEST_SUITE_P(Table, NumberConversion, ::testing::ValuesIn(kConversions));

TEST(NumberConversion, NarrowAndSignedForms) {
    uint32_t narrow = 0;
    EXPECT_EQ(zk::StringToUInt32HexOrDecimal("0xFFFFFFFF", narrow, 10), 0);
    EXPECT_EQ(narrow, 0xFFFFFFFFu);
    EXPECT_EQ(zk::StringToUInt32HexOrDecimal("0x100000000", narrow, 10), -1) << "nine hex digits";
    EXPECT_EQ(zk::StringToUInt32HexOrDecimal("4294967296", narrow, 10), -1);
    int64_t v = 0;
    EXPECT_EQ(zk::StringToInt64HexOrDecimal("-0x10", v, 10), 0);
    EXPECT_EQ(v, -16);
    EXPECT_EQ(zk::StringToInt64HexOrDecimal("-9223372036854775808", v, 10), 0);
    EXPECT_EQ(v, INT64_MIN);
    EXPECT_EQ(zk::StringToInt64HexOrDecimal("9223372036854775808", v, 10), -1);
}

TEST(MakeLowerCaseInPlace, MapsOnlyAToZ) {
    std::string text = "AbZ\xC4_09";
    zk::MakeLowerCaseInPlace(text);
    EXPECT_EQ(text, "abz\xC4_09");
}

} // namespace
