/*
 * Builds filter instances from the library's classes and drives them through their operation
 * table, so that the ABI tests can compare results and see internal state. The loop choice and the
 * application object are shared by the process, so calls must not overlap.
 */
#include "tests/windows/abi_inside.h"

#include "dsp/biquad.h"
#include "plugin/filter_plug.h"

namespace tandem::abi_test {

bool ProcessorHas3DNow() {
    return tandem::ProcessorHas3DNow();
}

std::vector<float> RenderWithLoop(void* host, bool packed,
                                  const std::vector<std::pair<int, int>>& settings,
                                  const std::vector<float>& input) {
    // The selection outlives the instance, so it is put back before returning.
    const BiquadVariant saved = SelectedBiquadVariant();
    SelectBiquadVariant(packed ? BiquadVariant::Packed : BiquadVariant::Standard);
    auto* plug = new TTestPlug(1, static_cast<TandemHost*>(host));
    TandemPlug* header = plug->Header();
    for (const auto& [index, value] : settings)
        header->Ops->ParamExchange(header, index, value, TANDEM_PARAM_TAKE);
    std::vector<float> out(input.size());
    // The block length counts stereo frames, half the number of samples.
    header->Ops->RenderEffect(header, input.data(), out.data(), std::int32_t(input.size() / 2));
    header->Ops->DestroyInstance(header);
    SelectBiquadVariant(saved);
    return out;
}

std::intptr_t ApplicationHandleAfterConstruction(void* host) {
    // Cleared first, so that a handle left by an earlier instance cannot pass for this one's.
    Application().Handle = 0;
    auto* plug = new TTestPlug(9, static_cast<TandemHost*>(host));
    // Read while the instance still exists, before its destruction can affect the value.
    const std::intptr_t handle = Application().Handle;
    plug->Header()->Ops->DestroyInstance(plug->Header());
    return handle;
}

} // namespace tandem::abi_test
