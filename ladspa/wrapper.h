// The LADSPA plug-in: one descriptor, an instance of which hosts one TandemPlug instance
// through the protocol (lv2/plug_host.h), loaded from the companion folder beside this
// library. No editor.
//
// Threads, in LADSPA's classes: instantiation (Create, Activate, the destructor) and audio
// (Run). Run reads the control ports once per block: a changed value becomes the nearest raw
// parameter value, sent to the plug-in only when it differs from the last one sent, and takes
// effect with that block. Those calls take the plug-in's settings lock, which LADSPA gives no
// other thread to take, so the descriptor does not claim hard real-time capability.
#pragma once

#include "lv2/plug_host.h"
#include "plugin/params.h"

#include <ladspa.h>

#include <cstdint>

namespace tandem::ladspa {

inline constexpr const char* kLabel = "tandem_plain_filter";
// The folder beside the library that holds TandemPlug, its helpers, fonts and catalogues.
inline constexpr const char* kCompanionFolder = "tandem-plain-filter";

// Ports: the stereo audio ports, one control port per parameter in table order, then the
// "Center" switch. A host such as sox takes the control values in this order.
enum PortIndex : unsigned long {
    kPortInL = 0,
    kPortInR = 1,
    kPortOutL = 2,
    kPortOutR = 3,
    kPortFirstParam = 4,
    kPortCenter = kPortFirstParam + kParamCount,
    kPortCount,
};

class FilterInstance {
public:
    // Null, with the reason on stderr, when the rate is unusable or the plug-in cannot be
    // loaded.
    static FilterInstance* Create(unsigned long rate);

    void Connect(unsigned long port, LADSPA_Data* data);
    void Activate();
    // `adding`: the output ports get the result times the run_adding gain added to them.
    void Run(unsigned long frames, bool adding);
    void SetAddingGain(LADSPA_Data gain) { addingGain_ = gain; }

    // Frames handed to the plug-in per render call: a longer block is rendered in pieces.
    static constexpr std::uint32_t kChunkFrames = 4096;

private:
    FilterInstance() = default;
    void ReadControls();

    lv2::PlugHost plug_;
    unsigned long rate_ = 0;

    const LADSPA_Data* in_[2] = {};
    LADSPA_Data* out_[2] = {};
    const LADSPA_Data* controls_[kParamCount + 1] = {};
    LADSPA_Data addingGain_ = 1;

    // Audio thread (and the instantiation thread while Run cannot run): what the plug-in was
    // last told, and which odd control values were already reported.
    float seen_[kParamCount] = {}; // the port values last converted; NaN: none yet
    std::int32_t sent_[kParamCount] = {};
    bool center_ = true;
    bool rendered_ = false; // since the last Activate
    bool reportedNan_[kParamCount + 1] = {};
    bool reportedRange_[kParamCount] = {};

    alignas(16) float scratch_[2 * kChunkFrames] = {};
};

} // namespace tandem::ladspa
