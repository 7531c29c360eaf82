// The probe that asks an X server for an answer before Xlib may wait on it forever, against
// stand-in servers on the local socket of an unused display number: one that never takes the
// connection, one that takes it and never speaks, one that answers, and none at all.
#include "platform/x11/x11_connect.h"

#include "platform/clock.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstddef>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace tandem {
namespace {

// A display number no server of the machine uses: its socket is an abstract name of ours.
int UnusedDisplay() {
    return 40000 + int(getpid() % 15000);
}

// Listens on the abstract socket of `display` as an X server would; `behaviour` says what it
// does with a connection.
class StandIn {
public:
    enum Behaviour { NeverAccepts, AcceptsAndIsMute, Answers };

    StandIn(int display, Behaviour behaviour) : behaviour_(behaviour) {
        fd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un un{};
        un.sun_family = AF_UNIX;
        const std::string name = "/tmp/.X11-unix/X" + std::to_string(display);
        std::memcpy(un.sun_path + 1, name.data(), name.size());
        const auto length = socklen_t(offsetof(sockaddr_un, sun_path) + 1 + name.size());
        bound_ = bind(fd_, reinterpret_cast<sockaddr*>(&un), length) == 0 && listen(fd_, 1) == 0;
        if (bound_ && behaviour != NeverAccepts) thread_ = std::thread([this] { Serve(); });
    }
    ~StandIn() {
        stop_ = true;
        shutdown(fd_, SHUT_RDWR);
        if (thread_.joinable()) thread_.join();
        close(fd_);
    }
    bool Bound() const { return bound_; }

private:
    // Every connection stays open until the stand-in goes.
    void Serve() {
        std::vector<int> clients;
        for (int client; (client = accept(fd_, nullptr, nullptr)) >= 0 && !stop_;) {
            clients.push_back(client);
            char setup[12];
            const bool asked = recv(client, setup, sizeof setup, MSG_WAITALL) == sizeof setup;
            if (asked && behaviour_ == Answers) {
                const char failed[8] = {0}; // status 0: refused, with no reason
                send(client, failed, sizeof failed, MSG_NOSIGNAL);
            }
        }
        for (int client : clients)
            close(client);
    }

    Behaviour behaviour_;
    int fd_ = -1;
    bool bound_ = false;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

TEST(X11ServerProbe, AServerThatDoesNotAnswerInTimeIsSilentAndTheProbeKeepsItsDeadline) {
    constexpr int kDeadlineMs = 300;
    const int display = UnusedDisplay();
    const std::string name = ":" + std::to_string(display);
    struct Case {
        const char* what;
        std::optional<StandIn::Behaviour> server;
        X11Probe expect;
    } cases[] = {
        {"a server whose queue of connections is never taken", StandIn::NeverAccepts,
         X11Probe::Silent},
        {"a server that takes the connection and never answers the setup",
         StandIn::AcceptsAndIsMute, X11Probe::Silent},
        {"a server that answers (refusing is an answer)", StandIn::Answers, X11Probe::Answered},
        {"no server on that display", std::nullopt, X11Probe::NoServer},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::optional<StandIn> server;
        if (c.server) {
            server.emplace(display, *c.server);
            ASSERT_TRUE(server->Bound());
        }
        // A server that never accepts still takes one connection into its queue: the
        // first probe fills it, the second one meets a full queue. Both keep the deadline.
        for (int probe = 0; probe < 2; ++probe) {
            std::string why;
            const std::int64_t start = TickCount();
            EXPECT_EQ(ProbeX11Server(name.c_str(), kDeadlineMs, &why), c.expect) << why;
            EXPECT_LT(TickCount() - start, kDeadlineMs + 200);
            if (c.expect == X11Probe::Silent) {
                EXPECT_NE(why.find("did not answer"), std::string::npos);
            }
        }
    }
}

TEST(X11ServerProbe, NamesThatAreNoDisplayAreNoServer) {
    for (const char* name : {"", "nonsense", ":", ":x", "host:-1"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(ProbeX11Server(name, 100), X11Probe::NoServer);
    }
}

} // namespace
} // namespace tandem
