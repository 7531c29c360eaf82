#include "host/validate/child_process.h"

#include <chrono>
#include <csignal>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tandem::validate {
namespace {

// One message per line: 'S' step or 'R' report, then the text with newlines flattened.
void Send(int fd, char kind, const std::string& text) {
    std::string line(1, kind);
    line += text;
    for (char& c : line)
        if (c == '\n') c = ' ';
    line += '\n';
    const char* p = line.data();
    std::size_t left = line.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        p += n;
        left -= static_cast<std::size_t>(n);
    }
}

[[noreturn]] void ChildMain(int fd, const std::function<std::string(const StepFn&)>& work) {
    // A group of its own, so that a timeout also ends whatever the library started.
    ::setpgid(0, 0);
    // The table goes to the parent's stdout; whatever the library prints goes to stderr.
    ::dup2(STDERR_FILENO, STDOUT_FILENO);
    std::string report;
    try {
        report = work([fd](const std::string& step) { Send(fd, 'S', step); });
    } catch (...) {
        ::_exit(3);
    }
    Send(fd, 'R', report);
    // Straight out: the library's own finalisation is the business of the checks that unload
    // it, not of every child.
    ::_exit(0);
}

} // namespace

void SetChildLauncher(const std::vector<std::string>&) {}

// A forked child runs its work itself.
int ServeChildWork(const ChildWork&) {
    return 2;
}

ChildOutcome RunInChild(const ChildWork& work, double timeoutSeconds) {
    ChildOutcome outcome;
    const auto start = std::chrono::steady_clock::now();
    const auto elapsed = [&] {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    };
    int fds[2];
    if (::pipe(fds) != 0) {
        outcome.report = "FAIL\tcannot create a pipe";
        return outcome;
    }
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid < 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        outcome.end = ChildOutcome::End::Silent;
        outcome.exitCode = -1;
        return outcome;
    }
    if (pid == 0) {
        ::close(fds[0]);
        ChildMain(fds[1], work.run);
    }
    ::close(fds[1]);

    std::string pending;
    bool timedOut = false;
    bool reported = false;
    char buffer[4096];
    // Until the report: a helper process the library started may hold the pipe open long
    // after the child itself is done.
    while (!reported) {
        const double left = timeoutSeconds - elapsed();
        if (left <= 0) {
            timedOut = true;
            break;
        }
        pollfd p{fds[0], POLLIN, 0};
        const int ready = ::poll(&p, 1, static_cast<int>(left * 1000) + 1);
        if (ready < 0 && errno == EINTR) continue;
        if (ready == 0) continue;
        const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        pending.append(buffer, static_cast<std::size_t>(n));
        for (std::size_t eol; (eol = pending.find('\n')) != std::string::npos;) {
            const std::string line = pending.substr(0, eol);
            pending.erase(0, eol + 1);
            if (line.empty()) continue;
            if (line[0] == 'S') outcome.lastStep = line.substr(1);
            if (line[0] == 'R') {
                outcome.report = line.substr(1);
                reported = true;
            }
        }
    }
    ::close(fds[0]);
    // The child's end, within the same limit: one that closed its pipe and hangs is killed.
    int status = 0;
    for (;;) {
        if (!timedOut && elapsed() >= timeoutSeconds) timedOut = true;
        if (timedOut) {
            ::kill(-pid, SIGKILL);
            ::kill(pid, SIGKILL);
        }
        const pid_t done = ::waitpid(pid, &status, timedOut ? 0 : WNOHANG);
        if (done == pid || (done < 0 && errno != EINTR)) break;
        if (done == 0) ::usleep(1000);
    }
    outcome.seconds = elapsed();
    if (timedOut) {
        outcome.end = ChildOutcome::End::TimedOut;
    } else if (WIFSIGNALED(status)) {
        outcome.end = ChildOutcome::End::Crashed;
        outcome.signal = WTERMSIG(status);
    } else if (!outcome.report.empty() && WEXITSTATUS(status) == 0) {
        outcome.end = ChildOutcome::End::Reported;
    } else {
        outcome.end = ChildOutcome::End::Silent;
        outcome.exitCode = WEXITSTATUS(status);
    }
    return outcome;
}

std::string SignalName(int signal) {
    const char* name = sigabbrev_np(signal);
    const char* text = strsignal(signal);
    std::string out = name ? std::string("SIG") + name : "signal " + std::to_string(signal);
    if (text) out += std::string(" (") + text + ")";
    return out;
}

} // namespace tandem::validate
