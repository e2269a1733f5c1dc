// The wrapper-code generator through the exports: the list "CodeGeneration"
// of an open device in the GenICam layout writes a C++ header that must
// equal the golden file for the maker's simulated camera, compile against
// the stub of the application library for every real camera's description
// file, survive a hostile description file and keep the previous header
// whenever a run fails.
#include "CodegenSupport.h"
#include "E2ESupport.h"
#include "host/Host.h"
#include "host/Methods.h"
#include "propstore/PropClient.h"
#include "simproducer/SimControlClient.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>

#include <cctype>
#include <csignal>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace prop = zk::prop;
using namespace codegentest;

constexpr const char* kMakerCamera = "TX000001";
// The third party's standard camera: registers in host order, no GigE
// Vision bootstrap, so any description file can be served over plain memory.
constexpr const char* kPlainCamera = "SC100001";
constexpr const char* kPlainDevice = "SC100001(zkSimProducer.cti)";

class CodeGeneration : public testing::Test {
protected:
    CodeGeneration() {
        sim_.Call(sim_.Reset);
        thirdParty_.Call(thirdParty_.Reset);
    }

    zkhost::Device& Open(const std::string& serial) {
        device_.reset();
        host_.reset();
        host_ = std::make_unique<zkhost::Host>();
        host_->Enumerate();
        const zkhost::DeviceInfo info = host_->SelectDevice(serial);
        // "InterfaceLayout" at position 11 of the device list.
        prop::WriteString((prop::ListId(info.list) & 0xFFFF0000u) | 11, "GenICam");
        device_ = host_->Open(info);
        return *device_;
    }
    // The camera serves `file` as its description file.
    zkhost::Device& OpenWithDescription(const std::string& file) {
        EXPECT_EQ(thirdParty_.SetCameraOption(kPlainCamera, "DescriptionFile", file.c_str()), 0) << file;
        return Open(kPlainDevice);
    }
    int32_t Generate(const std::string& file) {
        device_->Set("CodeGeneration/OutputFileName", file);
        return Generate();
    }
    int32_t Generate() { return device_->Call("CodeGeneration/GenerateCode@i").value; }
    std::string LastResult() { return device_->Get("CodeGeneration/LastResult"); }

    zktest::ScopedEnv path_{"GENICAM_GENTL64_PATH", zktest::ProducerDirectory()};
    std::string data = zktest::MakeTempDirectory("e2e-codegen");
    zktest::ScopedEnv data_{"HALVORA_ACQUIRE_DATA_DIR", data};
    zktest::ScopedEnv acquireDir_{"HALVORA_ACQUIRE_DIR", data};
    zksim::SimControlClient sim_{zktest::ProducerDirectory() + "/zkGenTLProducer.cti"};
    zksim::SimControlClient thirdParty_{zktest::ProducerDirectory() + "/zkSimProducer.cti"};
    std::unique_ptr<zkhost::Host> host_;
    std::unique_ptr<zkhost::Device> device_;
};

TEST_F(CodeGeneration, TheMakersCameraGivesTheGoldenHeader) {
    Open(kMakerCamera);
    const std::string file = data + "/maker.h";
    ASSERT_EQ(Generate(file), 0) << LastResult();
    EXPECT_EQ(LastResult(), "Successfully generated code. Result has been written to file " + file);
    const std::string golden = zktest::ReadFile(zktest::FixturesDirectory() + "/codegen/maker.h");
    const std::string header = zktest::ReadFile(file);
    EXPECT_EQ(header, golden) << "regenerate with ZK_UPDATE_GOLDEN=1 when the change is intended";
    if (std::getenv("ZK_UPDATE_GOLDEN"))
        zktest::WriteFile(zktest::FixturesDirectory() + "/codegen/maker.h", header);
}

