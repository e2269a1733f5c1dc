/*
 * Runs one acquisition stream of a simulated GenTL camera: it owns the announced buffers, fills
 * them with frames and hands them to the consumer. A buffer moves from Idle to Queued (input_),
 * Filling (in neither list), Output (output_) and Delivered, from where it can be queued again.
 * The camera's engine, attached by Start, calls Poll and Deliver; Deliver writes the frame with
 * Fill, stores its description with StoreFill and posts an event, and taking that event leads to
 * OnTaken. The lists, counters and buffer states are guarded by mutex_, which is released while
 * pixels are copied, so Stop, DeviceLost and Shutdown wait for a running fill.
 */
#include "Modules.h"

#include "BriefLock.h"
#include "CameraModels.h"
#include "FrameCopy.h"
#include "Jpeg.h"
#include "ModuleTables.h"
#include "Producer.h"
#include "Variant.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace zksim {
namespace {

// Also the step to which Announce rounds up the memory it allocates.
constexpr size_t kAlignment = 64;      // STREAM_INFO_BUF_ALIGNMENT
constexpr size_t kMaxAnnounced = 1024; // STREAM_INFO_NUM_ANNOUNCE_MAX
// The image chunk plus the ten entries of the value table in ChunkTrailer; a new entry there needs
// this raised too.
constexpr size_t kChunkKinds = 11;     // STREAM_INFO_NUM_CHUNKS_MAX

DescriptionHeader StreamHeader() {
    DescriptionHeader h;
    h.modelName = std::string(kVariant.id) + "_DataStream";
    h.vendorName = kVariant.vendor;
    h.toolTip = std::string(kVariant.model) + " data stream module";
    h.portName = "StreamPort";
    return h;
}

// Writes the low `length` bytes of value, least significant first, and mirrors the index for
// big-endian. 0x1234 in 4 bytes becomes 00 00 12 34 when big and 34 12 00 00 otherwise. The length
// must not exceed 8, or the shift would reach the width of the value.
void PutUInt(uint8_t* p, uint64_t value, uint32_t length, bool big) {
    for (uint32_t i = 0; i < length; ++i)
        p[big ? length - 1 - i : i] = uint8_t(value >> (8 * i));
}

void PutDouble(uint8_t* p, double value, bool big) {
    // The bit pattern is taken over by memcpy, because reading a double through an integer pointer
    // is undefined; PutUInt then sets the byte order.
    uint64_t bits;
    std::memcpy(&bits, &value, 8);
    PutUInt(p, bits, 8, big);
}

// The chunk trailer of a frame: for each chunk its data, then its id and
// length as big-endian 32-bit values (GigE Vision chunk layout), the image
// chunk first. Writes the trailer to `out` and the descriptors to `chunks`
// (both emptied first).
void ChunkTrailer(const Frame& f, size_t imageArea, std::vector<uint8_t>& out,
                  std::vector<GenTL::SINGLE_CHUNK_DATA>& chunks) {
    const FrameFormat& fmt = *f.format;
    out.clear();
    chunks.clear();
    // A tag follows its data, so a reader walks the chunks backwards from the end of the payload.
    auto tag = [&out](uint32_t id, uint32_t length) {
        uint8_t t[8];
        PutUInt(t, id, 4, true);
        PutUInt(t + 4, length, 4, true);
        out.insert(out.end(), t, t + 8);
    };
    // The image chunk is not subject to chunkMask. Its data is already in the buffer in front of
    // the trailer, so only its tag goes to `out`.
    chunks.push_back({kChunkImage, 0, imageArea});
    tag(kChunkImage, uint32_t(imageArea));
    struct Value {
        uint32_t selector, id, length;
        bool isDouble;
        double d;
        uint64_t u;
    };
    // The first number is the bit of chunkMask that switches the chunk on, so the timestamp needs
    // mask 0x2 and the gain 0x10. The order here is the order in the trailer.
    const Value values[] = {
        {1, kChunkTimestamp, 8, false, 0, f.timestampTicks},
        {2, kChunkFrameID, 8, false, 0, f.frameId},
        {3, kChunkExposureTime, 8, true, f.exposureUs, 0},
        {4, kChunkGain, 8, true, f.gain, 0},
        {5, kChunkWidth, 4, false, 0, fmt.width},
        {6, kChunkHeight, 4, false, 0, fmt.height},
        {7, kChunkOffsetX, 4, false, 0, fmt.offsetX},
        {8, kChunkOffsetY, 4, false, 0, fmt.offsetY},
        {9, kChunkPixelFormat, 4, false, 0, fmt.pixelFormat},
        {10, kChunkVideoChannel, 4, false, 0, 0},
    };
    for (const Value& v : values) {
        if (!(fmt.chunkMask & (1u << v.selector)))
            continue;
        // Descriptor offsets count from the start of the buffer, not of the trailer. With an image
        // area of 1000 bytes, the image tag takes 1000 to 1007, an enabled timestamp lies at 1008
        // with its tag at 1016, and the next chunk starts at 1024.
        const size_t at = out.size();
        out.resize(at + v.length);
        // Values follow the camera's byte order, while the tags around them are big-endian
        // regardless.
        if (v.isDouble)
            PutDouble(out.data() + at, v.d, fmt.bigEndian);
        else
            PutUInt(out.data() + at, v.u, v.length, fmt.bigEndian);
        chunks.push_back({v.id, ptrdiff_t(imageArea + at), v.length});
        tag(v.id, v.length);
    }
}

} // namespace

// `memory` is what the rest of the code uses, whoever allocated it. `owned` holds the same address
// when the stream allocated the block, and is empty when the consumer supplied it; its deleter
// must match the allocation.
BufferObject::BufferObject(uint8_t* mem, size_t bytes, void* userPointer,
                           std::unique_ptr<uint8_t, void (*)(void*)> owned)
    : Module(Type::Buffer)
    , memory(mem)
    , size(bytes)
    , user(userPointer)
    , owned_(std::move(owned)) {}

