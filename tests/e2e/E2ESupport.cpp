#include "E2ESupport.h"

#include "host/Device.h"

#include <dlfcn.h>
#include <elf.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace e2etest {
namespace {

template <typename Fn>
Fn Resolve(void* library, const char* name) {
    void* symbol = ::dlsym(library, name);
    if (!symbol)
        throw std::runtime_error(std::string("the driver lacks ") + name);
    return reinterpret_cast<Fn>(symbol);
}

Exports Load() {
    void* library = ::dlopen(DriverPath().c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library)
        throw std::runtime_error("cannot load " + DriverPath() + ": " + ::dlerror());
    Exports e;
    e.Enum = Resolve<zkhost::DriverEnumFn>(library, "DriverEnum");
    e.EnumClose = Resolve<zkhost::DriverEnumCloseFn>(library, "DriverEnumClose");
    e.Init = Resolve<zkhost::DriverInitFn>(library, "DriverInit");
    e.Close = Resolve<zkhost::DriverCloseFn>(library, "DriverClose");
    e.GetParam = Resolve<zkhost::DriverGetParamFn>(library, "DriverGetParam");
    e.SetParam = Resolve<zkhost::DriverSetParamFn>(library, "DriverSetParam");
    return e;
}

template <typename T>
const T& Read(const std::string& image, size_t offset) {
    if (offset > image.size() || image.size() - offset < sizeof(T))
        throw std::runtime_error("truncated ELF file");
    return *reinterpret_cast<const T*>(image.data() + offset);
}

} // namespace

const Exports& Driver() {
    static const Exports exports = Load();
    return exports;
}

std::set<std::string> ExportedSymbols(const std::string& path) {
    const std::string image = zktest::ReadFile(path);
    const auto& header = Read<Elf64_Ehdr>(image, 0);
    if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS64)
        throw std::runtime_error(path + " is no 64-bit ELF file");
    std::set<std::string> names;
    for (size_t i = 0; i < header.e_shnum; ++i) {
        const auto& section = Read<Elf64_Shdr>(image, header.e_shoff + i * header.e_shentsize);
        if (section.sh_type != SHT_DYNSYM)
            continue;
        const auto& strings = Read<Elf64_Shdr>(image, header.e_shoff + section.sh_link * header.e_shentsize);
        for (size_t s = 1; s < section.sh_size / sizeof(Elf64_Sym); ++s) {
            const auto& symbol = Read<Elf64_Sym>(image, section.sh_offset + s * sizeof(Elf64_Sym));
            const unsigned binding = ELF64_ST_BIND(symbol.st_info);
            if (symbol.st_shndx == SHN_UNDEF || (binding != STB_GLOBAL && binding != STB_WEAK))
                continue;
            const size_t at = strings.sh_offset + symbol.st_name;
            if (at >= image.size())
                throw std::runtime_error("symbol name outside the file");
            names.insert(std::string(image.c_str() + at));
        }
    }
    return names;
}

LastError ReadLastError() {
    LastError e;
    uint64_t size = 0;
    zkPropLib_GetLastError(&e.code, nullptr, &size);
    e.text = prop::LastErrorText();
    return e;
}

void ClearLastError() {
    zkPropLib_SetLastError(0, "");
}

DriverTest::DriverTest() {
    path_ = std::make_unique<zktest::ScopedEnv>("GENICAM_GENTL64_PATH", zktest::ProducerDirectory());
    noFeatures_ = std::make_unique<zktest::ScopedEnv>("HALVORA_ACQUIRE_FEATURES_FILE_DIR", "");
    top = prop::CreateList(prop::kRoot, "E2EHost");
    EXPECT_EQ(SetCustomFeatureList(top), 0);
}

DriverTest::~DriverTest() {
    for (const Handle h : opened)
        Driver().Close(h);
    EXPECT_EQ(Driver().EnumClose(), 0);
    zkPropLib_DeleteList(prop::ListId(top), prop::kDriver);
}

int32_t DriverTest::SetCustomFeatureList(Handle list) {
    Param value{zkhost::kParamTypeHandle, 0, list};
    return Driver().SetParam(0, zkhost::kParamCustomFeatureList, &value, sizeof value);
}

uint32_t DriverTest::Enumerate() {
    return Driver().Enum(top);
}

std::vector<Handle> DriverTest::DeviceLists() const {
    std::vector<Handle> lists;
    for (const Handle child : prop::Children(top))
        if (zkhost::IsDeviceList(child))
            lists.push_back(child);
    return lists;
}

Handle DriverTest::Open(Handle deviceList) {
    Handle h = prop::kInvalid;
    const int32_t status = Driver().Init(deviceList, &h);
    if (status != 0)
        throw std::runtime_error("DriverInit failed with " + std::to_string(status) + ": " +
                                 ReadLastError().text);
    opened.push_back(h);
    return h;
}

int32_t DriverTest::Close(Handle driverHandle) {
    opened.erase(std::remove(opened.begin(), opened.end(), driverHandle), opened.end());
    return Driver().Close(driverHandle);
}

int32_t DriverTest::InUse(Handle deviceList, Param& out) const {
    Param in{zkhost::kParamTypeHandle, 0, deviceList};
    return Driver().GetParam(0, zkhost::kParamDeviceInUse, &in, sizeof in, &out, sizeof out);
}

Handle DriverTest::At(Handle list, uint16_t position) {
    const Handle h = (prop::ListId(list) & 0xFFFF0000u) | position;
    return prop::Exists(h) ? h : prop::kInvalid;
}

} // namespace e2etest
