// The information readers and the URL list of a port, against the simulated
// producers, their injected errors and producers that misreport sizes.
#include "zkGenTL/Consumer/GenTLInfoQueries.h"
#include "zkGenTL/Consumer/GenTLProducerAdapter.h"

#include "GenTLTestSupport.h"

#include <gtest/gtest.h>

// GCC 12 reports a false maybe-uninitialized inside <regex> at -O1.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <cstring>
#include <regex>
#include <string>

namespace {

using gentltest::CountLines;
using gentltest::OpenedDevice;
using gentltest::Producer;

// Handles and buffer addresses change from run to run, so logged pointers are matched by shape,
// not by value.
const std::string kPtr = "0x[0-9a-f]+";

// regex_match has to cover the whole text, so a second line in the log fails the check just as a
// wrong one does.
void ExpectLine(const std::string& log, const std::string& pattern) {
    EXPECT_TRUE(std::regex_match(log, std::regex(pattern))) << "log:     " << log << "pattern: " << pattern;
}

TEST(GenTLInfoQueries, ReadersReturnTheProducersTexts) {
    Producer producer;
    zk::GenTLProducerAdapter& a = producer.Load();
    OpenedDevice dev(a, "GEV0", gentltest::kMakerCamera);
    zk::LogMsgWriter* log = producer.log.writer();
    producer.log.Start();
    EXPECT_EQ(zk::GetSystemStringInfo(log, &a, GenTL::TL_INFO_TLTYPE), "Mixed");
    EXPECT_EQ(zk::GetInterfaceStringInfo(log, &a, dev.iface, GenTL::INTERFACE_INFO_ID), "GEV0");
    // The device is named by interface and ID here, which goes through IFGetDeviceInfo and needs
    // no open device. The overload in the next check takes the open handle and goes through
    // DevGetInfo.
    EXPECT_EQ(zk::GetDeviceStringInfo(log, &a, dev.iface, dev.deviceId, GenTL::DEVICE_INFO_TLTYPE), "GEV");
    EXPECT_EQ(zk::GetDeviceStringInfo(log, &a, dev.device, GenTL::DEVICE_INFO_SERIAL_NUMBER), "TX000001");
    EXPECT_EQ(zk::GetPortStringInfo(log, &a, dev.RemotePort(), GenTL::PORT_INFO_PORTNAME), "Device");
    // The system handle also serves as a port handle, which is how the producer's own port is
    // read.
    EXPECT_EQ(zk::GetPortStringInfo(log, &a, a.TLHandle_, GenTL::PORT_INFO_PORTNAME), "TLPort");
    EXPECT_EQ(producer.log.Text(), "") << "no line on success";
}

struct ErrorRow {
    const char* function; // the export to fail
    // Counted from 0 over the arguments the test control logs, which can be fewer than the
    // function takes: the buffer of GCGetInfo is its third parameter but has the number 1 here.
    uint32_t bufferArg;   // its logged argument that holds the buffer
    // Ends just before the buffer argument, so that each of the two failures below can append its
    // own: "0" for the size query, an address for the read.
    std::string callPattern;
};

// Each reader makes two calls, a size query without a buffer and then the read. Both are made to
// fail in turn for every reader, because the logged line shows which of them it was.
TEST(GenTLInfoQueries, FailuresGiveAnEmptyTextAndOneLineNamingTheCall) {
    Producer producer;
    zk::GenTLProducerAdapter& a = producer.Load();
    OpenedDevice dev(a, "GEV0", gentltest::kMakerCamera);
    zk::LogMsgWriter* log = producer.log.writer();
    const ErrorRow rows[] = {
        {"GCGetInfo", 1,
         "zk::GetSystemStringInfo\\(\\d+\\): ERROR during call to GCGetInfo\\( TL_INFO_VENDOR, "
         "INFO_DATATYPE_STRING, "},
        {"IFGetInfo", 2,
         "zk::GetInterfaceStringInfo\\(\\d+\\): ERROR during call to IFGetInfo\\( " + kPtr +
             ", INTERFACE_INFO_DISPLAYNAME, INFO_DATATYPE_STRING, "},
        {"IFGetDeviceInfo", 2,
         "zk::GetDeviceStringInfo\\(\\d+\\): ERROR during call to IFGetDeviceInfo\\( " + kPtr +
             ", zkTorvane-X1936C_TX000001, DEVICE_INFO_VENDOR, INFO_DATATYPE_STRING, "},
        {"DevGetInfo", 2,
         "zk::GetDeviceStringInfo\\(\\d+\\): ERROR during call to DevGetInfo\\( " + kPtr +
             ", DEVICE_INFO_MODEL, INFO_DATATYPE_STRING, "},
        {"GCGetPortInfo", 2,
         "zk::GetPortStringInfo\\(\\d+\\): ERROR during call to GCGetPortInfo\\( " + kPtr +
             ", PORT_INFO_VENDOR, INFO_DATATYPE_STRING, "},
    };
    // Picks the reader that ends up in the named export. The item asked for in each branch has to
    // be the one spelled out in that row's callPattern, such as INTERFACE_INFO_DISPLAYNAME for
    // IFGetInfo. The final return serves GCGetPortInfo.
    auto read = [&](const std::string& function) {
        if (function == "GCGetInfo")
            return zk::GetSystemStringInfo(log, &a, GenTL::TL_INFO_VENDOR);
        if (function == "IFGetInfo")
            return zk::GetInterfaceStringInfo(log, &a, dev.iface, GenTL::INTERFACE_INFO_DISPLAYNAME);
        if (function == "IFGetDeviceInfo")
            return zk::GetDeviceStringInfo(log, &a, dev.iface, dev.deviceId, GenTL::DEVICE_INFO_VENDOR);
        if (function == "DevGetInfo")
            return zk::GetDeviceStringInfo(log, &a, dev.device, GenTL::DEVICE_INFO_MODEL);
        return zk::GetPortStringInfo(log, &a, dev.RemotePort(), GenTL::PORT_INFO_VENDOR);
    };
    for (const ErrorRow& row : rows) {
        SCOPED_TRACE(row.function);
        // The size query fails: the buffer argument is written "0".
        producer.ctl.Call(producer.ctl.InjectErrorWhen, row.function, int32_t(row.bufferArg), uint64_t(0),
                          -1010, 1);
        producer.log.Start();
        EXPECT_EQ(read(row.function), "");
        ExpectLine(producer.log.Text(), row.callPattern + "0, " + kPtr + " \\): GC_ERR_IO\\.\n");
        // The read fails: the line names the buffer.
        producer.ctl.Call(producer.ctl.InjectError, row.function, -1011, 1, 1u);
        // The injection set above lets one call pass, the size query, and fails the second, the
        // read. Restarting the capture drops the line of the first failure, so ExpectLine again
        // sees a single one.
        producer.log.Start();
        EXPECT_EQ(read(row.function), "");
        ExpectLine(producer.log.Text(), row.callPattern + kPtr + ", " + kPtr + " \\): GC_ERR_TIMEOUT\\.\n");
        // Leaves no injection behind for the next row or for the check below.
        producer.ctl.Call(producer.ctl.ClearInjections);
        // Shows that the empty texts above came from the faults and not from an item that is empty
        // anyway.
        EXPECT_NE(read(row.function), "") << "answers again once the fault is gone";
    }
}

// A GCGetInfo whose sizes and texts the test sets.
struct FakeInfo {
    static inline size_t querySize = 0; // reported by the size query
    static inline size_t readSize = 0;  // reported after the read
    static inline std::string text;     // written by the read, without a NUL
    // Counts size queries and reads alike, so a value of 1 after a reader returns means that no
    // read followed the size query.
    static inline int queries = 0;
    static GenTL::GC_ERROR Get(GenTL::TL_INFO_CMD, GenTL::INFO_DATATYPE* type, void* buffer, size_t* size) {
        ++queries;
        *type = GenTL::INFO_DATATYPE_STRING;
        // A null buffer marks the size query; the same function is called again with a buffer for
        // the read.
        if (!buffer) {
            *size = querySize;
            return 0;
        }
        // Bounded by the size the caller passes in, so the fake itself stays inside the buffer
        // whatever sizes the row misreports.
        std::memcpy(buffer, text.data(), std::min(text.size(), *size));
        *size = readSize;
        // Reports success in every case, so the reader can notice trouble only from the sizes.
        return 0;
    }
};

// The reader must trust its own buffer more than the reported sizes. The text ends at the first
// NUL or at the end of the buffer, a size of 0 counts as an error even with a success code, and a
// size that cannot be allocated ends the attempt after the first call.
TEST(GenTLInfoQueries, MisreportedSizesAreNeitherReadPastNorAllocated) {
    Producer producer;
    zk::GenTLProducerAdapter& a = producer.Load();
    const auto original = a.pGCGetInfo_;
    a.pGCGetInfo_ = &FakeInfo::Get;
    struct Row {
        size_t querySize, readSize;
        std::string text;
        std::string expected;
        const char* linePattern; // empty: no line
        const char* fault;
    };
    // Written as a regular expression, hence the escaped full stop.
    const std::string zero = "Even though no error has been reported the size for the parameter to query has "
                             "been returned as 0\\.\n";
    // The first text is built with an explicit length of 6, which keeps its NUL; the result is cut
    // there to "Hello". With sizes 8 and 0 the read does deliver "abc", yet the size of 0
    // afterwards turns the result into an empty text and an error line.
    const Row rows[] = {
        {6, 6, std::string("Hello\0", 6), "Hello", "", "a well-behaved producer"},
        {5, 5, "ABCDE", "ABCDE", "", "no terminator: the text ends with the buffer"},
        {5, 500, "ABCDE", "ABCDE", "", "a size beyond the buffer after the read: the buffer bounds the text"},
        {0, 0, "", "", "0, ", "size 0 from the size query"},
        {8, 0, "abc", "", "ptr, ", "size 0 after the read"},
        {size_t(1) << 62, 0, "", "", "0, ", "a size nobody can allocate"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.fault);
        FakeInfo::querySize = row.querySize;
        FakeInfo::readSize = row.readSize;
        FakeInfo::text = row.text;
        // The counter is static and would otherwise carry on from the row before.
        FakeInfo::queries = 0;
        producer.log.Start();
        EXPECT_EQ(zk::GetSystemStringInfo(producer.log.writer(), &a, GenTL::TL_INFO_MODEL), row.expected);
        const std::string log = producer.log.Text();
        if (!*row.linePattern) {
            EXPECT_EQ(log, "");
            continue;
        }
        // linePattern is a selector, not a pattern: "0, " means the line must show a null buffer,
        // "ptr, " that it must show an address.
        const std::string buffer = std::strcmp(row.linePattern, "0, ") == 0 ? "0, " : kPtr + ", ";
        EXPECT_EQ(CountLines(log, "ERROR"), 1u) << log;
        EXPECT_TRUE(
            std::regex_search(log, std::regex("^zk::GetSystemStringInfo\\(\\d+\\): ERROR during call to "
                                              "GCGetInfo\\( TL_INFO_MODEL, INFO_DATATYPE_STRING, " +
                                              buffer + kPtr + " \\): ")))
            << log;
        // Splits the rows that log: sizes 0 and 8 must end in the sentence about a size of 0,
        // while for 2 to the power of 62 the ending is left open and the number of calls is
        // checked.
        if (row.querySize <= 8)
            EXPECT_TRUE(std::regex_search(log, std::regex(zero + "$"))) << log;
        else
            EXPECT_EQ(FakeInfo::queries, 1) << "no read is tried into a buffer of that size";
    }
    a.pGCGetInfo_ = original;
}

// The URL of the module's port with its version parts and NULs.
std::string Printable(const std::string& list) {
    // Makes the separators visible in failure messages and easy to match: a list of two URLs a and
    // b, "a\0b\0\0", becomes "a|b||".
    std::string out = list;
    for (char& c : out)
        if (c == '\0')
            c = '|';
    return out;
}

TEST(GenTLPortURL, OldProducersGiveTheSingleURLWithoutVersionParts) {
    Producer producer("variants/v1_0/zkSimProducerV10.cti");
    zk::GenTLProducerAdapter& a = producer.Load();
    // Starts with old content to show that the result replaces what the caller's string held.
    std::string urls = "stale";
    producer.ctl.Call(producer.ctl.ClearLogs);
    ASSERT_EQ(zk::GetPortURL(producer.log.writer(), &a, a.TLHandle_, urls), 0);
    EXPECT_EQ(producer.ctl.CallCount("GCGetNumPortURLs"), 0u) << "a 1.0 producer is not asked for the list";
    ASSERT_FALSE(urls.empty());
    EXPECT_EQ(urls.back(), '\0');
    // The first NUL is also the last character, so there is exactly one: this form is a single
    // terminated URL without the extra NUL that closes a list.
    EXPECT_EQ(urls.find('\0'), urls.size() - 1) << Printable(urls);
    EXPECT_EQ(urls.find('?'), std::string::npos) << Printable(urls);
    EXPECT_TRUE(std::regex_match(Printable(urls), std::regex("[Ll]ocal:[^|]+\\|"))) << Printable(urls);
}

TEST(GenTLPortURL, ListedURLsCarrySchemaAndFileVersions) {
    Producer producer;
    zk::GenTLProducerAdapter& a = producer.Load();
    OpenedDevice dev(a, "GEV0", gentltest::kMakerCamera);
    // Gives the camera's port a second URL, so the result has to show how entries are joined. It
    // is set before GetPortURL reads the list.
    producer.ctl.Call(producer.ctl.SetCameraOption, gentltest::kMakerCamera, "ExtraUrl",
                      "file:///tmp/extra.xml");
    std::string urls;
    producer.log.Start();
    ASSERT_EQ(zk::GetPortURL(producer.log.writer(), &a, dev.RemotePort(), urls), 0);
    EXPECT_EQ(producer.log.Text(), "");
    // Each entry is the URL, then the schema version, then the file version, closed by a NUL. One
    // more NUL closes the list, which is why the pattern ends in two bars. Matching the whole text
    // also fixes the order of the two URLs.
    EXPECT_TRUE(std::regex_match(
        Printable(urls),
        std::regex("[Ll]ocal:[^|?]+\\?SchemaVersion=1\\.1\\.0\\?FileVersion=\\d+\\.\\d+\\.\\d+\\|"
                   "file:///tmp/extra\\.xml\\?SchemaVersion=\\d+\\.\\d+\\.0"
                   "\\?FileVersion=\\d+\\.\\d+\\.\\d+\\|\\|")))
        << Printable(urls);
}

// The list is all or nothing: although the first URL can be read, a failure on the second discards
// it, and GetPortURL falls back to the single URL of GCGetPortURL and still returns 0.
TEST(GenTLPortURL, OneUnreadableURLDropsTheListForTheSingleURL) {
    Producer producer;
    zk::GenTLProducerAdapter& a = producer.Load();
    OpenedDevice dev(a, "GEV0", gentltest::kMakerCamera);
    producer.ctl.Call(producer.ctl.SetCameraOption, gentltest::kMakerCamera, "ExtraUrl",
                      "file:///tmp/extra.xml");
    // Every item of the second URL fails.
    producer.ctl.Call(producer.ctl.InjectErrorWhen, "GCGetPortURLInfo", 1, uint64_t(1), -1010, -1);
    std::string urls;
    producer.log.Start();
    ASSERT_EQ(zk::GetPortURL(producer.log.writer(), &a, dev.RemotePort(), urls), 0);
    const std::string log = producer.log.Text();
    // Every item of that URL would fail, but a single line shows that the reader gives up on the
    // list at the first one.
    EXPECT_EQ(CountLines(log, "zk::GetPortURLStringInfo"), 1u) << log;
    // The version parts are added only to listed URLs, so a text without a question mark must come
    // from the fallback.
    EXPECT_EQ(urls.find('?'), std::string::npos) << "the old method's URL: " << Printable(urls);
    EXPECT_EQ(urls.find('\0'), urls.size() - 1) << Printable(urls);
}

// The two injections pick their calls by the item asked for, argument 2, and stay active, so the
// URL text itself is read normally. The two versions differ in their fallback: a missing schema
// version becomes 1.0.0, a missing file version is left out.
TEST(GenTLPortURL, UnknownVersionsFallBackQuietly) {
    Producer producer;
    zk::GenTLProducerAdapter& a = producer.Load();
    // The schema version is not implemented: "1.0.0" without a line.
    producer.ctl.Call(producer.ctl.InjectErrorWhen, "GCGetPortURLInfo", 2,
                      uint64_t(GenTL::URL_INFO_SCHEMA_VER_MAJOR), -1003, -1);
    // The file version fails: no file-version part, one line.
    producer.ctl.Call(producer.ctl.InjectErrorWhen, "GCGetPortURLInfo", 2,
                      uint64_t(GenTL::URL_INFO_FILE_VER_MAJOR), -1010, -1);
    std::string urls;
    producer.log.Start();
    ASSERT_EQ(zk::GetPortURL(producer.log.writer(), &a, a.TLHandle_, urls), 0);
    const std::string log = producer.log.Text();
    EXPECT_TRUE(std::regex_match(Printable(urls), std::regex("[^|?]+\\?SchemaVersion=1\\.0\\.0\\|\\|")))
        << Printable(urls);
    // The pattern has to match the whole log, so this also proves that the schema version, failing
    // with -1003, wrote nothing.
    ExpectLine(log, "zk::GetPortURLIntInfo\\(\\d+\\): ERROR during call to GCGetPortURLInfo\\( " + kPtr +
                        ", 0, URL_INFO_FILE_VER_MAJOR, INFO_DATATYPE_INT32, " + kPtr + ", " + kPtr +
                        " \\): GC_ERR_IO\\.\n");
}

TEST(GenTLPortURL, FailedListAndFailedOldMethod) {
    Producer producer;
    zk::GenTLProducerAdapter& a = producer.Load();
    producer.ctl.Call(producer.ctl.InjectError, "GCGetNumPortURLs", -1010, 1, 0u);
    producer.ctl.Call(producer.ctl.InjectError, "GCGetPortURL", -1005, 1, 0u);
    std::string urls = "stale";
    producer.log.Start();
    // The failed list alone is not fatal, it leads to the old method. The code returned is that of
    // the last attempt, -1005, not the -1010 of the list.
    EXPECT_EQ(zk::GetPortURL(producer.log.writer(), &a, a.TLHandle_, urls), -1005);
    // On failure the caller's string is emptied, so the old content cannot be taken for a result.
    EXPECT_EQ(urls, "");
    const std::string log = producer.log.Text();
    // This line names the arguments in fixed words rather than by value, so a plain search is
    // enough.
    EXPECT_NE(log.find("ERROR while calling GCGetNumPortURLs( hPort, ref numURLs ): GC_ERR_IO.\n"),
              std::string::npos)
        << log;
    EXPECT_NE(
        log.find("ERROR while calling GCGetPortURL( hPort, 0, ref stringSize ): GC_ERR_ACCESS_DENIED.\n"),
        std::string::npos)
        << log;
}

// A GCGetPortURL that forgets the terminating NUL.
GenTL::GC_ERROR UnterminatedURL(GenTL::PORT_HANDLE, char* url, size_t* size) {
    // Spelled out letter by letter because a string literal would bring its own NUL. The size is
    // therefore 11, and that is what the function reports.
    static const char kURL[] = {'l', 'o', 'c', 'a', 'l', ':', 'x', '.', 'x', 'm', 'l'};
    if (url)
        std::memcpy(url, kURL, std::min(sizeof kURL, *size));
    *size = sizeof kURL;
    return 0;
}

TEST(GenTLPortURL, OldMethodTextGetsItsTerminator) {
    Producer producer("variants/v1_0/zkSimProducerV10.cti");
    zk::GenTLProducerAdapter& a = producer.Load();
    const auto original = a.pGCGetPortURL_;
    a.pGCGetPortURL_ = &UnterminatedURL;
    std::string urls;
    EXPECT_EQ(zk::GetPortURL(producer.log.writer(), &a, a.TLHandle_, urls), 0);
    // 11 characters plus the terminator that GetPortURL adds make 12. The length is given because
    // the string constructor would otherwise stop at the NUL.
    EXPECT_EQ(urls, std::string("local:x.xml\0", 12));
    a.pGCGetPortURL_ = original;
}

TEST(GenTLPortURL, URLItemReaders) {
    Producer producer;
    zk::GenTLProducerAdapter& a = producer.Load();
    zk::LogMsgWriter* log = producer.log.writer();
    // The last argument chooses between the text up to its terminator (false) and the buffer as
    // the producer filled it (true).
    const std::string url = zk::GetPortURLStringInfo(log, &a, a.TLHandle_, GenTL::URL_INFO_URL, 0, false);
    const std::string whole = zk::GetPortURLStringInfo(log, &a, a.TLHandle_, GenTL::URL_INFO_URL, 0, true);
    EXPECT_FALSE(url.empty());
    EXPECT_EQ(whole, url + std::string(1, '\0')) << "the whole buffer keeps its NUL";
    // A real version is returned as it is; -1 stands for no answer, as the checks below show.
    EXPECT_EQ(zk::GetPortURLIntInfo(log, &a, a.TLHandle_, 0, GenTL::URL_INFO_SCHEMA_VER_MAJOR), 1);
    producer.log.Start();
    EXPECT_EQ(zk::GetPortURLStringInfo(log, &a, a.TLHandle_, GenTL::URL_INFO_URL, 7, false), "")
        << "an index the port does not have";
    EXPECT_EQ(zk::GetPortURLIntInfo(log, &a, a.TLHandle_, 0, 99), -1);
    // The capture still includes the read of index 7 above, so the check looks only for the
    // unknown command instead of asking for an empty log.
    EXPECT_EQ(producer.log.Text().find("URL_INFO_CMD(99)"), std::string::npos)
        << "GC_ERR_NOT_IMPLEMENTED is silent";
    producer.ctl.Call(producer.ctl.InjectError, "GCGetPortURLInfo", -1008, 1, 0u);
    producer.log.Start();
    EXPECT_EQ(zk::GetPortURLIntInfo(log, &a, a.TLHandle_, 0, GenTL::URL_INFO_FILE_VER_MAJOR), -1);
    EXPECT_EQ(producer.log.Text(), "") << "GC_ERR_NO_DATA is silent";
}

// A GCGetPortURLInfo that answers the size query with 0.
GenTL::GC_ERROR ZeroSizeURLInfo(GenTL::PORT_HANDLE, uint32_t, GenTL::URL_INFO_CMD, GenTL::INFO_DATATYPE*,
                                void*, size_t* size) {
    *size = 0;
    // Success together with a size of 0, so the size is the only sign that there is nothing to
    // read.
    return 0;
}

TEST(GenTLPortURL, ZeroSizeURLTextKeepsItsOwnLine) {
    Producer producer;
    zk::GenTLProducerAdapter& a = producer.Load();
    const auto original = a.pGCGetPortURLInfo_;
    a.pGCGetPortURLInfo_ = &ZeroSizeURLInfo;
    producer.log.Start();
    EXPECT_EQ(zk::GetPortURLStringInfo(producer.log.writer(), &a, a.TLHandle_, GenTL::URL_INFO_URL, 0, false),
              "");
    // The buffer is logged as 0, so the reader stopped after the size query. The place between the
    // two colons before the sentence stays empty.
    ExpectLine(producer.log.Text(),
               "zk::GetPortURLStringInfo\\(\\d+\\): ERROR during call to GCGetPortURLInfo\\( " + kPtr +
                   ", 0, URL_INFO_URL, INFO_DATATYPE_STRING, 0, " + kPtr +
                   " \\): : Even though no error has been reported the size for the parameter "
                   "to query has been returned as 0\\.\n");
    a.pGCGetPortURLInfo_ = original;
}

} // namespace