// Every real camera's description file and every simulated camera gives a
// header that compiles against the stub and declares classes.
TEST_F(CodeGeneration, EveryCamerasHeaderCompiles) {
    struct Row {
        std::string name;
        std::string serial;
        std::string description; // served by the plain camera, or empty
    };
    std::vector<Row> rows = {{"the maker's camera", kMakerCamera, ""},
                             {"the maker's S line camera", "TS000042", ""},
                             {"the maker's standard camera", "SC000001", ""},
                             {"the third party's standard camera", kPlainDevice, ""}};
    sim_.Call(sim_.AddCamera, "GEV0", "maker-s", "TS000042");
    const std::string xmlDir = zktest::GenICamXmlDirectory();
    if (DIR* dir = ::opendir(xmlDir.c_str())) {
        while (const dirent* e = ::readdir(dir)) {
            const std::string name = e->d_name;
            if (name.size() > 4 && name.substr(name.size() - 4) == ".xml")
                rows.push_back({name, kPlainDevice, xmlDir + "/" + name});
        }
        ::closedir(dir);
    }
    ASSERT_GE(rows.size(), 4u + 8u) << "the real cameras' files are missing from " << xmlDir;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        thirdParty_.Call(thirdParty_.Reset);
        if (row.description.empty())
            Open(row.serial);
        else
            OpenWithDescription(row.description);
        const std::string folder = zktest::MakeTempDirectory("codegen-compile");
        const std::string file = folder + "/camera.h";
        ASSERT_EQ(Generate(file), 0) << LastResult();
        const std::string header = zktest::ReadFile(file);
        EXPECT_FALSE(ClassesOf(header).empty());
        if (!row.description.empty()) {
            // The served file's vendor names the namespace: the camera did
            // not fall back to its own description.
            const std::string xml = zktest::ReadFile(row.description);
            const size_t at = xml.find("VendorName=\"");
            ASSERT_NE(at, std::string::npos);
            const size_t from = at + 12;
            std::string expected = xml.substr(from, xml.find('"', from) - from);
            for (char& c : expected)
                if (!std::isalnum(static_cast<unsigned char>(c)))
                    c = '_';
            EXPECT_NE(NamespaceOf(header).find("::GenICam::" + expected + "_"), std::string::npos)
                << NamespaceOf(header);
        }
        const CompileResult compiled = CompileHeader(file, folder);
        EXPECT_EQ(compiled.status, 0) << compiled.output.substr(0, 4000);
        device_.reset();
    }
}

// Bad output file names end the run with a clear "LastResult", the status
// and the store's last error; no run that fails leaves a changed header.
TEST_F(CodeGeneration, AFailedRunSaysWhyAndKeepsThePreviousHeader) {
    Open(kMakerCamera);
    const std::string missing = data + "/missing/camera.h";
    struct Row {
        const char* fault;
        std::string fileName;
        std::string result;
    };
    for (const Row& row :
         std::vector<Row>{{"an empty name", "", "No file name specified"},
                          {"a folder that does not exist", missing, "Failed to create file " + missing},
                          {"a folder that is a file", data + "/maker.h/camera.h",
                           "Failed to create file " + data + "/maker.h/camera.h"}}) {
        SCOPED_TRACE(row.fault);
        zktest::WriteFile(data + "/maker.h", "previous header\n");
        e2etest::ClearLastError();
        EXPECT_EQ(Generate(row.fileName), -2029);
        EXPECT_EQ(LastResult(), row.result);
        const e2etest::LastError error = e2etest::ReadLastError();
        EXPECT_EQ(error.code, -2029);
        EXPECT_EQ(error.text, row.result);
        EXPECT_EQ(zktest::ReadFile(data + "/maker.h"), "previous header\n");
    }

    // A run that fails while writing (here: the file-size limit of the
    // process) leaves the previous header byte for byte and no other file.
    const std::string file = data + "/keep.h";
    ASSERT_EQ(Generate(file), 0) << LastResult();
    const std::string previous = zktest::ReadFile(file);
    rlimit old{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    small.rlim_cur = 512;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    const int32_t status = Generate(file);
    ::setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_EQ(status, -2029);
    EXPECT_EQ(LastResult().rfind("Failed to write file " + file + ": ", 0), 0u) << LastResult();
    EXPECT_EQ(zktest::ReadFile(file), previous);
    std::vector<std::string> files;
    if (DIR* dir = ::opendir(data.c_str())) {
        while (const dirent* e = ::readdir(dir))
            if (std::string(e->d_name).rfind("keep.h", 0) == 0)
                files.push_back(e->d_name);
        ::closedir(dir);
    }
    EXPECT_EQ(files, std::vector<std::string>{"keep.h"});
}

// Lines of a text.
std::vector<std::string> LinesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);)
        lines.push_back(l);
    return lines;
}

