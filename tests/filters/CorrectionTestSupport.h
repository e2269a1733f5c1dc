// A driver object with a captured log for the pixel-correction tests, and
// images filled from value lists.
#pragma once

#include "AppTestSupport.h"

#include "driver/Driver.h"
#include "driver/ImageLayout.h"
#include "driver/ProcHead.h"
#include "filters/FltBase.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <vector>

namespace correctiontest {

using namespace drivertest;

// Builds a driver with one request, turns lists of numbers into images and back, and runs a single
// filter through its Execute. Image and SetSamples write line by line along the line pitch, and
// Samples reads in the same order, so tests can compare plain lists. Correction images hold 32-bit
// values and have their own pair, SetCorrection and Correction.
class CorrectionFixture : public ::testing::Test {
protected:
    CorrectionFixture() {
        DeviceOptions options;
        options.log = log_.writer();
        device_ = std::make_unique<TestDevice>(options);
        driver_ = std::make_unique<TestDriver>(*device_);
        request_ = driver_->AddRequest(0);
    }

    // An image of `format` holding `values` line after line (samples of 1 or
    // 2 bytes, or several per pixel for colour formats).
    std::unique_ptr<zk::CImageLayout2D> Image(int format, int width, int height,
                                              const std::vector<int>& values,
                                              const std::map<int, int>& attributes = {}) {
        auto layout = std::make_unique<zk::CImageLayout2D>(format);
        driver_->InstallLayoutBuffer(layout.get(), format, width, height, 0, 0, 0, 0, false);
        SetSamples(*layout, values);
        for (const auto& [key, value] : attributes)
            layout->SetAttribute(key, value);
        return layout;
    }

    static int SampleBytes(const zk::CImageLayout2D& layout) {
        // Channel 0 decides for the whole image: a depth of 8 gives 1 byte, 10 or 12 gives 2.
        return zk::CImageLayout2D::GetChannelBitDepth(layout.GetPixelFormat(), 0) > 8 ? 2 : 1;
    }
    static int SamplesPerLine(const zk::CImageLayout2D& layout) {
        // Counts samples, not pixels: 4 pixels of 6 bytes with 2-byte samples give 4 * 6 / 2 = 12.
        return layout.GetWidth() * layout.GetLayoutBytesPerPixel() / SampleBytes(layout);
    }

    static void SetSamples(zk::CImageLayout2D& layout, const std::vector<int>& values) {
        const int perLine = SamplesPerLine(layout), bytes = SampleBytes(layout);
        // A short list leaves the remaining samples as they were; the list must not hold more than
        // perLine * height values, since the index is not checked.
        for (size_t i = 0; i < values.size(); ++i) {
            unsigned char* line = layout.GetBufferPointer() + (i / perLine) * layout.GetLinePitch(0);
            if (bytes == 1)
                line[i % perLine] = static_cast<unsigned char>(values[i]);
            else
                reinterpret_cast<uint16_t*>(line)[i % perLine] = static_cast<uint16_t>(values[i]);
        }
    }

    static std::vector<int> Samples(const zk::CImageLayout2D& layout) {
        std::vector<int> out;
        const int perLine = SamplesPerLine(layout), bytes = SampleBytes(layout);
        for (int y = 0; y < layout.GetHeight(); ++y) {
            const unsigned char* line = layout.GetBufferPointer() + int64_t(y) * layout.GetLinePitch(0);
            for (int x = 0; x < perLine; ++x)
                out.push_back(bytes == 1 ? line[x] : reinterpret_cast<const uint16_t*>(line)[x]);
        }
        return out;
    }

    // Sets the 32-bit correction image.
    void SetCorrection(zk::CImageLayout2D& correction, int width, int height,
                       const std::vector<int64_t>& values) {
        driver_->InstallLayoutBuffer(&correction, zk::ibpfMono32, width, height, 0, 0, 0, 0, false);
        auto* out = reinterpret_cast<uint32_t*>(correction.GetBufferPointer());
        // Values are stored as one run, without using the pitch. The cast keeps the low 32 bits,
        // so -5 is stored as 4294967291 and Correction returns -5 when isSigned is true.
        for (size_t i = 0; i < values.size(); ++i)
            out[i] = static_cast<uint32_t>(values[i]);
    }
    static std::vector<int64_t> Correction(const zk::CImageLayout2D& correction, bool isSigned) {
        std::vector<int64_t> out;
        const auto* in = reinterpret_cast<const uint32_t*>(correction.GetBufferPointer());
        // An image without a buffer gives an empty list.
        for (int i = 0; in && i < correction.GetWidth() * correction.GetHeight(); ++i)
            out.push_back(isSigned ? int64_t(static_cast<int32_t>(in[i])) : int64_t(in[i]));
        return out;
    }

    int32_t Run(zk::CFltBase& filter, zk::CImageLayout2D* layout) {
        // Preset so that a filter which leaves the result alone reports iprSkipped. The layout
        // Execute returns is dropped, so tests look at the one they passed in.
        int32_t result = zk::iprSkipped;
        filter.Execute(driver_.get(), request_.get(), layout, result);
        return result;
    }

    // Destruction runs in reverse order: the request and driver go before the device the driver
    // was built on, and the log goes last.
    LogCapture log_;
    std::unique_ptr<TestDevice> device_;
    std::unique_ptr<TestDriver> driver_;
    std::unique_ptr<zk::CProcHead> request_;
};

} // namespace correctiontest
