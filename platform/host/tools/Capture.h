// The capture command: images requested through the driver's image-request
// methods, waited for, reported and optionally saved as PNG files.
#pragma once

#include "CommandLine.h"
#include "PngWriter.h"

#include <cstdint>
#include <optional>
#include <string>

namespace zkacquire {

struct CaptureOptions {
    uint32_t count = 1;
    int32_t timeoutMs = 5000;
    std::optional<std::string> saveFolder;
};

constexpr int32_t kDefaultCaptureTimeoutMs = 5000;
// Above this many images, a progress line follows every tenth of them.
constexpr uint32_t kFewImages = 5;

// Reads -n, --timeout and --save; throws UsageError for a value that is not
// a whole number in range.
CaptureOptions ParseCaptureOptions(const ParsedArguments& args);

// The PNG layout of one of the driver's image buffer pixel formats (the
// request's "PixelFormat" value), or nothing when no PNG holds it.
std::optional<PngPixelLayout> PngLayoutOf(int32_t driverPixelFormat);

// The file name of image `index` ("image-0007.png").
std::string ImageFileName(uint32_t index);

} // namespace zkacquire
