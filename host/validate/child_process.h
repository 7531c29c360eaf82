// Runs a piece of work in a child process, so that a crash, an abort or a hang of the code it
// calls ends only the child. The child reports progress steps and one final report over a
// pipe; the parent sees how it ended. A POSIX build forks; a Windows build starts the
// validator again with the work's name (child_process_win32.cpp), and there the child finds
// the work by that name and serves it (ServeChildWork).
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace tandem::validate {

struct ChildOutcome {
    enum class End {
        Reported, // the work returned and sent its report
        Crashed,  // ended by a signal or a system exception (or one the child could not report)
        TimedOut, // still running at the deadline, then killed
        Silent,   // exited without a report
    };
    End end = End::Silent;
    int signal = 0;   // for Crashed: the signal, or on Windows the exception code
    int exitCode = 0; // for Silent
    std::string report;
    std::string lastStep; // the last progress step the child sent
    double seconds = 0;
};

// Sends one progress step to the parent (cheap: one write, no allocation beyond the text).
using StepFn = std::function<void(const std::string& step)>;

struct ChildWork {
    std::string name; // the work's name, by which a started child finds it again
    std::function<std::string(const StepFn& step)> run;
};

ChildOutcome RunInChild(const ChildWork& work, double timeoutSeconds);

// Windows: how a child is started, the program and the arguments before the work's name
// ("validate", the library, the seed...); the child gets "--child NAME" after them.
void SetChildLauncher(const std::vector<std::string>& arguments);
// In the child: runs `work`, sending its steps and report to the parent; the exit code.
int ServeChildWork(const ChildWork& work);

// "SIGSEGV (Segmentation fault)"; on Windows "exception 0xC0000005 (access violation)".
std::string SignalName(int signal);

} // namespace tandem::validate
