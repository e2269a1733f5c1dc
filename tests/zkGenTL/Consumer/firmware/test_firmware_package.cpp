// The firmware package on its own: version texts, the package description,
// product-key matching, the version rules and the archive's entry reads
// (a short, corrupt or huge entry is never taken).
#include "FirmwarePackages.h"

#include "zkGenTL/Consumer/FirmwarePackage.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using zk::VersionInfo;

TEST(FirmwareVersionText, PartsAreDecimalAndMissingOnesStayUnset) {
    struct Row {
        const char* text;
        VersionInfo expected;
    };
    const Row rows[] = {
        {"1.2.51.4", {1, 2, 51, 4}}, {"1.2", {1, 2, -1, 0}},
        {"", {-1, -1, -1, 0}},       {"..3..4.", {3, 4, -1, 0}}, // empty parts do not count
        {"1.2.3.4.5", {1, 2, 3, 4}},                             // further parts are ignored
        {"Unknown", {0, -1, -1, 0}},                             // no digits give 0
        {" -2.7x.9", {-2, 7, 9, 0}}, // blanks and a sign, digits up to the first other character
    };
    for (const Row& row : rows)
        EXPECT_EQ(zk::ParseVersionString(row.text), row.expected) << row.text;
    EXPECT_LT(zk::ParseVersionString("1.2"), zk::ParseVersionString("1.2.0.0")) << "unset is below 0";
    EXPECT_TRUE(VersionInfo({1, 0, -1, 0}).IsWithin({1, 0, -1, 0}, {1, 0, -1, 0})) << "both ends included";
}

struct ParserCase {
    const char* fault;
    std::string xml;
    std::string lastError;
    size_t files;
};

TEST(PackageDescription, ErrorsKeepTheParseGoingAndTheLastOneIsReported) {
    const std::string file = "<File Name=\"a.fw\" Type=\"Firmware\" Description=\"d\" Version=\"1.2\"/>";
    const ParserCase rows[] = {
        {"a sound description was refused",
         "<PackageDescription Version=\"1.0\">" + file + "</PackageDescription>", "", 1},
        {"a sub-minor version was looked at",
         "<PackageDescription Version=\"1.0.5\">" + file + "</PackageDescription>", "", 1},
        {"description version 1.1 was understood",
         "<PackageDescription Version=\"1.1\">" + file + "</PackageDescription>",
         "Unsupported package description version: 1.1", 0},
        {"description version 2.0 was understood",
         "<PackageDescription Version=\"2.0\">" + file + "</PackageDescription>",
         "Unsupported package description version: 2.0", 0},
        {"a missing version passed alone", "<PackageDescription/>",
         "Version information tag is missing in package format description", 0},
        {"a missing version passed with elements after it",
         "<PackageDescription>" + file + "</PackageDescription>",
         "Unsupported package description version: -1.-1", 0},
        {"a File without Version was taken",
         "<PackageDescription Version=\"1.0\"><File Name=\"a\" Type=\"Firmware\" Description=\"d\"/>"
         "</PackageDescription>",
         "At least one required attribute for the file tag is missing", 0},
        {"an orphaned key passed",
         "<PackageDescription Version=\"1.0\"><SuitableProductKey Name=\"X\" "
         "RevisionMin=\"0\" RevisionMax=\"9\"/>" +
             file + "</PackageDescription>",
         "Orphaned 'SuitableProductKey' tag detected", 1},
        {"an element named Files was taken for File",
         "<PackageDescription Version=\"1.0\"><Files Name=\"a\" Type=\"Firmware\" Description=\"d\" "
         "Version=\"1\"/></PackageDescription>",
         "", 0},
    };
    for (const ParserCase& row : rows) {
        SCOPED_TRACE(row.fault);
        zk::PackageDescriptionFileParser parser;
        ASSERT_TRUE(parser.Parse(row.xml));
        EXPECT_EQ(parser.GetLastError(), row.lastError);
        EXPECT_EQ(parser.GetFiles().size(), row.files);
    }
    zk::PackageDescriptionFileParser broken;
    EXPECT_FALSE(broken.Parse("<PackageDescription Version=\"1.0\">")) << "unclosed XML is an error";
}

