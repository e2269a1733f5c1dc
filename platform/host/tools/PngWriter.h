// Saving captured images as PNG files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace zkacquire {

// How the pixels of an image lie in memory.
enum class PngPixelLayout {
    Mono8,  // one byte per pixel
    Mono16, // one 16-bit sample per pixel, in the host's byte order
    RGB8,   // three bytes per pixel: red, green, blue
    BGR8,   // three bytes per pixel: blue, green, red
};

// An image in memory: `height` lines of `width` pixels, the first byte of
// each line `linePitch` bytes after the first byte of the line before.
struct PngImage {
    const uint8_t* data = nullptr;
    uint32_t width = 0;
    uint32_t height = 0;
    size_t linePitch = 0;
    PngPixelLayout layout = PngPixelLayout::Mono8;
};

// Bytes one line of `width` pixels of `layout` covers.
size_t PngLineBytes(PngPixelLayout layout, uint32_t width);

// Writes `image` to `path` as an 8-bit grey, 16-bit grey or 8-bit RGB PNG.
// The file is written under a temporary name first and renamed when
// complete, so a failure never leaves a truncated image behind. Throws
// zkhost::Error naming the file for an image that cannot be saved (no data,
// a size of 0, a line pitch shorter than a line) and for every file error.
void WritePng(const std::string& path, const PngImage& image);

} // namespace zkacquire
