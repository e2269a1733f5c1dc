// Reads a PNG file back with libpng, for the tests of what zkacquire saves.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace hosttest {

struct PngFile {
    uint32_t width = 0;
    uint32_t height = 0;
    int bitDepth = 0;
    int colourType = 0; // PNG_COLOR_TYPE_GRAY 0, PNG_COLOR_TYPE_RGB 2
    uint32_t channels = 0;
    std::vector<uint16_t> samples; // row by row, channel by channel, as the file holds them
    std::string error;             // empty when the file was read

    uint16_t At(uint32_t x, uint32_t y, uint32_t channel = 0) const {
        return samples[(size_t(y) * width + x) * channels + channel];
    }
};

PngFile ReadPng(const std::string& path);

} // namespace hosttest