// Keeps the camera itself but refers to the device through `device`, which has to be locked before
// use, so the stream can outlive its device; CheckUsable tests for that.
DataStreamModule::DataStreamModule(std::string id, uint32_t index, std::shared_ptr<DeviceModule> parentDevice)
    : Module(Type::DataStream)
    , device(parentDevice)
    , id_(std::move(id))
    , index_(index)
    , camera_(parentDevice->camera())
    , space_(StreamHeader(), std::string(kVariant.id) + "_DataStream", kModuleDescriptionAddress) {
    std::lock_guard<std::recursive_mutex> lock(space_.mutex());
    BuildStreamTable(space_.table());
    // Makes this object the one whose BeforeRead refreshes the live counters of the register
    // space.
    space_.SetBehaviour(this);
    space_.Build(kModuleFeatureBase);
    space_.SetString("StreamID", id_);
    const std::string tl = camera_->identity().tlType;
    // 1 stands for GEV, 2 for U3V and 3 for any other transport layer.
    space_.SetInt("StreamType", tl == "GEV" ? 1 : (tl == "U3V" ? 2 : 3));
}

// The camera's engine holds a plain pointer while the stream is attached.
DataStreamModule::~DataStreamModule() {
    camera_->engine().Detach(this);
}

PortIdentity DataStreamModule::Identity() {
    return {id_,
            kVariant.vendor,
            kVariant.model,
            camera_->identity().tlType,
            "TLDataStream",
            kVariant.version,
            "StreamPort"};
}

// Fails both when the device object is gone and when it still exists but is marked lost.
void DataStreamModule::CheckUsable() {
    auto dev = device.lock();
    if (!dev || dev->lost)
        Fail(GenTL::GC_ERR_INVALID_HANDLE, "the stream's device was lost");
}

// Copies the live counters into their registers just before they are read, so nothing has to
// update registers while frames arrive. Rows with other ids keep their stored value.
void DataStreamModule::BeforeRead(RegisterSpace& r, const FeatureDef& row, uint32_t) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (row.id == "StreamAnnouncedBufferCount")
        r.SetInt(row, int64_t(announced_.size()), 0);
    else if (row.id == "StreamDeliveredFrameCount")
        r.SetInt(row, int64_t(delivered_), 0);
    else if (row.id == "StreamLostFrameCount")
        r.SetInt(row, int64_t(underrun_), 0);
    else if (row.id == "StreamStartedFrameCount")
        r.SetInt(row, int64_t(started_), 0);
    else if (row.id == "StreamIsGrabbing")
        r.SetInt(row, grabbing_ ? 1 : 0, 0);
}

size_t DataStreamModule::PayloadSize() const {
    return camera_->PayloadSize();
}

// Items that the GenTL version or the variant does not offer break out of the switch and end in
// the same error as an unknown command.
InfoValue DataStreamModule::Info(GenTL::STREAM_INFO_CMD cmd) {
    std::lock_guard<std::mutex> lock(mutex_);
    switch (cmd) {
    case GenTL::STREAM_INFO_ID:
        return InfoValue::String(id_);
    case GenTL::STREAM_INFO_NUM_DELIVERED:
        return InfoValue::UInt64(delivered_);
    case GenTL::STREAM_INFO_NUM_UNDERRUN:
        return InfoValue::UInt64(underrun_);
    case GenTL::STREAM_INFO_NUM_ANNOUNCED:
        return InfoValue::SizeT(announced_.size());
    case GenTL::STREAM_INFO_NUM_QUEUED:
        return InfoValue::SizeT(input_.size());
    case GenTL::STREAM_INFO_NUM_AWAIT_DELIVERY:
        return InfoValue::SizeT(output_.size());
    case GenTL::STREAM_INFO_NUM_STARTED:
        return InfoValue::UInt64(started_);
    case GenTL::STREAM_INFO_PAYLOAD_SIZE:
        return InfoValue::SizeT(PayloadSize());
    case GenTL::STREAM_INFO_IS_GRABBING:
        return InfoValue::Bool8(grabbing_);
    case GenTL::STREAM_INFO_DEFINES_PAYLOADSIZE:
        return InfoValue::Bool8(false); // the camera's PayloadSize decides
    case GenTL::STREAM_INFO_TLTYPE:
        return InfoValue::String(camera_->identity().tlType);
    case GenTL::STREAM_INFO_NUM_CHUNKS_MAX:
    case GenTL::STREAM_INFO_BUF_ANNOUNCE_MIN:
    case GenTL::STREAM_INFO_BUF_ALIGNMENT:
        // These three items exist from GenTL 1.3 on.
        if (!AtLeast(1, 3))
            break;
        return InfoValue::SizeT(cmd == GenTL::STREAM_INFO_NUM_CHUNKS_MAX     ? kChunkKinds
                                : cmd == GenTL::STREAM_INFO_BUF_ANNOUNCE_MIN ? 1
                                                                             : kAlignment);
    case GenTL::STREAM_INFO_NUM_PENDING:
        // A buffer being filled has left input_ but is still pending: with 3 queued and 1 filling,
        // NUM_QUEUED gives 3 and this gives 4.
        if (kVariant.maker)
            return InfoValue::SizeT(input_.size() + filling_);
        break;
    case GenTL::STREAM_INFO_NUM_ANNOUNCE_MAX:
        if (kVariant.maker)
            return InfoValue::SizeT(kMaxAnnounced);
        break;
    case GenTL::STREAM_INFO_SCPS:
        if (kVariant.maker) {
            if (!camera_->identity().IsGigE())
                Fail(GenTL::GC_ERR_NOT_AVAILABLE, "a GigE Vision item of a stream that is not GigE Vision");
            return InfoValue::UInt32(uint32_t(camera_->registers().GetInt("GevSCPSPacketSize")));
        }
        break;
    default:
        break;
    }
    Fail(GenTL::GC_ERR_NOT_IMPLEMENTED, "STREAM_INFO_CMD " + std::to_string(cmd) + " is not available");
}

void DataStreamModule::SetParam(uint32_t item, const GenTL::INFO_DATATYPE* type, const void* value,
                                size_t size) {
    // Resetting the statistics is the one item that can be set. Writing false is accepted and
    // changes nothing.
    if (item != GenTL::STREAM_INFO_DO_RESET_STATISTICS)
        Fail(GenTL::GC_ERR_NOT_IMPLEMENTED, "STREAM_INFO_CMD " + std::to_string(item) + " cannot be set");
    if (ReadSetValue(value, size, 1, type, GenTL::INFO_DATATYPE_BOOL8) == 0)
        return;
    std::lock_guard<std::mutex> lock(mutex_);
    delivered_ = underrun_ = started_ = 0;
}

