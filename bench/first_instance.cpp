// The start of TandemPlug in a fresh process, as a host meets it: the library's load (its
// dependencies and load-time initialisation), the first instance (CreatePlugInstance with
// everything it starts on first use), and a second instance for the steady cost. One
// measurement per process; startup_bench runs it many times. Prints one line:
//   load_ms=L first_instance_ms=F second_instance_ms=S
#include "bench/plug_instance.h"

#include <chrono>
#include <cstdio>

namespace {

double MsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
        .count();
}

} // namespace

int main() {
    using tandem::bench::CreateInstance;
    using tandem::bench::PlugEntry;
    auto start = std::chrono::steady_clock::now();
    if (PlugEntry() == nullptr) {
        std::fprintf(stderr, "the library has no %s\n", TANDEM_ENTRY_NAME);
        return 1;
    }
    const double load = MsSince(start);
    double created[2] = {};
    for (double& ms : created) {
        start = std::chrono::steady_clock::now();
        TandemPlug* plug = CreateInstance();
        ms = MsSince(start);
        if (plug == nullptr) {
            std::fprintf(stderr, "the library created no instance\n");
            return 1;
        }
        plug->Ops->DestroyInstance(plug);
    }
    std::printf("load_ms=%.4f first_instance_ms=%.4f second_instance_ms=%.4f\n", load, created[0],
                created[1]);
    return 0;
}
