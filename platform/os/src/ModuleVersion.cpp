#include "os/ModuleVersion.h"

#include <cstdio>
#include <cstring>
#include <elf.h>
#include <memory>
#include <vector>

namespace zkos {
namespace {

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

bool ReadAt(std::FILE* f, uint64_t offset, void* out, size_t size) {
    return std::fseek(f, static_cast<long>(offset), SEEK_SET) == 0 && std::fread(out, 1, size, f) == size;
}

// The section may hold several markers when static libraries carry their own;
// the first complete one wins.
std::optional<ModuleVersion> ParseMarker(const std::vector<char>& data) {
    static const char kTag[] = "ZKVERSION=";
    for (size_t pos = 0; pos + sizeof(kTag) - 1 < data.size(); ++pos) {
        if (std::memcmp(&data[pos], kTag, sizeof(kTag) - 1) != 0)
            continue;
        std::string text(&data[pos + sizeof(kTag) - 1], strnlen(&data[pos + sizeof(kTag) - 1],
                                                                data.size() - pos - (sizeof(kTag) - 1)));
        ModuleVersion v{};
        if (std::sscanf(text.c_str(), "%d.%d.%d.%d", &v[0], &v[1], &v[2], &v[3]) == 4)
            return v;
    }
    return std::nullopt;
}

} // namespace

std::optional<ModuleVersion> ReadModuleVersion(const std::string& path) {
    File f(std::fopen(path.c_str(), "rb"));
    if (!f)
        return std::nullopt;
    Elf64_Ehdr eh{};
    if (!ReadAt(f.get(), 0, &eh, sizeof eh) || std::memcmp(eh.e_ident, ELFMAG, SELFMAG) != 0 ||
        eh.e_ident[EI_CLASS] != ELFCLASS64 || eh.e_shentsize != sizeof(Elf64_Shdr) || eh.e_shnum == 0 ||
        eh.e_shstrndx >= eh.e_shnum)
        return std::nullopt;

    std::vector<Elf64_Shdr> sections(eh.e_shnum);
    if (!ReadAt(f.get(), eh.e_shoff, sections.data(), sections.size() * sizeof(Elf64_Shdr)))
        return std::nullopt;
    const Elf64_Shdr& names = sections[eh.e_shstrndx];
    constexpr uint64_t kMaxTable = 1u << 20;
    if (names.sh_size == 0 || names.sh_size > kMaxTable)
        return std::nullopt;
    std::vector<char> nameTable(names.sh_size);
    if (!ReadAt(f.get(), names.sh_offset, nameTable.data(), nameTable.size()))
        return std::nullopt;
    nameTable.back() = '\0';

    for (const Elf64_Shdr& s : sections) {
        if (s.sh_name >= nameTable.size() || std::strcmp(&nameTable[s.sh_name], ".zkversion") != 0)
            continue;
        if (s.sh_type == SHT_NOBITS || s.sh_size == 0 || s.sh_size > 4096)
            return std::nullopt;
        std::vector<char> data(s.sh_size);
        if (!ReadAt(f.get(), s.sh_offset, data.data(), data.size()))
            return std::nullopt;
        return ParseMarker(data);
    }
    return std::nullopt;
}

} // namespace zkos