// Takes the consumer's memory, or allocates its own when `allocate` is set, and registers it as a
// new Idle buffer. Announcing does not queue it.
std::shared_ptr<BufferObject> DataStreamModule::Announce(uint8_t* memory, size_t size, void* user,
                                                         bool allocate) {
    if (size == 0)
        Fail(GenTL::GC_ERR_INVALID_PARAMETER, "a buffer of 0 bytes");
    // Holds the allocation until the BufferObject takes it over, so the failures below free it by
    // themselves. It stays empty for consumer memory, which must not be freed here.
    std::unique_ptr<uint8_t, void (*)(void*)> owned(nullptr, std::free);
    if (allocate) {
        // aligned_alloc wants a multiple of the alignment: 1000 bytes become 1063 / 64 * 64 =
        // 1024. The buffer still reports the 1000 bytes asked for.
        const size_t rounded = (size + kAlignment - 1) / kAlignment * kAlignment;
        owned.reset(static_cast<uint8_t*>(std::aligned_alloc(kAlignment, rounded)));
        if (!owned)
            Fail(GenTL::GC_ERR_OUT_OF_MEMORY, "cannot allocate " + std::to_string(size) + " bytes");
        memory = owned.get();
    } else {
        RequirePointer(memory, "pBuffer");
    }
    std::lock_guard<std::mutex> lock(mutex_);
    // Checked under the same lock as the push_back, so two concurrent calls cannot both take the
    // last place.
    if (announced_.size() >= kMaxAnnounced)
        Fail(GenTL::GC_ERR_RESOURCE_EXHAUSTED,
             "the stream takes " + std::to_string(kMaxAnnounced) + " buffers");
    auto buffer = std::make_shared<BufferObject>(memory, size, user, std::move(owned));
    // The link back to the stream does not own it. The stream owns the buffer through announced_,
    // and an owning link would keep both alive for good.
    buffer->stream = std::static_pointer_cast<DataStreamModule>(shared_from_this());
    announced_.push_back(buffer);
    return buffer;
}

void DataStreamModule::Revoke(BufferObject& b, void** memory, void** user) {
    std::lock_guard<std::mutex> lock(mutex_);
    // input_ and output_ hold plain pointers and Fill writes without the lock, so a buffer in one
    // of these states must not be destroyed. Idle and Delivered buffers are in neither list.
    if (b.state == BufferObject::State::Queued || b.state == BufferObject::State::Filling ||
        b.state == BufferObject::State::Output)
        Fail(GenTL::GC_ERR_RESOURCE_IN_USE, "the buffer is queued; flush it first");
    for (auto it = announced_.begin(); it != announced_.end(); ++it) {
        if (it->get() == &b) {
            // Both results are read before the erase, which may drop the last reference to b.
            // Memory allocated by the stream is reported as null, since the consumer has nothing
            // to free.
            if (memory)
                *memory = b.IsOwned() ? nullptr : b.memory;
            if (user)
                *user = b.user;
            announced_.erase(it);
            return;
        }
    }
    Fail(GenTL::GC_ERR_INVALID_HANDLE, "the buffer is not announced on this stream");
}

// Puts an Idle or Delivered buffer at the end of the input pool. The camera is returned so that
// the caller can pass it to WakeEngine once the stream's lock is released.
std::shared_ptr<VirtualCamera> DataStreamModule::Queue(BufferObject& b, uint32_t timeoutMs) {
    {
        const auto lock = BriefLock(mutex_);
        // Checked under the lock that DeviceLost takes to set it, so no buffer can slip in after
        // the loss.
        if (failed_)
            Fail(GenTL::GC_ERR_INVALID_HANDLE, "the stream's device was lost");
        if (b.state != BufferObject::State::Idle && b.state != BufferObject::State::Delivered)
            Fail(GenTL::GC_ERR_RESOURCE_IN_USE, "the buffer is queued already");
        b.state = BufferObject::State::Queued;
        b.newData = false;
        b.info.sizeFilled = 0;
        b.timeoutMs = timeoutMs;
        // The time-out runs only while the stream acquires. A buffer queued earlier gets no
        // deadline yet; Start computes it from timeoutMs. A time-out of 0 means no limit.
        b.deadline = (timeoutMs && grabbing_) ? Clock::now() + std::chrono::milliseconds(timeoutMs)
                                              : Clock::time_point::max();
        input_.push_back(&b);
    }
    return camera_;
}

// Uses no stream state, so it needs no lock; a null camera is ignored.
void DataStreamModule::WakeEngine(const std::shared_ptr<VirtualCamera>& camera) {
    if (camera)
        camera->engine().Wake();
}

// Call with mutex_ held. The result tells whether the caller still has to call Notify on the
// event, which lets Deliver do so after unlocking. Without a registered event the buffer simply
// waits in output_ until SetNewBufferEvent posts it.
bool DataStreamModule::ToOutput(BufferObject& b) {
    b.state = BufferObject::State::Output;
    output_.push_back(&b);
    if (!newBufferEvent_)
        return false;
    EventItem item;
    item.buffer = b.handle();
    item.user = b.user;
    return newBufferEvent_->Enqueue(std::move(item));
}

// For callers that keep the lock, Flush and ExpireBuffers: posts and notifies in one step.
void DataStreamModule::ToOutputNow(BufferObject& b) {
    if (ToOutput(b))
        newBufferEvent_->Notify();
}