TEST(PackageDescription, KeysBelongToTheLastFileAndAKeyWithoutRevisionMaxIsDropped) {
    zk::PackageDescriptionFileParser parser;
    ASSERT_TRUE(parser.Parse(fwtest::Description(
        {{"a.fw", "1.2.3", {{"RT7", "1.0", "2.0"}, {"ZZ"}}}, {"b.fw", "2.0", {{"AB*"}}}})));
    ASSERT_EQ(parser.GetFiles().size(), 2u);
    const zk::FirmwareFileDescription& a = parser.GetFiles()[0];
    EXPECT_EQ(a.Version, VersionInfo({1, 2, 3, 0}));
    ASSERT_EQ(a.ProductKeys.size(), 2u);
    EXPECT_EQ(a.ProductKeys.at("RT7").RevisionMax, VersionInfo({2, 0, -1, 0}));
    EXPECT_EQ(parser.GetFiles()[1].ProductKeys.count("AB*"), 1u);

    zk::PackageDescriptionFileParser partial;
    ASSERT_TRUE(
        partial.Parse("<PackageDescription Version=\"1.0\"><File Name=\"a\" Type=\"Firmware\" "
                      "Description=\"d\" Version=\"1\"><SuitableProductKey Name=\"X\" RevisionMin=\"0\"/>"
                      "</File></PackageDescription>"));
    EXPECT_EQ(partial.GetLastError(), "");
    EXPECT_TRUE(partial.GetFiles().at(0).ProductKeys.empty());
}

zk::FirmwareFileDescription FileWithKeys(std::vector<std::string> names) {
    zk::FirmwareFileDescription file;
    file.Name = "f";
    file.Type = "Firmware";
    for (const std::string& n : names)
        file.ProductKeys.emplace(n, zk::SuitableProductKey{n, {0, -1, -1, 0}, {99, -1, -1, 0}});
    return file;
}

std::vector<std::string> Names(const std::vector<zk::SuitableProductKey>& keys) {
    std::vector<std::string> names;
    for (const auto& k : keys)
        names.push_back(k.Name);
    return names;
}

TEST(ProductKeys, ManufacturerInformationFirstThenTheProductText) {
    struct Row {
        const char* fault;
        std::vector<std::string> keys;
        const char* product;
        const char* information;
        std::vector<std::string> matched;
    };
    const Row rows[] = {
        {"a wildcard key missed the manufacturer information", {"ABC*"}, "X", "FW=1;ABCD", {"ABC*"}},
        {"a wildcard key matched a product without the '*'", {"ABC*"}, "ABCD", "", {}},
        {"a wildcard key missed a product holding it whole", {"ABC*"}, "ABC* camera", "", {"ABC*"}},
        {"a key matching twice was listed once", {"RT7"}, "zk RT7", "FW=1;RT7X", {"RT7", "RT7"}},
        {"keys came out of name order", {"B", "A"}, "A B", "", {"A", "B"}},
        {"the key '*' matched every device", {"*"}, "any", "any information", {}},
        {"an empty key matched every product", {""}, "any", "", {}},
    };
    for (const Row& row : rows)
        EXPECT_EQ(Names(zk::MatchProductKeys(FileWithKeys(row.keys), row.product, row.information)),
                  row.matched)
            << row.fault;
}

TEST(ProductKeys, OnlyFirmwareFilesWhoseKeyHoldsTheRevisionAreSuitable) {
    zk::FirmwareFileDescription lower = FileWithKeys({"RT7"});
    lower.Type = "firmware";
    zk::FirmwareFileDescription narrow = FileWithKeys({});
    narrow.Name = "narrow";
    narrow.ProductKeys.emplace("RT7", zk::SuitableProductKey{"RT7", {2, 0, -1, 0}, {3, 0, -1, 0}});
    zk::FirmwareFileDescription good = FileWithKeys({"RT7"});
    good.Name = "good";
    const auto suitable = zk::SelectSuitableFiles({lower, narrow, good}, "RT7", "", {1, 0, -1, 0});
    ASSERT_EQ(suitable.size(), 1u) << "lower-case type or a revision outside the key was taken";
    EXPECT_EQ(suitable[0].Name, "good");
}

TEST(VersionRules, TheTableOfRules) {
    struct Row {
        const char* fault;
        const char* current;
        const char* candidate;
        zk::VersionRules rules;
        bool allowed;
        bool dropUserSets;
    };
    const zk::VersionRules defaults; // same version allowed, no downgrade, no breaking change
    const zk::VersionRules noSame{false, false, false};
    const zk::VersionRules downgrade{true, true, false};
    const zk::VersionRules breaking{true, false, true};
    const zk::VersionRules downgradeBreaking{true, true, true};
    const Row rows[] = {
        {"a newer file was refused", "1.2.51.4", "1.2.60.0", defaults, true, false},
        {"the same version was refused with ForceOverrideSameVersion", "1.2.51.4", "1.2.51.4", defaults, true,
         false},
        {"the same version passed without ForceOverrideSameVersion", "1.2.51.4", "1.2.51.4", noSame, false,
         false},
        {"a downgrade passed without ForceDowngrade", "1.2.51.4", "1.2.0.0", defaults, false, false},
        {"a downgrade was refused with ForceDowngrade", "1.2.51.4", "1.2.0.0", downgrade, true, false},
        {"crossing 1.1.86.0 upwards passed", "1.1.80.0", "1.1.90.0", defaults, false, false},
        {"crossing 1.1.86.0 upwards was refused with ForceBreakingChange", "1.1.80.0", "1.1.90.0", breaking,
         true, false},
        {"crossing 1.1.86.0 downwards passed", "1.2.0.0", "1.1.0.0", downgrade, false, false},
        {"crossing downwards was refused with both forces", "1.2.0.0", "1.1.0.0", downgradeBreaking, true,
         false},
        {"an update above the boundary counted as breaking", "1.1.90.0", "1.2.0.0", defaults, true, false},
        {"major version 0 kept the user sets", "0.9", "1.2.0.0", defaults, true, true},
        {"an unreadable version (Unknown) kept the user sets", "Unknown", "1.0", defaults, true, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.fault);
        zk::FirmwareFileDescription file;
        file.Version = zk::ParseVersionString(row.candidate);
        bool drop = false;
        const auto allowed =
            zk::FilterByVersionRules({file}, zk::ParseVersionString(row.current), row.rules, drop);
        EXPECT_EQ(allowed.size(), row.allowed ? 1u : 0u);
        EXPECT_EQ(drop, row.dropUserSets);
    }
}

