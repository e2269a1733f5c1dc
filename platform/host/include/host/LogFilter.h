// Keeps the driver's own log lines off the terminal.
//
// The driver's log writers send their lines to the process's standard error
// ("{   time,   delta,   pid,   tid}: text"). While a DriverLogFilter
// lives, standard error is a pipe read by one thread, which passes
// everything on to the original standard error except the log lines of this
// process that report no problem (see ReportsProblem): the driver's errors
// and warnings are still shown. Text that is not a log line (the
// program's own messages, a progress line ending in '\r') passes at once.
//
// Create it before the driver is loaded and let it go after the driver is
// unloaded; one per process. A process that exits without destroying it
// loses only what the thread had not yet passed on.
#pragma once

#include "host/Export.h"

#include <string>
#include <thread>

namespace zkhost {

// Whether `line` (without its line end) is a log line of the driver's log
// writers written by the process `pid`.
ZKHOST_API bool IsDriverLogLine(const std::string& line, int pid);
// Whether a log line reports a problem: it mentions an error, a warning, an
// exception or a failure, or it has the form of the driver's error reports,
// "Function(line): text".
ZKHOST_API bool ReportsProblem(const std::string& line);

class ZKHOST_API DriverLogFilter {
public:
    DriverLogFilter();
    ~DriverLogFilter();
    DriverLogFilter(const DriverLogFilter&) = delete;
    DriverLogFilter& operator=(const DriverLogFilter&) = delete;

    // False when the pipe could not be set up; standard error is then left
    // as it was.
    bool active() const { return original_ >= 0; }
    // The original standard error (for terminal checks); 2 when inactive.
    int originalDescriptor() const { return original_ >= 0 ? original_ : 2; }

private:
    void Pass(int from);

    int original_ = -1;
    std::thread reader_;
};

} // namespace zkhost