// Moves whole groups of buffers between the lists. A buffer in state Filling is in neither list
// and is not touched by any operation; Deliver decides where it goes.
void DataStreamModule::Flush(GenTL::ACQ_QUEUE_TYPE operation) {
    std::lock_guard<std::mutex> lock(mutex_);
    // An event names a buffer in output_. When that list is emptied its events must go too, or the
    // consumer would be handed buffers that are idle or queued again.
    auto dropEvents = [this] {
        if (newBufferEvent_)
            newBufferEvent_->RemoveIf([](const EventItem&) { return true; });
    };
    // Appends in the order of announcement. Buffers already Queued, Filling or in Output are
    // skipped, so none gets into input_ twice.
    auto idleToInput = [this] {
        for (const auto& b : announced_) {
            if (b->state == BufferObject::State::Idle || b->state == BufferObject::State::Delivered) {
                b->state = BufferObject::State::Queued;
                b->newData = false;
                b->info.sizeFilled = 0;
                input_.push_back(b.get());
            }
        }
    };
    switch (operation) {
    case GenTL::ACQ_QUEUE_INPUT_TO_OUTPUT:
        // The buffers come back unfilled: no new data.
        for (BufferObject* b : input_) {
            // sizeFilled is cleared and noNewData set so that the consumer can tell these buffers
            // from filled ones, although they arrive through the same event.
            b->newData = false;
            b->info.noNewData = true;
            b->info.sizeFilled = 0;
            ToOutputNow(*b);
        }
        // Cleared after the loop, because ToOutputNow changes only output_ and the buffer's state.
        input_.clear();
        break;
    case GenTL::ACQ_QUEUE_OUTPUT_DISCARD:
        for (BufferObject* b : output_)
            b->state = BufferObject::State::Idle;
        output_.clear();
        dropEvents();
        break;
    case GenTL::ACQ_QUEUE_ALL_TO_INPUT:
        // The output buffers become Idle first, since idleToInput picks up only Idle and Delivered
        // ones. Buffers already queued keep their places in front.
        for (BufferObject* b : output_)
            b->state = BufferObject::State::Idle;
        output_.clear();
        dropEvents();
        idleToInput();
        break;
    case GenTL::ACQ_QUEUE_UNQUEUED_TO_INPUT:
        idleToInput();
        break;
    case GenTL::ACQ_QUEUE_ALL_DISCARD:
        for (BufferObject* b : input_)
            b->state = BufferObject::State::Idle;
        for (BufferObject* b : output_)
            b->state = BufferObject::State::Idle;
        input_.clear();
        output_.clear();
        dropEvents();
        break;
    default:
        // Values from ACQ_QUEUE_CUSTOM_ID up are reserved for custom operations and count as not
        // implemented; anything else unknown is a bad parameter.
        Fail(operation >= GenTL::ACQ_QUEUE_CUSTOM_ID ? GenTL::GC_ERR_NOT_IMPLEMENTED
                                                     : GenTL::GC_ERR_INVALID_PARAMETER,
             "queue operation " + std::to_string(operation));
    }
}

// The index follows the order of announcement and is not stable: after the buffer at 1 is revoked,
// the one at 2 is found at 1.
std::shared_ptr<BufferObject> DataStreamModule::BufferAt(uint32_t index) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (index >= announced_.size())
        Fail(GenTL::GC_ERR_INVALID_INDEX,
             "buffer index " + std::to_string(index) + " of " + std::to_string(announced_.size()));
    return announced_[index];
}

std::shared_ptr<BufferObject> DataStreamModule::BufferOf(void* handle) {
    std::shared_ptr<BufferObject> b = Producer::Instance().Get<BufferObject>(handle, Module::Type::Buffer);
    // The handle may be valid and yet belong to a sibling stream, whose lists and lock are
    // different. A buffer whose stream is gone gives null here and fails as well.
    if (b->stream.lock().get() != this)
        Fail(GenTL::GC_ERR_INVALID_HANDLE, "the buffer belongs to another stream");
    return b;
}

// Registers the event or, given null, removes it. Buffers in output_ stay there in both cases.
void DataStreamModule::SetNewBufferEvent(std::shared_ptr<EventObject> event) {
    std::lock_guard<std::mutex> lock(mutex_);
    newBufferEvent_ = std::move(event);
    if (!newBufferEvent_)
        return;
    // The stream holds the event and the event holds these callbacks, so a shared pointer in them
    // would form a cycle. Each callback locks the weak one and does nothing if the stream is gone.
    std::weak_ptr<DataStreamModule> self = std::static_pointer_cast<DataStreamModule>(shared_from_this());
    newBufferEvent_->OnTaken([self](const EventItem& item) {
        if (auto s = self.lock())
            s->OnTaken(item);
    });
    // A thread waiting for a buffer calls into copy_, the object with which Fill copies the
    // frames, instead of only sleeping.
    newBufferEvent_->WhileWaiting([self]() -> size_t {
        auto s = self.lock();
        return s ? s->copy_.Help() : 0;
    });
    for (BufferObject* b : output_) { // buffers that were waiting for a consumer
        EventItem item;
        item.buffer = b->handle();
        item.user = b->user;
        newBufferEvent_->Push(std::move(item));
    }
}

// EventGetData handed the buffer to the consumer.
void DataStreamModule::OnTaken(const EventItem& item) {
    const auto lock = BriefLock(mutex_);
    // The event carries only the handle, so the buffer is looked up by it. A Flush may have
    // emptied output_ in the meantime; then there is nothing left to mark.
    auto it = std::find_if(output_.begin(), output_.end(),
                           [&](BufferObject* b) { return b->handle() == item.buffer; });
    if (it == output_.end())
        return;
    (*it)->state = BufferObject::State::Delivered;
    output_.erase(it);
}

// Resets the counters and starts the deadlines, then attaches to the engine. Buffers may be queued
// before or after this call.
void DataStreamModule::Start(uint64_t count) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (failed_)
            Fail(GenTL::GC_ERR_INVALID_HANDLE, "the stream's device was lost");
        if (grabbing_)
            Fail(GenTL::GC_ERR_RESOURCE_IN_USE, "the stream acquires already");
        if (count == 0)
            Fail(GenTL::GC_ERR_INVALID_PARAMETER, "0 buffers to acquire");
        grabbing_ = true;
        kill_ = false;
        // 0 stands for no limit from here on, which is why a count of 0 is refused above.
        toAcquire_ = count == GENTL_INFINITE ? 0 : count;
        delivered_ = underrun_ = started_ = 0;
        startedAt_ = Clock::now();
        // Buffers queued before the start got no deadline in Queue; their time-out counts from
        // now.
        for (BufferObject* b : input_) {
            if (b->timeoutMs)
                b->deadline = startedAt_ + std::chrono::milliseconds(b->timeoutMs);
        }
    }
    // Attached once the state is complete and the lock released, because the engine's calls to
    // Poll and Deliver take the same lock.
    camera_->engine().Attach(this);
}

