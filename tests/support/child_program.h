// Programs a test runs as a user would (POSIX): a command line run to its end with what it
// printed, or a program left running whose output the test reads line by line as it comes.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace tandem::test {

struct CommandResult {
    int exitCode = -1;
    std::string output; // stdout and stderr together
};

// Runs a shell command line to its end. Windows programs end their lines with "\r\n": with
// `unixLines` the "\r" go, so that their output compares with a Linux program's.
inline CommandResult RunCommand(const std::string& line, bool unixLines = false) {
    CommandResult run;
    const std::string command = line + " 2>&1";
    std::FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) return run;
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        run.output.append(buffer, n);
    const int status = ::pclose(pipe);
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (unixLines) std::erase(run.output, '\r');
    return run;
}

// A program left running, in a process group of its own (a shell's children go with it when
// the test ends it), stdout and stderr through one pipe.
class ChildProgram {
public:
    // `argv[0]` is the program's path.
    explicit ChildProgram(std::vector<std::string> argv) {
        std::vector<char*> args;
        for (std::string& a : argv)
            args.push_back(a.data());
        args.push_back(nullptr);
        Start([&] { ::execv(args[0], args.data()); });
    }
    // A shell command line.
    explicit ChildProgram(const std::string& command) {
        Start(
            [&] { ::execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr)); });
    }
    ~ChildProgram() {
        if (pid_ > 0 && !exited_) {
            ::kill(-pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        if (out_ >= 0) ::close(out_);
    }
    ChildProgram(const ChildProgram&) = delete;
    ChildProgram& operator=(const ChildProgram&) = delete;

    // Reads until a line starting with `prefix` came (true; `line` receives it), or the time
    // ran out or the program ended. "\r" at line ends go.
    bool WaitFor(const std::string& prefix, std::string* line = nullptr, int ms = 10000) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        for (;;) {
            for (std::size_t end; (end = pending_.find('\n')) != std::string::npos;) {
                std::string one = pending_.substr(0, end);
                pending_.erase(0, end + 1);
                if (!one.empty() && one.back() == '\r') one.pop_back();
                all_ += one + "\n";
                if (one.rfind(prefix, 0) == 0) {
                    if (line) *line = one;
                    return true;
                }
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                until - std::chrono::steady_clock::now());
            if (left.count() <= 0 || out_ < 0) return false;
            pollfd fd{out_, POLLIN, 0};
            if (::poll(&fd, 1, int(left.count())) <= 0) return false;
            char buffer[1024];
            const ssize_t n = ::read(out_, buffer, sizeof buffer);
            if (n <= 0) return false;
            pending_.append(buffer, std::size_t(n));
        }
    }
    // Waits for the program's end: its exit code, or -1 when a signal ended it.
    int Wait() {
        int status = 0;
        if (pid_ <= 0 || ::waitpid(pid_, &status, 0) != pid_) return -1;
        exited_ = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    // Every line read so far.
    const std::string& Output() const { return all_; }

private:
    template <class Exec> void Start(Exec exec) {
        int fds[2];
        if (::pipe(fds) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::setpgid(0, 0);
            ::dup2(fds[1], 1);
            ::dup2(fds[1], 2);
            ::close(fds[0]);
            ::close(fds[1]);
            exec();
            ::_exit(127);
        }
        ::close(fds[1]);
        if (pid_ < 0) {
            ::close(fds[0]);
            return;
        }
        out_ = fds[0];
    }

    pid_t pid_ = -1;
    int out_ = -1;
    bool exited_ = false;
    std::string pending_, all_;
};

} // namespace tandem::test
