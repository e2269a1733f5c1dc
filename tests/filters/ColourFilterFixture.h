// A driver object, a request and images with buffers for the tests of the
// colour, LUT, reformatting and mirror filters; Run goes through
// zk::CFltBase::Execute as the chain does.
#pragma once

#include "AppTestSupport.h"

#include "driver/ProcHead.h"
#include "filters/FltBase.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace colourtest {

using namespace drivertest;

class FilterFixture : public ::testing::Test {
protected:
    FilterFixture() {
        DeviceOptions options;
        options.log = log_.writer();
        device_ = std::make_unique<TestDevice>(options);
        driver_ = std::make_unique<TestDriver>(*device_);
        request_ = driver_->AddRequest(0);
    }

    // A layout of the format and geometry with a heap buffer of its own.
    std::unique_ptr<zk::CImageLayout2D> Image(int format, int width, int height) {
        auto layout = std::make_unique<zk::CImageLayout2D>(format);
        layout->Allocate(format, width, height);
        driver_->InstallLayoutBuffer(layout.get(), format, width, height, 0, 0, 0, 0, false);
        return layout;
    }
    // The same, filled with `bytes` (their count must fit the image).
    std::unique_ptr<zk::CImageLayout2D> Image(int format, int width, int height,
                                              const std::vector<uint8_t>& bytes) {
        auto layout = Image(format, width, height);
        EXPECT_LE(bytes.size(), layout->GetDataSize());
        std::memcpy(layout->GetBufferPointer(), bytes.data(), bytes.size());
        return layout;
    }

    zk::CImageLayout2D* Run(zk::CFltBase& filter, zk::CImageLayout2D* layout, int32_t& result) {
        result = zk::iprSkipped;
        return filter.Execute(driver_.get(), request_.get(), layout, result);
    }

    static std::vector<uint8_t> Bytes(const zk::CImageLayout2D& layout) {
        const uint8_t* p = layout.GetBufferPointer();
        return std::vector<uint8_t>(p, p + layout.GetDataSize());
    }
    static std::vector<uint16_t> Samples16(const zk::CImageLayout2D& layout) {
        std::vector<uint16_t> out(layout.GetDataSize() / 2);
        std::memcpy(out.data(), layout.GetBufferPointer(), out.size() * 2);
        return out;
    }

    LogCapture log_;
    std::unique_ptr<TestDevice> device_;
    std::unique_ptr<TestDriver> driver_;
    std::unique_ptr<zk::CProcHead> request_;
};

// Deterministic sample values of `bits` bits.
inline std::vector<uint8_t> Pattern8(size_t count, unsigned seed = 1) {
    std::vector<uint8_t> v(count);
    for (size_t i = 0; i < count; ++i)
        v[i] = static_cast<uint8_t>((i * 37 + seed * 11 + (i >> 3) * 5) & 0xFF);
    return v;
}
inline std::vector<uint16_t> Pattern16(size_t count, int bits, unsigned seed = 1) {
    std::vector<uint16_t> v(count);
    for (size_t i = 0; i < count; ++i)
        v[i] = static_cast<uint16_t>((i * 2731 + seed * 977 + (i >> 2) * 13) & ((1u << bits) - 1));
    return v;
}
inline std::vector<uint8_t> AsBytes(const std::vector<uint16_t>& samples) {
    std::vector<uint8_t> out(samples.size() * 2);
    std::memcpy(out.data(), samples.data(), out.size());
    return out;
}

} // namespace colourtest
