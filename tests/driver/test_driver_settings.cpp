// The driver object's settings management through its methods, over the
// real store and registry store: settings derived from each other saved in
// each form and restored by a driver object opened later, the restore at
// opening by serial, product and family, the system settings, argument
// checks, and damaged settings files that must change nothing.
#include "AppTestSupport.h"
#include "DriverTestSupport.h"
#include "EngineDevice.h"

#include "driver/DriverMethodEntries.h"
#include "driver/SettingHierarchy.h"
#include "propstore/PropClient.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

namespace {

namespace prop = zk::prop;
using drivertest::Child;
using drivertest::DeviceOptions;
using drivertest::Named;
using drivertest::TestDevice;
using drivertest::TestDriver;
using prop::Handle;

// These three go as the `flags` argument of both SaveSettings and LoadSettings. A setting has to
// be loaded with the value it was saved with, which is why the restart test hands one loop
// variable to both calls.
constexpr int32_t kFile = 0;
constexpr int32_t kDataBlock = 0x4000;
constexpr int32_t kRegistry = 1;
// A position within the request-information list, not a property id: Switch() hands it to Child(),
// so it holds only as long as the order of that list stays the same.
constexpr uint16_t kSwitch = 4; // "ExposeStart_us"

// A text of everything below a list: names, kinds and values, in position
// order, so two dumps are equal only when nothing changed.
void DumpInto(Handle h, const std::string& indent, std::string& out) {
    // Handles never go into the text. A setting that was deleted and created again with the same
    // name and values therefore dumps the same as before, and dumps of two driver objects can be
    // compared.
    out += indent + prop::Name(h);
    if (prop::IsList(h)) {
        out += "\n";
        for (const Handle child : prop::Children(h))
            DumpInto(child, indent + "  ", out);
        return;
    }
    // A method has no value to read, so it leaves its name and "()" and stops before the reads
    // below.
    if (prop::Type(h) == ZKPROP_TYPE_METHOD) {
        out += "()\n";
        return;
    }
    // A property that refuses to be read must not end the dump. It gets "?" instead, so a property
    // that turns from readable to unreadable, or back, still shows up as a difference.
    try {
        out += " = " + prop::ReadText(h);
    } catch (const std::exception&) {
        out += " = ?";
    }
    // Adds the choices of a property, by text only; the number behind a choice is not compared.
    // Where no table can be had, the exception is dropped and the line simply ends after the
    // value.
    try {
        for (const auto& [text, value] : prop::TranslationTable(h))
            out += " [" + text + "]";
    } catch (const std::exception&) {
    }
    out += "\n";
}

std::string Dump(Handle list) {
    std::string out;
    DumpInto(list, "", out);
    return out;
}

class DriverSettings : public testing::Test {
protected:
    // The body runs after all members are built, so the data directory is already set and
    // `device_` exists when the first driver object opens.
    DriverSettings() { Open(); }

    // Plays a restart: the driver object is replaced while the device and the data directory stay,
    // so settings created earlier come back only through what was saved. Handles taken from the
    // previous driver must not be used afterwards.
    void Open() {
        // Without this reset the new driver would be built while the old one still holds the same
        // device, because the assignment below destroys the old object last.
        driver_.reset();
        driver_ = std::make_unique<TestDriver>(device_);
    }
    TestDriver& driver() { return *driver_; }

