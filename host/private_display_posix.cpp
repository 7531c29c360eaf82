#include "host/private_display.h"

#include "platform/clock.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>

namespace tandem::host {
namespace {

class XvfbDisplay final : public PrivateDisplay {
public:
    XvfbDisplay() {
        int fds[2];
        if (pipe(fds) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            close(fds[0]);
            const int null = open("/dev/null", O_WRONLY);
            if (null >= 0) {
                dup2(null, 1);
                dup2(null, 2);
            }
            const std::string fd = std::to_string(fds[1]);
            // Tall enough that the plug-in keeps every density asked for: it limits the
            // density to the desktop's height x 96 / 512, 405 dpi here.
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "3840x2160x24", "-dpi",
                   "96", "-nolisten", "tcp", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        // The server writes its display number once it listens.
        std::string number;
        const std::int64_t until = TickCount() + 10000;
        while (pid_ > 0 && TickCount() < until) {
            pollfd p{fds[0], POLLIN, 0};
            if (poll(&p, 1, 100) <= 0) continue;
            char c;
            if (read(fds[0], &c, 1) != 1) break;
            if (c == '\n') break;
            number += c;
        }
        close(fds[0]);
        if (!number.empty()) name_ = ":" + number;
    }
    ~XvfbDisplay() override {
        if (pid_ <= 0) return;
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }
    XvfbDisplay(const XvfbDisplay&) = delete;
    XvfbDisplay& operator=(const XvfbDisplay&) = delete;
    const std::string& Name() const { return name_; }

private:
    pid_t pid_ = -1;
    std::string name_;
};

} // namespace

std::unique_ptr<PrivateDisplay> StartPrivateDisplayIfNone() {
    const char* display = std::getenv("DISPLAY");
    if (display && *display) return nullptr;
    auto own = std::make_unique<XvfbDisplay>();
    // Throwing destroys `own`, which also ends a server that gave no number.
    if (own->Name().empty())
        throw std::runtime_error("no X display is set and Xvfb could not be started");
    ::setenv("DISPLAY", own->Name().c_str(), 1);
    return own;
}

} // namespace tandem::host
