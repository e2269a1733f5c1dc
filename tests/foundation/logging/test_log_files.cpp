/*
 * Checks the log files that LogMsgWriter leaves on disk: backup, appending, repair, the list of
 * zklog files, sharing between processes, and the handling of bad settings. A writer reads its
 * settings when it is constructed, so the debug-flags file has to be written first. The closing
 * tag of an XML log is added when the last user lets go of the file, which is why the tests
 * destroy the writer before they check the text. Where two processes are involved, signals between
 * parent and child fix the order of the steps.
 */
#include "foundation/DebugFileParsers.h"
#include "foundation/LogFiles.h"
#include "foundation/LogMsgWriter.h"
#include "foundation/SyncObjects.h"

#include "ForkHelper.h"
#include "LogTestSupport.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

// Flags and mask are strings of binary digits: "1000" sets the value 8, the level that lets errors
// through, and "100" sets 4, the output to a file. STDLOGDIR stands for the log folder, and the
// extension follows from the file format, here .xml.
const char kXMLWriter[] = "name=\"cam\" flags=\"1000\" outputmask=\"100\" outputfile=\"STDLOGDIR/cam\"";

TEST(LogFiles, AnOldFileIsBackedUpWhenNotAppending) {
    const std::string folder = zktest::LogFolder();
    zktest::WriteFile(folder + "/cam.xml", "old log");
    zktest::WriteFile(folder + "/cam.xml.bak", "older backup");
    zktest::WriteDebugFlags(zktest::Writer(kXMLWriter));
    {
        // The inner scope closes the log before it is read back.
        zk::LogMsgWriter writer("cam", "zkDebugFlags.zkd");
        writer.writeError("new\n");
    }
    EXPECT_EQ(zktest::ReadFile(folder + "/cam.xml.bak"), "old log") << "the older backup was replaced";
    const std::string text = zktest::ReadFile(folder + "/cam.xml");
    EXPECT_EQ(text.find("old log"), std::string::npos);
    EXPECT_TRUE(zktest::CheckXML(text).wellFormed);
}

// clearFile="0" switches to appending. Each run is a temporary writer that is destroyed at the end
// of its statement, so the first file is complete before the second run opens it.
TEST(LogFiles, AppendingKeepsTheOldMessagesUnderOneHeader) {
    const std::string folder = zktest::LogFolder();
    zktest::WriteDebugFlags(zktest::Writer(std::string(kXMLWriter) + " clearFile=\"0\""));
    { zk::LogMsgWriter("cam", "zkDebugFlags.zkd").writeError("first run\n"); }
    const std::string first = zktest::ReadFile(folder + "/cam.xml");
    // The last ts in the file belongs to the final message of the first run; stoul stops at the
    // closing quote.
    const size_t ts = first.rfind("ts=\"") + 4;
    const unsigned long lastTs = std::stoul(first.substr(ts));
    { zk::LogMsgWriter("cam", "zkDebugFlags.zkd").writeError("second run\n"); }
    const std::string text = zktest::ReadFile(folder + "/cam.xml");
    const zktest::XMLCheck check = zktest::CheckXML(text);
    ASSERT_TRUE(check.wellFormed) << check.error << "\n" << text;
    EXPECT_EQ(zktest::Count(text, "<?xml version"), 1u);
    // A single closing tag shows that the one from the first run was removed before the new
    // messages were added.
    EXPECT_EQ(zktest::Count(text, "</Halvora_acquireLogFile>"), 1u);
    EXPECT_NE(text.find("first run"), std::string::npos);
    EXPECT_NE(text.find("second run"), std::string::npos);
    EXPECT_FALSE(zktest::FileExists(folder + "/cam.xml.bak"));
    // The first line of the second run counts its td from the old file's last ts.
    const size_t second = text.find("<logmsg", text.find("disconnected"));
    // The search starts at the first run's "disconnected" message, so it lands on the first
    // message of the second run.
    const unsigned long newTs = std::stoul(text.substr(text.find("ts=\"", second) + 4));
    const unsigned long td = std::stoul(text.substr(text.find("td=\"", second) + 4));
    // If the old file ends at ts 500 and the new run starts at 730, td must be 230.
    EXPECT_EQ(td, newTs - lastTs);
}