    Handle Method(const char* name) { return Named(driver_->GetMethodsList(), name); }
    // Goes through the driver's method list, as an application would, and returns the method's
    // status: 0 for success, negative for an error.
    int32_t Load(const std::string& name, int32_t flags, int32_t scope = 1) {
        return prop::CallInt(Method("LoadSettings@isii"),
                             {prop::Text(name.c_str()), prop::Int(flags), prop::Int(scope)});
    }
    int32_t Save(const std::string& name, int32_t flags, int32_t scope = 1) {
        return prop::CallInt(Method("SaveSettings@isii"),
                             {prop::Text(name.c_str()), prop::Int(flags), prop::Int(scope)});
    }
    // A failing ASSERT in a helper leaves only the helper. The calling test runs on, with the
    // failure recorded.
    void Create(const char* name, const char* source) {
        ASSERT_EQ(prop::CallInt(Method("CreateSetting@iss"), {prop::Text(name), prop::Text(source)}), 0)
            << name;
    }
    // Looks the name up on each call. A load that rebuilds the hierarchy replaces the settings, so
    // tests ask again after a load rather than keep a handle, except where the old handle is what
    // they check.
    Handle Setting(const std::string& name) { return Named(driver_->GetSettingList(), name); }
    std::vector<std::string> SettingNames() {
        std::vector<std::string> names;
        for (const Handle h : prop::Children(driver_->GetSettingList()))
            names.push_back(prop::Name(h));
        return names;
    }
    // A request-information switch of a setting that the application may
    // write ("Off"/"On").
    Handle Switch(const std::string& setting) {
        // Three steps down: the setting by name, its request-information list, then the switch by
        // position.
        return Child(Child(Setting(setting), zk::CDriver::kSettingRequestInfo), kSwitch);
    }
    // How often a name is a choice of the base request control's Setting.
    int Choices(const std::string& name) {
        // Counts instead of stopping at the first match, so that a name entered twice after
        // repeated loads gives 2 and fails the test.
        int n = 0;
        for (const auto& [text, value] : prop::TranslationTable(Child(driver_->GetBaseRequestCtrl(), 2)))
            n += text == name;
        return n;
    }
    // Base <- Day <- Dusk, with values that differ from the defaults.
    void MakeDayAndDusk() {
        // Day has to exist before Dusk can name it as its parent.
        Create("Day", "Base");
        Create("Dusk", "Day");
        // Day is "On" between a parent and a child that are both "Off". If a load gave Day the
        // value of a neighbour, or gave its value to one, a switch would read wrong.
        prop::WriteString(Switch("Day"), "On");
        prop::WriteString(Switch("Dusk"), "Off");
        prop::WriteString(Switch("Base"), "Off");
    }

