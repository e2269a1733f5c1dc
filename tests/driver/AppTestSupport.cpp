#include "AppTestSupport.h"

#include "TestSupport.h"
#include "driver/ImageBuffer.h"
#include "driver/ProcHead.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace drivertest {
namespace prop = zk::prop;

// ---- the application's calls -----------------------------------------------------------

Handle Application::Method(const char* name) {
    const Handle h = Named(driver_.GetMethodsList(), name);
    EXPECT_NE(h, prop::kInvalid) << name;
    return h;
}

int32_t Application::Single(int32_t requestControl) {
    return prop::CallInt(Method("ImageRequestSingle@ii"), {prop::Int(requestControl)});
}

int32_t Application::WaitFor(int32_t timeout_ms, int32_t queue) {
    return prop::CallInt(Method("ImageRequestWaitFor@iii"), {prop::Int(timeout_ms), prop::Int(queue)});
}

int32_t Application::Unlock(int32_t requestNumber) {
    return prop::CallInt(Method("ImageRequestUnlock@ii"), {prop::Int(requestNumber)});
}

int32_t Application::Configure(int32_t requestNumber) {
    return prop::CallInt(Method("ImageRequestConfigure@ii"), {prop::Int(requestNumber)});
}

Handle Application::RequestList(int32_t requestNumber) {
    return Named(driver_.GetRequestsList(), "Entry " + std::to_string(requestNumber));
}

Handle Application::ImageList(int32_t requestNumber) {
    return Child(RequestList(requestNumber), zk::CProcHead::kImage);
}

Handle Application::InfoList(int32_t requestNumber) {
    return Child(RequestList(requestNumber), zk::CProcHead::kInfo);
}

int32_t Application::ProcessingResult(int32_t requestNumber, const std::string& element) {
    const Handle results = Child(InfoList(requestNumber), zk::CProcHead::kImageProcessingResults);
    const Handle h = Named(results, element);
    EXPECT_NE(h, prop::kInvalid) << element;
    return h == prop::kInvalid ? -1 : prop::ReadInt(h);
}

int32_t Application::SupplyBuffer(int32_t requestNumber, void* memory, int64_t size) {
    if (const int32_t status = Configure(requestNumber); status != 0)
        return status;
    const Handle image = ImageList(requestNumber);
    prop::WriteInt(Child(image, zk::CImageBuffer::kMemoryMode), 1);
    prop::WritePointer(Child(image, zk::CImageBuffer::kData), memory);
    prop::WriteInt(Child(image, zk::CImageBuffer::kSize), static_cast<int32_t>(size));
    return Unlock(requestNumber);
}

// ---- log capture ------------------------------------------------------------------------

LogCapture::LogCapture()
    : zktest::LogCapture("drivertest", "zkDriverTestFlags.zkd",
                         "<DebugWriter name=\"drivertest\" flags=\"1111100\" outputmask=\"1\" />") {}

} // namespace drivertest
