// A stand-in for the renderer library whose factory makes a renderer with one empty operation
// (DrawPath): a library of another version, or a damaged one. Drawing through it would jump to
// address 0 at the first path.
#include "libs/renderer/renderer_abi.h"

#define DAMAGED_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

void DSP_CALL Nothing(void*) {}

struct Table {
    void* slots[dsp_abi::kSlotCount];
    Table() {
        for (void*& slot : slots)
            slot = reinterpret_cast<void*>(&Nothing);
        slots[dsp_abi::kDrawPath] = nullptr;
    }
};

} // namespace

DAMAGED_EXPORT dsp_abi::Renderer* DSP_CALL AggCreateInstance() {
    static const Table table;
    static dsp_abi::Renderer instance{table.slots};
    return &instance;
}