    // The order of these members matters: they are built from top to bottom and destroyed in
    // reverse. The directory is set before the device and driver start, and the driver goes before
    // the device it was built on.
    zktest::ScopedEnv data_{"HALVORA_ACQUIRE_DATA_DIR", zktest::MakeTempDirectory("settings")};
    TestDevice device_;
    std::unique_ptr<TestDriver> driver_;
};

TEST_F(DriverSettings, DerivedSettingsSurviveARestartInEachForm) {
    for (const int32_t flags : {kFile, kDataBlock, kRegistry}) {
        SCOPED_TRACE(flags);
        // The pass before leaves Day and Dusk in its driver object; a new one lets MakeDayAndDusk
        // create both names again.
        Open();
        MakeDayAndDusk();
        const std::string before = Dump(driver().GetSettingList());
        ASSERT_EQ(Save("Saved", flags), 0) << prop::LastErrorText();

        Open(); // a new driver object holds only "Base"
        // Not part of what was saved, so the load has a setting to remove as well as two to
        // create.
        Create("Other", "Base");
        ASSERT_EQ(Load("Saved", flags), 0) << prop::LastErrorText();
        // An ASSERT, since the lines below read through the handles of the rebuilt settings.
        ASSERT_NE(Setting("Dusk"), prop::kInvalid);
        // Position 0 of a setting holds the name of the setting it is derived from, so these two
        // lines check the chain Base, Day, Dusk.
        EXPECT_EQ(prop::ReadString(Child(Setting("Day"), 0)), "Base");
        EXPECT_EQ(prop::ReadString(Child(Setting("Dusk"), 0)), "Day");
        EXPECT_EQ(prop::ReadText(Switch("Day")), "On");
        EXPECT_EQ(prop::ReadText(Switch("Dusk")), "Off");
        EXPECT_EQ(prop::ReadText(Switch("Base")), "Off");
        EXPECT_EQ(SettingNames(), (std::vector<std::string>{"Base", "Day", "Dusk"})) << "Other is not stored";

        // This load meets Day and Dusk already present, while the first one had to build them.
        // Both starting points must end in the same lists.
        ASSERT_EQ(Load("Saved", flags), 0) << prop::LastErrorText();
        EXPECT_EQ(Dump(driver().GetSettingList()), before) << "a second load changes nothing";
        for (const char* name : {"Day", "Dusk"})
            EXPECT_EQ(Choices(name), 1) << name << ": each name once, after two loads";
        EXPECT_EQ(Choices("Other"), 0) << "a deleted setting is no choice any more";
    }
}

TEST_F(DriverSettings, WithoutDerivedSettingsTheHierarchyIsNotRebuilt) {
    ASSERT_EQ(Save("Flat", kFile), 0);
    Create("Day", "Base");
    // Kept to compare handles. The name alone could not tell a setting left in place from one
    // deleted and created again.
    const Handle day = Setting("Day");
    ASSERT_EQ(Load("Flat", kFile), 0) << prop::LastErrorText();
    EXPECT_EQ(Setting("Day"), day) << "a stored setting of one entry deletes nothing";
}

TEST_F(DriverSettings, RequestControlsFollowTheRebuiltSettingOfTheirName) {
    MakeDayAndDusk();
    ASSERT_EQ(Save("Pointed", kRegistry), 0);
    const Handle setting = Child(driver().GetBaseRequestCtrl(), 2);
    // Chosen after the save, so what was stored was taken before the control pointed to Dusk. The
    // load has to carry the choice over to the new Dusk by name.
    prop::WriteString(setting, "Dusk");
    const Handle old = Setting("Dusk");
    ASSERT_EQ(Load("Pointed", kRegistry), 0) << prop::LastErrorText();
    // The integer value of this property is the handle of the chosen setting. Comparing it with a
    // fresh lookup shows that the control does not keep pointing to the deleted one; the text
    // alone would not show that.
    EXPECT_EQ(static_cast<Handle>(prop::ReadInt(setting)), Setting("Dusk"));
    EXPECT_EQ(prop::ReadText(setting), "Dusk");
    // Fails only if the old handle still exists, is still called "Dusk" and is not the current
    // Dusk, which would be a leftover copy. A handle number that was reused, for the new Dusk or
    // for something else, passes.
    EXPECT_FALSE(prop::Exists(old) && prop::Name(old) == "Dusk" && old != Setting("Dusk"));
}

TEST_F(DriverSettings, DamagedSettingsFilesChangeNothing) {
    const char* fixtures[] = {"not-xml.xml", "truncated.xml", "nul.xml", "doctype.xml", "cycle.xml"};
    MakeDayAndDusk();
    for (const char* fixture : fixtures) {
        SCOPED_TRACE(fixture);
        // Each fixture gets a setting name of its own, such as "Bad-cycle.xml", so the error text
        // can be checked for naming the very setting that failed.
        const std::string name = std::string("Bad-") + fixture;
        const std::string path = zk::SettingFilePath(name);
        // Nothing has been saved in this test's directory yet, so the folder may not exist when
        // the fixture is written.
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        const std::string bytes = zktest::ReadFile(zktest::FixturesDirectory() + "/settings/" + fixture);
        zktest::WriteFile(path, bytes);
        // Takes in the whole driver, not just the setting list, so a half-done load shows up in
        // the request controls and other lists too.
        const std::string before = Dump(driver().GetDriverHandle());
        const int32_t status = Load(name, kFile);
        EXPECT_LT(status, 0);
        EXPECT_NE(prop::LastErrorText().find(name), std::string::npos) << prop::LastErrorText();
        EXPECT_EQ(Dump(driver().GetDriverHandle()), before) << "lists unchanged";
        EXPECT_EQ(zktest::ReadFile(path), bytes) << "file unchanged";
    }
}

TEST_F(DriverSettings, TenThousandNestedEntriesAreRefused) {
    MakeDayAndDusk();
    // Starts from a file the driver wrote itself and exchanges only the hierarchy table, so the
    // depth of the nesting is what sets this file apart from one that loads.
    ASSERT_EQ(Save("Deep", kFile), 0);
    const std::string path = zk::SettingFilePath("Deep");
    std::string text = zktest::ReadFile(path);
    std::string nested = "<HierarchyTable><HierarchyEntry name=\"Base\">";
    for (int i = 0; i < 10000; ++i)
        nested += "<HierarchyEntry name=\"S" + std::to_string(i) + "\">";
    // One more than the loop above: S0 to S9999 make 10000 entries, and the Base entry around them
    // needs its closing tag too.
    for (int i = 0; i < 10001; ++i)
        nested += "</HierarchyEntry>";
    nested += "</HierarchyTable>";
    const size_t start = text.find("<HierarchyTable>");
    const size_t end = text.find("</HierarchyTable>");
    ASSERT_NE(start, std::string::npos);
    // 17 is the length of the closing tag "</HierarchyTable>", so the old table is replaced
    // together with both of its tags.
    text.replace(start, end + 17 - start, nested);
    zktest::WriteFile(path, text);
    const std::string before = Dump(driver().GetDriverHandle());
    EXPECT_EQ(Load("Deep", kFile), -2035);
    EXPECT_EQ(Dump(driver().GetDriverHandle()), before);
    EXPECT_EQ(zktest::ReadFile(path), text);
}

TEST_F(DriverSettings, MissingSettingsAndBadNames) {
    // One dump serves all rows, because no failed load may change anything and the starting state
    // stays the same.
    const std::string before = Dump(driver().GetDriverHandle());
    struct Row {
        const char* fault;
        std::string name;
        int32_t flags;
        int32_t status;
    };
    // An absolute name of this process's own, so no other program's file can make the check fail.
    const std::string outside = "/tmp/zk-settings-outside-" + std::to_string(::getpid());
    const Row rows[] = {
        {"a missing setting is reported by the store", "NoSuchSetting", kFile, -2019},
        {"a missing registry setting", "NoSuchSetting", kRegistry, -2019},
        {"a name that is a path would leave the settings folder", outside, kFile, -2029},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(Load(row.name, row.flags), row.status) << row.fault;
        EXPECT_NE(prop::LastErrorText().find(row.name), std::string::npos)
            << row.fault << ": " << prop::LastErrorText();
        EXPECT_EQ(Dump(driver().GetDriverHandle()), before) << row.fault;
    }
    // Saving refuses the absolute name with the same status as loading, and the next line makes
    // sure that no file was written there first.
    EXPECT_EQ(Save(outside, kFile), -2029);
    EXPECT_FALSE(std::filesystem::exists(outside + ".xml"));
}

TEST_F(DriverSettings, NamesThatLookLikePathsStayInTheSettingsFolder) {
    // Unlike the absolute name in the test above, a relative name with dots is accepted and mapped
    // to a file name without a "/../" step. Saving and loading must map it alike, or the load
    // below would not find the file.
    ASSERT_EQ(Save("../../escape", kFile), 0) << prop::LastErrorText();
    EXPECT_TRUE(std::filesystem::exists(zk::SettingFilePath("../../escape")));
    EXPECT_EQ(zk::SettingFilePath("../../escape").find("/../"), std::string::npos);
    EXPECT_EQ(Load("../../escape", kFile), 0) << prop::LastErrorText();
}

TEST_F(DriverSettings, MethodArgumentChecks) {
    // Through the entries, as a caller that does not check the signature
    // would reach them.
    using Entry = int32_t (*)(const zkPropCallContext*, zkPropValue*, int32_t, zkPropValue*) noexcept;
    struct Row {
        const char* method;
        Entry entry;
        std::vector<zkPropValue> args;
        int32_t status;
        const char* lastError; // null: not set
    };
    // The arguments here leave out the driver pointer, which is put in front for the call. The
    // counts in the messages leave it out as well: two arguments make three parameters, reported
    // as "got: 2, need: 3".
    const Row rows[] = {
        {"LoadSettings@isii", zk::DriverLoadSettingsStub, {}, -2112, "No parameters specified"},
        {"LoadSettings@isii",
         zk::DriverLoadSettingsStub,
         {prop::Text("x"), prop::Int(0)},
         -2113,
         "Invalid parameter count(got: 2, need: 3)"},
        {"SaveSettings@isii", zk::DriverSaveSettingsStub, {}, -2112, "No parameters specified"},
        {"SaveSettings@isii",
         zk::DriverSaveSettingsStub,
         {prop::Text("x"), prop::Int(0), prop::Int(1), prop::Int(2)},
         -2113,
         "Invalid parameter count(got: 4, need: 3)"},
        {"LoadDocFile@is", zk::LoadDocFileStub, {}, -2112, nullptr},
        {"SaveDocFile@is", zk::SaveDocFileStub, {}, -2112, nullptr},
    };
    for (const Row& row : rows) {
        // Planted before each call, so that the rows with a null text can show that the entry left
        // the last error alone.
        zkPropLib_SetLastError(0, "untouched");
        // The entries expect the driver object as their first parameter, so even a row without
        // arguments passes a count of 1.
        std::vector<zkPropValue> params{prop::Pointer(&driver())};
        params.insert(params.end(), row.args.begin(), row.args.end());
        zkPropCallContext call{};
        zkPropValue result{};
        EXPECT_EQ(row.entry(&call, params.data(), static_cast<int32_t>(params.size()), &result), row.status)
            << row.method;
        EXPECT_EQ(prop::LastErrorText(), row.lastError ? row.lastError : "untouched") << row.method;
    }
}

TEST_F(DriverSettings, TheDocumentationFileRoundTrips) {
    const std::string file = zktest::MakeTempDirectory("doc") + "/templates.xml";
    EXPECT_EQ(prop::CallInt(Method("SaveDocFile@is"), {prop::Text(file.c_str())}), 0)
        << prop::LastErrorText();
    EXPECT_TRUE(std::filesystem::exists(file));
    EXPECT_EQ(prop::CallInt(Method("LoadDocFile@is"), {prop::Text(file.c_str())}), 0)
        << prop::LastErrorText();
}

// ---- restore at opening ---------------------------------------------------------------------

class AutoLoad : public testing::Test {
protected:
    // The fixture holds no device or driver, since the tests need differing device options and one
    // driver object to store and another to restore.
    zktest::ScopedEnv data_{"HALVORA_ACQUIRE_DATA_DIR", zktest::MakeTempDirectory("autoload")};