TEST(LogFiles, ACrashedWritersFileIsRepairedWhenAppending) {
    const std::string folder = zktest::LogFolder();
    // A file as a killed process leaves it: no closing tag, and a header with another name and
    // stylesheet than this writer would use. Appending must still give one well-formed document
    // that keeps the old message.
    zktest::WriteFile(
        folder + "/cam.xml",
        "<?xml version=\"1.0\" encoding=\"ISO-8859-1\" standalone=\"yes\"?><?xml-stylesheet "
        "href=\"other.xsl\" type=\"text/xsl\"?><Halvora_acquireLogFile name=\"elsewhere\">\n"
        "<logmsg ts=\"5\" td=\"0\" procId=\"1\" threadId=\"1\" df=\"3\" msg=\"before the crash\n\" />\n");
    zktest::WriteDebugFlags(zktest::Writer(std::string(kXMLWriter) + " clearFile=\"0\""));
    { zk::LogMsgWriter("cam", "zkDebugFlags.zkd").writeError("after\n"); }
    const std::string text = zktest::ReadFile(folder + "/cam.xml");
    const zktest::XMLCheck check = zktest::CheckXML(text);
    ASSERT_TRUE(check.wellFormed) << check.error << "\n" << text;
    // An XML parser turns a literal line feed inside an attribute into a blank, so the blank at
    // the end is what remains of the "\n".
    EXPECT_EQ(check.messages.front(), "before the crash ") << "XML reads the line feed as a blank";
    EXPECT_FALSE(zktest::FileExists(folder + "/cam.xml.new")) << "the rewritten file was renamed into place";
}

TEST(LogFiles, ZKLogFilesAreListedSortedAndOnce) {
    const std::string folder = zktest::LogFolder();
    // Neither a.zklog nor b.zklog exists in the folder, and b is listed twice. The two halves of
    // this test treat these entries differently.
    zktest::WriteFile(folder + "/files.zkloglist",
                      "<logfiles>\n  <logfile name=\"b.zklog\" />\n  <logfile name=\"a.zklog\" />\n"
                      "  <logfile name=\"b.zklog\" />\n</logfiles>");
    // The escaped name is decoded for the file on disk, c&d.zklog, and escaped again when it is
    // written to the list.
    zktest::WriteDebugFlags(zktest::Writer("name=\"cam\" flags=\"1000\" outputmask=\"100\" "
                                           "outputfile=\"STDLOGDIR/c&amp;d\" fileFormat=\"zklog\""));
    {
        zk::LogMsgWriter writer("cam", "zkDebugFlags.zkd");
        writer.writeError("zk line\n");
    }
    const std::string log = zktest::ReadFile(folder + "/c&d.zklog");
    EXPECT_EQ(log.find("<?xml"), std::string::npos) << "a zklog file has no header";
    EXPECT_NE(log.find("msg=\"zk line\n\" />\n"), std::string::npos);
    // The writer was the first on the machine: the list was first rebuilt
    // from the debug-flags file (only existing files), then extended.
    EXPECT_EQ(zktest::ReadFile(folder + "/files.zkloglist"),
              "<logfiles>\n  <logfile name=\"c&amp;d.zklog\" />\n</logfiles>");

    // Puts the same list back, so that the second half differs only in the writer not being the
    // first.
    zktest::WriteFile(folder + "/files.zkloglist",
                      "<logfiles>\n  <logfile name=\"b.zklog\" />\n  <logfile name=\"a.zklog\" />\n"
                      "  <logfile name=\"b.zklog\" />\n</logfiles>");
    // The named mutex exists as long as this object does, and its existence tells a new writer
    // that others came before it. The list is then kept instead of rebuilt.
    zk::CMutex keepsOutputLockAlive(false, "zkStdOutWriteLock"); // not the first writer any more
    { zk::LogMsgWriter writer("cam", "zkDebugFlags.zkd"); }
    // The entries without a file survive this time, b.zklog is reduced to one entry, and the order
    // is alphabetical.
    EXPECT_EQ(zktest::ReadFile(folder + "/files.zkloglist"),
              "<logfiles>\n  <logfile name=\"a.zklog\" />\n  <logfile name=\"b.zklog\" />\n"
              "  <logfile name=\"c&amp;d.zklog\" />\n</logfiles>");
}

