#include "platform/x11/x11_connect.h"

#include "platform/clock.h"

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

namespace tandem {

namespace {

struct Address {
    int family = AF_UNIX;
    std::vector<std::uint8_t> bytes; // a sockaddr of `family`
    std::string text;                // for the log
};

Address UnixAddress(const std::string& path, bool abstract) {
    sockaddr_un un{};
    un.sun_family = AF_UNIX;
    // An abstract name starts with a zero byte and is as long as given, not zero-terminated.
    const std::size_t offset = abstract ? 1 : 0;
    const std::size_t n = std::min(path.size(), sizeof un.sun_path - offset - 1);
    std::memcpy(un.sun_path + offset, path.data(), n);
    const auto length =
        socklen_t(offsetof(sockaddr_un, sun_path) + offset + n + (abstract ? 0 : 1));
    Address a;
    a.family = AF_UNIX;
    a.bytes.assign(reinterpret_cast<const std::uint8_t*>(&un),
                   reinterpret_cast<const std::uint8_t*>(&un) + length);
    a.text = (abstract ? "@" : "") + path;
    return a;
}

// The addresses the X library would try for `display`, in its order: the local socket
// (abstract name first, as on Linux, then the file), TCP on port 6000 + number otherwise or
// when no local socket answers and no protocol was named.
std::optional<std::vector<Address>> AddressesOf(std::string display) {
    std::string protocol;
    if (display.empty() || display[0] != '/') {
        const std::size_t slash = display.find('/');
        if (slash != std::string::npos && slash < display.rfind(':')) {
            protocol = display.substr(0, slash);
            display.erase(0, slash + 1);
        }
    }
    const std::size_t colon = display.rfind(':');
    if (colon == std::string::npos) return std::nullopt;
    std::string host = display.substr(0, colon);
    const std::string rest = display.substr(colon + 1);
    char* end = nullptr;
    const long number = std::strtol(rest.c_str(), &end, 10);
    if (end == rest.c_str() || number < 0 || number > 65535 - 6000 || (*end && *end != '.'))
        return std::nullopt;
    std::vector<Address> out;
    if (!host.empty() && host[0] == '/') { // a full socket path
        out.push_back(UnixAddress(host, false));
        return out;
    }
    const bool local = host.empty() || host == "unix" || protocol == "unix";
    if (local) {
        const std::string path = "/tmp/.X11-unix/X" + std::to_string(number);
        out.push_back(UnixAddress(path, true));
        out.push_back(UnixAddress(path, false));
        if (!protocol.empty()) return out;
        host = "localhost";
    }
    if (host.size() > 2 && host.front() == '[' && host.back() == ']')
        host = host.substr(1, host.size() - 2);
    // A host name is looked up without a deadline of its own: the resolver's. Local
    // displays, the usual case and the one in reach of a stopped server, need no lookup.
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_family = protocol == "inet6" ? AF_INET6 : protocol == "inet" ? AF_INET : AF_UNSPEC;
    addrinfo* found = nullptr;
    const std::string port = std::to_string(6000 + number);
    if (getaddrinfo(host.c_str(), port.c_str(), &hints, &found) == 0) {
        for (addrinfo* i = found; i; i = i->ai_next) {
            Address a;
            a.family = i->ai_family;
            a.bytes.assign(reinterpret_cast<const std::uint8_t*>(i->ai_addr),
                           reinterpret_cast<const std::uint8_t*>(i->ai_addr) + i->ai_addrlen);
            a.text = host + ":" + port;
            out.push_back(std::move(a));
        }
        freeaddrinfo(found);
    }
    return out;
}

int MsLeft(std::int64_t until) {
    return int(std::max<std::int64_t>(until - TickCount(), 0));
}

// Connected within the time (the socket, non-blocking), or -1 with `*silent` telling
// whether the server was there but did not take the connection in time.
int Connect(const Address& a, std::int64_t until, bool* silent) {
    for (;;) {
        const int fd = socket(a.family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (fd < 0) return -1;
        const auto* addr = reinterpret_cast<const sockaddr*>(a.bytes.data());
        if (connect(fd, addr, socklen_t(a.bytes.size())) == 0) return fd;
        if (errno == EINPROGRESS) {
            pollfd p{fd, POLLOUT, 0};
            int error = 0;
            socklen_t size = sizeof error;
            if (poll(&p, 1, MsLeft(until)) == 1 &&
                getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error == 0)
                return fd;
            *silent = *silent || error == 0; // still connecting when the time ran out
            close(fd);
            return -1;
        }
        const int error = errno;
        close(fd);
        // A local server's queue of connections to accept is full: it is there, but busy
        // (or stopped); asked again until the time is up.
        if (error != EAGAIN || MsLeft(until) == 0) {
            *silent = *silent || error == EAGAIN;
            return -1;
        }
        usleep(2000);
    }
}

// The connection setup without authorisation: byte order, protocol 11.0, no names. Every
// server answers it, with success, failure or a demand to authenticate.
bool AnswersSetup(int fd, std::int64_t until) {
    const std::uint16_t one = 1;
    const bool little = *reinterpret_cast<const std::uint8_t*>(&one) == 1;
    const std::uint16_t major = 11;
    std::uint8_t setup[12] = {std::uint8_t(little ? 'l' : 'B')};
    std::memcpy(setup + 2, &major, 2);
    if (send(fd, setup, sizeof setup, MSG_NOSIGNAL) != ssize_t(sizeof setup)) {
        pollfd p{fd, POLLOUT, 0};
        if (poll(&p, 1, MsLeft(until)) != 1 ||
            send(fd, setup, sizeof setup, MSG_NOSIGNAL) != ssize_t(sizeof setup))
            return false;
    }
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        const int ready = poll(&p, 1, MsLeft(until));
        if (ready < 0 && errno == EINTR) continue;
        // Whatever came (the reply, or the end of the stream from a server that refused at
        // once), the server is alive: Xlib will not wait on it forever.
        return ready == 1;
    }
}

} // namespace

X11Probe ProbeX11Server(const char* display, int deadlineMs, std::string* why) {
    const auto say = [&](X11Probe p, const std::string& line) {
        if (why) *why = line;
        return p;
    };
    if (!display) display = std::getenv("DISPLAY");
    if (!display || !*display) return say(X11Probe::NoServer, "no display named");
    const auto addresses = AddressesOf(display);
    if (!addresses) return say(X11Probe::NoServer, std::string("not a display: ") + display);
    const std::int64_t until = TickCount() + deadlineMs;
    bool silent = false;
    std::string last;
    for (const Address& a : *addresses) {
        const int fd = Connect(a, until, &silent);
        if (fd < 0) continue;
        const bool answered = AnswersSetup(fd, until);
        close(fd);
        if (answered) return X11Probe::Answered;
        silent = true;
        last = a.text;
        break; // connected but mute: the server is there, no other address is asked
    }
    if (!silent) return say(X11Probe::NoServer, std::string("no X server answers at ") + display);
    return say(X11Probe::Silent,
               std::string("the X server at ") + display + (last.empty() ? "" : " (" + last + ")") +
                   " did not answer within " + std::to_string(deadlineMs) + " ms");
}

} // namespace tandem
