/*
 * Checks what the log writer sends to standard output, to the system debug output (standard error
 * here) and to its log file. A case that needs a debug flags file writes it first, because a
 * writer takes its levels, outputs and file name from there when it is built. Log files are read
 * after the writer's scope has ended, since the destructor adds the disconnection line and, in
 * XML, the closing tag.
 */
#include "foundation/LogMsgWriter.h"

#include "LogTestSupport.h"

#include <gtest/gtest.h>

// GCC 12 reports a false maybe-uninitialized inside <regex> at -O1.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <regex>
#include <thread>
#include <unistd.h>

namespace {

using testing::internal::CaptureStderr;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStderr;
using testing::internal::GetCapturedStdout;

// Right-aligns a number in ten columns, as the log lines do with process and thread ids: 42
// becomes eight spaces and 42. The 16 bytes hold the ten columns and the terminating null.
std::string Padded(long value) {
    char text[16];
    std::snprintf(text, sizeof text, "%10ld", value);
    return text;
}

TEST(LogMsgWriter, WithoutDebugFileOnlyItsOwnLinesReachTheDebugOutput) {
    CaptureStderr();
    {
        zk::LogMsgWriter writer("cam", "zkDebugFlags.zkd");
        // Bit 31, the level of the writer's own messages, is set without a flags file; mask 2 is
        // the system debug output.
        EXPECT_EQ(writer.getFlags(), 0x80000000u);
        EXPECT_EQ(writer.getOutputMask(), 2u);
        writer.writeError("%s: ERROR!!! dropped.\n", "f");
    }
    const std::string err = GetCapturedStderr();
    EXPECT_NE(
        err.find(
            "}: LogMsgWriter::logCurrentConfiguration: output set to system debug output, bitmask set to "
            "10000000 00000000 00000000 00000000.\n"),
        std::string::npos)
        << err;
    EXPECT_NE(err.find("LogMsgWriter::~LogMsgWriter: Process " + std::to_string(::getpid()) +
                       " disconnected from logger cam.\n"),
              std::string::npos);
    EXPECT_EQ(err.find("dropped"), std::string::npos) << "errors are off";
    EXPECT_EQ(zktest::Count(err, "connected to logger cam"), 0u) << "the level-1 connection line is off too";
}

TEST(LogMsgWriter, DebugAndStandardOutputLineFormat) {
    // Flag text 1000 sets bit 3, the error level. Output mask 011 reads from the right: standard
    // output, then system debug output, with the file digit 0.
    zktest::WriteDebugFlags(zktest::Writer("name=\"CAM\" flags=\"1000\" outputmask=\"011\""));
    zk::LogMsgWriter writer("cam", "zkDebugFlags.zkd"); // the name matches ignoring case
    // Capturing starts after construction, so the configuration line stays out and regex_match can
    // demand that one line is the whole output.
    CaptureStdout();
    CaptureStderr();
    writer.writeError("%s: ERROR!!! %d.\n", "fn", 42);
    const std::string out = GetCapturedStdout();
    const std::string err = GetCapturedStderr();
    // The first two numbers vary from run to run, so the pattern takes one to ten digits; the size
    // check below then pins the fields to ten columns.
    const std::regex line("\\{ *[0-9]{1,10}, +[0-9]{1,10}, " + Padded(::getpid()) + ", " +
                          Padded(::gettid()) + "\\}: fn: ERROR!!! 42\\.\n");
    EXPECT_TRUE(std::regex_match(out, line)) << out;
    EXPECT_EQ(out, err) << "both outputs carry the same line";
    EXPECT_EQ(out.size(),
              std::string("{0123456789, 0123456789, 0123456789, 0123456789}: fn: ERROR!!! 42.\n").size());
}

TEST(LogMsgWriter, LevelsAreFilteredByTheFlags) {
    zktest::WriteDebugFlags(zktest::Writer("name=\"cam\" flags=\"101000\" outputmask=\"1\""));
    zk::LogMsgWriter writer("cam", "zkDebugFlags.zkd");
    // 101000 sets bits 3 and 5, 0x28, and the writer adds bit 31 itself. Levels 3, 5 and 31
    // therefore pass, while 1, 2, 4 and 6 are dropped.
    EXPECT_EQ(writer.getFlags(), 0x80000028u);
    CaptureStdout();
    writer.writeLevel1Message("L1\n");
    writer.writeWarning("L2\n");
    writer.writeError("L3\n");
    writer.writeLevel4Message("L4\n");
    writer.writeInformation("L5\n");
    writer.writeLevel6Message("L6\n");
    writer.writeLoggerMessage("L31\n");
    const std::string out = GetCapturedStdout();
    for (const char* on : {"L3\n", "L5\n", "L31\n"})
        EXPECT_NE(out.find(on), std::string::npos) << on;
    for (const char* off : {"L1\n", "L2\n", "L4\n", "L6\n"})
        EXPECT_EQ(out.find(off), std::string::npos) << off;
}

// Unlike a missing flags file, a file without an entry for this writer, or an entry without flags,
// turns the outputs off. The second entry asks for mask 11 and still gets 0.
TEST(LogMsgWriter, NoEntryOrNoFlagsMeansSilence) {
    for (const char* file :
         {"<DebugWriterList><DebugWriter name=\"other\" flags=\"111\" /></DebugWriterList>",
          "<DebugWriterList><DebugWriter name=\"cam\" outputmask=\"11\" /></DebugWriterList>"}) {
        SCOPED_TRACE(file);
        zktest::WriteDebugFlags(file);
        CaptureStderr();
        CaptureStdout();
        {
            zk::LogMsgWriter writer("cam", "zkDebugFlags.zkd");
            EXPECT_EQ(writer.getOutputMask(), 0u);
            writer.writeLoggerMessage("even level 31\n");
        }
        EXPECT_EQ(GetCapturedStdout(), "");
        EXPECT_EQ(GetCapturedStderr(), "") << "not even the disconnection line";
    }
}

TEST(LogMsgWriter, OutputMaskDigits) {
    const std::string folder = zktest::LogFolder();
    zktest::WriteDebugFlags(zktest::Writer(
        "name=\"a\" flags=\"1000\" outputmask=\"101\" outputfile=\"STDLOGDIR/a\" fileFormat=\"Text\""));
    {
        zk::LogMsgWriter writer("a", "zkDebugFlags.zkd");
        EXPECT_EQ(writer.getOutputMask(), 5u) << "standard output and file";
        EXPECT_EQ(writer.getOutputFileName(), folder + "/a.txt");
    }
    zktest::WriteDebugFlags(zktest::Writer("name=\"a\" flags=\"1000\" outputmask=\"100\""));
    // The second writer of the same name reads the rewritten flags file instead of reusing the
    // settings of the first.
    zk::LogMsgWriter writer("a", "zkDebugFlags.zkd");
    EXPECT_EQ(writer.getOutputMask(), 0u) << "file output without a file name selects nothing";
}

TEST(LogMsgWriter, TextLinesAreByteExact) {
    const std::string folder = zktest::LogFolder();
    zktest::WriteDebugFlags(zktest::Writer(
        "name=\"cam\" flags=\"1000\" outputmask=\"100\" outputfile=\"STDLOGDIR/cam\" fileFormat=\"text\""));
    {
        zk::LogMsgWriter writer("cam", "zkDebugFlags.zkd");
        writer.writeError("%s: ERROR!!! first.\n", "fn");
        writer.writeError("second\n");
    }
    const std::string text = zktest::ReadFile(folder + "/cam.txt");
    const std::string ids = "procId=\"" + Padded(::getpid()) + "\" threadId=\"" + Padded(::gettid()) + "\"";
    // The pattern covers the whole file: configuration, two errors, disconnection. td is exactly 0
    // on the first line, and df holds the level in two columns, so 3 appears with a leading space.
    const std::regex expected(
        "ts=\"[ 0-9]{10}\" td=\"         0\" " + ids +
        " df=\"31\":LogMsgWriter::logCurrentConfiguration: output set to file\\([^\n]*\n" +
        "ts=\"[ 0-9]{10}\" td=\"[ 0-9]{10}\" " + ids + " df=\" 3\":fn: ERROR!!! first\\.\n" +
        "ts=\"[ 0-9]{10}\" td=\"[ 0-9]{10}\" " + ids + " df=\" 3\":second\n" +
        "ts=\"[ 0-9]{10}\" td=\"[ 0-9]{10}\" " + ids +
        " df=\"31\":LogMsgWriter::~LogMsgWriter: " + "Process [0-9]+ disconnected from logger cam\\.\n");
    EXPECT_TRUE(std::regex_match(text, expected)) << text;
}

TEST(LogMsgWriter, XMLLinesAreByteExactAndWellFormed) {
    const std::string folder = zktest::LogFolder();
    // The stylesheet value none leaves out the xml-stylesheet line, so the root element follows
    // the XML declaration directly. No fileFormat is given, and XML is the result.
    zktest::WriteDebugFlags(zktest::Writer(
        "name=\"cam\" flags=\"1000\" outputmask=\"100\" outputfile=\"STDLOGDIR/cam\" stylesheet=\"none\""));
    {
        zk::LogMsgWriter writer("cam", "zkDebugFlags.zkd");
        // Double quotes, angle brackets and ampersands would break the msg attribute, and the
        // control byte 1 is not allowed in XML 1.0. Each becomes one #, so the three characters
        // after x turn into ###. Apostrophes stay, as the attribute is in double quotes.
        writer.writeError("%s: ERROR!!! device '%s'.\n", "fn", "<a href=\"x\">&amp;</a>\x01");
    }
    const std::string text = zktest::ReadFile(folder + "/cam.xml");
    const std::string header = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\" standalone=\"yes\"?>"
                               "<Halvora_acquireLogFile name=\"" +
                               folder + "/cam.xml\">\n";
    ASSERT_EQ(text.compare(0, header.size(), header), 0) << text;
    const std::string ids =
        "procId=\"" + std::to_string(::getpid()) + "\" threadId=\"" + std::to_string(::gettid()) + "\"";
    const std::regex firstLine("<logmsg ts=\"[0-9]+\" td=\"0\" " + ids + " df=\"31\" msg=\"[^\"]*\" />\n");
    const size_t end = text.find(" />\n", header.size()) + 4;
    EXPECT_TRUE(std::regex_match(text.substr(header.size(), end - header.size()), firstLine)) << text;
    const std::string errorLine = "df=\"3\" msg=\"fn: ERROR!!! device '#a href=#x###amp;#/a##'.\n\" />\n";
    EXPECT_NE(text.find(ids + " " + errorLine), std::string::npos)
        << "every special and control character replaced";
    // The closing tag is 25 characters long; the header assertion above guarantees that the text
    // is longer than that.
    EXPECT_EQ(text.substr(text.size() - 25), "</Halvora_acquireLogFile>")
        << "no line feed after the closing tag";
    const zktest::XMLCheck check = zktest::CheckXML(text);
    EXPECT_TRUE(check.wellFormed) << check.error;
    EXPECT_EQ(check.root, "Halvora_acquireLogFile");
    EXPECT_EQ(check.messages.size(), 3u) << "configuration, error and disconnection";
}

TEST(LogMsgWriter, StyleSheetLineAndConfigurationLine) {
    const std::string folder = zktest::LogFolder();
    // The flags file is XML itself, so the escaped ampersand is read as a plain one and the file
    // on disk is x&y.xml. Where the name is logged or put into the root element, the ampersand
    // becomes #.
    zktest::WriteDebugFlags(
        zktest::Writer("name=\"cam\" flags=\"1000\" outputmask=\"110\" outputfile=\"STDLOGDIR/x&amp;y\""));
    CaptureStderr();
    { zk::LogMsgWriter writer("cam", "zkDebugFlags.zkd"); }
    const std::string err = GetCapturedStderr();
    EXPECT_NE(err.find("output set to system debug output, file(" + folder +
                       "/x#y.xml), bitmask set to 10000000 "
                       "00000000 00000000 00001000.\n"),
              std::string::npos)
        << err;
    const std::string text = zktest::ReadFile(folder + "/x&y.xml");
    EXPECT_NE(
        text.find(
            "<?xml-stylesheet href=\"Halvora_acquireLogFile.xsl\" type=\"text/xsl\"?><Halvora_acquireLogFile "
            "name=\"" +
            folder + "/x#y.xml\">\n"),
        std::string::npos)
        << text;
    EXPECT_TRUE(zktest::CheckXML(text).wellFormed);
}

TEST(LogMsgWriter, LongMessagesAreWrittenWhole) {
    zktest::WriteDebugFlags(zktest::Writer("name=\"cam\" flags=\"1000\" outputmask=\"1\""));
    zk::LogMsgWriter writer("cam", "zkDebugFlags.zkd");
    const std::string big(5000, 'x');
    CaptureStdout();
    writer.writeError("%s|%d\n", big.c_str(), 7);
    // The short message after the 5000-character one must follow the prefix directly, with nothing
    // of the long text left over.
    writer.writeError("%s\n", "short");
    const std::string out = GetCapturedStdout();
    EXPECT_NE(out.find(big + "|7\n"), std::string::npos);
    EXPECT_NE(out.find("}: short\n"), std::string::npos);
}

TEST(LogMsgWriter, ManyThreadsWriteWholeLines) {
    const std::string folder = zktest::LogFolder();
    // Two writers share one file: a torn line, a second header or an early closing tag would make
    // it ill-formed XML.
    zktest::WriteDebugFlags(
        "<DebugWriterList>"
        "<DebugWriter name=\"a\" flags=\"1000\" outputmask=\"100\" outputfile=\"STDLOGDIR/shared\" />"
        "<DebugWriter name=\"b\" flags=\"1000\" outputmask=\"100\" outputfile=\"STDLOGDIR/shared\" />"
        "</DebugWriterList>");
    {
        zk::LogMsgWriter a("a", "zkDebugFlags.zkd");
        zk::LogMsgWriter b("b", "zkDebugFlags.zkd");
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t)
            threads.emplace_back([&, t] {
                // Odd threads log through a and even ones through b: 4 threads with 50 lines make
                // the 200 error lines counted below.
                for (int i = 0; i < 50; ++i)
                    (t % 2 ? a : b).writeError("thread %d line %d %s\n", t, i, std::string(100, 'z').c_str());
            });
        // Joined inside the scope, so both writers outlive the threads; the file is read once both
        // have been destroyed.
        for (auto& t : threads)
            t.join();
    }
    const std::string text = zktest::ReadFile(folder + "/shared.xml");
    const zktest::XMLCheck check = zktest::CheckXML(text);
    ASSERT_TRUE(check.wellFormed) << check.error;
    EXPECT_EQ(zktest::Count(text, "df=\"3\""), 200u);
    EXPECT_EQ(zktest::Count(text, "<?xml version"), 1u) << "one header for the file's two writers";
    EXPECT_EQ(zktest::Count(text, "</Halvora_acquireLogFile>"), 1u);
}

TEST(LogMsgWriter, TheGlobalWriterIsNamedAfterTheModule) {
    EXPECT_EQ(zk::GlobalLogWriter().getName(), "test_foundation_logging");
    EXPECT_EQ(&zk::GlobalLogWriter(), &zk::GlobalLogWriter());
    zk::ReportLiveObjectCounts(zk::GlobalLogWriter().getName());
}

} // namespace