// The order is: parent opens and writes, child opens and writes, parent writes and closes, child
// writes and closes. Each process is thus seen writing while the other also has the file open.
TEST(LogFiles, TwoProcessesShareOneXMLFile) {
    const std::string folder = zktest::LogFolder();
    zktest::WriteFile(folder + "/cam.xml", "a log of an earlier day");
    zktest::WriteDebugFlags(zktest::Writer(kXMLWriter));
    // Held by pointer so that the parent can close its writer in the middle of the test. It opens
    // the file before the child starts, which makes it the first user.
    auto parent = std::make_unique<zk::LogMsgWriter>("cam", "zkDebugFlags.zkd");
    parent->writeError("parent 1\n");
    zktest::ChildProcess child([](zktest::ChildProcess& self) {
        {
            zk::LogMsgWriter writer("cam", "zkDebugFlags.zkd");
            writer.writeError("child 1\n");
            self.signalParent();
            self.waitForParent();
            writer.writeError("child 2\n");
        } // the child closes last
        return 0;
    });
    // Waits until the child has opened the file and written its first line; otherwise the parent
    // could close as the last user.
    ASSERT_TRUE(child.waitForChild());
    parent->writeError("parent 2\n");
    parent.reset();
    EXPECT_EQ(zktest::Count(zktest::ReadFile(folder + "/cam.xml"), "</Halvora_acquireLogFile>"), 0u)
        << "the child still uses the file";
    child.signalChild();
    ASSERT_EQ(child.wait(), 0);

    // Had the child made a backup too, this file would hold the parent's first lines instead of
    // the old log.
    EXPECT_EQ(zktest::ReadFile(folder + "/cam.xml.bak"), "a log of an earlier day")
        << "backed up once, by the first";
    const std::string text = zktest::ReadFile(folder + "/cam.xml");
    const zktest::XMLCheck check = zktest::CheckXML(text);
    ASSERT_TRUE(check.wellFormed) << check.error << "\n" << text;
    EXPECT_EQ(zktest::Count(text, "<?xml version"), 1u);
    EXPECT_EQ(zktest::Count(text, "</Halvora_acquireLogFile>"), 1u);
    for (const char* line : {"parent 1", "parent 2", "child 1", "child 2"})
        EXPECT_NE(text.find(line), std::string::npos) << line;
    // The set removes duplicates, so its size is the number of different processes that wrote
    // messages.
    std::set<std::string> processes(check.procIds.begin(), check.procIds.end());
    EXPECT_EQ(processes.size(), 2u);
}

// A file counts as in use only while a LogFilePtr for it exists, not merely because it is on disk.
TEST(LogFiles, IsLogFileInUse) {
    const std::string path = zktest::LogFolder() + "/use.xml";
    EXPECT_FALSE(zk::IsLogFileInUse(path));
    {
        zk::LogFilePtr file(path, "a", "none", true, nullptr);
        EXPECT_TRUE(file.isFirstUser());
        EXPECT_TRUE(zk::IsLogFileInUse(path));
    }
    EXPECT_FALSE(zk::IsLogFileInUse(path));
    // With no message written, a complete log is just the header followed by the closing tag.
    EXPECT_EQ(zktest::ReadFile(path), zk::BuildLogFileHeader(path, "none") + "</Halvora_acquireLogFile>");
}