    // Gives the name of the setting restored at opening, or "none" if there was none.
    static std::string Loaded(TestDriver& driver) {
        return prop::ReadString(Child(driver.GetInfoList(), zk::CDriver::kInfoLoadedSettings));
    }
    static Handle Switch(TestDriver& driver) {
        return Child(Child(driver.GetBaseSetting(), zk::CDriver::kSettingRequestInfo), kSwitch);
    }
    // Stores the driver's settings with the base switch at `value`.
    static void Store(TestDriver& driver, const std::string& name, const char* value, int32_t scope) {
        // The switch stays at this value in the driver. When several settings are stored in a row,
        // each call sets it anew before saving.
        prop::WriteString(Switch(driver), value);
        ASSERT_EQ(driver.SaveSettings(name, 1, scope), 0) << prop::LastErrorText();
    }
};

TEST_F(AutoLoad, StagesInTheirOrder) {
    struct Row {
        const char* fault;
        std::vector<std::pair<const char*, int32_t>> stored; // name, scope
        const char* loaded;
    };
    DeviceOptions options;
    options.serial = "SN42";
    options.product = "Prod";
    options.family = "Fam";
    const Row rows[] = {
        {"the serial's setting wins over the product's", {{"Prod", 1}, {"SN42", 1}}, "SN42"},
        {"the product's wins over the family's", {{"Fam", 1}, {"Prod", 1}}, "Prod"},
        {"a setting with system-wide scope only is found too", {{"SN42", 0}}, "SN42"},
        {"the family's before Default", {{"Default", 1}, {"Fam", 1}}, "Fam"},
        {"Default last", {{"Default", 0}}, "Default"},
        {"nothing stored", {}, "none"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.fault);
        // A directory for each row; otherwise "SN42" stored for the first row would still be found
        // in the later ones and win there.
        zktest::ScopedEnv data("HALVORA_ACQUIRE_DATA_DIR", zktest::MakeTempDirectory("stage"));
        TestDevice device(options);
        {
            // The block ends the storing driver before the restoring one opens on the same device.
            TestDriver driver(device);
            // Only the setting expected to win is stored with "On". In the first row Prod is saved
            // with "Off" and SN42 with "On", so the switch tells which values were really applied,
            // apart from the reported name.
            for (const auto& [name, scope] : row.stored)
                Store(driver, name, name == std::string(row.loaded) ? "On" : "Off", scope);
        }
        TestDriver driver(device);
        // Starts from the opposite of what a restore would bring: "Off" where a setting is
        // expected, so "On" can only come from the store. With nothing stored it starts at "On",
        // which must then be left alone.
        prop::WriteString(Switch(driver), row.loaded == std::string("none") ? "On" : "Off");
        driver.AutoLoadSettings();
        EXPECT_EQ(Loaded(driver), row.loaded);
        EXPECT_EQ(prop::ReadText(Switch(driver)), "On") << "the values of the setting restored";
    }
}

TEST_F(AutoLoad, NoLoadRestoresNothing) {
    TestDevice device;
    {
        TestDriver driver(device);
        // Stored under the serial, the name that wins over the others, so a restore would find it
        // if "NoLoad" did not prevent it.
        Store(driver, prop::ReadString(device.Entry(zk::DeviceBase::kSerial)), "On", 1);
    }
    // Set on the device before the second driver opens, so the driver meets the choice from its
    // start.
    prop::WriteString(device.Entry(zk::DeviceBase::kLoadSettings), "NoLoad");
    TestDriver driver(device);
    driver.AutoLoadSettings();
    EXPECT_EQ(Loaded(driver), "none");
    EXPECT_NE(prop::ReadText(Switch(driver)), "On");
}

TEST_F(AutoLoad, SaveSettingsToDefaultIsFoundByTheFamilyAndSystemSettingsReturn) {
    TestDevice device;
    const std::string family = prop::ReadString(device.Entry(zk::DeviceBase::kFamily));
    const std::string serial = prop::ReadString(device.Entry(zk::DeviceBase::kSerial));
    {
        TestDriver driver(device);
        Store(driver, serial, "Off", 1); // removed by the default save
        // The serial's setting holds "Off" and the family's will hold "On", so the switch read at
        // the end tells which of the two was restored.
        prop::WriteString(Switch(driver), "On");
        // Has to remove the serial's setting as well as store the family's. The serial is searched
        // before the family, so a setting left there would hide the new default.
        ASSERT_EQ(prop::CallInt(Named(driver.GetMethodsList(), "SaveSettingsToDefault@i")), 0);
        prop::WriteInt(Child(driver.GetSystemList(), 0), 4); // WorkerPriority "Above"
        ASSERT_EQ(prop::CallInt(Named(driver.GetMethodsList(), "SaveSystemToDefault@i")), 0);
    }
    EXPECT_EQ(zkPropLib_SettingExists(serial.c_str(), 1, 1, 1), ZKPROP_E_NOT_FOUND);
    // System settings are stored under the family name with "_SYS" added, apart from the family's
    // request settings. LoadSystem is given the plain family name.
    EXPECT_EQ(zkPropLib_SettingExists((family + "_SYS").c_str(), 1, 1, 1), 0);
    TestDriver driver(device);
    EXPECT_EQ(driver.LoadSystem(family), 0);
    EXPECT_EQ(prop::ReadInt(Child(driver.GetSystemList(), 0)), 4);
    driver.AutoLoadSettings();
    EXPECT_EQ(Loaded(driver), family);
    EXPECT_EQ(prop::ReadText(Switch(driver)), "On");
    EXPECT_EQ(driver.LoadSystem("NoSuchFamily"), ZKPROP_E_NOT_FOUND);
}

// ---- a rebuild while requests run ------------------------------------------------------------

// Requests run with the setting "Day" while other threads load a stored
// hierarchy again and again, which deletes and re-creates "Day": every
// request comes back, and the request control names the new "Day".
TEST(SettingRebuild, WhileRequestsRunNoRequestIsLost) {
    zktest::ScopedEnv data("HALVORA_ACQUIRE_DATA_DIR", zktest::MakeTempDirectory("rebuild"));
    DeviceOptions options;
    options.defaultRequestCount = 4;
    drivertest::Engine engine(options);
    TestDriver& driver = engine.Driver();
    const Handle create = Named(driver.GetMethodsList(), "CreateSetting@iss");
    ASSERT_EQ(prop::CallInt(create, {prop::Text("Day"), prop::Text("Base")}), 0);
    ASSERT_EQ(prop::CallInt(create, {prop::Text("Dusk"), prop::Text("Day")}), 0);
    const Handle setting = Child(driver.GetBaseRequestCtrl(), 2);
    // Makes the requests depend on a setting that each load replaces, and is done before the save
    // and before any thread starts.
    prop::WriteString(setting, "Day");
    ASSERT_EQ(driver.SaveSettings("Live", kRegistry, 1), 0) << prop::LastErrorText();

    constexpr int kCycles = 100;
    std::atomic<bool> running{true};
    // Shared by the two request threads, the loader and the checks at the end, hence atomic.
    std::atomic<int> lost{0}, refused{0}, loads{0}, cycles{0};
    std::vector<std::thread> threads;
    // Requests keep running until the loader has rebuilt the settings a few
    // times: on a busy machine it may not get to run within the first cycles.
    for (int t = 0; t < 2; ++t)
        threads.emplace_back([&] {
            // Each thread runs at least 100 cycles and goes on until three loads have returned.
            // With only one load done after cycle 100, it keeps requesting.
            for (int i = 0; i < kCycles || loads < 3; ++i) {
                ++cycles;
                const int32_t n = engine.Single();
                // A refusal is an allowed answer while the settings are being rebuilt. No request
                // is under way then, so waiting for one would wrongly count as a loss.
                if (n < 0) {
                    ++refused; // told at once: the request went back
                    continue;
                }
                // The wait is not told which request to expect, so a thread may get the one the
                // other started. The sums still match, as each accepted request is followed by one
                // wait and one unlock.
                const int32_t done = engine.WaitFor(10000);
                if (done < 0 || engine.Unlock(done) != 0)
                    ++lost;
            }
        });
    std::thread loader([&] {
        while (running) {
            driver.LoadSettings("Live", kRegistry, 1, true);
            ++loads;
        }
    });
    // The request threads are joined while the loader still runs, because they may be waiting for
    // the third load. Clearing `running` first could leave them looping for good.
    for (std::thread& t : threads)
        t.join();
    running = false;
    loader.join();
    EXPECT_EQ(lost, 0);
    // Refusals may happen, but at least one cycle must have got a request through, or the check
    // for lost ones would prove nothing.
    EXPECT_LT(refused, cycles) << "requests ran";
    EXPECT_GT(loads, 0);
    EXPECT_TRUE(engine.AllRequestsFree());
    EXPECT_EQ(static_cast<Handle>(prop::ReadInt(setting)), Named(driver.GetSettingList(), "Day"));
    // Base, Day and Dusk: repeated rebuilds neither add copies nor drop a setting.
    EXPECT_EQ(prop::Children(driver.GetSettingList()).size(), 3u);
}

// ---- pass-throughs ------------------------------------------------------------------------------

TEST(DriverPassThroughs, DefaultsOfTheDeviceElement) {
    TestDevice device;
    TestDriver driver(device);
    // Starts at 0, so the 1024 checked below must have been written by the call.
    uint32_t count = 0;
    EXPECT_EQ(driver.GetDefectivePixelMaxCount(count), 0);
    EXPECT_EQ(count, 1024u);
    std::vector<int32_t> x, y;
    EXPECT_EQ(driver.ReadDefectivePixelData(x, y), -2127);
    EXPECT_EQ(driver.WriteDefectivePixelData(x, y), -2127);
    EXPECT_FALSE(driver.IsDefectivePixelDataSupported());
    EXPECT_FALSE(driver.IsDefectivePixelCorrectionActive());
    EXPECT_EQ(driver.GetDeviceColorCorrectionMode(), 0x11000u);
    // Position 3 is the last one the table takes. Position 4 is ignored on writing and reads as 0,
    // the same as position 0, which was never set.
    driver.SetStreamBufferSize(3, 4096);
    driver.SetStreamBufferSize(4, 1); // beyond the table: ignored
    EXPECT_EQ(driver.GetStreamBufferSize(3), 4096u);
    EXPECT_EQ(driver.GetStreamBufferSize(0), 0u);
    EXPECT_EQ(driver.GetStreamBufferSize(4), 0u);
}

} // namespace
