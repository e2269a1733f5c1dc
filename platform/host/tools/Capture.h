// The capture command: images requested through the driver's image-request
// methods, waited for, reported and optionally saved as PNG files.
#pragma once

#include "CommandLine.h"
#include "PngWriter.h"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace zkacquire {

struct CaptureOptions {
    uint32_t count = 1;
    int32_t timeoutMs = 5000;
    std::optional<std::string> saveFolder;
    std::vector<std::pair<std::string, std::string>> settings; // --set NAME=VALUE, in order
};

// The exit status of a capture stopped by SIGINT or SIGTERM.
constexpr int kExitInterrupted = 130;

constexpr int32_t kDefaultCaptureTimeoutMs = 5000;
// Above this many images, a progress line follows every tenth of them.
constexpr uint32_t kFewImages = 5;

// Reads -n, --timeout, --save and --set; throws UsageError for a value that
// is not a whole number in range and a --set that is not NAME=VALUE.
CaptureOptions ParseCaptureOptions(const ParsedArguments& args);

// The PNG layout of one of the driver's image buffer pixel formats (the
// request's "PixelFormat" value), or nothing when no PNG holds it.
std::optional<PngPixelLayout> PngLayoutOf(int32_t driverPixelFormat);

// The file name of image `index` ("image-0007.png").
std::string ImageFileName(uint32_t index);

// The driver's frame rate as the statistics line shows it: two decimals
// ("99.43"); other text is shown as it is.
std::string FrameRateText(const std::string& value);

} // namespace zkacquire
