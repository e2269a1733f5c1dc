// How the driver object gives image layouts their buffers: a new buffer of
// the memory manager, the layout's own buffer grown, or the application's
// buffer of a request.
#include "driver/Buffer.h"
#include "driver/Driver.h"
#include "driver/EBuffer.h"
#include "driver/ImageLayout.h"
#include "driver/ProcHead.h"
#include "foundation/LogMsgWriter.h"

#include <memory>

namespace zk {
namespace {

const char kInstallFunction[] = "zk::CDriver::InstallBuffer";

} // namespace

bool CDriver::InstallLayoutBuffer(CImageLayout2D* layout, int pixelFormat, int width, int height,
                                  uint8_t releaseFlag, int bufferKind, uint32_t alignment,
                                  uint64_t dataOffset, bool countUser) {
    if (!layout) {
        logWriter_->writeError("%s: ERROR!!! Invalid image layout pointer(%p, %d, %d).\n", kInstallFunction,
                               static_cast<void*>(nullptr), bufferKind, static_cast<int>(alignment));
        return false;
    }
    layout->SetDataOffset(dataOffset);
    bool replaced = false;
    CBuffer* buffer = layout->GetBuffer();
    if (!buffer) {
        std::unique_ptr<CBuffer> created;
        if (bufferKind == CMemMGR::kHeapBuffer) {
            // The geometry first: a heap buffer released by an earlier frame
            // of the same size is handed out again with its area.
            layout->Allocate(pixelFormat, width, height);
            created.reset(memoryManager_.TakeHeapBuffer(
                CBuffer::RequiredCapacity(layout->GetDataSize() + dataOffset, alignment, 0)));
        } else {
            created.reset(memoryManager_.CreateBuffer(bufferKind));
            if (!created)
                throw ENoBufferAvailable(); // a pool buffer without an active pool, or an unknown kind
            layout->Allocate(pixelFormat, width, height);
        }
        if (countUser)
            created->Lock();
        created->SetAlignment(alignment);
        // A kept area is new to this layout, as a fresh one would be.
        replaced = created->GetCapacity() != 0;
        buffer = created.get();
        layout->AttachBuffer(created.release());
        try {
            replaced = buffer->EnsureCapacity(layout->GetDataSize() + dataOffset) || replaced;
        } catch (...) {
            delete layout->DetachBuffer();
            throw;
        }
    } else {
        if (countUser)
            buffer->Lock();
        buffer->SetAlignment(alignment);
        try {
            replaced = layout->Allocate(pixelFormat, width, height);
        } catch (...) {
            // The caller never learns of the user it asked for; take it back.
            if (countUser)
                layout->UnlockBuffer();
            throw;
        }
    }
    buffer->SetReleaseWhenUnlocked(releaseFlag);
    if (IsMemoryInitEnabled())
        InitBufferMemory(layout);
    return replaced;
}

bool CDriver::InstallSizedBuffer(CImageLayout2D* layout, uint64_t size, uint8_t releaseFlag, int bufferKind,
                                 uint32_t alignment, uint64_t dataOffset) {
    if (!layout) {
        logWriter_->writeError("%s: ERROR!!! Invalid image layout pointer(%p, %d, %d).\n", kInstallFunction,
                               static_cast<void*>(nullptr), bufferKind, static_cast<int>(alignment));
        return false;
    }
    layout->SetDataOffset(dataOffset);
    CBuffer* buffer = layout->GetBuffer();
    const bool created = buffer == nullptr;
    if (created) {
        buffer = memoryManager_.CreateBuffer(bufferKind);
        if (!buffer)
            throw ENoBufferAvailable();
        layout->AttachBuffer(buffer);
    }
    bool replaced = false;
    try {
        buffer->Lock();
        buffer->SetAlignment(alignment);
        layout->SetDataSize(size);
        replaced = buffer->EnsureCapacity(size + dataOffset);
    } catch (...) {
        if (created)
            delete layout->DetachBuffer();
        throw;
    }
    buffer->SetReleaseWhenUnlocked(releaseFlag);
    if (IsMemoryInitEnabled())
        InitBufferMemory(layout);
    return replaced;
}

bool CDriver::InstallBuffer(CProcHead* request, CImageLayout2D*& layout, int pixelFormat, int width,
                            int height, uint8_t releaseFlag, int bufferKind, uint32_t alignment,
                            uint64_t dataOffset) {
    CImageLayout2D& userLayout = request->GetCaptureLayout();
    if (dynamic_cast<CUserSuppliedBuffer*>(userLayout.GetBuffer()) != nullptr) {
        ProcHeadChainData& chain = request->GetChainData();
        if (chain.userBufferInstalled != 0) {
            // A second step writing into the application's memory would
            // overwrite the image it reads; it gets a driver buffer instead.
            logWriter_->writeError(
                "%s: Internal error: The driver tried to install a user supplied buffer more than "
                "once for the current acquisition into request number %d.\n",
                kInstallFunction, request->GetRequestNumber());
        } else if (chain.outputBufferSteps > 0) {
            --chain.outputBufferSteps;
        } else {
            if (layout && layout != &userLayout)
                layout->UnlockBuffer();
            layout = &userLayout;
            chain.userBufferInstalled = 1;
        }
    }
    return InstallLayoutBuffer(layout, pixelFormat, width, height, releaseFlag, bufferKind, alignment,
                               dataOffset, true);
}

} // namespace zk
