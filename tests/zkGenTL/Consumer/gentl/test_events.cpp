// GenTL events as the streams use them: registration, buffer sizes, waits
// and unregistration, against the simulated producers.
#include "zkGenTL/Consumer/GenTLEvent.h"
#include "zkGenTL/Consumer/GenTLProducerAdapter.h"

#include "GenTLTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using gentltest::CountLines;
using gentltest::OpenedDevice;
using gentltest::Producer;
using Event = zk::GenTLEvent<unsigned char>;

// Stream 0 of the producer's standard camera, opened through the table.
class EventTest : public ::testing::Test {
protected:
    // Reads the stream ID in two calls: the first passes no buffer and only learns the size, the
    // second fills a buffer of that size. The ID is then what pDevOpenDataStream_ needs to set
    // stream_.
    void Open(const char* file, const char* interfaceId, const char* serial) {
        producer_ = std::make_unique<Producer>(file);
        adapter_ = &producer_->Load();
        device_ = std::make_unique<OpenedDevice>(*adapter_, interfaceId, serial);
        size_t size = 0;
        adapter_->pDevGetDataStreamID_(device_->device, 0, nullptr, &size);
        // The extra zeroed byte ends the text even where the reported size leaves out a
        // terminator.
        std::vector<char> id(size + 1, '\0');
        adapter_->pDevGetDataStreamID_(device_->device, 0, id.data(), &size);
        ASSERT_EQ(adapter_->pDevOpenDataStream_(device_->device, id.data(), &stream_), 0);
    }
    // Closes from the inside out: stream, then device, then producer, because each needs the one
    // after it and adapter_ points into what producer_ loaded. Events are locals of the test
    // bodies, so they are destroyed, and unregister, before this runs.
    void TearDown() override {
        // Null when the stream was not opened or when the test closed it itself.
        if (stream_)
            adapter_->pDSClose_(stream_);
        device_.reset();
        producer_.reset();
    }
    zk::LogMsgWriter* Log() { return producer_->log.writer(); }

    std::unique_ptr<Producer> producer_;
    // Not owned: Load() hands it out by reference, so it is good only as long as producer_ lives.
    zk::GenTLProducerAdapter* adapter_ = nullptr;
    std::unique_ptr<OpenedDevice> device_;
    GenTL::DS_HANDLE stream_ = nullptr;
};

TEST_F(EventTest, RegisteredEventHasTheProducersBufferSizeAndUnregisters) {
    Open(gentltest::kThirdProducer, "Custom0", gentltest::kThirdCamera);
    {
        Event event(adapter_, stream_, GenTL::EVENT_NEW_BUFFER, Log());
        ASSERT_TRUE(event.IsRegistered());
        // The expected size is asked from the producer itself, so the test holds for whatever size
        // it reports.
        size_t maxSize = 0;
        size_t infoSize = sizeof maxSize;
        GenTL::INFO_DATATYPE type = 0;
        ASSERT_EQ(adapter_->pEventGetInfo_(event.GetEventHandle(), GenTL::EVENT_SIZE_MAX, &type, &maxSize,
                                           &infoSize),
                  0);
        EXPECT_EQ(event.GetBufferSize(), maxSize);
        producer_->log.Start();
        EXPECT_EQ(event.Wait(5), GenTL::GC_ERR_TIMEOUT);
        // The kill comes before the wait and has to be remembered. With a time-out of 60000, a
        // lost kill would show as a long pause and GC_ERR_TIMEOUT instead of GC_ERR_ABORT.
        ASSERT_EQ(event.Kill(), 0);
        EXPECT_EQ(event.Wait(60000), GenTL::GC_ERR_ABORT) << "a kill ends the next wait";
        EXPECT_EQ(producer_->log.Text(), "") << "time-outs and aborts are not logged";
        // Clears the recorded calls just before the scope ends, so the single GCUnregisterEvent
        // counted below comes from the destructor.
        producer_->ctl.Call(producer_->ctl.ClearLogs);
    }
    EXPECT_EQ(producer_->ctl.CallCount("GCUnregisterEvent"), 1u);
}

// Registration fails in two ways here: an event type the producer does not support gets its own
// wording, a failing call is logged with its arguments and error name. In both cases the object is
// still constructed and IsRegistered() tells the caller.
TEST_F(EventTest, UnsupportedAndFailedRegistrations) {
    Open(gentltest::kThirdProducer, "Custom0", gentltest::kThirdCamera);
    producer_->log.Start();
    {
        Event event(adapter_, stream_, GenTL::EVENT_FEATURE_INVALIDATE, Log());
        EXPECT_FALSE(event.IsRegistered());
        EXPECT_EQ(event.GetBufferSize(), 8192u);
    }
    EXPECT_EQ(producer_->log.Text(),
              "zk::GenTLEvent<unsigned char>::GenTLEvent: Event of type "
              "EVENT_FEATURE_INVALIDATE could not be registered as it is not supported.\n");
    EXPECT_EQ(producer_->ctl.CallCount("GCUnregisterEvent"), 0u) << "nothing to unregister";

    // Fails one call with -1010, the code logged as GC_ERR_IO. The last argument is the number of
    // calls let through first, so 0 hits the very next registration.
    producer_->ctl.Call(producer_->ctl.InjectError, "GCRegisterEvent", -1010, 1, 0u);
    producer_->log.Start();
    {
        Event event(adapter_, stream_, GenTL::EVENT_NEW_BUFFER, Log());
        EXPECT_FALSE(event.IsRegistered());
    }
    const std::string log = producer_->log.Text();
    // The handles in the line differ between runs, so only the fixed pieces are compared; rfind
    // with position 0 ties the first piece to the start of the log.
    EXPECT_EQ(
        log.rfind("zk::GenTLEvent<unsigned char>::GenTLEvent: ERROR during call to GCRegisterEvent( 0x", 0),
        0u)
        << log;
    EXPECT_NE(log.find(", EVENT_NEW_BUFFER, 0x"), std::string::npos) << log;
    EXPECT_NE(log.find("): GC_ERR_IO.\n"), std::string::npos) << log;
}