// Returns only when no fill is running. Without `kill` the frame in progress still reaches the
// output; with it, the buffer returns to the input pool. Queued and output buffers stay where they
// are.
void DataStreamModule::Stop(bool kill) {
    {
        std::unique_lock<std::mutex> lock(mutex_);
        // Cleared before waiting, so that Deliver takes no further buffer while this waits.
        grabbing_ = false;
        kill_ = kill;
        // A buffer being filled is finished (or, killed, goes back to the input pool).
        WaitForFill(lock);
        // Can be reset here because Deliver lowers filling_ and tests kill_ under one hold of the
        // lock: once the wait is over, the fill has seen the flag.
        kill_ = false;
    }
    camera_->engine().Detach(this);
}

// Like a killing Stop, but failed_ stays set, so Queue and Start fail from then on. A fill in
// progress sees failed_ and puts its buffer back into the input pool.
void DataStreamModule::DeviceLost() {
    {
        std::unique_lock<std::mutex> lock(mutex_);
        failed_ = true;
        grabbing_ = false;
        WaitForFill(lock);
    }
    camera_->engine().Detach(this);
}

// Stops first, so that no fill writes into a buffer that is about to go. The buffers are then
// moved to a local list, which keeps them alive while their events are closed and their handles
// unregistered without the stream's lock.
void DataStreamModule::Shutdown() {
    Stop(true);
    Producer& producer = Producer::Instance();
    std::vector<std::shared_ptr<BufferObject>> buffers;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        buffers.swap(announced_);
        // These lists hold plain pointers into announced_ and must not outlast it.
        input_.clear();
        output_.clear();
        newBufferEvent_.reset();
    }
    for (const auto& b : buffers) {
        producer.CloseEvents(*b);
        producer.Unregister(*b);
    }
}

// The lock must be held on entry and is held again on return; the wait releases it so that Deliver
// can finish. fillWaiting_ tells Deliver whether anybody needs the notification.
void DataStreamModule::WaitForFill(std::unique_lock<std::mutex>& lock) {
    ++fillWaiting_;
    fillDone_.wait(lock, [this] { return filling_ == 0; });
    --fillWaiting_;
}

// Tells the engine whether the stream wants frames, has a buffer for one, and when to look again.
// It also does the work of expiring buffers.
SinkState DataStreamModule::Poll(Clock::time_point now) {
    const auto lock = BriefLock(mutex_);
    SinkState state;
    state.wantsFrames = grabbing_ && !failed_;
    // An idle or failed stream expires nothing, so time-outs take effect only during acquisition.
    if (!state.wantsFrames)
        return state;
    // Must come before the next line, as it can empty input_.
    state.nextDeadline = ExpireBuffers(now);
    state.hasQueuedBuffer = !input_.empty();
    return state;
}

// Call with mutex_ held. Returns the earliest deadline still ahead, or max if there is none. At
// time 100 with deadlines 90, 150 and 120, the first buffer goes to the output and 120 is
// returned.
Clock::time_point DataStreamModule::ExpireBuffers(Clock::time_point now) {
    Clock::time_point next = Clock::time_point::max();
    for (auto it = input_.begin(); it != input_.end();) {
        BufferObject* b = *it;
        // Buffers without a time-out have the deadline max and so stay queued. A deadline equal to
        // now has expired.
        if (b->deadline > now) {
            next = std::min(next, b->deadline);
            ++it;
            continue;
        }
        // Not filled within its time-out: back to the consumer, empty, marked.
        it = input_.erase(it);
        b->newData = false;
        // Replaces the whole block, so that nothing of an earlier frame shows up beside the
        // time-out mark.
        b->info = GenTL::ZK_BUFFER_INFO_FULL{};
        b->info.timedOut = true;
        b->info.noNewData = true;
        b->info.userPointer.p = b->user;
        b->info.base.p = b->memory;
        b->deadline = Clock::time_point::max();
        ToOutputNow(*b);
    }
    return next;
}

// Takes the stream's lock twice: to take a buffer, and to hand it over.
void DataStreamModule::Deliver(const Frame& frame) {
    BufferObject* b = nullptr;
    bool streaming = false;
    {
        const auto lock = BriefLock(mutex_);
        // Tested again here because a Stop may have come between the engine's Poll and this call.
        // Such a frame is dropped without being counted.
        if (!grabbing_ || failed_)
            return;
        if (input_.empty()) {
            ++underrun_; // no buffer for this frame: it is lost
            return;
        }
        b = input_.front();
        input_.erase(input_.begin());
        // The Filling state makes Queue and Revoke refuse the buffer, and filling_ makes Stop
        // wait; together they allow the copy below to run unlocked.
        b->state = BufferObject::State::Filling;
        ++filling_;
        ++started_;
        // Chosen under the lock, since it reads announced_.
        streaming = StreamFrameCopies(frame.format->imageBytes, announced_.size());
    }
    Fill(*b, frame, streaming); // the buffer is ours while it is Filling; no lock needed
    std::shared_ptr<EventObject> wake;
    {
        const auto lock = BriefLock(mutex_);
        StoreFill(*b, frame);
        // The waiter cannot run before this lock is released, so it finds the buffer already in
        // its final list.
        --filling_;
        if (fillWaiting_ > 0)
            fillDone_.notify_all();
        // The buffer returns to the front, the place it was taken from. The frame counts in
        // started_ but not in delivered_.
        if (kill_ || failed_) {
            b->state = BufferObject::State::Queued; // a killed fill goes back to the input pool
            input_.insert(input_.begin(), b);
            return;
        }
        b->everFilled = true;
        b->newData = true;
        b->deadline = Clock::time_point::max();
        // A shared copy is kept, because newBufferEvent_ may be replaced or reset as soon as the
        // lock is released.
        if (ToOutput(*b))
            wake = newBufferEvent_;
        ++delivered_;
        // After Start(3) the third delivery clears grabbing_ and the next Poll reports that no
        // frames are wanted. An unlimited stream has toAcquire_ 0 and skips this.
        if (toAcquire_ && delivered_ >= toAcquire_)
            grabbing_ = false; // iNumToAcquire buffers delivered: the stream stops by itself
    }
    // Woken after the lock is released: the consumer's first call takes it.
    if (wake)
        wake->Notify();
}

