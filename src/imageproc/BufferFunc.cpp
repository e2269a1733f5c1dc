#include "imageproc/BufferFunc.h"

#include "driver/Buffer.h"
#include "driver/Driver.h"
#include "driver/EBuffer.h"
#include "driver/EDriver.h"
#include "driver/MemMGR.h"
#include "driver/ProcHead.h"
#include "foundation/FormatString.h"
#include "foundation/LogMsgWriter.h"

#include <cstring>
#include <exception>

namespace zk {
namespace {

const char kFunction[] = "zk::CBufferFunc::Execute";

// Bytes from a buffer's image start (see align) to the end of its area.
uint64_t RoomFromImageStart(const CBuffer& buffer, const unsigned char* start) {
    const uint64_t skipped = static_cast<uint64_t>(start - buffer.GetData());
    return skipped < buffer.GetCapacity() ? buffer.GetCapacity() - skipped : 0;
}

// Copies the destination's size in bytes from image start to image start.
// A destination that cannot hold them is refused with EMaxBufferSizeExceeded,
// a source that does not hold them with EInternalError; nothing is copied
// then.
void CopyImage(const CImageLayout2D& from, const CImageLayout2D& to) {
    const CBuffer* source = from.GetBuffer();
    const CBuffer* target = to.GetBuffer();
    const unsigned char* src = source ? align(*source) : nullptr;
    unsigned char* dst = target ? align(*target) : nullptr;
    if (!src || !dst)
        throw EInternalError("There is no image data to copy, or no memory to copy it to");
    const uint64_t size = to.GetDataSize();
    const uint64_t room = RoomFromImageStart(*target, dst);
    if (size > room)
        throw EMaxBufferSizeExceeded(size, room);
    const uint64_t available = RoomFromImageStart(*source, src);
    if (size > available)
        throw EInternalError(FormatString("The image needs %llu bytes, but its buffer holds %llu",
                                          static_cast<unsigned long long>(size),
                                          static_cast<unsigned long long>(available)));
    if (src != dst && size != 0)
        std::memcpy(dst, src, static_cast<size_t>(size));
}

} // namespace

CBufferFunc::CData::CData()
    : destination(ibpfMono8) {}

CBufferFunc::CData::~CData() = default;

CBufferFunc::CBufferFunc(CDriver* driver)
    : CFuncObj(driver, "Buffer") {}

CBufferFunc::~CBufferFunc() = default;

CFuncObj::CFuncObjData* CBufferFunc::CreateData() {
    return new CData();
}

int32_t CBufferFunc::Execute(CProcHead* request) {
    CDriver* driver = GetDriver();
    int32_t result = request->GetResult();
    int32_t applied = iprApplied;
    if (CImageLayout2D* current = request->GetImageLayout()) {
        auto fail = [&](const char* message, int32_t code, int32_t requestResult) {
            GetLogWriter()->writeError("%s of %s: ERROR! An exception was raised during filter "
                                       "execution(%s/%d). Image content may no longer be consistent.\n",
                                       kFunction, GetName().c_str(), message, code);
            applied = iprFailed;
            // A capture that failed already keeps its own result.
            if (requestResult == kResultNotEnoughMemory || result == 0)
                result = requestResult;
            // The request goes on with the layout it has now.
            try {
                request->PublishImageBuffer(request->GetImageLayout());
            } catch (...) {
            }
        };
        try {
            Deliver(request, current);
        } catch (const EMaxBufferSizeExceeded& e) {
            fail(e.getMessage().c_str(), e.getErrorCode(), kResultNotEnoughMemory);
        } catch (const Ezk& e) {
            fail(e.getMessage().c_str(), e.getErrorCode(), kResultInternalError);
        } catch (const std::exception& e) {
            // Whatever went wrong, the request must reach the worker.
            fail(e.what(), EInternalError::kCode, kResultInternalError);
        }
    }
    request->GetTimes().imageProc = request->GetStopWatch(CProcHead::kProcessingStopWatch).elapsed();
    request->SetImageProcessingResult(GetChainIndex(), applied);
    if (request->IsReturnedWithoutCapture())
        driver->PostRequestReturned(result, request, true);
    else
        driver->PostRequestDone(result, request, true);
    return 0;
}

void CBufferFunc::Deliver(CProcHead* request, CImageLayout2D* current) {
    CDriver* driver = GetDriver();
    CImageLayout2D& userLayout = request->GetCaptureLayout();
    ProcHeadChainData& chain = request->GetChainData();
    const bool userBuffer = dynamic_cast<CUserSuppliedBuffer*>(userLayout.GetBuffer()) != nullptr;
    const uint8_t release = driver->GetImageProcessingOptimization() == 1 ? 1 : 0;
    const int format = current->GetPixelFormat();
    const int width = current->GetWidth();
    const int height = current->GetHeight();
    const CBuffer* buffer = current->GetBuffer();

    CImageLayout2D* destination = nullptr;
    if (buffer && buffer->IsFromRingPool()) {
        // A ring block goes back as soon as possible: the ring frees its
        // blocks in order only.
        destination = &static_cast<CData*>(GetRequestData(request))->destination;
        driver->InstallBuffer(request, destination, format, width, height, release, CMemMGR::kHeapBuffer, 0,
                              0);
    } else if (userBuffer && chain.userBufferInstalled == 0 && current != &userLayout) {
        // The application's buffer keeps its own alignment: any other would
        // move the image start and ask for more than the buffer holds.
        driver->InstallLayoutBuffer(&userLayout, format, width, height, release, CMemMGR::kHeapBuffer,
                                    userLayout.GetBuffer()->GetAlignment(), 0, true);
        chain.userBufferInstalled = 1;
        destination = &userLayout;
    }
    if (!destination || destination == current) {
        request->PublishImageBuffer(current);
        return;
    }
    try {
        CopyImage(*current, *destination);
        destination->CopyAttributes(*current);
    } catch (...) {
        // The destination never carries the image: its user goes again, and
        // the image stays where it is.
        destination->UnlockBuffer();
        if (destination == &userLayout)
            chain.userBufferInstalled = 0;
        throw;
    }
    current->UnlockBuffer();
    request->SetImageLayout(destination);
    request->PublishImageBuffer(destination);
}

} // namespace zk
