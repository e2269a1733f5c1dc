// A device element that delivers a test image into each request it is
// handed and runs the processing chain behind it on the worker, as the
// acquisition engine does on its post-processing thread.
#pragma once

#include "driver/DefaultDeviceFuncObj.h"
#include "driver/ImageBufferPixelFormat.h"

#include <cstdint>
#include <vector>

namespace imageproctest {

class ImageSource : public zk::CDefaultDeviceFuncObj {
public:
    enum class Memory { None, Heap, Ring };

    explicit ImageSource(zk::CDriver* driver);
    ~ImageSource() override;

    // As a camera's device element: the request's current pixel format is
    // the format the next capture delivers. Records what the steps asked for.
    int32_t Prepare(zk::CProcHead* request) override;
    int32_t Execute(zk::CProcHead* request) override;
    // The colour code a camera reports for its current format.
    uint32_t GetRawFormat(uint32_t) override { return rawFormat; }

    // What the next captures deliver (set before the request is queued).
    Memory memory = Memory::Heap;
    int format = zk::ibpfMono8;
    int width = 8;
    int height = 4;
    // Above 0: the layout claims this height over a buffer made for `height`.
    int claimedHeight = 0;
    int32_t result = 0;
    bool returnedWithoutCapture = false;
    // The capture takes its buffer as a writing step does: the
    // application's buffer when no writing step follows.
    bool captureIntoApplicationBuffer = false;
    // 0 .. 3: the image is a Bayer mosaic of that parity (layout attribute 0).
    int bayerParity = -1;
    // When not empty, the image's bytes (as many as fit) instead of Pattern.
    std::vector<unsigned char> content;
    uint32_t rawFormat = 1;
    // The request comes back at once, as after a time-out: no step runs.
    bool skipChain = false;

    // What the last Prepare found in the request: the acceptable formats and
    // the destination format the steps behind asked for.
    std::vector<int32_t> acceptable;
    int32_t destination = 0;

    // The bytes of the last image and where they were written.
    std::vector<unsigned char> image;
    const unsigned char* delivered = nullptr;
};

// Makes the driver's ring pool the active pool of its memory blocks.
void UseRingPool(zk::CDriver& driver);
// Bytes 1, 2, 3, ... of the image's size.
std::vector<unsigned char> Pattern(size_t size);

} // namespace imageproctest