TEST(VersionRules, OfAnOlderAndANewerFileTheRulesChooseTheFirstAllowed) {
    zk::FirmwareFileDescription older, newer;
    older.Name = "older";
    older.Version = {1, 2, 0, 0};
    newer.Name = "newer";
    newer.Version = {1, 3, 0, 0};
    bool drop = false;
    const zk::VersionInfo current{1, 2, 51, 4};
    EXPECT_EQ(zk::FilterByVersionRules({older, newer}, current, zk::VersionRules{}, drop).at(0).Name,
              "newer");
    EXPECT_EQ(zk::FilterByVersionRules({older, newer}, current, zk::VersionRules{true, true, false}, drop)
                  .at(0)
                  .Name,
              "older");
}

class Archive : public testing::Test {
protected:
    std::string folder = zktest::MakeTempDirectory("fwarchive");
    std::string path = folder + "/update.zku";
};

TEST_F(Archive, EntriesAreReadWholeAndOnlyWhenSizeAndCrcHold) {
    const std::string bytes = fwtest::FirmwareBytes(10000);
    struct Row {
        const char* fault;
        fwtest::ZipEntry entry;
        bool read;
    };
    const Row rows[] = {
        {"a sound stored entry was refused", {"fw.bin", bytes, {}, {}}, true},
        {"a corrupt entry (wrong CRC) was taken", {"fw.bin", bytes, {}, 0x12345678u}, false},
        {"a short entry (fewer bytes than stated) was taken",
         {"fw.bin", bytes.substr(0, 6000), 10000u, {}},
         false},
        {"a huge entry was allocated", {"fw.bin", bytes, 200u << 20, {}}, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.fault);
        fwtest::WriteStoredZip(path, {row.entry});
        auto archive = zk::ZipArchiveReader::Create(path);
        ASSERT_TRUE(archive->IsOpen());
        ASSERT_TRUE(archive->HasEntry("fw.bin"));
        zk::ArrayHolder block;
        uint64_t count = 0;
        EXPECT_EQ(archive->ReadEntryAsBytes("fw.bin", block, &count), row.read);
        std::string text;
        EXPECT_EQ(archive->ReadEntryAsText("fw.bin", text), row.read);
        if (row.read) {
            ASSERT_EQ(block.count, bytes.size());
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(block.data.get()), block.count), bytes);
            EXPECT_EQ(text, bytes);
        } else {
            EXPECT_TRUE(text.empty());
        }
        if (row.entry.statedSize && *row.entry.statedSize > zk::ZipArchiveReader::kMaxEntrySize) {
            EXPECT_EQ(block.count, 0u) << "nothing allocated";
            EXPECT_EQ(count, *row.entry.statedSize) << "the failure reports the entry's size";
        }
    }
}

TEST_F(Archive, ADeflatedArchiveListsItsEntriesAndSomethingElseListsNone) {
    fwtest::WriteZip(path, {{"packageDescription.xml", "<x/>", {}, {}}, {"a/b.fw", "abc", {}, {}}});
    auto archive = zk::ZipArchiveReader::Create(path);
    EXPECT_EQ(archive->GetEntryNames(), (std::vector<std::string>{"packageDescription.xml", "a/b.fw"}));
    std::string text;
    EXPECT_TRUE(archive->ReadEntryAsText("a/b.fw", text));
    EXPECT_EQ(text, "abc");
    EXPECT_FALSE(archive->ReadEntryAsText("missing", text));

    zktest::WriteFile(folder + "/plain.zip", "this is no archive");
    auto notZip = zk::ZipArchiveReader::Create(folder + "/plain.zip");
    EXPECT_FALSE(notZip->IsOpen());
    EXPECT_NE(notZip->GetOpenError(), 0);
    EXPECT_TRUE(notZip->GetEntryNames().empty());
    EXPECT_FALSE(notZip->ReadEntryAsText("a/b.fw", text));
    EXPECT_TRUE(zk::ZipArchiveReader::Create("")->GetEntryNames().empty());
}

} // namespace