// Names and texts of a hostile description: the header compiles, no device
// text starts a line of code, names are escaped or mangled, and the default
// path stays one file in its folder.
TEST_F(CodeGeneration, AHostileDescriptionGivesAHeaderThatCompiles) {
    OpenWithDescription(zktest::FixturesDirectory() + "/codegen/hostile.xml");
    const std::string folder = data + "/Halvora_CPP";
    const std::string file = device_->Get("CodeGeneration/OutputFileName");
    // Vendor "A/../B Inc.", model "Model 7", version 3: one file-name component.
    EXPECT_EQ(file, folder + "/Halvora_acquire_GenICam_A____B Inc._Model 7_3.h");
    ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
    ASSERT_EQ(Generate(), 0) << LastResult();
    std::vector<std::string> written;
    if (DIR* dir = ::opendir(folder.c_str())) {
        while (const dirent* e = ::readdir(dir))
            if (e->d_name[0] != '.')
                written.push_back(e->d_name);
        ::closedir(dir);
    }
    EXPECT_EQ(written, std::vector<std::string>{"Halvora_acquire_GenICam_A____B Inc._Model 7_3.h"});

    const std::string header = zktest::ReadFile(file);
    const CompileResult compiled = CompileHeader(file, data);
    EXPECT_EQ(compiled.status, 0) << compiled.output.substr(0, 4000);
    EXPECT_EQ(NamespaceOf(header), "Halvora::acquire::GenICam::A____B_Inc__Model_7_3");

    // Device text stays inside comments: every line that holds it is a
    // comment line, and no line ends in a backslash.
    for (const std::string& line : LinesOf(header)) {
        for (const char* text : {"#include <x>", "int injected", "#define EVIL", "last line", "#pragma once",
                                 "would be swallowed", "Ends in a backslash"}) {
            if (line.find(text) != std::string::npos) {
                EXPECT_EQ(line.rfind("\t/// ", 0), 0u) << line;
            }
        }
        EXPECT_TRUE(line.empty() || line.back() != '\\') << line;
        EXPECT_EQ(line.find('\r'), std::string::npos);
    }
    struct Expected {
        const char* text;
        const char* fault;
    };
    for (const Expected& e : std::vector<Expected>{
             {"\t/// \\brief Line one #include <x> int injected = 1;.\n\t///\n",
              "a tool tip is one comment line"},
             {"\t/// First line\n\t/// #define EVIL 1\n\t/// last line\n", "a description keeps its lines"},
             {"\t/// The next line would be swallowed\n", "a trailing backslash is dropped"},
             {"locator.bindComponent( quote_Back_Slash, \"Quote\\\"Back\\\\Slash\" );",
              "quotes and backslashes are escaped in literals"},
             {"\n\tMode_3D = 1,\n\tMode_a_b = 2,\n\tMode_a_b2 = 3\n};",
              "entries sorted by value, mangled apart"},
             {"locator.bindComponent( delete_, \"delete\" );", "a keyword gets a '_'"},
             {"locator.bindComponent( gain_A, \"Gain.A\" );", "'.' becomes '_'"},
             {"locator.bindComponent( gain_A2, \"Gain_A\" );", "a clash after mangling gets a number"},
             {"locator.bindComponent( temp__rature, \"Temp\\303\\251rature\" );",
              "bytes beyond ASCII: '_' in names, escapes in literals"},
             {"locator.bindComponent( reset, \"Reset@i\" );", "a command is bound with its signature"},
             {"locator.bindComponent( pDev2, \"pDev\" );", "the constructor's parameter keeps its name"},
             {"locator.bindComponent( std2, \"Std\" );", "std stays the namespace"},
             {"\tEnabled_0 = 0,\n\tEnabled_1 = 1\n};", "a boolean gives the entries 0 and 1"}})
        EXPECT_NE(header.find(e.text), std::string::npos) << e.fault << "\n" << e.text;
}

} // namespace
