// TandemPlug as the benchmarks load it: through CreatePlugInstance and the operation table,
// with a host that answers nothing.
#pragma once

#include "plugin/protocol.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace tandem::bench {

// A host that answers nothing.
inline TandemHost* SilentHost() {
    static const TandemHostOps ops = {
        [](TandemHost*, int32_t, int32_t, intptr_t, intptr_t) -> intptr_t { return 0; },
        [](TandemHost*, int32_t, int32_t, int32_t) {},
        [](TandemHost*, int32_t, const char*) {},
    };
    static TandemHost host = {&ops, 0, 0, 0};
    return &host;
}

// The library loaded once and its entry; exits when it cannot be loaded.
inline TandemCreatePlugInstanceFn PlugEntry() {
    static const TandemCreatePlugInstanceFn entry = [] {
        // TANDEM_BENCH_PLUGIN=PATH measures another build, for before-and-after comparisons.
        const char* path = std::getenv("TANDEM_BENCH_PLUGIN");
        if (path == nullptr || *path == '\0') path = TANDEM_PLUGIN_PATH;
        void* module = dlopen(path, RTLD_NOW | RTLD_LOCAL);
        if (module == nullptr) {
            std::fprintf(stderr, "cannot load %s: %s\n", path, dlerror());
            std::exit(1);
        }
        return reinterpret_cast<TandemCreatePlugInstanceFn>(dlsym(module, TANDEM_ENTRY_NAME));
    }();
    return entry;
}

inline TandemPlug* CreateInstance() {
    return PlugEntry()(SilentHost(), 1);
}

// The default settings with "Center" off: the switch travels in the state record only.
inline void LoadDefaultsWithCenterOff(TandemPlug* plug) {
    struct Stream {
        TandemStream base;
        uint32_t at;
    };
    static const uint8_t record[21] = {2, 0,   0, 0, 100, 0,   0, 0, 0, 2, 0,
                                       0, 169, 0, 0, 0,   164, 2, 0, 0, 0};
    static const TandemStreamOps ops = {
        nullptr, nullptr, nullptr,
        [](TandemStream* s, void* buffer, uint32_t count, uint32_t*) -> TandemResult {
            auto* self = reinterpret_cast<Stream*>(s);
            if (count > sizeof record - self->at) return TANDEM_S_FALSE;
            std::memcpy(buffer, record + self->at, count);
            self->at += count;
            return TANDEM_S_OK;
        },
        nullptr};
    Stream stream{{&ops}, 0};
    plug->Ops->TransferState(plug, &stream.base, 0);
}

} // namespace tandem::bench
