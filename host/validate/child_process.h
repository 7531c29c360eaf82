// Runs a piece of work in a child process, so that a crash, an abort or a hang of the code it
// calls ends only the child. The child reports progress steps and one final report over a
// pipe; the parent sees how it ended. A POSIX build forks; a Windows build would spawn the
// validator again with the work's name.
#pragma once

#include <functional>
#include <string>

namespace tandem::validate {

struct ChildOutcome {
    enum class End {
        Reported, // the work returned and sent its report
        Crashed,  // ended by a signal (or by an exception the child could not report)
        TimedOut, // still running at the deadline, then killed
        Silent,   // exited without a report
    };
    End end = End::Silent;
    int signal = 0;   // for Crashed
    int exitCode = 0; // for Silent
    std::string report;
    std::string lastStep; // the last progress step the child sent
    double seconds = 0;
};

// Sends one progress step to the parent (cheap: one write, no allocation beyond the text).
using StepFn = std::function<void(const std::string& step)>;

ChildOutcome RunInChild(const std::function<std::string(const StepFn& step)>& work,
                        double timeoutSeconds);

// "SIGSEGV (Segmentation fault)".
std::string SignalName(int signal);

} // namespace tandem::validate
