// The URL list a GenTL port reports for its description file, and what the
// driver makes of a file name from it: the extension check, the cached file's
// name and the cache folder. A cached name never leaves its folder.
#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzSupport.h"
#include "foundation/LogMsgWriter.h"
#include "zkGenTL/Consumer/GenICamDescriptionFiles.h"
#include "zkGenTL/Consumer/GenICamURLParser.h"

namespace {

void CheckRecords(const zk::GenICamURLParser& parser, zk::LogMsgWriter* log) {
    for (const zk::GenICamURLRecord& record : parser.GetRecords()) {
        bool zipped = false;
        zk::ValidateFilename(record.fileName, zipped, log);
        const std::string cached = zk::MakeCachedDescriptionFileName(record.fileName);
        ZK_FUZZ_REQUIRE(cached.find('/') == std::string::npos, "a cached file name holds a '/'");
        ZK_FUZZ_REQUIRE(cached.find('\\') == std::string::npos, "a cached file name holds a '\\'");
        ZK_FUZZ_REQUIRE(cached.size() == record.fileName.size(), "the cached name changed its length");
        zk::GetDescriptionFileCacheDirectory(record.fileName);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // A writer of its own without outputs: quiet and independent of the environment.
    static zk::LogMsgWriter log("fuzz_genicam_url", nullptr);
    const std::string list(reinterpret_cast<const char*>(data), size);
    zk::GenICamURLParserDevice device(&log);
    device.Parse(list);
    CheckRecords(device, &log);
    zk::GenICamURLParserGenTL module(&log);
    module.Parse(list);
    CheckRecords(module, &log);
    return 0;
}
