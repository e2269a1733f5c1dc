#include "Module.h"

#include "Error.h"

namespace zksim {

void Port::Read(uint64_t address, void* buffer, size_t size) {
    CheckUsable();
    Space().Read(address, buffer, size);
}

void Port::Write(uint64_t address, const void* buffer, size_t size) {
    CheckUsable();
    if (!Writable())
        Fail(GenTL::GC_ERR_ACCESS_DENIED, "the port was opened for reading only");
    Space().Write(address, buffer, size);
}

namespace {

UrlInfo Parse(const std::string& url) {
    UrlInfo u;
    u.url = url;
    const size_t colon = url.find(':');
    const std::string scheme = colon == std::string::npos ? std::string() : url.substr(0, colon);
    if (scheme == "http" || scheme == "https")
        u.scheme = GenTL::URL_SCHEME_HTTP;
    else if (scheme == "file")
        u.scheme = GenTL::URL_SCHEME_FILE;
    else
        u.scheme = GenTL::URL_SCHEME_LOCAL;
    const size_t slash = url.find_last_of('/');
    u.fileName = slash == std::string::npos ? url.substr(colon + 1) : url.substr(slash + 1);
    return u;
}

} // namespace

std::vector<UrlInfo> Port::Urls() {
    const DescriptionFile& d = Space().Description();
    UrlInfo local;
    local.url = d.url;
    local.scheme = GenTL::URL_SCHEME_LOCAL;
    local.fileName = d.fileName;
    local.address = d.address;
    local.size = d.stored.size();
    local.hasSha1 = true;
    local.sha1 = d.sha1;
    local.schemaMajor = d.schemaMajor;
    local.schemaMinor = d.schemaMinor;
    local.fileMajor = d.fileMajor;
    local.fileMinor = d.fileMinor;
    local.fileSubMinor = d.fileSubMinor;
    std::vector<UrlInfo> urls{local};
    for (const std::string& extra : extraUrls) {
        UrlInfo u = Parse(extra);
        u.schemaMajor = d.schemaMajor;
        u.schemaMinor = d.schemaMinor;
        u.fileMajor = d.fileMajor;
        u.fileMinor = d.fileMinor;
        u.fileSubMinor = d.fileSubMinor;
        urls.push_back(u);
    }
    return urls;
}

} // namespace zksim
