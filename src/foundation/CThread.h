// A thread of the driver.
//
// The running flag says that the thread is asked to run: thread functions
// loop while isRunning() is true and return when it turns false. stop()
// clears the flag and waits for the function to return.
//
// Priority levels 0 to 6 (idle, lowest, below normal, normal, above normal,
// highest, time critical; any other value is normal) are applied as nice
// values relative to the process: +19, +10, +5, 0, -5, -10, -15. They are
// best effort: a level the system refuses (raising priority needs
// privileges) is reported once on standard error and the thread runs at the
// priority it has; start() does not fail for it.
//
// Thread safety: start, stop and setPriority are called by the owner;
// isRunning and clearRunningFlag from any thread.
#pragma once

#include <cstdint>
#include <memory>

namespace zk {

class CThread {
public:
    // The thread-start signature: the argument in, an exit code out.
    using ThreadFunction = unsigned int (*)(void* argument);

    CThread();
    // Waits without limit for a thread that is still held; does not clear
    // the running flag, so owners stop their threads first.
    virtual ~CThread();
    CThread(const CThread&) = delete;
    CThread& operator=(const CThread&) = delete;

    // Sets the running flag and starts `function(argument)` with the given
    // stack size (0: the process default) at the stored priority. Returns
    // true when the thread runs. While a thread that has not ended is held,
    // no second one is started and false is returned.
    virtual bool start(ThreadFunction function, size_t stackSize, void* argument);
    virtual bool start(ThreadFunction function, void* argument) { return start(function, 0, argument); }

    // Clears the running flag and waits up to `milliseconds` (0xFFFFFFFF: no
    // limit) for the thread. True when no thread is held any more; false on
    // a time-out, keeping the thread so that a later stop can wait again.
    virtual bool stop(uint32_t milliseconds);
    virtual bool isRunning() const;
    void clearRunningFlag();

    // Stores the level and applies it at once to a running thread.
    void setPriority(int level);
    int getPriority() const;

    // The system's id of the running thread (0 when none is held).
    uint32_t getThreadId() const;

private:
    struct Record;
    std::unique_ptr<Record> record_;
};

} // namespace zk
