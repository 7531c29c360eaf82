// A host that loses its X server under a loaded plug-in: it renders, shows the editor in a
// window of its own ("editor") or never shows it ("dsp"), kills the X server (its pid is given),
// then goes on rendering and idling as before, saves the state, hides the editor, destroys the
// instance and unloads the library; or ("quit") it shows the editor and, once the server is
// killed, quits at once: no idle call hears of the loss before the unload does. Its lines tell the
// test how far it came; it exits 0 only when it got to the end with the filter still working.
//
// usage: x11_loss_host PLUGIN editor|dsp|quit XSERVER_PID
#include "tests/plugin/c_host.h"

#include <X11/Xlib.h>

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The host's own connection dies with the server too; a real host would end there (or
// not), this one only stops using it so that the plug-in's behaviour is what shows.
// Xlib's default handler of the process ends it: this host's handler (installed before the
// library loads, as a host's is) does not.
bool g_hostLost = false;
void HostLost(Display*, void*) {
    g_hostLost = true;
}
int HostIOError(Display*) {
    return 0;
}

struct Stream {
    TandemStream stream;
    std::vector<std::uint8_t> bytes;
};
TandemResult TANDEM_CALL Query(TandemStream*, const void*, void** object) {
    if (object) *object = nullptr;
    return -1;
}
std::uint32_t TANDEM_CALL Ref(TandemStream*) {
    return 1;
}
TandemResult TANDEM_CALL Read(TandemStream*, void*, std::uint32_t, std::uint32_t* moved) {
    if (moved) *moved = 0;
    return 1;
}
TandemResult TANDEM_CALL Write(TandemStream* s, const void* data, std::uint32_t count,
                               std::uint32_t* moved) {
    auto* self = reinterpret_cast<Stream*>(s);
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    self->bytes.insert(self->bytes.end(), bytes, bytes + count);
    if (moved) *moved = count;
    return 0;
}
const TandemStreamOps kStreamOps = {Query, Ref, Ref, Read, Write};

// Renders `blocks` blocks of a square wave, idling after each; the output's peak.
float RenderAndIdle(TandemPlug* plug, int blocks) {
    std::vector<float> in(2 * 256), out(in.size());
    float peak = 0;
    for (int b = 0; b < blocks; ++b) {
        for (std::size_t i = 0; i < in.size(); ++i)
            in[i] = (i / 32) % 2 ? 0.5f : -0.5f;
        plug->Ops->RenderEffect(plug, in.data(), out.data(), 256);
        for (float v : out)
            peak = std::isfinite(v) ? std::max(peak, std::fabs(v)) : 1e9f;
        plug->Ops->IdleNotify(plug);
        usleep(2000);
    }
    return peak;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 4) return 2;
    const bool quit = std::strcmp(argv[2], "quit") == 0;
    const bool editor = quit || std::strcmp(argv[2], "editor") == 0;
    const pid_t server = pid_t(std::atoi(argv[3]));
    std::setvbuf(stdout, nullptr, _IOLBF, 0);

    XSetIOErrorHandler(HostIOError);
    static CHost host;
    c_host_init(&host, nullptr);
    char error[512] = {};
    TandemCreatePlugInstanceFn entry = nullptr;
    void* module = c_host_load(argv[1], &entry, error, sizeof error);
    if (!module) {
        std::printf("load failed: %s\n", error);
        return 3;
    }
    TandemPlug* plug = entry(&host.host, 1);
    if (!plug) return 4;
    plug->Ops->Dispatch(plug, TANDEM_PLUG_SAMPLE_RATE, 0, 48000);

    Display* d = nullptr;
    if (editor) {
        d = XOpenDisplay(nullptr);
        if (!d) return 5;
        XSetIOErrorExitHandler(d, HostLost, nullptr);
        const Window parent = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 500, 200, 0, 0, 0);
        XMapWindow(d, parent);
        XSync(d, False);
        plug->Ops->Dispatch(plug, TANDEM_PLUG_EDITOR, 0, intptr_t(parent));
        RenderAndIdle(plug, 10);
        XSync(d, False);
        Window root, up, *children = nullptr;
        unsigned n = 0;
        const bool embedded = XQueryTree(d, parent, &root, &up, &children, &n) && n == 1 &&
                              children[0] == Window(plug->EditorHandle);
        if (children) XFree(children);
        std::printf("editor embedded: %d\n", embedded ? 1 : 0);
    }
    std::printf("before: peak %.3f\n", double(RenderAndIdle(plug, 20)));

    kill(server, SIGKILL);
    if (quit) {
        usleep(200000);
        plug->Ops->Dispatch(plug, TANDEM_PLUG_EDITOR, 0, 0);
        plug->Ops->DestroyInstance(plug);
        c_host_unload(module);
        std::printf("unloaded\n");
        XCloseDisplay(d);
        return 0;
    }
    // Long enough for the plug-in's idle calls to meet the closed connection.
    const auto start = std::chrono::steady_clock::now();
    const float peak = RenderAndIdle(plug, 150);
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::steady_clock::now() - start)
                        .count();
    std::printf("after: peak %.3f in %lld ms\n", double(peak), static_cast<long long>(ms));

    // An idle call now returns at once.
    const auto idle = std::chrono::steady_clock::now();
    for (int i = 0; i < 100; ++i)
        plug->Ops->IdleNotify(plug);
    std::printf("100 idle calls: %lld us\n",
                static_cast<long long>(std::chrono::duration_cast<std::chrono::microseconds>(
                                           std::chrono::steady_clock::now() - idle)
                                           .count()));

    Stream state{{&kStreamOps}, {}};
    const int32_t saved = plug->Ops->TransferState(plug, &state.stream, 1);
    std::printf("state saved: %d, %zu bytes\n", saved, state.bytes.size());
    plug->Ops->ParamExchange(plug, 1, 200, TANDEM_PARAM_TAKE);
    const float changed = RenderAndIdle(plug, 5);
    if (editor) plug->Ops->Dispatch(plug, TANDEM_PLUG_EDITOR, 0, 0);
    plug->Ops->DestroyInstance(plug);
    c_host_unload(module);
    int exceptions = 0;
    for (int i = 0; i < host.count; ++i)
        exceptions +=
            host.calls[i].kind == C_HOST_DISPATCH && host.calls[i].id == TANDEM_HOST_EXCEPTION;
    std::printf("exceptions: %d\n", exceptions);
    std::printf("unloaded\n");
    if (d) XCloseDisplay(d); // the server is gone: only the memory goes
    return peak > 0.01f && changed > 0.0f && saved >= 0 && !state.bytes.empty() && exceptions == 0
               ? 0
               : 1;
}
