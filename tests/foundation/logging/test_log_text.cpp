/*
 * Checks the text helpers beneath the log writer: bit masks turned into text and back, XML special
 * characters replaced, log file names built. It also drives the Expat wrapper through a small
 * subclass that counts start tags. The helpers are plain calls compared with literals; the parser
 * cases look at the return value, the error code and the count.
 */
#include "foundation/DebugFileParsers.h"
#include "foundation/LogMsgWriter.h"
#include "foundation/LogText.h"

#include "LogTestSupport.h"

#include <gtest/gtest.h>

namespace {

TEST(LogText, BitMaskToString) {
    EXPECT_EQ(zk::BitMaskToString(0x8000000E, " ", '1', '0', 8, true), "10000000 00000000 00000000 00001110");
    EXPECT_EQ(zk::BitMaskToString(5, " ", '1', '0', 8, true), "101");
    // With the last argument true, leading zeros are dropped, so a zero mask leaves no digit at
    // all; with false all 32 digits appear.
    EXPECT_EQ(zk::BitMaskToString(0, " ", '1', '0', 8, true), "");
    EXPECT_EQ(zk::BitMaskToString(0x1FF, "-", 'x', '.', 4, true), "x-xxxx-xxxx")
        << "groups count from the right";
    EXPECT_EQ(zk::BitMaskToString(1, "", '1', '0', 8, false), std::string(31, '0') + "1");
}

TEST(LogText, ReplaceXMLSpecialChars) {
    EXPECT_EQ(zk::ReplaceXMLSpecialChars("a\"b<c>d&e'f", '#'), "a#b#c#d#e'f") << "'<' is replaced too";
    std::string text = "x&y.xml";
    zk::ReplaceXMLSpecialCharsInPlace(text, '#');
    EXPECT_EQ(text, "x#y.xml");
}

TEST(LogText, BitStrings) {
    struct Case {
        const char* digits;
        uint32_t mask;
        const char* guards;
    };
    // The 1 has 32 digits to its right, so its bit number 32 wraps to 0. The string is a named
    // variable because the table keeps its c_str() pointer.
    const std::string wraps = "1" + std::string(32, '0');
    const Case cases[] = {
        {"101000", 0x28, "the rightmost digit is bit 0"},
        {"1", 1, "one digit"},
        {"abc", 0, "not a bit string: nothing set"},
        {"12", 0x2, "only the digit 1 sets a bit"},
        {"", 0, "empty"},
        {wraps.c_str(), 0x1, "the 33rd digit from the right wraps to bit 0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.guards);
        EXPECT_EQ(zk::BitStringToMask(c.digits), c.mask);
    }
}

TEST(LogText, LogFileNames) {
    using W = zk::LogMsgWriter;
    EXPECT_EQ(W::buildLogFileName("/logs", "STDLOGDIR/cam", zk::kLogFormatText), "/logs/cam.txt");
    EXPECT_EQ(W::buildLogFileName("/logs", "cam.XML", zk::kLogFormatXML), "cam.XML.xml") << "case counts";
    EXPECT_EQ(W::buildLogFileName("/logs", "STDLOGDIR/a.zklog", zk::kLogFormatZKLog), "/logs/a.zklog");
    EXPECT_EQ(W::buildLogFileName("/logs", "STDLOGDIR/STDLOGDIR", 0), "/logs/STDLOGDIR.xml")
        << "only the first";
}

class Reader : public zk::CExpatImpl {
public:
    Reader() { create(); }
    // Runs from create() in the body of the Reader constructor, where virtual calls already reach
    // Reader; without it no start tag would be counted.
    void onPostCreate() override { enableStartElementHandler(); }
    void OnStartElement(const char* name, const char**) override {
        if (std::string(name) == "boom")
            throw std::runtime_error("a handler failed");
        ++elements;
    }
    int elements = 0;
};

TEST(ExpatImpl, ParseFile) {
    const std::string dir = zktest::MakeTempDirectory("xml");
    Reader reader;
    EXPECT_FALSE(reader.ParseFile(nullptr));
    zktest::WriteFile(dir + "/empty.xml", "");
    std::FILE* f = std::fopen((dir + "/empty.xml").c_str(), "rb");
    EXPECT_FALSE(reader.ParseFile(f));
    std::fclose(f);
    zktest::WriteFile(dir + "/ok.xml", "<a><b/><c/></a>");
    f = std::fopen((dir + "/ok.xml").c_str(), "rb");
    // The same reader still parses after two refused inputs, a null file and an empty one.
    EXPECT_TRUE(reader.ParseFile(f));
    std::fclose(f);
    EXPECT_EQ(reader.elements, 3);
    EXPECT_EQ(reader.getErrorCode(), 0);

    Reader broken;
    zktest::WriteFile(dir + "/bad.xml", "<a><b></a>");
    f = std::fopen((dir + "/bad.xml").c_str(), "rb");
    EXPECT_FALSE(broken.ParseFile(f));
    std::fclose(f);
    EXPECT_NE(broken.getErrorCode(), 0);
    EXPECT_FALSE(broken.getErrorString().empty());
}

TEST(ExpatImpl, AThrowingHandlerStopsTheParse) {
    Reader reader;
    const std::string text = "<a><boom/><c/></a>";
    EXPECT_FALSE(reader.parse(text.data(), static_cast<int>(text.size()), true));
    // The a element is counted, boom throws before its count, and c is not reached.
    EXPECT_EQ(reader.elements, 1);
}

} // namespace
