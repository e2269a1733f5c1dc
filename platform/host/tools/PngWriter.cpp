#include "PngWriter.h"

#include "host/Error.h"

#include <png.h>

#include <bit>
#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace zkacquire {
namespace {

// What libpng reports through its error callback. Plain data only: the
// callback leaves with longjmp, which must not skip a destructor.
struct PngFailure {
    char message[256] = {};
};

void OnPngError(png_structp png, png_const_charp message) {
    auto* failure = static_cast<PngFailure*>(png_get_error_ptr(png));
    std::snprintf(failure->message, sizeof failure->message, "%s", message ? message : "unknown error");
    png_longjmp(png, 1);
}

void OnPngWarning(png_structp, png_const_charp) {
    // Warnings of the writer (such as an unknown chunk) change nothing we write.
}

int BitDepth(PngPixelLayout layout) {
    return layout == PngPixelLayout::Mono16 ? 16 : 8;
}

int ColourType(PngPixelLayout layout) {
    return layout == PngPixelLayout::RGB8 || layout == PngPixelLayout::BGR8 ? PNG_COLOR_TYPE_RGB
                                                                            : PNG_COLOR_TYPE_GRAY;
}

// The libpng calls between the set-up and the end of the file. setjmp lives
// in this frame, which holds no object with a destructor; returns false when
// libpng reported an error.
bool WriteRows(png_structp png, png_infop info, FILE* file, const PngImage& image, png_bytepp rows) {
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_init_io(png, file);
    png_set_IHDR(png, info, image.width, image.height, BitDepth(image.layout), ColourType(image.layout),
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // Fast compression: a capture should not wait for the encoder.
    png_set_compression_level(png, 1);
    png_write_info(png, info);
    if (image.layout == PngPixelLayout::BGR8)
        png_set_bgr(png);
    if (image.layout == PngPixelLayout::Mono16 && std::endian::native == std::endian::little)
        png_set_swap(png); // PNG stores 16-bit samples big endian
    png_write_image(png, rows);
    png_write_end(png, nullptr);
    return true;
}

// The file being written; removed unless it was completed.
class TemporaryFile {
public:
    explicit TemporaryFile(std::string path)
        : path_(std::move(path)) {}
    ~TemporaryFile() {
        if (file_)
            std::fclose(file_);
        if (!kept_)
            std::remove(path_.c_str());
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    bool Open() {
        file_ = std::fopen(path_.c_str(), "wb");
        return file_ != nullptr;
    }
    FILE* Get() const { return file_; }
    // Closes the file; false when its contents could not be written out.
    bool Close() {
        const bool ok = std::fflush(file_) == 0 && std::ferror(file_) == 0;
        const bool closed = std::fclose(file_) == 0;
        file_ = nullptr;
        return ok && closed;
    }
    void Keep() { kept_ = true; }
    const std::string& Path() const { return path_; }

private:
    std::string path_;
    FILE* file_ = nullptr;
    bool kept_ = false;
};

// Frees libpng's write structures.
class PngWriteStruct {
public:
    explicit PngWriteStruct(PngFailure& failure) {
        png_ = png_create_write_struct(PNG_LIBPNG_VER_STRING, &failure, OnPngError, OnPngWarning);
        if (png_)
            info_ = png_create_info_struct(png_);
    }
    ~PngWriteStruct() { png_destroy_write_struct(&png_, info_ ? &info_ : nullptr); }
    PngWriteStruct(const PngWriteStruct&) = delete;
    PngWriteStruct& operator=(const PngWriteStruct&) = delete;

    bool Valid() const { return png_ && info_; }
    png_structp Png() const { return png_; }
    png_infop Info() const { return info_; }

private:
    png_structp png_ = nullptr;
    png_infop info_ = nullptr;
};

std::string ErrnoText() {
    return std::strerror(errno);
}

void CheckImage(const std::string& path, const PngImage& image) {
    if (!image.data)
        throw zkhost::Error("cannot save '" + path + "': the image has no data");
    if (image.width == 0 || image.height == 0)
        throw zkhost::Error("cannot save '" + path + "': the image is " + std::to_string(image.width) + "x" +
                            std::to_string(image.height) + " pixels");
    if (image.linePitch < PngLineBytes(image.layout, image.width))
        throw zkhost::Error("cannot save '" + path + "': its line pitch of " +
                            std::to_string(image.linePitch) + " bytes is shorter than a line of " +
                            std::to_string(PngLineBytes(image.layout, image.width)) + " bytes");
}

} // namespace

size_t PngLineBytes(PngPixelLayout layout, uint32_t width) {
    switch (layout) {
    case PngPixelLayout::Mono8:
        return width;
    case PngPixelLayout::Mono16:
        return size_t(width) * 2;
    case PngPixelLayout::RGB8:
    case PngPixelLayout::BGR8:
        return size_t(width) * 3;
    }
    return 0;
}

void WritePng(const std::string& path, const PngImage& image) {
    CheckImage(path, image);
    std::vector<png_bytep> rows(image.height);
    for (uint32_t y = 0; y < image.height; ++y)
        rows[y] = const_cast<png_bytep>(image.data + size_t(y) * image.linePitch); // libpng only reads them

    PngFailure failure;
    PngWriteStruct png(failure);
    if (!png.Valid())
        throw zkhost::Error("cannot save '" + path + "': out of memory");
    TemporaryFile file(path + ".part");
    if (!file.Open())
        throw zkhost::Error("cannot write '" + file.Path() + "': " + ErrnoText());
    if (!WriteRows(png.Png(), png.Info(), file.Get(), image, rows.data()))
        throw zkhost::Error("cannot save '" + path + "': " + failure.message);
    if (!file.Close())
        throw zkhost::Error("cannot write '" + file.Path() + "': " + ErrnoText());
    if (std::rename(file.Path().c_str(), path.c_str()) != 0)
        throw zkhost::Error("cannot rename '" + file.Path() + "' to '" + path + "': " + ErrnoText());
    file.Keep();
}

} // namespace zkacquire