// Writes one frame into a buffer and describes it. Multi-part buffers hold
// the image, then the Mono8 copy, then the JPEG; chunk mode appends the
// chunk trailer after them. What describes the buffer goes to fill_, for
// StoreFill.
void DataStreamModule::Fill(BufferObject& b, const Frame& frame, bool streaming) {
    const FrameFormat& f = *frame.format;
    // Below GenTL 1.5 there are no parts, so the second image and the JPEG are left out and only
    // the main image is written.
    const bool multiPart = AtLeast(1, 5) && (f.secondImage || f.jpeg);
    struct Piece {
        const uint8_t* data;
        size_t size;
        uint64_t dataType, format;
        uint32_t width, height;
    };
    // At most three pieces: held in place, so a frame allocates nothing here.
    Piece pieceArray[3];
    size_t pieceCount = 0;
    pieceArray[pieceCount++] = {f.image->data(), f.imageBytes, GenTL::PART_DATATYPE_2D_IMAGE,
                                f.pixelFormat,   f.width,      f.height};
    // Declared out here because a piece points into it until the copy loop is done.
    std::vector<uint8_t> jpeg;
    if (multiPart && f.secondImage)
        pieceArray[pieceCount++] = {f.second->data(), f.second->size(), GenTL::PART_DATATYPE_2D_IMAGE,
                                    0x01080001,       f.width,          f.height};
    if (multiPart && f.jpeg) {
        jpeg = FrameJpeg(frame.frameId);
        pieceArray[pieceCount++] = {jpeg.data(), jpeg.size(), GenTL::PART_DATATYPE_JPEG,
                                    0,           kJpegSide,   kJpegSide};
    }
    const Piece* const pieces = pieceArray;
    size_t imageArea = 0;
    for (size_t i = 0; i < pieceCount; ++i)
        imageArea += pieces[i].size;
    // The vectors of fill_ are reused from frame to frame and may hold what StoreFill swapped out
    // of another buffer, so they are cleared before use.
    std::vector<uint8_t>& trailer = fill_.trailer;
    trailer.clear();
    fill_.chunks.clear();
    if (f.chunkMode)
        ChunkTrailer(frame, imageArea, trailer, fill_.chunks);
    const size_t total = imageArea + trailer.size();

    // Copy what fits; an incomplete frame brings half of its image.
    size_t budget = std::min(total, b.size);
    const bool incomplete = frame.fault == FrameFault::Incomplete;
    // Half of the main image is the limit, so an incomplete frame brings neither later parts nor a
    // trailer.
    if (incomplete)
        budget = std::min(budget, f.imageBytes / 2);
    size_t at = 0;
    std::vector<GenTL::ZK_BUFFER_PART_INFO_FULL>& parts = fill_.parts;
    parts.clear();
    for (size_t i = 0; i < pieceCount; ++i) {
        const Piece& p = pieces[i];
        // The test avoids unsigned wrap-around once `at` is past the budget. With parts of 1000
        // bytes each and a budget of 1500, the first gets 1000, the second 500 and a third 0.
        const size_t n = std::min(p.size, budget > at ? budget - at : 0);
        if (n)
            copy_.Copy(b.memory + at, p.data, n, streaming);
        if (multiPart) {
            GenTL::ZK_BUFFER_PART_INFO_FULL part{};
            part.base.p = b.memory + at;
            part.dataSize = p.size;
            part.dataType = p.dataType;
            part.dataFormat = p.format;
            part.dataFormatNamespace = GenTL::PIXELFORMAT_NAMESPACE_PFNC_32BIT;
            part.width = p.width;
            part.height = p.height;
            // Rows in proportion to the bytes copied: 500 of 1000 bytes at height 100 give 50. An
            // empty piece takes the first branch, so the division never sees a size of 0.
            part.deliveredImageHeight = n == p.size ? p.height : (p.width ? n * p.height / p.size : 0);
            parts.push_back(part);
        }
        // Advances by the full size, not by n, so each part keeps its position in the complete
        // layout even when the copy is cut short.
        at += p.size;
    }
    // Done after the image copy, which would overwrite it. It replaces pixel data, in the host's
    // byte order, and is skipped if fewer than 8 bytes were written.
    if (budget >= 8) { // the frame number in the image's first 8 bytes
        const uint64_t id = frame.frameId;
        std::memcpy(b.memory, &id, 8);
    }
    // The trailer comes last, and may itself be cut when the buffer ends inside it.
    if (!trailer.empty() && budget > imageArea)
        std::memcpy(b.memory + imageArea, trailer.data(), std::min(trailer.size(), budget - imageArea));
    const size_t filled = budget;

    const bool tooSmall = total > b.size;
    GenTL::ZK_BUFFER_INFO_FULL& info = fill_.info;
    info = GenTL::ZK_BUFFER_INFO_FULL{};
    // Two causes set this flag: a simulated transfer fault and a buffer smaller than the payload.
    // bufferTooSmall tells them apart.
    info.isIncomplete = incomplete || tooSmall;
    info.sizeFilled = filled;
    info.frameID = frame.frameId;
    // Rounds up to whole packets: 10000 image bytes with a budget of 5000 and a packet payload of
    // 1500 give (5000 + 1499) / 1500 = 4. A format without packets has packetPayload 0 and is
    // skipped.
    if (incomplete && f.packetPayload)
        info.numPacketsMissing = (f.imageBytes - budget + f.packetPayload - 1) / f.packetPayload;
    if (frame.fault == FrameFault::Resend)
        info.numPacketsRecovered = info.numResendRequests = frame.faultValue;
    info.packetPayloadSize = f.packetPayload;
    info.pixelFormatNamespace = GenTL::PIXELFORMAT_NAMESPACE_PFNC_32BIT;
    info.pixelFormat = f.pixelFormat;
    info.timestamp = frame.timestampTicks;
    // Chunk data on producers before GenTL 1.4 is a payload of its own type.
    const bool chunkPayload = f.chunkMode && !AtLeast(1, 4);
    // The two special types cannot compete: multi-part needs at least GenTL 1.5, the chunk type a
    // version below 1.4. Otherwise chunk data shows only in containsChunkData.
    info.payloadType = multiPart
                           ? GenTL::PAYLOAD_TYPE_MULTI_PART
                           : (chunkPayload ? GenTL::PAYLOAD_TYPE_CHUNK_DATA : GenTL::PAYLOAD_TYPE_IMAGE);
    info.xOffset = f.offsetX;
    info.yOffset = f.offsetY;
    info.width = f.width;
    info.height = f.height;
    info.userPointer.p = b.user;
    info.base.p = b.memory;
    info.frameCorrupt = frame.fault == FrameFault::Corrupt ? 1 : 0;
    info.deliveredChunkPayloadSize = f.chunkMode ? filled : 0;
    info.bufferTooSmall = tooSmall;
    info.containsChunkData = f.chunkMode;
    // The size of the whole payload, even if less was written; sizeFilled holds what is really in
    // the buffer.
    info.dataSize = total;
    info.imagePresent = true;
    info.chunkLayoutID = f.chunkMode ? f.chunkLayoutId : 0;
}