// Each row gives the content of the debug-flags file and the settings that a writer must end up
// with. The highest flag bit is set in every row; the lower bits are the levels read from the
// file, so "1000" adds 8 and "10" adds 2.
TEST(LogFiles, BadDebugFilesConfigureNothingWrong) {
    struct Case {
        const char* contents;
        uint32_t flags;
        uint32_t mask;
        const char* guards;
    };
    const Case cases[] = {
        {"", 0x80000000u, 0, "an empty file holds no entry: silence"},
        {"this is not XML", 0x80000000u, 0, "not XML: nothing was read"},
        {"<DebugWriterList><DebugWriter name=\"cam\" flags=\"1000\" outputmask=\"1\" colour=\"red\" "
         "/><broken",
         0x80000008u, 1, "what was read before the error applies; unknown attributes are ignored"},
        {"<DebugWriterList><DebugWriter name=\"cam\" flags=\"yes please\" outputmask=\"1\" "
         "/></DebugWriterList>",
         0x80000000u, 1, "non-binary flags set no level"},
        {"<DebugWriterList><Unknown/><DebugWriter name=\"cam\" flags=\"10\" outputmask=\"9\" "
         "/></DebugWriterList>",
         0x80000002u, 0, "an unknown element is skipped; non-binary digits set nothing"},
        {"<DebugWriterList><DebugWriter name=\"cam\" flags=\"1000\" outputmask=\"100\" "
         "outputfile=\"/no/such/dir/x\" "
         "/></DebugWriterList>",
         0x80000008u, 0, "a file that cannot be created switches file output off"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.guards);
        zktest::WriteDebugFlags(c.contents);
        // The capture begins before the writer is built, as complaints about the file are printed
        // during construction. The text is dropped because only the settings matter here.
        CaptureStderr();
        zk::LogMsgWriter writer("cam", "zkDebugFlags.zkd");
        GetCapturedStderr();
        EXPECT_EQ(writer.getFlags(), c.flags);
        EXPECT_EQ(writer.getOutputMask(), c.mask);
    }
}

TEST(LogFiles, WithoutADataFolderNothingIsReadOrWrittenAtTheRoot) {
    // All three variables are emptied, since any one of them could still lead to a data folder.
    zktest::ScopedEnv data("HALVORA_ACQUIRE_DATA_DIR", "");
    zktest::ScopedEnv xdg("XDG_DATA_HOME", "");
    zktest::ScopedEnv home("HOME", "");
    CaptureStderr();
    zk::LogMsgWriter writer("cam", "zkDebugFlags.zkd");
    GetCapturedStderr();
    // Without a data folder the mask is 2, unlike an existing but empty debug-flags file, which
    // gives 0.
    EXPECT_EQ(writer.getOutputMask(), 2u);
    EXPECT_FALSE(zk::DebugFileHasWriter("cam", "zkDebugFlags.zkd"));
}

// Names are compared without regard to case, and a file that does not exist simply contains no
// writer.
TEST(LogFiles, DebugFileHasWriter) {
    zktest::WriteDebugFlags(zktest::Writer("name=\"Camera7\""));
    EXPECT_TRUE(zk::DebugFileHasWriter("camera7", "zkDebugFlags.zkd"));
    EXPECT_FALSE(zk::DebugFileHasWriter("camera8", "zkDebugFlags.zkd"));
    EXPECT_FALSE(zk::DebugFileHasWriter("camera7", "missing.zkd"));
}

// Writing to the standard output needs a lock shared by all processes. A child holds it here, and
// the writer must give up on a message after a while rather than hang the program that logs.
TEST(LogFiles, AHeldOutputLockDropsMessagesInsteadOfBlocking) {
    zktest::WriteDebugFlags(zktest::Writer("name=\"cam\" flags=\"1000\" outputmask=\"1\""));
    zk::LogMsgWriter writer("cam", "zkDebugFlags.zkd");
    zktest::ChildProcess child([](zktest::ChildProcess& self) {
        zk::CMutex lock(false, "zkStdOutWriteLock");
        // The lock is taken before the parent is signalled, so it is certainly held when the first
        // message is written.
        lock.waitFor(zk::kInfinite);
        self.signalParent();
        self.waitForParent();
        return 0;
    });
    ASSERT_TRUE(child.waitForChild());
    CaptureStderr();
    testing::internal::CaptureStdout();
    writer.writeError("never shown\n");
    writer.writeError("nor this\n");
    child.signalChild();
    // Waiting for the child's exit makes sure that the lock is free again before the next message.
    ASSERT_EQ(child.wait(), 0);
    writer.writeError("shown again\n");
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string err = GetCapturedStderr();
    EXPECT_EQ(out.find("never shown"), std::string::npos);
    EXPECT_NE(out.find("shown again"), std::string::npos);
    EXPECT_NE(err.find("held elsewhere for too long"), std::string::npos) << err;
    // Both lost messages are counted, so a reader of the log can tell that there is a gap.
    EXPECT_NE(err.find("2 log messages were dropped"), std::string::npos) << err;
}

} // namespace
