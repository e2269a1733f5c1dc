/*
 * Inflates the first .xml entry of an in-memory zip archive with libzip and returns its bytes.
 * Ownership passes from the source to the archive, and guards then close the entry and the archive
 * on each way out. Failures are thrown as runtime exceptions carrying libzip's text where it has
 * one.
 */
#include "Zip.h"

#include <zip.h>

#include <cstring>
#include <memory>

#include "Text.h"
#include "genapi/GCException.h"

namespace GenApi_3_1::detail {

namespace {

// Discarding closes the archive without writing anything back, which suits one opened read-only.
struct ArchiveCloser {
    void operator()(zip_t* archive) const { zip_discard(archive); }
};
struct EntryCloser {
    void operator()(zip_file_t* file) const { zip_fclose(file); }
};

// The length test comes first so that name + length - 4 cannot point before the start of a short
// name. A bare ".xml" also matches.
bool EndsWithXml(const char* name) {
    size_t length = std::strlen(name);
    return length >= 4 && EqualsNoCase(std::string_view(name + length - 4, 4), ".xml");
}

} // namespace

std::string ExtractDescriptionFromZip(const void* data, size_t size) {
    if (!data || size == 0)
        throw RUNTIME_EXCEPTION("Zipped description data is empty");
    zip_error_t error;
    zip_error_init(&error);
    // The 0 tells libzip not to free the data, so it stays the caller's and must outlive the
    // archive.
    zip_source_t* source = zip_source_buffer_create(data, size, 0, &error);
    if (!source) {
        // The message is copied first because zip_error_fini releases what the error holds.
        std::string text = zip_error_strerror(&error);
        zip_error_fini(&error);
        throw RUNTIME_EXCEPTION("Cannot read the zipped description: %s", text.c_str());
    }
    // On success the archive takes over the source; on failure it still belongs to this function,
    // which is why zip_source_free appears in that branch alone.
    zip_t* raw = zip_open_from_source(source, ZIP_RDONLY, &error);
    if (!raw) {
        std::string text = zip_error_strerror(&error);
        zip_source_free(source);
        zip_error_fini(&error);
        throw RUNTIME_EXCEPTION("Zipped description is not a zip archive: %s", text.c_str());
    }
    zip_error_fini(&error);
    std::unique_ptr<zip_t, ArchiveCloser> archive(raw);

    zip_int64_t count = zip_get_num_entries(archive.get(), 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        const char* name = zip_get_name(archive.get(), static_cast<zip_uint64_t>(i), 0);
        if (!name || !EndsWithXml(name))
            continue;
        // Declared after the archive guard, so the entry is closed before the archive it was
        // opened from.
        std::unique_ptr<zip_file_t, EntryCloser> entry(
            zip_fopen_index(archive.get(), static_cast<zip_uint64_t>(i), 0));
        if (!entry)
            throw RUNTIME_EXCEPTION("Cannot open '%s' in the zipped description: %s", name,
                                    zip_strerror(archive.get()));
        // The entry's declared size is not trusted: reading stops at the limit.
        std::string text;
        char buffer[64 * 1024];
        for (;;) {
            zip_int64_t got = zip_fread(entry.get(), buffer, sizeof buffer);
            if (got < 0)
                throw RUNTIME_EXCEPTION("Cannot inflate '%s' in the zipped description: %s", name,
                                        zip_file_strerror(entry.get()));
            if (got == 0)
                break;
            // Checked before appending, so text does not grow past 67,108,864 bytes; an entry of
            // exactly that size is accepted.
            if (text.size() + static_cast<size_t>(got) > kMaxInflatedDescription)
                throw RUNTIME_EXCEPTION("'%s' in the zipped description inflates beyond %zu bytes", name,
                                        kMaxInflatedDescription);
            text.append(buffer, static_cast<size_t>(got));
        }
        return text;
    }
    throw RUNTIME_EXCEPTION("The zipped description holds no .xml entry");
}

} // namespace GenApi_3_1::detail