// Locked. The vectors are swapped, not copied: each keeps its capacity for
// the next frame.
void DataStreamModule::StoreFill(BufferObject& b, const Frame& frame) {
    b.info = fill_.info;
    b.timestampNs = frame.timestampNs;
    b.payloadType = fill_.info.payloadType;
    b.dataSize = fill_.info.dataSize;
    // If the camera gives out no descriptors, the trailer is still in the buffer's memory but
    // ChunkData reports 0 chunks. Clearing drops those of an earlier frame.
    if (frame.format->chunkMode && camera_->ChunkDescriptors())
        b.chunks.swap(fill_.chunks);
    else
        b.chunks.clear();
    b.parts.swap(fill_.parts);
}

// Asks whether the buffer has ever been filled, not whether its data is new: a buffer queued again
// still passes. Call with mutex_ held.
void DataStreamModule::RequireFilled(const BufferObject& b, GenTL::BUFFER_INFO_CMD cmd) const {
    if (!b.everFilled)
        Fail(GenTL::GC_ERR_NO_DATA,
             "BUFFER_INFO_CMD " + std::to_string(cmd) + ": the buffer was never filled");
}

// Answers from what StoreFill saved, in blocks by GenTL version and variant. A command that its
// block does not offer falls through to the error at the end.
InfoValue DataStreamModule::BufferInfo(BufferObject& b, GenTL::BUFFER_INFO_CMD cmd) {
    const auto lock = BriefLock(mutex_);
    const GenTL::ZK_BUFFER_INFO_FULL& i = b.info;
    using S = BufferObject::State;
    switch (cmd) {
    case GenTL::BUFFER_INFO_BASE:
        return InfoValue::Pointer(b.memory);
    case GenTL::BUFFER_INFO_SIZE:
        return InfoValue::SizeT(b.size);
    case GenTL::BUFFER_INFO_USER_PTR:
        return InfoValue::Pointer(b.user);
    case GenTL::BUFFER_INFO_NEW_DATA:
        return InfoValue::Bool8(b.newData);
    case GenTL::BUFFER_INFO_IS_QUEUED:
        // A filled buffer counts as queued until the consumer has taken its event; only then does
        // OnTaken make it Delivered.
        return InfoValue::Bool8(b.state == S::Queued || b.state == S::Output);
    case GenTL::BUFFER_INFO_IS_ACQUIRING:
        return InfoValue::Bool8(b.state == S::Filling);
    case GenTL::BUFFER_INFO_TLTYPE:
        return InfoValue::String(camera_->identity().tlType);
    case GenTL::BUFFER_INFO_SIZE_FILLED:
        return InfoValue::SizeT(i.sizeFilled);
    case GenTL::BUFFER_INFO_IS_INCOMPLETE:
        RequireFilled(b, cmd);
        return InfoValue::Bool8(i.isIncomplete);
    case GenTL::BUFFER_INFO_TIMESTAMP:
        RequireFilled(b, cmd);
        return InfoValue::UInt64(i.timestamp);
    default:
        break;
    }
    if (cmd >= GenTL::BUFFER_INFO_WIDTH && cmd <= GenTL::BUFFER_INFO_FILENAME && AtLeast(1, 2)) {
        if (cmd == GenTL::BUFFER_INFO_FILENAME)
            Fail(GenTL::GC_ERR_NOT_AVAILABLE, "the payload is no file");
        RequireFilled(b, cmd);
        switch (cmd) {
        case GenTL::BUFFER_INFO_WIDTH:
            return InfoValue::SizeT(i.width);
        case GenTL::BUFFER_INFO_HEIGHT:
            return InfoValue::SizeT(i.height);
        case GenTL::BUFFER_INFO_XOFFSET:
            return InfoValue::SizeT(i.xOffset);
        case GenTL::BUFFER_INFO_YOFFSET:
            return InfoValue::SizeT(i.yOffset);
        case GenTL::BUFFER_INFO_XPADDING:
            return InfoValue::SizeT(i.xPadding);
        case GenTL::BUFFER_INFO_YPADDING:
            return InfoValue::SizeT(i.yPadding);
        case GenTL::BUFFER_INFO_FRAMEID:
            return InfoValue::UInt64(i.frameID);
        case GenTL::BUFFER_INFO_IMAGEPRESENT:
            return InfoValue::Bool8(i.imagePresent);
        case GenTL::BUFFER_INFO_IMAGEOFFSET:
            return InfoValue::SizeT(i.imageOffset);
        case GenTL::BUFFER_INFO_PAYLOADTYPE:
            return InfoValue::SizeT(b.payloadType);
        case GenTL::BUFFER_INFO_PIXELFORMAT:
            return InfoValue::UInt64(i.pixelFormat);
        case GenTL::BUFFER_INFO_PIXELFORMAT_NAMESPACE:
            return InfoValue::UInt64(i.pixelFormatNamespace);
        case GenTL::BUFFER_INFO_DELIVERED_IMAGEHEIGHT: {
            // Bits 16 to 23 of a PFNC pixel format hold the bits per pixel: 0x01080001 gives 8, so
            // a width of 640 makes a line of 640 bytes and 10000 filled bytes count as 15 rows.
            // The cap below is needed because the filled size can include more than the image.
            const size_t line = i.width ? size_t(i.width) * ((i.pixelFormat >> 16) & 255) / 8 : 0;
            const size_t height = i.height, filled = i.sizeFilled; // copies: the block is packed
            return InfoValue::SizeT(line ? std::min(height, filled / line) : 0);
        }
        case GenTL::BUFFER_INFO_DELIVERED_CHUNKPAYLOADSIZE:
            return InfoValue::SizeT(i.deliveredChunkPayloadSize);
        case GenTL::BUFFER_INFO_CHUNKLAYOUTID:
            return InfoValue::UInt64(i.chunkLayoutID);
        default:
            break;
        }
    }
    if (cmd >= GenTL::BUFFER_INFO_PIXEL_ENDIANNESS && cmd <= GenTL::BUFFER_INFO_CONTAINS_CHUNKDATA &&
        AtLeast(1, 4)) {
        RequireFilled(b, cmd);
        switch (cmd) {
        case GenTL::BUFFER_INFO_PIXEL_ENDIANNESS:
            return InfoValue::Int32(GenTL::PIXELENDIANNESS_LITTLE);
        case GenTL::BUFFER_INFO_DATA_SIZE:
            return InfoValue::SizeT(b.dataSize);
        case GenTL::BUFFER_INFO_TIMESTAMP_NS:
            return InfoValue::UInt64(b.timestampNs);
        case GenTL::BUFFER_INFO_DATA_LARGER_THAN_BUFFER:
            return InfoValue::Bool8(i.bufferTooSmall);
        case GenTL::BUFFER_INFO_CONTAINS_CHUNKDATA:
            return InfoValue::Bool8(i.containsChunkData);
        default:
            break;
        }
    }
    if (kVariant.maker) {
        switch (cmd) {
        case GenTL::BUFFER_INFO_FULL: {
            // Works on a copy, so the stored block stays as it was. The three fields are set from
            // the buffer itself, because this command is also answered for a buffer that was never
            // filled.
            GenTL::ZK_BUFFER_INFO_FULL full = i;
            full.noNewData = !b.newData;
            full.userPointer.p = b.user;
            full.base.p = b.memory;
            return InfoValue::Bytes(&full, sizeof full);
        }
        case GenTL::BUFFER_INFO_NUM_PACKETS_MISSING:
            return InfoValue::UInt64(i.numPacketsMissing);
        case GenTL::BUFFER_INFO_NUM_PACKETS_RECOVERED:
            return InfoValue::UInt64(i.numPacketsRecovered);
        case GenTL::BUFFER_INFO_NUM_RETRANSMITS_ISSUED:
            return InfoValue::UInt64(i.numResendRequests);
        case GenTL::BUFFER_INFO_IS_CORRUPT:
            return InfoValue::Bool8(i.frameCorrupt != 0);
        default:
            break;
        }
    }
    Fail(GenTL::GC_ERR_NOT_IMPLEMENTED, "BUFFER_INFO_CMD " + std::to_string(cmd) + " is not available");
}

