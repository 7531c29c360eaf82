// Whether an X server answers, asked with a deadline before Xlib is let near it.
//
// XOpenDisplay has no timeout: a stopped or wedged server accepts the connection (the kernel
// queues it) and never sends the setup reply, and Xlib waits for it forever. It cannot be
// handed a socket we connected ourselves, and running it on a thread we give up on would leave
// that thread inside Xlib (and inside a library that may be unloaded meanwhile). So the server
// is probed first on a socket of our own, non-blocking: connect, send the connection setup,
// wait for the first byte of its answer (success, failure or a demand for authentication: any
// answer means a live server). Only a server that answered is then opened by Xlib. A server
// stopped in the moment between the two is not caught; that window is a few microseconds wide.
#pragma once

#include <string>

namespace tandem {

enum class X11Probe {
    Answered, // the server sent the start of its setup reply in time
    NoServer, // nothing to connect to (no display named, no socket, refused)
    Silent,   // connected, or still connecting, but no answer before the deadline
};

// `display` as in $DISPLAY ([protocol/][host]:number[.screen]; null: $DISPLAY). `why` gets a
// line for the log when the answer is not Answered.
X11Probe ProbeX11Server(const char* display, int deadlineMs, std::string* why = nullptr);

} // namespace tandem
