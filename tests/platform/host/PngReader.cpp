/*
 * Decodes a PNG file into 16-bit samples without converting its format, so tests see the stored
 * depth and channels. ReadPng owns the file, the libpng structs and the vectors, and ReadAll makes
 * the libpng calls that can fail. An error goes through OnError, which saves the message and jumps
 * back into ReadAll; that returns false, and ReadPng then cleans up and fills in the error text.
 */
#include "PngReader.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <memory>

namespace hosttest {
namespace {

struct ReadFailure {
    char message[256] = {};
};

// libpng requires an error handler not to return, hence the jump. The message is copied first, cut
// to 255 characters if longer.
void OnError(png_structp png, png_const_charp message) {
    auto* failure = static_cast<ReadFailure*>(png_get_error_ptr(png));
    std::snprintf(failure->message, sizeof failure->message, "%s", message);
    png_longjmp(png, 1);
}

void OnWarning(png_structp, png_const_charp) {}

// Reads the header and the rows; setjmp lives in this frame, which holds no
// object with a destructor.
bool ReadAll(png_structp png, png_infop info, FILE* file, PngFile& out, std::vector<uint8_t>& bytes,
             std::vector<png_bytep>& rows) {
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_init_io(png, file);
    png_read_info(png, info);
    out.width = png_get_image_width(png, info);
    out.height = png_get_image_height(png, info);
    out.bitDepth = png_get_bit_depth(png, info);
    out.colourType = png_get_color_type(png, info);
    out.channels = png_get_channels(png, info);
    const size_t rowBytes = png_get_rowbytes(png, info);
    bytes.assign(rowBytes * out.height, 0);
    rows.resize(out.height);
    for (uint32_t y = 0; y < out.height; ++y)
        rows[y] = bytes.data() + y * rowBytes;
    png_read_image(png, rows.data());
    png_read_end(png, nullptr);
    return true;
}

} // namespace

PngFile ReadPng(const std::string& path) {
    PngFile out;
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "rb"), std::fclose);
    if (!file) {
        out.error = "cannot open " + path;
        return out;
    }
    ReadFailure failure;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &failure, OnError, OnWarning);
    // If either struct cannot be created, info stays null and ReadAll is skipped.
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    std::vector<uint8_t> bytes;
    std::vector<png_bytep> rows;
    const bool ok = info && ReadAll(png, info, file.get(), out, bytes, rows);
    png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
    if (!ok) {
        out.error = failure.message[0] ? failure.message : "libpng failed";
        return out;
    }
    const size_t count = size_t(out.width) * out.height * out.channels;
    out.samples.resize(count);
    // PNG stores 16-bit samples high byte first: 0x12, 0x34 becomes 0x1234.
    for (size_t i = 0; i < count; ++i)
        out.samples[i] = out.bitDepth == 16 ? uint16_t(bytes[2 * i] << 8 | bytes[2 * i + 1]) : bytes[i];
    return out;
}

} // namespace hosttest
