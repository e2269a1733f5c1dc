/*
 * Packs one named entry into a zip archive held in memory and returns the archive's bytes. libzip
 * produces those bytes when the archive is closed; the buffer is then reopened, measured by
 * seeking to its end and read from the start.
 */
#include "Zip.h"

#include <zip.h>

#include <memory>
#include <stdexcept>

namespace zksim {
namespace {

struct SourceFree {
    void operator()(zip_source_t* s) const { zip_source_free(s); }
};
using Source = std::unique_ptr<zip_source_t, SourceFree>;

[[noreturn]] void ZipFail(const char* what) {
    throw std::runtime_error(std::string("zip: ") + what);
}

} // namespace

std::vector<uint8_t> ZipOneFile(const std::string& entryName, const std::string& contents) {
    zip_error_t error;
    zip_error_init(&error);
    // The archive is written into `target`, which outlives zip_close so its
    // bytes can be read back.
    Source target(zip_source_buffer_create(nullptr, 0, 0, &error));
    zip_error_fini(&error);
    if (!target)
        ZipFail("cannot create a memory buffer");
    // An opened archive takes over one reference to the source and drops it when closed or
    // discarded; this extra one stays with `target`.
    zip_source_keep(target.get());
    zip_error_init(&error);
    zip_t* archive = zip_open_from_source(target.get(), ZIP_TRUNCATE, &error);
    zip_error_fini(&error);
    if (!archive)
        ZipFail("cannot open the archive");
    // The final 0 leaves the bytes owned by `contents`, which libzip still reads during zip_close.
    zip_source_t* file = zip_source_buffer(archive, contents.data(), contents.size(), 0);
    if (!file || zip_file_add(archive, entryName.c_str(), file, ZIP_FL_ENC_UTF_8) < 0) {
        // zip_file_add takes over the source only on success.
        if (file)
            zip_source_free(file);
        zip_discard(archive);
        ZipFail("cannot add the file");
    }
    if (zip_close(archive) < 0) {
        zip_discard(archive);
        ZipFail("cannot write the archive");
    }
    if (zip_source_open(target.get()) < 0)
        ZipFail("cannot reopen the archive");
    zip_source_seek(target.get(), 0, SEEK_END);
    const zip_int64_t size = zip_source_tell(target.get());
    zip_source_seek(target.get(), 0, SEEK_SET);
    std::vector<uint8_t> bytes(size > 0 ? size_t(size) : 0);
    const zip_int64_t got = bytes.empty() ? 0 : zip_source_read(target.get(), bytes.data(), bytes.size());
    zip_source_close(target.get());
    if (got != size)
        ZipFail("cannot read the archive back");
    return bytes;
}

} // namespace zksim