// Meant to be called twice: with null chunks it only reports the count, then it copies into an
// array of at least that size.
void DataStreamModule::ChunkData(BufferObject& b, GenTL::SINGLE_CHUNK_DATA* chunks, size_t* count) {
    RequirePointer(count, "piNumChunks");
    std::lock_guard<std::mutex> lock(mutex_);
    if (!b.everFilled)
        Fail(GenTL::GC_ERR_NO_DATA, "the buffer was never filled");
    const size_t n = b.chunks.size();
    if (!chunks) {
        *count = n;
        return;
    }
    // The needed count is stored before failing, so that the caller can retry with enough room.
    if (*count < n) {
        *count = n;
        Fail(GenTL::GC_ERR_BUFFER_TOO_SMALL, "room for fewer chunks than the buffer holds");
    }
    std::copy(b.chunks.begin(), b.chunks.end(), chunks);
    *count = n;
}

// 0 for a filled buffer that is not multi-part, since Fill records parts only for multi-part
// payloads.
uint32_t DataStreamModule::PartCount(BufferObject& b) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!b.everFilled)
        Fail(GenTL::GC_ERR_NO_DATA, "the buffer was never filled");
    return uint32_t(b.parts.size());
}

InfoValue DataStreamModule::PartInfo(BufferObject& b, uint32_t part, GenTL::BUFFER_PART_INFO_CMD cmd) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!b.everFilled)
        Fail(GenTL::GC_ERR_NO_DATA, "the buffer was never filled");
    // For a buffer without parts this refuses every index, 0 included.
    if (part >= b.parts.size())
        Fail(GenTL::GC_ERR_INVALID_INDEX,
             "part " + std::to_string(part) + " of " + std::to_string(b.parts.size()));
    const GenTL::ZK_BUFFER_PART_INFO_FULL& p = b.parts[part];
    switch (cmd) {
    case GenTL::BUFFER_PART_INFO_BASE:
        return InfoValue::Pointer(p.base.p);
    case GenTL::BUFFER_PART_INFO_DATA_SIZE:
        return InfoValue::SizeT(p.dataSize);
    case GenTL::BUFFER_PART_INFO_DATA_TYPE:
        return InfoValue::SizeT(p.dataType);
    case GenTL::BUFFER_PART_INFO_DATA_FORMAT:
        return InfoValue::UInt64(p.dataFormat);
    case GenTL::BUFFER_PART_INFO_DATA_FORMAT_NAMESPACE:
        return InfoValue::UInt64(p.dataFormatNamespace);
    case GenTL::BUFFER_PART_INFO_WIDTH:
        return InfoValue::SizeT(p.width);
    case GenTL::BUFFER_PART_INFO_HEIGHT:
        return InfoValue::SizeT(p.height);
    case GenTL::BUFFER_PART_INFO_XOFFSET:
        return InfoValue::SizeT(p.xOffset);
    case GenTL::BUFFER_PART_INFO_YOFFSET:
        return InfoValue::SizeT(p.yOffset);
    case GenTL::BUFFER_PART_INFO_XPADDING:
        return InfoValue::SizeT(p.xPadding);
    case GenTL::BUFFER_PART_INFO_SOURCE_ID:
        return InfoValue::UInt64(p.sourceID);
    case GenTL::BUFFER_PART_INFO_DELIVERED_IMAGEHEIGHT:
        return InfoValue::SizeT(p.deliveredImageHeight);
    case GenTL::BUFFER_PART_INFO_FULL:
        if (kVariant.maker)
            return InfoValue::Bytes(&p, sizeof p);
        break;
    default:
        break;
    }
    Fail(GenTL::GC_ERR_NOT_IMPLEMENTED, "BUFFER_PART_INFO_CMD " + std::to_string(cmd) + " is not available");
}

} // namespace zksim