TEST_F(EventTest, OldProducersGetTheDefaultBufferWithoutBeingAsked) {
    Open("variants/v1_0/zkSimProducerV10.cti", "Custom0", gentltest::kThirdCamera);
    // Forgets the calls made by Open, so the count of EventGetInfo covers the Event alone.
    producer_->ctl.Call(producer_->ctl.ClearLogs);
    Event event(adapter_, stream_, GenTL::EVENT_NEW_BUFFER, Log());
    EXPECT_TRUE(event.IsRegistered());
    EXPECT_EQ(event.GetBufferSize(), 8192u);
    EXPECT_EQ(producer_->ctl.CallCount("EventGetInfo"), 0u);
}

// An EventGetInfo answering EVENT_SIZE_MAX with the size the test sets.
struct FakeSizeMax {
    // Static because the producer table takes a plain function pointer, which cannot carry state
    // of its own.
    static inline size_t size = 0;
    static GenTL::GC_ERROR Get(GenTL::EVENT_HANDLE, GenTL::EVENT_INFO_CMD, GenTL::INFO_DATATYPE*,
                               void* buffer, size_t* infoSize) {
        // Copies no more than the caller's buffer holds.
        std::memcpy(buffer, &size, std::min(*infoSize, sizeof size));
        return 0;
    }
};

TEST_F(EventTest, BufferSizesFromEventSizeMax) {
    Open(gentltest::kThirdProducer, "Custom0", gentltest::kThirdCamera);
    // The table entry is swapped after Open and put back at the end, so the fake answers only for
    // the events built here.
    const auto original = adapter_->pEventGetInfo_;
    adapter_->pEventGetInfo_ = &FakeSizeMax::Get;
    FakeSizeMax::size = 0;
    {
        Event event(adapter_, stream_, GenTL::EVENT_NEW_BUFFER, Log());
        EXPECT_EQ(event.GetBufferSize(), 0u);
        EXPECT_EQ(event.GetData(), nullptr) << "no buffer for a size of 0";
        // An event without a buffer can still be waited on: nothing arrives, so the wait runs into
        // its time-out.
        EXPECT_EQ(event.Wait(1), GenTL::GC_ERR_TIMEOUT);
    }
    // 2 to the power of 60 bytes, far beyond any real event. The constructor must drop it for 8192
    // and say so in one line.
    FakeSizeMax::size = size_t(1) << 60;
    producer_->log.Start();
    {
        Event event(adapter_, stream_, GenTL::EVENT_NEW_BUFFER, Log());
        EXPECT_EQ(event.GetBufferSize(), 8192u) << "a nonsense size is not allocated";
    }
    EXPECT_EQ(CountLines(producer_->log.Text(), "Using default event buffer size of 8192 bytes."), 1u);
    adapter_->pEventGetInfo_ = original;
}

TEST_F(EventTest, UnexpectedWaitResultsAreLogged) {
    Open(gentltest::kThirdProducer, "Custom0", gentltest::kThirdCamera);
    Event event(adapter_, stream_, GenTL::EVENT_NEW_BUFFER, Log());
    producer_->ctl.Call(producer_->ctl.InjectError, "EventGetData", -1010, 1, 0u);
    producer_->log.Start();
    // Wait passes the producer's code through unchanged, besides logging it.
    EXPECT_EQ(event.Wait(1000), -1010);
    const std::string log = producer_->log.Text();
    EXPECT_NE(log.find("zk::GenTLEvent<unsigned char>::Wait("), std::string::npos) << log;
    EXPECT_NE(log.find("): ERROR! Unexpected wait result during call to EventGetData( "), std::string::npos)
        << log;
    EXPECT_NE(
        log.find(")(type: EVENT_NEW_BUFFER): GC_ERR_IO(EventGetData: error injected by the test control).\n"),
        std::string::npos)
        << log;
    // -1008 is GC_ERR_NO_DATA, which Wait also returns but treats as a normal outcome: no line is
    // written.
    producer_->ctl.Call(producer_->ctl.InjectError, "EventGetData", -1008, 1, 0u);
    producer_->log.Start();
    EXPECT_EQ(event.Wait(1000), GenTL::GC_ERR_NO_DATA);
    EXPECT_EQ(producer_->log.Text(), "");
}

TEST_F(EventTest, ClearedSourceHandleIsNotUnregistered) {
    Open(gentltest::kThirdProducer, "Custom0", gentltest::kThirdCamera);
    {
        Event event(adapter_, stream_, GenTL::EVENT_NEW_BUFFER, Log());
        ASSERT_TRUE(event.IsRegistered());
        ASSERT_EQ(adapter_->pDSClose_(stream_), 0); // closing ends the registration at the producer
        // Keeps TearDown from closing the stream a second time.
        stream_ = nullptr;
        // Must come before the event is destroyed: it tells the destructor that the registration
        // went with the stream, so there is no handle left to unregister from.
        event.ClearSourceHandle();
        producer_->ctl.Call(producer_->ctl.ClearLogs);
        producer_->log.Start();
    }
    EXPECT_EQ(producer_->ctl.CallCount("GCUnregisterEvent"), 0u);
    EXPECT_EQ(producer_->log.Text(), "");
}

} // namespace
