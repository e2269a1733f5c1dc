/*
 * Stands in for a capture at the head of a processing chain: it makes up an image and passes the
 * request on. Prepare records the formats negotiated by the chain and announces this source's own
 * format. Execute then installs a buffer, fills it with a pattern or given content, sets the
 * result and calls the next link. The fields set by a test choose the memory, size, attributes and
 * result.
 */
#include "ImageSource.h"

#include "driver/Buffer.h"
#include "driver/Driver.h"
#include "driver/MemMGR.h"
#include "driver/ProcHead.h"

#include <algorithm>
#include <cstring>

namespace imageproctest {

ImageSource::ImageSource(zk::CDriver* driver)
    : CDefaultDeviceFuncObj(driver) {}

ImageSource::~ImageSource() = default;

void UseRingPool(zk::CDriver& driver) {
    zk::CMemMGR& memory = driver.GetMemoryManager();
    memory.ConfigureRingPool(1 << 20);
    memory.SetActivePool(zk::CMemMGR::TPool::Ring);
}

std::vector<unsigned char> Pattern(size_t size) {
    std::vector<unsigned char> bytes(size);
    // Counts upwards from 1 and wraps at 256: index 254 holds 255 and index 255 holds 0.
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<unsigned char>(i + 1);
    return bytes;
}

int32_t ImageSource::Prepare(zk::CProcHead* request) {
    const int32_t status = CDefaultDeviceFuncObj::Prepare(request);
    zk::ProcHeadChainData& chain = request->GetChainData();
    acceptable = chain.acceptableFormats;
    destination = chain.destinationPixelFormat;
    // Set after the base class has run, so this source's format is the one that remains.
    chain.currentPixelFormat = format;
    return status;
}

int32_t ImageSource::Execute(zk::CProcHead* request) {
    zk::CDriver* driver = GetDriver();
    // With Memory::None the request goes on without an image, and no layout from earlier use is
    // left in it.
    request->SetImageLayout(nullptr);
    if (memory != Memory::None) {
        zk::CImageLayout2D* layout = &request->GetChainLayout();
        const bool ring = memory == Memory::Ring;
        // A ring block goes back once the image has left it; a heap buffer
        // stays with the layout for the next capture.
        const uint8_t release = ring ? 1 : 0;
        const int kind = ring ? zk::CMemMGR::kMemBlockBuffer : zk::CMemMGR::kHeapBuffer;
        if (captureIntoApplicationBuffer)
            driver->InstallBuffer(request, layout, format, width, height, release, kind, 0, 0);
        else
            driver->InstallLayoutBuffer(layout, format, width, height, release, kind, 0, 0, true);
        // The size comes from the layout, so the buffer must be installed first. Given content
        // replaces only the start of the pattern and is cut off at the image size.
        image = Pattern(layout->GetDataSize());
        if (!content.empty())
            std::memcpy(image.data(), content.data(), std::min(content.size(), image.size()));
        // A negative value removes the attribute, because the layout may still carry one from an
        // earlier capture.
        if (bayerParity >= 0)
            layout->SetAttribute(0, bayerParity);
        else
            layout->RemoveAttribute(0);
        std::memcpy(layout->GetBufferPointer(), image.data(), image.size());
        delivered = layout->GetBufferPointer();
        // Changed only after the copy, so the buffer has its real size and only the reported
        // height differs.
        if (claimedHeight > 0)
            layout->SetHeight(claimedHeight);
        request->SetImageLayout(layout);
    }
    request->SetResult(result);
    request->SetReturnedWithoutCapture(returnedWithoutCapture);
    request->GetStopWatch(zk::CProcHead::kProcessingStopWatch).restart();
    // Completes the request here, without calling the next link.
    if (skipChain) {
        driver->PostRequestDone(result, request, true);
        return 0;
    }
    return GetNext() ? GetNext()->Execute(request) : 0;
}

} // namespace imageproctest
