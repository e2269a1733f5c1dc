// Data streams: the consumer loop (announce, queue, start, wait for new
// buffers, read their information, requeue, stop, flush, revoke), the test
// pattern in every pixel format, acquisition modes, triggers, chunk data,
// multi-part buffers and the camera's own events.
#include "StreamRig.h"

#include "simproducer/TestPattern.h"

#include <algorithm>
#include <map>
#include <thread>

namespace zktest {
namespace {

using namespace GenTL;

// Drives a simulated GenTL producer through the StreamRig helper and checks what it delivers:
// handles, info items, image bytes, chunks, parts and events. A test sets camera features first,
// then announces buffers, starts, takes buffers with Next and reads them before requeueing or
// stopping, because payload size and format are fixed by the features in force at start. Expected
// image bytes are recomputed here from the pixel position, with local decoders that do not share
// code with the producer. Sim owns the loaded producer and its control interface, and StreamRig
// holds the open stream, so a Sim has to outlive its rig.
constexpr const char* kU3V = "U3V0";

// The maker producer's standard camera, delivering as fast as buffers come.
class Streams : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture object for each test, so every test here starts with its own
    // Sim and features set by one test do not reach the next.
    Sim sim;
    // Runs before the test body, so the option is in place before a StreamRig opens the camera.
    void SetUp() override { sim.ctl.Call(sim.ctl.SetCameraOption, kMakerStdCamera, "Unlimited", "1"); }
};

// Walks a stream through its whole life. The checks inside the loop rely on the buffer being out
// of the queue, and the requeue at the end of each round is what lets twelve frames pass through
// four buffers.
TEST_F(Streams, ConsumerLoopDeliversNumberedFramesWithThePattern) {
    StreamRig rig(sim, kU3V, kMakerStdCamera);
    const size_t payload = rig.PayloadSize();
    // Mono8 takes one byte per pixel, so the payload is 640 * 480 = 307200 bytes. This is an
    // assertion because the fixed offsets used below would otherwise point at the wrong pixels.
    ASSERT_EQ(payload, 640u * 480u) << "Mono8 640 x 480";
    rig.Buffers(4);
    rig.Start();
    uint64_t lastNs = 0;
    for (uint64_t frame = 1; frame <= 12; ++frame) {
        const BUFFER_HANDLE b = rig.Next();
        ASSERT_NE(b, nullptr) << "frame " << frame;
        EXPECT_EQ(uint64_t(rig.Item(b, BUFFER_INFO_FRAMEID)), frame) << "frames come in order, none lost";
        EXPECT_EQ(rig.Stamp(b), frame) << "the image carries its frame number";
        EXPECT_EQ(rig.Item(b, BUFFER_INFO_NEW_DATA), 1);
        EXPECT_EQ(rig.Item(b, BUFFER_INFO_IS_QUEUED), 0) << "delivered buffers belong to the consumer";
        EXPECT_EQ(rig.Item(b, BUFFER_INFO_IS_INCOMPLETE), 0);
        EXPECT_EQ(size_t(rig.Item(b, BUFFER_INFO_SIZE_FILLED)), payload);
        EXPECT_EQ(rig.Item(b, BUFFER_INFO_WIDTH), 640);
        EXPECT_EQ(rig.Item(b, BUFFER_INFO_HEIGHT), 480);
        EXPECT_EQ(rig.Item(b, BUFFER_INFO_PIXELFORMAT), 0x01080001);
        EXPECT_EQ(rig.Item(b, BUFFER_INFO_PIXELFORMAT_NAMESPACE), PIXELFORMAT_NAMESPACE_PFNC_32BIT);
        EXPECT_EQ(rig.Item(b, BUFFER_INFO_PAYLOADTYPE), PAYLOAD_TYPE_IMAGE);
        EXPECT_EQ(rig.Item(b, BUFFER_INFO_IMAGEPRESENT), 1);
        EXPECT_EQ(rig.Item(b, BUFFER_INFO_IMAGEOFFSET), 0);
        EXPECT_EQ(rig.Item(b, BUFFER_INFO_CONTAINS_CHUNKDATA), 0);
        EXPECT_EQ(rig.Item(b, BUFFER_INFO_DELIVERED_IMAGEHEIGHT), 480);
        // The index is looked up by handle instead of being derived from the frame number, so the
        // test does not depend on the order in which buffers are reused. It then ties the handle
        // to its announced memory and user pointer.
        const size_t index =
            size_t(std::find(rig.buffers.begin(), rig.buffers.end(), b) - rig.buffers.begin());
        EXPECT_EQ(rig.Item(b, BUFFER_INFO_USER_PTR), int64_t(0x1000 + index))
            << "the pointer given at announce";
        EXPECT_EQ(rig.Item(b, BUFFER_INFO_BASE), int64_t(uintptr_t(rig.memory[index].data())));
        const uint64_t ns = uint64_t(rig.Item(b, BUFFER_INFO_TIMESTAMP_NS));
        EXPECT_GT(ns, lastNs) << "time stamps grow";
        lastNs = ns;
        const uint8_t* m = rig.Memory(b);
        for (uint32_t x : {0u, 1u, 17u, 639u})
            EXPECT_EQ(m[640 + x], uint8_t(x + 2)) << "Mono8 pattern (x + 2y) on line 1, column " << x;
        // The last line shows that the whole image was written: 5 + 2 * 479 = 963, stored as 195.
        EXPECT_EQ(m[479 * 640 + 5], uint8_t(5 + 2 * 479));
        // Requeueing comes last because it hands the buffer back to the producer, which may then
        // overwrite both the image and its information.
        ASSERT_EQ(sim.gentl.DSQueueBuffer(rig.ds, b), GC_ERR_SUCCESS);
    }
    EXPECT_GE(rig.Stream(STREAM_INFO_NUM_DELIVERED), 12u);
    EXPECT_EQ(rig.Stream(STREAM_INFO_NUM_UNDERRUN), 0u) << "as fast as buffers come: nothing is lost";
    EXPECT_EQ(rig.Stream(STREAM_INFO_NUM_ANNOUNCED), 4u);
    EXPECT_EQ(rig.Stream(STREAM_INFO_IS_GRABBING), 1u);
    rig.Stop();
    EXPECT_EQ(rig.Stream(STREAM_INFO_IS_GRABBING), 0u);
    // After the stop, buffers may still lie in the input pool or wait in the output queue. The
    // flush takes them out of both; without it the revocations below could fail with
    // GC_ERR_RESOURCE_IN_USE.
    ASSERT_EQ(sim.gentl.DSFlushQueue(rig.ds, ACQ_QUEUE_ALL_DISCARD), GC_ERR_SUCCESS);
    for (size_t i = 0; i < rig.buffers.size(); ++i) {
        void* mem = nullptr;
        void* user = nullptr;
        // Revoking returns the two pointers given at announce, which is how a consumer finds the
        // memory it has to free.
        ASSERT_EQ(sim.gentl.DSRevokeBuffer(rig.ds, rig.buffers[i], &mem, &user), GC_ERR_SUCCESS);
        EXPECT_EQ(mem, rig.memory[i].data());
        EXPECT_EQ(user, reinterpret_cast<void*>(uintptr_t(0x1000 + i)));
    }
    // The handles are invalid once revoked, so the list is emptied to keep the rig from using them
    // again.
    rig.buffers.clear();
    EXPECT_TRUE(rig.GuardsIntact());
    EXPECT_EQ(sim.gentl.DSClose(rig.ds), GC_ERR_SUCCESS);
}

// Buffers the producer allocates, and what a stream tells about itself and
// its buffers by index; a delivered buffer waits in the event queue until
// the consumer takes it, and cannot be revoked before.
TEST_F(Streams, AllocatedBuffersAndHandles) {
    // Uses the producer's own allocation instead of rig.Buffers, so the rig has no memory of its
    // own to look at and the image address has to come from BUFFER_INFO_BASE.
    StreamRig rig(sim, kU3V, kMakerStdCamera);
    const size_t payload = rig.PayloadSize();
    BUFFER_HANDLE allocated[2] = {};
    // The address of the rig serves as the user pointer; any recognisable non-null value would do.
    // It is compared again when the buffer is revoked.
    for (BUFFER_HANDLE& b : allocated)
        ASSERT_EQ(sim.gentl.DSAllocAndAnnounceBuffer(rig.ds, payload, &rig, &b), GC_ERR_SUCCESS);
    for (uint32_t i = 0; i < 2; ++i) {
        BUFFER_HANDLE b = nullptr;
        ASSERT_EQ(sim.gentl.DSGetBufferID(rig.ds, i, &b), GC_ERR_SUCCESS);
        EXPECT_EQ(b, allocated[i]) << "announce order";
    }
    DEV_HANDLE parent = nullptr;
    ASSERT_EQ(sim.gentl.DSGetParentDev(rig.ds, &parent), GC_ERR_SUCCESS);
    EXPECT_EQ(parent, rig.dev);
    // Only the first buffer is queued, so the single frame requested below can land nowhere else.
    ASSERT_EQ(sim.gentl.DSQueueBuffer(rig.ds, allocated[0]), GC_ERR_SUCCESS);
    rig.Start(1);
    // Waits up to 200 * 5 ms, about one second, until the frame sits in the event queue. Without
    // the wait the revocation below could run while the buffer is still queued or being filled,
    // and would not test the delivered state.
    for (int i = 0; i < 200 && rig.Stream(STREAM_INFO_NUM_AWAIT_DELIVERY) == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(sim.gentl.DSRevokeBuffer(rig.ds, allocated[0], nullptr, nullptr), GC_ERR_RESOURCE_IN_USE)
        << "delivered but not yet taken";
    const BUFFER_HANDLE b = rig.Next();
    ASSERT_EQ(b, allocated[0]);
    const auto* base = reinterpret_cast<const uint8_t*>(uintptr_t(rig.Item(b, BUFFER_INFO_BASE)));
    ASSERT_NE(base, nullptr);
    uint64_t stamp = 0;
    // Copied with memcpy to read the eight stamp bytes as an integer without type punning through
    // a pointer.
    std::memcpy(&stamp, base, 8);
    EXPECT_EQ(stamp, 1u) << "the producer's memory holds the frame";
    EXPECT_EQ(base[640 + 9], uint8_t(9 + 2));
    rig.Stop();
    for (BUFFER_HANDLE h : allocated) {
        // Starts as a non-null address, so that finding nullptr afterwards proves the call wrote
        // it. The user pointer starts at null for the opposite reason.
        void* memory = &rig;
        void* user = nullptr;
        ASSERT_EQ(sim.gentl.DSRevokeBuffer(rig.ds, h, &memory, &user), GC_ERR_SUCCESS);
        EXPECT_EQ(memory, nullptr) << "the producer's own memory is not handed out";
        EXPECT_EQ(user, &rig);
    }
    EXPECT_EQ(sim.gentl.DSQueueBuffer(rig.ds, allocated[0]), GC_ERR_INVALID_HANDLE)
        << "a revoked buffer is gone";
}

// Independent decoders of the packed layouts (PFNC "p" formats are LSB
// first; GigE Vision "Packed" formats keep the high bits in whole bytes).
uint32_t Unpack(uint64_t pf, const uint8_t* line, uint32_t x) {
    // Returns the raw pixel value at column x of one line, not scaled to a common depth. The
    // caller passes the start of the line, so the packed formats rely on lines beginning on a byte
    // boundary.
    switch (pf) {
    case 0x01080001: // Mono8
    case 0x01080008:
    case 0x01080009:
    case 0x0108000A:
    case 0x0108000B:
        // The Bayer formats are read like Mono8, since the mosaic changes the meaning of a byte
        // but not its place.
        return line[x];
    case 0x01100003: // Mono10, Mono12, Mono16, BayerRG12: 16-bit little-endian words
    case 0x01100005:
    case 0x01100007:
    case 0x01100011:
        return line[2 * x] | uint32_t(line[2 * x + 1]) << 8;
    case 0x010C0047: // Mono12p, BayerRG12p
    case 0x010C0059: {
        const uint8_t* g = line + x / 2 * 3;
        // Two pixels share three bytes. An even pixel has its low eight bits in g[0] and its high
        // four in the low half of g[1]; an odd one has its low four bits in the high half of g[1]
        // and the rest in g[2]. For 641 (0x281) at x = 639 the group starts at byte 957, with 1 in
        // the high half of g[1] and 0x28 in g[2].
        return x % 2 ? (g[1] >> 4) | uint32_t(g[2]) << 4 : g[0] | uint32_t(g[1] & 0xF) << 8;
    }
    case 0x010A0046: { // Mono10p
        const uint8_t* g = line + x / 4 * 5;
        // Four pixels share five bytes. The 40 bits are gathered with the first byte lowest, then
        // pixel x % 4 is shifted down and masked. For x = 5 the group starts at byte 5 and the
        // shift is 10.
        uint64_t bits = 0;
        for (int i = 0; i < 5; ++i)
            bits |= uint64_t(g[i]) << (8 * i);
        return uint32_t(bits >> (10 * (x % 4))) & 0x3FF;
    }
    case 0x010C0004: { // Mono10Packed
        const uint8_t* g = line + x / 2 * 3;
        // The top eight bits fill g[0] or g[2], and g[1] holds the two low bits of both pixels, at
        // bits 0-1 for the even and 4-5 for the odd one. The value 641 is split into 160 and 1,
        // and 160 * 4 + 1 gives it back.
        return x % 2 ? uint32_t(g[2]) << 2 | ((g[1] >> 4) & 3) : uint32_t(g[0]) << 2 | (g[1] & 3);
    }
    case 0x010C0006: { // Mono12Packed
        const uint8_t* g = line + x / 2 * 3;
        // The same arrangement with four low bits per pixel: 0x281 is split into 0x28 in the whole
        // byte and 1 in its half of g[1]. The p format above puts the low bits first instead, so
        // the two layouts cannot stand in for each other.
        return x % 2 ? uint32_t(g[2]) << 4 | (g[1] >> 4) : uint32_t(g[0]) << 4 | (g[1] & 0xF);
    }
    }
    // A value no format of up to 16 bits can hold, so a code without a case fails the comparison
    // with the mono pattern instead of passing by chance.
    return 0xFFFFFFFF;
}

// One rig serves all formats, so each round has to end with Stop and RevokeAll before the next
// format is set. The format is locked during acquisition, and buffers sized for one format may be
// too small for the next: Mono8 needs 307200 bytes, Mono16 twice as many.
TEST_F(Streams, EveryPixelFormatRendersItsPattern) {
    struct Mono {
        const char* name;
        uint64_t code;
        // Significant bits per pixel, not storage bits: Mono10 occupies 16 bits but its values
        // wrap at 1024.
        uint32_t bits;
    } monos[] = {{"Mono8", 0x01080001, 8},         {"Mono10", 0x01100003, 10},
                 {"Mono12", 0x01100005, 12},       {"Mono16", 0x01100007, 16},
                 {"Mono10Packed", 0x010C0004, 10}, {"Mono12Packed", 0x010C0006, 12},
                 {"Mono10p", 0x010A0046, 10},      {"Mono12p", 0x010C0047, 12}};
    struct Bayer {
        const char* name;
        uint64_t code;
        const char* mosaic; // colours of (0,0) (1,0) (0,1) (1,1)
        uint32_t bits;
    } bayers[] = {{"BayerRG8", 0x01080009, "RGGB", 8},   {"BayerGR8", 0x01080008, "GRBG", 8},
                  {"BayerGB8", 0x0108000A, "GBRG", 8},   {"BayerBG8", 0x0108000B, "BGGR", 8},
                  {"BayerRG12", 0x01100011, "RGGB", 12}, {"BayerRG12p", 0x010C0059, "RGGB", 12}};
    StreamRig rig(sim, kU3V, kMakerStdCamera);
    for (const Mono& f : monos) {
        EXPECT_EQ(rig.Set("PixelFormat", f.code), GC_ERR_SUCCESS) << f.name;
        rig.Buffers(1);
        // One frame is requested, so the delivered buffer stays with the test and can still be
        // read after Stop.
        rig.Start(1);
        const BUFFER_HANDLE b = rig.Next();
        ASSERT_NE(b, nullptr) << f.name;
        rig.Stop();
        // Storage bits decide the line length: Mono10p gives 640 * 10 / 8 = 800 bytes and Mono12p
        // gives 960. A width of 640 makes the division exact for every format used here.
        const size_t line = 640 * size_t(zksim::PixelFormatBits(f.code)) / 8;
        EXPECT_EQ(uint64_t(rig.Item(b, BUFFER_INFO_SIZE_FILLED)), line * 480) << f.name;
        const uint8_t* m = rig.Memory(b);
        for (uint32_t y : {1u, 2u, 479u}) {
            // The first columns cover every position inside a two or four pixel group, and the
            // last two cover the end of the line. At (639, 479) the sum is 1597, which Mono10
            // shows as 573 and Mono8 as 61.
            for (uint32_t x : {0u, 1u, 2u, 3u, 5u, 638u, 639u})
                EXPECT_EQ(Unpack(f.code, m + y * line, x), (x + 2 * y) & ((1u << f.bits) - 1))
                    << f.name << " at " << x << "," << y;
        }
        rig.RevokeAll();
    }
    for (const Bayer& f : bayers) {
        EXPECT_EQ(rig.Set("PixelFormat", f.code), GC_ERR_SUCCESS) << f.name;
        rig.Buffers(1);
        rig.Start(1);
        const BUFFER_HANDLE b = rig.Next();
        ASSERT_NE(b, nullptr) << f.name;
        rig.Stop();
        const size_t line = 640 * size_t(zksim::PixelFormatBits(f.code)) / 8;
        const uint8_t* m = rig.Memory(b);
        // Lines 2 and 3 (line 0 holds the stamp): each colour lies in its own band.
        for (uint32_t i = 0; i < 4; ++i) {
            // Visits (4,2), (5,2), (4,3) and (5,3). Both starting coordinates are even, so i
            // matches the order of the letters in the mosaic string.
            const uint32_t x = 4 + (i & 1), y = 2 + (i >> 1);
            // Keeps the top eight bits, so that 12-bit formats are judged by the same bands as
            // 8-bit ones.
            const uint32_t v8 = Unpack(f.code, m + y * line, x) >> (f.bits - 8);
            // Red lies in 64 to 127, green in 128 to 191 and blue in 192 to 255. In BayerRG8 the
            // pixel at (4,2) should read 64 + 6 = 70, and 70 / 64 - 1 = 0 selects R.
            const char colour = "RGB"[v8 / 64 - 1];
            EXPECT_EQ(colour, f.mosaic[i]) << f.name << " at " << x << "," << y;
            // Inside its band a pixel still carries x + y modulo 64, so a shifted image is noticed
            // even when the colours happen to fit.
            EXPECT_EQ(v8 % 64, (x + y) % 64) << f.name;
        }
        rig.RevokeAll();
    }
    // RGB and YUV formats: component order as the names give it.
    struct Packed {
        const char* name;
        uint64_t code;
        // The smallest run of whole bytes that describes whole pixels. Chroma is shared inside a
        // group, so YUV data can be compared only group by group.
        uint32_t bytesPerGroup, pixelsPerGroup;
        // Expected bytes of the group starting at pixel x of line y.
        std::vector<uint8_t> (*expect)(uint32_t x, uint32_t y);
    } packed[] = {
        {"RGB8", 0x02180014, 3, 1,
         [](uint32_t x, uint32_t y) {
             return std::vector<uint8_t>{uint8_t(x), uint8_t(y), uint8_t(x + y)};
         }},
        {"BGR8", 0x02180015, 3, 1,
         [](uint32_t x, uint32_t y) {
             return std::vector<uint8_t>{uint8_t(x + y), uint8_t(y), uint8_t(x)};
         }},
        {"YUV422_8", 0x02100032, 4, 2,
         [](uint32_t x, uint32_t y) {
             // Luma is x + y for each pixel, while U = x and V = y come from the first pixel of
             // the pair. The byte order is Y, U, Y, V; the UYVY entry below holds the same values
             // in another order.
             return std::vector<uint8_t>{uint8_t(x + y), uint8_t(x), uint8_t(x + 1 + y), uint8_t(y)};
         }},
        {"YUV422_8_UYVY", 0x0210001F, 4, 2,
         [](uint32_t x, uint32_t y) {
             return std::vector<uint8_t>{uint8_t(x), uint8_t(x + y), uint8_t(y), uint8_t(x + 1 + y)};
         }},
        {"YUV411_8_UYYVYY", 0x020C001E, 6, 4,
         [](uint32_t x, uint32_t y) {
             // Four luma values share one U and one V, in the order U, Y, Y, V, Y, Y.
             return std::vector<uint8_t>{uint8_t(x), uint8_t(x + y),     uint8_t(x + 1 + y),
                                         uint8_t(y), uint8_t(x + 2 + y), uint8_t(x + 3 + y)};
         }},
    };
    for (const Packed& f : packed) {
        EXPECT_EQ(rig.Set("PixelFormat", f.code), GC_ERR_SUCCESS) << f.name;
        rig.Buffers(1);
        rig.Start(1);
        const BUFFER_HANDLE b = rig.Next();
        ASSERT_NE(b, nullptr) << f.name;
        rig.Stop();
        // Gives 1920 bytes for the RGB formats, 1280 for YUV 4:2:2 and 960 for YUV 4:1:1.
        const size_t line = 640 / f.pixelsPerGroup * f.bytesPerGroup;
        const uint8_t* m = rig.Memory(b);
        for (uint32_t y : {1u, 200u}) {
            // The columns are multiples of four, so each starts a group in every format of the
            // table. Column 636 is the last four-pixel group, which begins at byte 954 in YUV411.
            for (uint32_t x : {0u, 8u, 636u}) {
                const std::vector<uint8_t> want = f.expect(x, y);
                const uint8_t* g = m + y * line + x / f.pixelsPerGroup * f.bytesPerGroup;
                EXPECT_EQ(std::vector<uint8_t>(g, g + want.size()), want)
                    << f.name << " at " << x << "," << y;
            }
        }
        rig.RevokeAll();
    }
}

// The region of interest is read when acquisition starts: a smaller image
// showing the part of the pattern under it.
TEST_F(Streams, RegionOfInterestIsTakenAtStart) {
    StreamRig rig(sim, kU3V, kMakerStdCamera);
    ASSERT_EQ(rig.Set("Width", 320), GC_ERR_SUCCESS);
    ASSERT_EQ(rig.Set("Height", 240), GC_ERR_SUCCESS);
    ASSERT_EQ(rig.Set("OffsetX", 32), GC_ERR_SUCCESS);
    ASSERT_EQ(rig.Set("OffsetY", 10), GC_ERR_SUCCESS);
    EXPECT_EQ(rig.PayloadSize(), 320u * 240u);
    rig.Buffers(2);
    rig.Start();
    const BUFFER_HANDLE b = rig.Next();
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(rig.Item(b, BUFFER_INFO_WIDTH), 320);
    EXPECT_EQ(rig.Item(b, BUFFER_INFO_XOFFSET), 32);
    EXPECT_EQ(rig.Item(b, BUFFER_INFO_YOFFSET), 10);
    // Index 320 + 3 is column 3 of the second delivered line, which is sensor position (35, 11),
    // so the value is 35 + 22 = 57. An image rendered from its own corner would hold 5.
    EXPECT_EQ(rig.Memory(b)[320 + 3], uint8_t(32 + 3 + 2 * 11)) << "sensor coordinates";
    EXPECT_EQ(rig.Set("Width", 640), GC_ERR_ACCESS_DENIED)
        << "the format is locked while the camera acquires";
    rig.Stop();
    EXPECT_EQ(rig.Set("Width", 640), GC_ERR_SUCCESS) << "unlocked when the camera stopped";
}

TEST_F(Streams, AcquisitionModesEndTheAcquisition) {
    struct Row {
        // A frameCount of 0 leaves the feature untouched, and a streamCount of GENTL_INFINITE
        // leaves it to the camera to end the acquisition.
        uint64_t mode, frameCount, streamCount;
        uint64_t expected;
        const char* what;
    } rows[] = {
        {1, 0, GENTL_INFINITE, 1, "SingleFrame: one frame"},
        {2, 3, GENTL_INFINITE, 3, "MultiFrame: AcquisitionFrameCount frames"},
        {0, 0, 2, 2, "Continuous, but the stream asked for 2 buffers"},
    };
    for (const Row& r : rows) {
        // Each row gets its own producer, so no mode or frame count carries over. SetUp prepared
        // only the fixture's sim, hence the Unlimited option is set again here.
        Sim local;
        local.ctl.Call(local.ctl.SetCameraOption, kMakerStdCamera, "Unlimited", "1");
        StreamRig rig(local, kU3V, kMakerStdCamera);
        ASSERT_EQ(rig.Set("AcquisitionMode", r.mode), GC_ERR_SUCCESS);
        if (r.frameCount) {
            ASSERT_EQ(rig.Set("AcquisitionFrameCount", r.frameCount), GC_ERR_SUCCESS);
        }
        // Six buffers are more than any row expects, so a shortage of buffers cannot be what ends
        // the delivery.
        rig.Buffers(6);
        rig.Start(r.streamCount);
        uint64_t got = 0;
        // Waits long while frames are still due, then briefly once the expected number has
        // arrived, to show that no more follow. With three expected frames that makes three long
        // waits and one short one.
        while (BUFFER_HANDLE b = rig.Next(r.expected > got ? 5000 : 200))
            got += b != nullptr;
        EXPECT_EQ(got, r.expected) << r.what;
        // Checked before rig.Stop, which would end the grabbing anyway and hide whether the stream
        // stopped by itself.
        if (r.streamCount != GENTL_INFINITE) {
            EXPECT_EQ(rig.Stream(STREAM_INFO_IS_GRABBING), 0u) << "the stream stopped by itself";
        }
        rig.Stop();
    }
}

// Taken buffers are not requeued here. Four are enough for the two frames the test releases, so an
// empty wait means a missing trigger and not a missing buffer.
TEST_F(Streams, TriggersReleaseOneFrameEach) {
    StreamRig rig(sim, kU3V, kMakerStdCamera);
    ASSERT_EQ(rig.Set("TriggerMode", 1), GC_ERR_SUCCESS); // FrameStart, source Software
    rig.Buffers(4);
    rig.Start();
    EXPECT_EQ(rig.Next(100), nullptr) << "no trigger, no frame";
    ASSERT_EQ(rig.Set("TriggerSoftware", 1), GC_ERR_SUCCESS);
    const BUFFER_HANDLE first = rig.Next();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(rig.Next(100), nullptr) << "one frame per trigger";
    // A hardware line, fired through the control interface.
    rig.Stop();
    ASSERT_EQ(rig.Set("TriggerSource", 2), GC_ERR_SUCCESS); // Line1
    rig.Start();
    // Firing an existing line succeeds even when the camera is not listening to it; only an
    // unknown line name, tried at the end, is an error.
    ASSERT_EQ(sim.ctl.FireTrigger(kMakerStdCamera, "Line0"), 0);
    EXPECT_EQ(rig.Next(100), nullptr) << "another line triggers nothing";
    ASSERT_EQ(sim.ctl.FireTrigger(kMakerStdCamera, "Line1"), 0);
    EXPECT_NE(rig.Next(), nullptr);
    EXPECT_EQ(sim.ctl.FireTrigger(kMakerStdCamera, "Line9"), GC_ERR_INVALID_ID);
    rig.Stop();
}

// A frame period leaves frames without buffers to be lost, and shows in the
// device's time stamps.
TEST(StreamsTimed, FramePeriodAndUnderruns) {
    // Stands outside the Streams fixture because its Unlimited option makes the camera deliver as
    // fast as buffers come, which would defeat the frame rate set here.
    Sim sim;
    StreamRig rig(sim, kU3V, kMakerStdCamera);
    ASSERT_EQ(rig.Set("AcquisitionFrameRateEnable", 1), GC_ERR_SUCCESS);
    ASSERT_EQ(rig.SetDouble("AcquisitionFrameRate", 100.0), GC_ERR_SUCCESS); // 10 ms
    // With a single buffer, nothing is queued from the moment Next returns it until it is queued
    // again, so frames falling in between must be lost.
    rig.Buffers(1);
    rig.Start();
    const BUFFER_HANDLE b = rig.Next();
    ASSERT_NE(b, nullptr);
    // Read before the requeue, because the same buffer receives the next frame and its time stamp
    // is replaced.
    const uint64_t t0 = uint64_t(rig.Item(b, BUFFER_INFO_TIMESTAMP_NS));
    // Covers about six periods of 10 ms, which leaves room for a slow scheduler while still losing
    // at least one frame.
    std::this_thread::sleep_for(std::chrono::milliseconds(60)); // frames come and find no buffer
    ASSERT_EQ(sim.gentl.DSQueueBuffer(rig.ds, b), GC_ERR_SUCCESS);
    ASSERT_EQ(rig.Next(), b);
    const uint64_t t1 = uint64_t(rig.Item(b, BUFFER_INFO_TIMESTAMP_NS));
    EXPECT_GE(t1 - t0, 5'000'000u) << "at least half a period between frames";
    EXPECT_GT(rig.Stream(STREAM_INFO_NUM_UNDERRUN), 0u);
    // Without losses the second delivery would be frame 2, so a greater number shows that lost
    // frames are counted.
    EXPECT_GT(uint64_t(rig.Item(b, BUFFER_INFO_FRAMEID)), 2u) << "the lost frames used frame numbers";
    rig.Stop();
}

// Chunk mode: the image chunk, then each enabled chunk, each followed by its
// id and length (big endian), as the GigE Vision chunk layout has them.
struct Trailer {
    std::map<uint32_t, std::pair<size_t, size_t>> chunks; // id -> (offset, length)
    bool ok = true;
};

// Walks from the end towards the start, since the id and length of a chunk stand behind its data.
// For one image chunk of 16384 bytes, size is 16392: the tail is read at 16384, the chunk gets
// offset 0 and end becomes 0. Empty input gives ok with no chunks, so callers also check which
// chunks they found.
Trailer ParseTrailer(const uint8_t* data, size_t size) {
    Trailer t;
    size_t end = size;
    while (end >= 8 && t.ok) {
        const uint32_t id =
            uint32_t(data[end - 8]) << 24 | data[end - 7] << 16 | data[end - 6] << 8 | data[end - 5];
        const uint32_t len =
            uint32_t(data[end - 4]) << 24 | data[end - 3] << 16 | data[end - 2] << 8 | data[end - 1];
        if (len + 8 > end) {
            t.ok = false;
            break;
        }
        t.chunks[id] = {end - 8 - len, len};
        end -= 8 + len;
    }
    // The chunks have to use up the buffer exactly; leftover bytes at the front mean the lengths
    // do not fit together.
    t.ok = t.ok && end == 0;
    return t;
}

// Reads up to eight bytes with the most significant first: 0x90, 0x01 gives 0x9001. With a larger
// n the leading bytes would be shifted out.
uint64_t BigEndian(const uint8_t* p, size_t n) {
    uint64_t v = 0;
    for (size_t i = 0; i < n; ++i)
        v = (v << 8) | p[i];
    return v;
}

TEST(StreamsChunks, ChunkDataFollowsTheImage) {
    Sim sim;
    sim.ctl.Call(sim.ctl.SetCameraOption, kMakerCamera, "Unlimited", "1");
    StreamRig rig(sim, "GEV0", kMakerCamera);
    ASSERT_EQ(rig.Set("Width", 256), GC_ERR_SUCCESS);
    ASSERT_EQ(rig.Set("Height", 64), GC_ERR_SUCCESS);
    ASSERT_EQ(rig.Set("ChunkModeActive", 1), GC_ERR_SUCCESS);
    ASSERT_EQ(rig.Set("ChunkEnable", 0, 4, 4), GC_ERR_SUCCESS); // no Gain chunk
    EXPECT_EQ(rig.PayloadSize(), 256u * 64u + 256u) << "PayloadSize reserves the chunk trailer";
    rig.Buffers(2);
    rig.Start();
    // Zero stands for no layout seen yet, which works because every frame's id is required to be
    // nonzero.
    uint64_t layout = 0;
    // Three frames pass through two buffers, so the requeue at the end of the round is needed for
    // the third.
    for (int i = 0; i < 3; ++i) {
        const BUFFER_HANDLE b = rig.Next();
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(rig.Item(b, BUFFER_INFO_CONTAINS_CHUNKDATA), 1);
        EXPECT_EQ(rig.Item(b, BUFFER_INFO_PAYLOADTYPE), PAYLOAD_TYPE_IMAGE) << "GenTL 1.4 and up";
        const size_t filled = size_t(rig.Item(b, BUFFER_INFO_SIZE_FILLED));
        EXPECT_EQ(size_t(rig.Item(b, BUFFER_INFO_DELIVERED_CHUNKPAYLOADSIZE)), filled);
        const uint64_t id = uint64_t(rig.Item(b, BUFFER_INFO_CHUNKLAYOUTID));
        EXPECT_NE(id, 0u);
        if (layout) {
            EXPECT_EQ(id, layout) << "the layout stays while the chunks do";
        }
        layout = id;
        const Trailer t = ParseTrailer(rig.Memory(b), filled);
        ASSERT_TRUE(t.ok);
        EXPECT_EQ(t.chunks.count(0x05), 0u) << "the Gain chunk is disabled";
        ASSERT_EQ(t.chunks.count(0x01), 1u);
        // The image chunk comes first, so it must begin at offset 0, with one byte for each of the
        // 256 * 64 pixels.
        EXPECT_EQ(t.chunks.at(0x01), std::make_pair(size_t(0), size_t(256 * 64))) << "the image chunk";
        const uint8_t* m = rig.Memory(b);
        EXPECT_EQ(BigEndian(m + t.chunks.at(0x03).first, 8), uint64_t(rig.Item(b, BUFFER_INFO_FRAMEID)));
        EXPECT_EQ(BigEndian(m + t.chunks.at(0x02).first, 8), uint64_t(rig.Item(b, BUFFER_INFO_TIMESTAMP)));
        EXPECT_EQ(BigEndian(m + t.chunks.at(0x06).first, 4), 256u);
        EXPECT_EQ(BigEndian(m + t.chunks.at(0x0A).first, 4), 0x01080009u) << "BayerRG8";
        // The exposure is a double sent as eight big endian bytes. They are assembled into an
        // integer in host order, and the bits are then copied into a double; a cast would convert
        // the number instead.
        uint64_t bits = BigEndian(m + t.chunks.at(0x04).first, 8);
        double exposure;
        std::memcpy(&exposure, &bits, 8);
        EXPECT_DOUBLE_EQ(exposure, 10000.0);
        // The chunk list says the same.
        size_t n = 0;
        // The first call, without a list, only asks for the count, so that the second can pass an
        // array of the right size.
        ASSERT_EQ(sim.gentl.DSGetBufferChunkData(rig.ds, b, nullptr, &n), GC_ERR_SUCCESS);
        std::vector<SINGLE_CHUNK_DATA> list(n);
        ASSERT_EQ(sim.gentl.DSGetBufferChunkData(rig.ds, b, list.data(), &n), GC_ERR_SUCCESS);
        ASSERT_EQ(n, t.chunks.size());
        // The producer's list and the trailer parsed above are two separate accounts of the same
        // buffer, so every id, offset and length has to agree.
        for (const SINGLE_CHUNK_DATA& c : list) {
            ASSERT_EQ(t.chunks.count(uint32_t(c.ChunkID)), 1u);
            EXPECT_EQ(size_t(c.ChunkOffset), t.chunks.at(uint32_t(c.ChunkID)).first);
            EXPECT_EQ(c.ChunkLength, t.chunks.at(uint32_t(c.ChunkID)).second);
        }
        ASSERT_EQ(sim.gentl.DSQueueBuffer(rig.ds, b), GC_ERR_SUCCESS);
    }
    rig.Stop();
}

// The exposure and gain chunks carry the camera's values at each frame,
// also after the feature table changed under a running acquisition: rows
// added (the table's rows move), a renamed feature (its register stays).
TEST(StreamsChunks, ExposureAndGainChunksFollowTheCameraAcrossTableChanges) {
    Sim sim;
    // The trigger paces this test instead of the Unlimited option. No frame is exposed before
    // TriggerSoftware is written, so the exposure and gain set just before it belong to the frame
    // that follows.
    StreamRig rig(sim, "GEV0", kMakerCamera);
    ASSERT_EQ(rig.Set("Width", 64), GC_ERR_SUCCESS);
    ASSERT_EQ(rig.Set("Height", 8), GC_ERR_SUCCESS);
    ASSERT_EQ(rig.Set("ChunkModeActive", 1), GC_ERR_SUCCESS);
    ASSERT_EQ(rig.Set("TriggerMode", 1), GC_ERR_SUCCESS); // FrameStart, source Software
    rig.Buffers(2);
    rig.Start();
    struct Step {
        const char* change;
        int addedRows; // features added before the frame
        // Any non-null value makes the step rename both features; the new names themselves are
        // spelled out in the loop.
        const char* renamed;
        double exposure, gain;
    };
    const Step steps[] = {
        {"the values as set, no table change", 0, nullptr, 12000.0, 3.0},
        {"one row added", 1, nullptr, 15000.0, 4.5},
        {"forty rows added: the table's storage grows and moves", 40, nullptr, 17500.0, 6.0},
        {"ExposureTime and Gain renamed", 0, "Abs", 21000.0, 7.5},
        {"more rows after the rename", 40, nullptr, 9000.0, 1.5},
    };
    // Counts across all steps to keep the names unique: the second step adds zkExtra0, the third
    // zkExtra1 to zkExtra40 and the last zkExtra41 to zkExtra80.
    int added = 0;
    for (const Step& st : steps) {
        SCOPED_TRACE(st.change);
        for (int i = 0; i < st.addedRows; ++i, ++added) {
            const std::string def = "kind=Integer;name=zkExtra" + std::to_string(added) + ";value=1";
            ASSERT_EQ(sim.ctl.EditFeature(kMakerCamera, "add", def.c_str(), ""), 0);
        }
        if (st.renamed) {
            ASSERT_EQ(sim.ctl.EditFeature(kMakerCamera, "rename", "ExposureTime", "ExposureTimeAbs"), 0);
            ASSERT_EQ(sim.ctl.EditFeature(kMakerCamera, "rename", "Gain", "GainAbs"), 0);
        }
        // Still called with the old name after the rename step, and must still succeed and reach
        // the value reported in the chunk. Each step uses new values, so a stale one left from the
        // step before is noticed.
        ASSERT_EQ(rig.SetDouble("ExposureTime", st.exposure), GC_ERR_SUCCESS);
        ASSERT_EQ(rig.SetDouble("Gain", st.gain), GC_ERR_SUCCESS);
        ASSERT_EQ(rig.Set("TriggerSoftware", 1), GC_ERR_SUCCESS);
        const BUFFER_HANDLE b = rig.Next();
        ASSERT_NE(b, nullptr);
        const Trailer t = ParseTrailer(rig.Memory(b), size_t(rig.Item(b, BUFFER_INFO_SIZE_FILLED)));
        ASSERT_TRUE(t.ok);
        ASSERT_EQ(t.chunks.count(0x04), 1u);
        ASSERT_EQ(t.chunks.count(0x05), 1u);
        const uint8_t* m = rig.Memory(b);
        double exposure = 0, gain = 0;
        const uint64_t exposureBits = BigEndian(m + t.chunks.at(0x04).first, 8);
        const uint64_t gainBits = BigEndian(m + t.chunks.at(0x05).first, 8);
        std::memcpy(&exposure, &exposureBits, 8);
        std::memcpy(&gain, &gainBits, 8);
        EXPECT_DOUBLE_EQ(exposure, st.exposure);
        EXPECT_DOUBLE_EQ(gain, st.gain);
        ASSERT_EQ(sim.gentl.DSQueueBuffer(rig.ds, b), GC_ERR_SUCCESS);
    }
    rig.Stop();
}

// The chunk trailer has to parse in every row, whatever the producer reports as payload type or
// chunk list. This is why a consumer can fall back on the trailer when the list is empty or the
// function is absent.
TEST(StreamsChunks, OlderProducersAndBrokenChunkLists) {
    struct Row {
        const char* producer;
        int64_t payloadType; // -1: a GenTL 1.0 producer has no payload type item
        bool listed;
        const char* option;
        const char* what;
    } rows[] = {
        {"variants/v1_0/zkSimProducerV10.cti", -1, false, "1", "1.0: the trailer only"},
        {"variants/v1_3/zkSimProducerV13.cti", PAYLOAD_TYPE_CHUNK_DATA, true, "1",
         "1.3: chunk payload and list"},
        {kThirdProducer, PAYLOAD_TYPE_IMAGE, false, "0", "a producer that drops its chunk list"},
    };
    for (const Row& r : rows) {
        Sim sim(r.producer);
        sim.ctl.Call(sim.ctl.SetCameraOption, kThirdCamera, "Unlimited", "1");
        sim.ctl.Call(sim.ctl.SetCameraOption, kThirdCamera, "ChunkDescriptors", r.option);
        StreamRig rig(sim, "Custom0", kThirdCamera);
        ASSERT_EQ(rig.Set("ChunkModeActive", 1), GC_ERR_SUCCESS);
        rig.Buffers(1);
        rig.Start(1);
        const BUFFER_HANDLE b = rig.Next();
        ASSERT_NE(b, nullptr) << r.what;
        EXPECT_EQ(rig.Item(b, BUFFER_INFO_PAYLOADTYPE), r.payloadType) << r.what;
        const Trailer t = ParseTrailer(rig.Memory(b), size_t(rig.Item(b, BUFFER_INFO_SIZE_FILLED)));
        EXPECT_TRUE(t.ok) << r.what;
        EXPECT_EQ(t.chunks.size(), 10u) << r.what << ": image and nine chunks";
        // The function pointer can be null for a producer that does not export this call, so it is
        // tested before use.
        if (sim.gentl.DSGetBufferChunkData) {
            // Starts at a count no row expects, so a call that reports success without writing the
            // count is caught.
            size_t n = 99;
            ASSERT_EQ(sim.gentl.DSGetBufferChunkData(rig.ds, b, nullptr, &n), GC_ERR_SUCCESS);
            EXPECT_EQ(n, r.listed ? 10u : 0u) << r.what;
        }
        rig.Stop();
    }
}

TEST(StreamsMultiPart, SecondImageAndJpegParts) {
    Sim sim;
    sim.ctl.Call(sim.ctl.SetCameraOption, kMakerCamera, "Unlimited", "1");
    StreamRig rig(sim, "GEV0", kMakerCamera);
    ASSERT_EQ(rig.Set("Width", 128), GC_ERR_SUCCESS);
    ASSERT_EQ(rig.Set("Height", 32), GC_ERR_SUCCESS);
    ASSERT_EQ(rig.Set("zkComponentSecondImageEnable", 1), GC_ERR_SUCCESS);
    ASSERT_EQ(rig.Set("zkComponentJpegEnable", 1), GC_ERR_SUCCESS);
    // Both images have one byte per pixel, 128 * 32 = 4096 each, and with the 256 bytes on top the
    // payload is 8448.
    EXPECT_EQ(rig.PayloadSize(), 128u * 32u * 2u + 256u);
    rig.Buffers(1);
    rig.Start(1);
    const BUFFER_HANDLE b = rig.Next();
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(rig.Item(b, BUFFER_INFO_PAYLOADTYPE), PAYLOAD_TYPE_MULTI_PART);
    uint32_t parts = 0;
    ASSERT_EQ(sim.gentl.DSGetNumBufferParts(rig.ds, b, &parts), GC_ERR_SUCCESS);
    ASSERT_EQ(parts, 3u);
    // Uses EXPECT because ASSERT cannot be used in a lambda that returns a value; after a failure
    // it returns 0 or what the call wrote. The value starts at zero so that items narrower than
    // eight bytes leave its upper bytes clear.
    auto item = [&](uint32_t part, BUFFER_PART_INFO_CMD cmd) {
        uint64_t v = 0;
        size_t size = 8;
        EXPECT_EQ(sim.gentl.DSGetBufferPartInfo(rig.ds, b, part, cmd, nullptr, &v, &size), GC_ERR_SUCCESS);
        return v;
    };
    const uint8_t* base = rig.Memory(b);
    EXPECT_EQ(item(0, BUFFER_PART_INFO_BASE), uint64_t(uintptr_t(base)));
    EXPECT_EQ(item(0, BUFFER_PART_INFO_DATA_TYPE), uint64_t(PART_DATATYPE_2D_IMAGE));
    EXPECT_EQ(item(0, BUFFER_PART_INFO_DATA_FORMAT), 0x01080009u);
    EXPECT_EQ(item(1, BUFFER_PART_INFO_DATA_FORMAT), 0x01080001u) << "the second part is Mono8";
    EXPECT_EQ(item(1, BUFFER_PART_INFO_WIDTH), 128u);
    const uint8_t* second = reinterpret_cast<const uint8_t*>(uintptr_t(item(1, BUFFER_PART_INFO_BASE)));
    EXPECT_EQ(second, base + 128 * 32);
    EXPECT_EQ(second[128 + 7], uint8_t(7 + 2)) << "the second image shows the Mono8 pattern";
    EXPECT_EQ(item(2, BUFFER_PART_INFO_DATA_TYPE), uint64_t(PART_DATATYPE_JPEG));
    const uint8_t* jpeg = reinterpret_cast<const uint8_t*>(uintptr_t(item(2, BUFFER_PART_INFO_BASE)));
    const size_t jpegSize = item(2, BUFFER_PART_INFO_DATA_SIZE);
    // Guards the reads of the first two and last two bytes below, which must not overlap or leave
    // the part.
    ASSERT_GT(jpegSize, 4u);
    EXPECT_EQ(jpeg[0], 0xFF);
    EXPECT_EQ(jpeg[1], 0xD8) << "start of image";
    EXPECT_EQ(jpeg[jpegSize - 2], 0xFF);
    EXPECT_EQ(jpeg[jpegSize - 1], 0xD9) << "end of image";
    // Built with an explicit length, because JPEG data may contain zero bytes that would end a C
    // string early.
    const std::string text(reinterpret_cast<const char*>(jpeg), jpegSize);
    EXPECT_NE(text.find("frame=" + std::to_string(rig.Item(b, BUFFER_INFO_FRAMEID))), std::string::npos);
    // The maker's block gives the same values in one call.
    ZK_BUFFER_PART_INFO_FULL full{};
    size_t size = sizeof full;
    ASSERT_EQ(sim.gentl.DSGetBufferPartInfo(rig.ds, b, 1, BUFFER_PART_INFO_FULL, nullptr, &full, &size),
              GC_ERR_SUCCESS);
    EXPECT_EQ(size, 96u);
    EXPECT_EQ(full.base.p, second);
    EXPECT_EQ(full.dataFormat, 0x01080001u);
    EXPECT_EQ(full.height, 32u);
    // With three parts the valid indexes are 0 to 2, so 3 is the first one to be refused.
    EXPECT_EQ(sim.gentl.DSGetBufferPartInfo(rig.ds, b, 3, BUFFER_PART_INFO_BASE, nullptr, &full, &size),
              GC_ERR_INVALID_INDEX);
    rig.Stop();
}

// The maker's block is the items of a buffer, at their offsets.
TEST(StreamsMaker, BufferInfoFullMatchesTheItems) {
    Sim sim;
    sim.ctl.Call(sim.ctl.SetCameraOption, kMakerCamera, "Unlimited", "1");
    StreamRig rig(sim, "GEV0", kMakerCamera);
    ASSERT_EQ(rig.Set("OffsetX", 0), GC_ERR_SUCCESS);
    rig.Buffers(1);
    rig.Start(1);
    const BUFFER_HANDLE b = rig.Next();
    ASSERT_NE(b, nullptr);
    ZK_BUFFER_INFO_FULL full{};
    // Passes in the room available and comes back as the number of bytes written, which pins the
    // block's size at 216.
    size_t size = sizeof full;
    INFO_DATATYPE type = 0;
    ASSERT_EQ(sim.gentl.DSGetBufferInfo(rig.ds, b, BUFFER_INFO_FULL, &type, &full, &size), GC_ERR_SUCCESS);
    EXPECT_EQ(size, 216u);
    EXPECT_EQ(type, INFO_DATATYPE_BUFFER);
    struct Row {
        const char* field;
        // Every field is widened to 64 bits so that fields of different widths can be compared
        // with the single items in one loop.
        uint64_t block;
        BUFFER_INFO_CMD item;
    } rows[] = {
        {"sizeFilled", full.sizeFilled, BUFFER_INFO_SIZE_FILLED},
        {"frameID", full.frameID, BUFFER_INFO_FRAMEID},
        {"pixelFormat", full.pixelFormat, BUFFER_INFO_PIXELFORMAT},
        {"pixelFormatNamespace", full.pixelFormatNamespace, BUFFER_INFO_PIXELFORMAT_NAMESPACE},
        {"timestamp", full.timestamp, BUFFER_INFO_TIMESTAMP},
        {"payloadType", full.payloadType, BUFFER_INFO_PAYLOADTYPE},
        {"width", full.width, BUFFER_INFO_WIDTH},
        {"height", full.height, BUFFER_INFO_HEIGHT},
        {"base", full.base.bits, BUFFER_INFO_BASE},
        {"userPointer", full.userPointer.bits, BUFFER_INFO_USER_PTR},
        {"dataSize", full.dataSize, BUFFER_INFO_DATA_SIZE},
    };
    for (const Row& r : rows)
        EXPECT_EQ(r.block, uint64_t(rig.Item(b, r.item))) << r.field;
    // This flag has the opposite sense of BUFFER_INFO_NEW_DATA, so it is checked by itself instead
    // of in the table.
    EXPECT_EQ(full.noNewData, 0);
    EXPECT_EQ(full.isIncomplete, 0);
    EXPECT_EQ(full.imagePresent, 1);
    EXPECT_EQ(full.packetPayloadSize, 1500u - 36u) << "GigE Vision packets carry 1464 payload bytes";
    rig.Stop();
    // A third-party producer has no such block.
    Sim third(kThirdProducer);
    third.ctl.Call(third.ctl.SetCameraOption, kThirdCamera, "Unlimited", "1");
    StreamRig other(third, "Custom0", kThirdCamera);
    other.Buffers(1);
    other.Start(1);
    const BUFFER_HANDLE ob = other.Next();
    ASSERT_NE(ob, nullptr);
    // Set again because the earlier call replaced it with the number of bytes it wrote.
    size = sizeof full;
    EXPECT_EQ(third.gentl.DSGetBufferInfo(other.ds, ob, BUFFER_INFO_FULL, nullptr, &full, &size),
              GC_ERR_NOT_IMPLEMENTED);
    other.Stop();
}

TEST(StreamsInfo, StreamItemsAndStatisticsReset) {
    Sim sim;
    sim.ctl.Call(sim.ctl.SetCameraOption, kMakerCamera, "Unlimited", "1");
    StreamRig rig(sim, "GEV0", kMakerCamera);
    rig.Buffers(3);
    EXPECT_EQ(rig.Stream(STREAM_INFO_NUM_QUEUED), 3u);
    EXPECT_EQ(rig.Stream(STREAM_INFO_NUM_PENDING), 3u) << "the maker's queued count";
    EXPECT_EQ(rig.Stream(STREAM_INFO_BUF_ALIGNMENT), 64u);
    EXPECT_EQ(rig.Stream(STREAM_INFO_BUF_ANNOUNCE_MIN), 1u);
    EXPECT_GT(rig.Stream(STREAM_INFO_NUM_ANNOUNCE_MAX), 3u);
    EXPECT_EQ(rig.Stream(STREAM_INFO_SCPS), 1500u);
    EXPECT_EQ(rig.Stream(STREAM_INFO_DEFINES_PAYLOADSIZE), 0u);
    rig.Start();
    // Takes all three buffers without requeueing them. The camera then has nowhere to put a fourth
    // frame, so the counts checked next are exact and the delivered count stays at zero after the
    // reset.
    for (int i = 0; i < 3; ++i)
        ASSERT_NE(rig.Next(), nullptr);
    EXPECT_EQ(rig.Stream(STREAM_INFO_NUM_DELIVERED), 3u);
    EXPECT_EQ(rig.Stream(STREAM_INFO_NUM_QUEUED), 0u);
    uint8_t one = 1;
    INFO_DATATYPE type = INFO_DATATYPE_BOOL8;
    ASSERT_EQ(sim.gentl.TLIZK_DSSetStreamParam(rig.ds, STREAM_INFO_DO_RESET_STATISTICS, &type, &one, 1),
              GC_ERR_SUCCESS);
    EXPECT_EQ(rig.Stream(STREAM_INFO_NUM_DELIVERED), 0u);
    // An item that can be read is not necessarily one that can be set; the refusal shows that the
    // call looks at the command.
    EXPECT_EQ(sim.gentl.TLIZK_DSSetStreamParam(rig.ds, STREAM_INFO_NUM_PENDING, &type, &one, 1),
              GC_ERR_NOT_IMPLEMENTED);
    rig.Stop();
}

// The camera's own events, as its description file's event ports read them.
TEST(StreamsEvents, ExposureEndEventsCarryTheFrameID) {
    Sim sim;
    sim.ctl.Call(sim.ctl.SetCameraOption, kMakerCamera, "Unlimited", "1");
    StreamRig rig(sim, "GEV0", kMakerCamera);
    EVENT_HANDLE remote = nullptr;
    // Registered before the acquisition starts, so the event of the only frame cannot pass
    // unnoticed.
    ASSERT_EQ(sim.gentl.GCRegisterEvent(rig.dev, EVENT_REMOTE_DEVICE, &remote), GC_ERR_SUCCESS);
    ASSERT_EQ(rig.Set("EventNotification", 1, 4, 0), GC_ERR_SUCCESS); // ExposureEnd
    rig.Buffers(1);
    rig.Start(1);
    const BUFFER_HANDLE b = rig.Next();
    ASSERT_NE(b, nullptr);
    uint8_t data[512];
    size_t size = sizeof data;
    // On return size holds the length of this event's data, and the queries below pass that length
    // on instead of the array's capacity.
    ASSERT_EQ(sim.gentl.EventGetData(remote, data, &size, 2000), GC_ERR_SUCCESS);
    char id[16];
    size_t idSize = sizeof id;
    ASSERT_EQ(sim.gentl.EventGetDataInfo(remote, data, size, EVENT_DATA_ID, nullptr, id, &idSize),
              GC_ERR_SUCCESS);
    EXPECT_STREQ(id, "9001") << "the EventID of the ExposureEnd event port";
    uint8_t value[64];
    size_t valueSize = sizeof value;
    INFO_DATATYPE type = 0;
    ASSERT_EQ(sim.gentl.EventGetDataInfo(remote, data, size, EVENT_DATA_VALUE, &type, value, &valueSize),
              GC_ERR_SUCCESS);
    EXPECT_EQ(type, INFO_DATATYPE_BUFFER);
    ASSERT_EQ(valueSize, 16u);
    // Fields in the event data are big endian: the event id is the 16-bit word at offset 2.
    EXPECT_EQ(BigEndian(value + 2, 2), 0x9001u);
    // The event carries only 16 bits of the frame number, so the buffer's 64-bit id is cut to
    // match: frame 65537 would appear as 1.
    EXPECT_EQ(BigEndian(value + 6, 2), uint64_t(rig.Item(b, BUFFER_INFO_FRAMEID)) & 0xFFFF);
    uint64_t numeric = 0;
    size_t numericSize = 8;
    // The same id as a number. The text form above is hexadecimal without a prefix, so "9001"
    // stands for 0x9001 and not for decimal 9001.
    ASSERT_EQ(
        sim.gentl.EventGetDataInfo(remote, data, size, EVENT_DATA_NUMID, nullptr, &numeric, &numericSize),
        GC_ERR_SUCCESS);
    EXPECT_EQ(numeric, 0x9001u);
    rig.Stop();
}

} // namespace
} // namespace zktest
