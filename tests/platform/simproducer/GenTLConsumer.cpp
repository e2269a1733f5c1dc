/*
 * Loads a GenTL producer at run time and wraps its C functions for the tests. The constructor
 * fills one function pointer per listed name, and the helpers call through those pointers.
 * OpenSystem yields the handle InterfaceIds needs, and an interface opened from one of those IDs
 * is what DeviceIds takes. ReadDescription follows a port's URL to the bytes in its register space
 * and hands zipped ones to UnzipSingleFile. Failures in opening, reading or unzipping throw, while
 * a string that cannot be read comes back as "<error>".
 */
#include "GenTLConsumer.h"

#include <dlfcn.h>
#include <zip.h>

#include <stdexcept>

namespace zktest {

GenTLConsumer::GenTLConsumer(const std::string& path) {
    handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle_)
        throw std::runtime_error("cannot load " + path + ": " + dlerror());
#define ZKTEST_RESOLVE(name)                                                                                 \
    name = reinterpret_cast<GenTL::P##name>(dlsym(handle_, #name));                                          \
    if (name)                                                                                                \
        exported_.insert(#name);
    // A name the file does not export leaves its pointer null and stays out of exported_, so
    // loading succeeds with a partial producer.
    ZKTEST_GENTL_FUNCTIONS(ZKTEST_RESOLVE)
#undef ZKTEST_RESOLVE
}

GenTLConsumer::~GenTLConsumer() {
    if (handle_)
        dlclose(handle_);
}

std::string GenTLConsumer::LastErrorText() {
    GenTL::GC_ERROR code = 0;
    size_t size = 0;
    if (GCGetLastError(&code, nullptr, &size) != 0)
        return "<error>";
    // The extra byte is not offered to the producer, so the text ends in a null whatever the call
    // writes.
    std::vector<char> text(size + 1, '\0');
    if (GCGetLastError(&code, text.data(), &size) != 0)
        return "<error>";
    return text.data();
}

GenTL::TL_HANDLE GenTLConsumer::OpenSystem() {
    GenTL::TL_HANDLE tl = nullptr;
    if (GCInitLib() != 0 || TLOpen(&tl) != 0)
        throw std::runtime_error("cannot open the producer's system module");
    return tl;
}

std::vector<std::string> GenTLConsumer::InterfaceIds(GenTL::TL_HANDLE tl) {
    uint32_t n = 0;
    // A failed count leaves n at 0, which gives an empty list.
    TLGetNumInterfaces(tl, &n);
    std::vector<std::string> ids;
    for (uint32_t i = 0; i < n; ++i)
        ids.push_back(String([&](GenTL::INFO_DATATYPE*, void* b, size_t* s) {
            return TLGetInterfaceID(tl, i, static_cast<char*>(b), s);
        }));
    return ids;
}

std::vector<std::string> GenTLConsumer::DeviceIds(GenTL::IF_HANDLE iface) {
    uint32_t n = 0;
    IFGetNumDevices(iface, &n);
    std::vector<std::string> ids;
    for (uint32_t i = 0; i < n; ++i)
        ids.push_back(String([&](GenTL::INFO_DATATYPE*, void* b, size_t* s) {
            return IFGetDeviceID(iface, i, static_cast<char*>(b), s);
        }));
    return ids;
}

std::string GenTLConsumer::ReadDescription(GenTL::PORT_HANDLE port, std::string* urlOut) {
    std::string url = String([&](GenTL::INFO_DATATYPE*, void* b, size_t* s) {
        return GCGetPortURL(port, static_cast<char*>(b), s);
    });
    if (urlOut)
        *urlOut = url;
    // "Local:<file>;<address>;<length>", hexadecimal.
    const size_t colon = url.find(':'), semi1 = url.find(';'), semi2 = url.find(';', semi1 + 1);
    // Without a first semicolon, semi1 + 1 wraps to 0 and semi2 means nothing, so both are checked
    // before use.
    if (url.compare(0, 6, "Local:") != 0 || semi1 == std::string::npos || semi2 == std::string::npos)
        throw std::runtime_error("not a local URL: " + url);
    // "Local:a.zip;1000;200" has its colon at 5 and semicolons at 11 and 16, giving "a.zip",
    // address 4096 and length 512.
    const std::string file = url.substr(colon + 1, semi1 - colon - 1);
    const uint64_t address = std::stoull(url.substr(semi1 + 1, semi2 - semi1 - 1), nullptr, 16);
    const size_t length = std::stoull(url.substr(semi2 + 1), nullptr, 16);
    std::string bytes(length, '\0');
    size_t size = length;
    if (GCReadPort(port, address, bytes.data(), &size) != 0 || size != length)
        throw std::runtime_error("cannot read the description file at " + url);
    if (file.size() > 4 && file.compare(file.size() - 4, 4, ".zip") == 0)
        return UnzipSingleFile(bytes);
    return bytes;
}

std::string UnzipSingleFile(const std::string& archive) {
    zip_error_t error;
    zip_error_init(&error);
    // The 0 leaves the bytes owned by archive, which must outlive zip.
    zip_source_t* source = zip_source_buffer_create(archive.data(), archive.size(), 0, &error);
    zip_t* zip = source ? zip_open_from_source(source, ZIP_RDONLY, &error) : nullptr;
    zip_error_fini(&error);
    if (!zip) {
        // Only a successful open takes over the source; after a failed one it is still ours to
        // free.
        if (source)
            zip_source_free(source);
        throw std::runtime_error("not a zip archive");
    }
    std::string out;
    zip_stat_t st;
    if (zip_get_num_entries(zip, 0) == 1 && zip_stat_index(zip, 0, 0, &st) == 0) {
        zip_file_t* f = zip_fopen_index(zip, 0, 0);
        if (f) {
            out.resize(st.size);
            if (zip_fread(f, out.data(), st.size) != zip_int64_t(st.size))
                out.clear();
            zip_fclose(f);
        }
    }
    zip_close(zip);
    // An empty file inside the archive ends here too.
    if (out.empty())
        throw std::runtime_error("the archive does not hold one readable file");
    return out;
}

} // namespace zktest
