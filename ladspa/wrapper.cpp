#include "ladspa/wrapper.h"

#include "lv2/channels.h"
#include "lv2/ports.h"
#include "platform/module.h"
#include "plugin/param_units.h"
#include "util/nonblocking.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <memory>
#include <new>
#include <string>

namespace tandem::ladspa {

namespace {

// Far above the blocks of identifiers handed out so far, which begin in the low thousands, and
// below 2^24, which hosts may assume: 0x800000 with the low 23 bits of the label's 32-bit FNV-1a
// hash, so that the choice can be made again.
constexpr unsigned long kUniqueId = 0xE2A0AC;
constexpr const char* kMaker = "Corvane";
// The project grants no licence: the field says the rights stay with the maker.
constexpr const char* kCopyright = "Copyright Corvane, all rights reserved";
constexpr const char* kHostText = "tandem_plain_filter.so";

// An object of this library, whose address names the library's file.
const int kThisLibrary = 0;

void Report(const char* format, ...) __attribute__((format(printf, 1, 2)));
void Report(const char* format, ...) {
    char text[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    // LADSPA has no log of its own: stderr is where sox, PipeWire and their like show it.
    std::fprintf(stderr, "%s: %s\n", kPlugFullName, text);
}

void ReportFromPlug(void*, const std::string& text) {
    Report("%s", text.c_str());
}

// The port's name: the name tandem-host knows the parameter by, with its unit.
std::string ParamPortName(std::int32_t index) {
    const ParamSpec& param = kParams[index];
    switch (param.unit) {
    case ParamUnit::Hertz:
        return std::string(param.name) + " (Hz)";
    case ParamUnit::Decibel:
        return std::string(param.name) + " (dB)";
    case ParamUnit::FilterType:
    case ParamUnit::Quality:
        break;
    }
    return param.name;
}

// LADSPA names a default by a few fixed values and points of the range only. Of those that lie
// in the range, the one whose nearest raw value is nearest the parameter's own default.
LADSPA_PortRangeHintDescriptor DefaultHint(std::int32_t index, double lo, double hi, bool log) {
    const auto between = [&](double share) {
        return log ? std::exp(std::log(lo) * (1 - share) + std::log(hi) * share)
                   : lo * (1 - share) + hi * share;
    };
    const struct {
        LADSPA_PortRangeHintDescriptor hint;
        double value;
    } candidates[] = {
        {LADSPA_HINT_DEFAULT_MINIMUM, lo},
        {LADSPA_HINT_DEFAULT_LOW, between(0.25)},
        {LADSPA_HINT_DEFAULT_MIDDLE, between(0.5)},
        {LADSPA_HINT_DEFAULT_HIGH, between(0.75)},
        {LADSPA_HINT_DEFAULT_MAXIMUM, hi},
        {LADSPA_HINT_DEFAULT_0, 0},
        {LADSPA_HINT_DEFAULT_1, 1},
        {LADSPA_HINT_DEFAULT_100, 100},
        {LADSPA_HINT_DEFAULT_440, 440},
    };
    LADSPA_PortRangeHintDescriptor best = LADSPA_HINT_DEFAULT_NONE;
    std::int64_t bestDistance = std::numeric_limits<std::int64_t>::max();
    for (const auto& c : candidates) {
        if (c.value < lo || c.value > hi) continue;
        const std::int64_t distance =
            std::llabs(std::int64_t{lv2::NearestRaw(index, c.value)} - kParams[index].def);
        if (distance < bestDistance) {
            best = c.hint;
            bestDistance = distance;
        }
    }
    return best;
}

struct DescriptorTable {
    LADSPA_PortDescriptor kinds[kPortCount] = {};
    const char* names[kPortCount] = {};
    LADSPA_PortRangeHint hints[kPortCount] = {};
    std::string paramNames[kParamCount];
    LADSPA_Descriptor descriptor = {};

    DescriptorTable();
};

FilterInstance& Self(LADSPA_Handle instance) {
    return *static_cast<FilterInstance*>(instance);
}

void Run(LADSPA_Handle instance, unsigned long frames) TANDEM_NONBLOCKING {
    Self(instance).Run(frames, false);
}

void RunAdding(LADSPA_Handle instance, unsigned long frames) TANDEM_NONBLOCKING {
    Self(instance).Run(frames, true);
}

DescriptorTable::DescriptorTable() {
    const LADSPA_PortDescriptor audioIn = LADSPA_PORT_AUDIO | LADSPA_PORT_INPUT;
    const LADSPA_PortDescriptor audioOut = LADSPA_PORT_AUDIO | LADSPA_PORT_OUTPUT;
    kinds[kPortInL] = kinds[kPortInR] = audioIn;
    kinds[kPortOutL] = kinds[kPortOutR] = audioOut;
    names[kPortInL] = "Left in";
    names[kPortInR] = "Right in";
    names[kPortOutL] = "Left out";
    names[kPortOutR] = "Right out";
    for (std::int32_t i = 0; i < kParamCount; ++i) {
        const unsigned long port = kPortFirstParam + static_cast<unsigned long>(i);
        const lv2::ControlRange range = lv2::ParamPortRange(i);
        const bool log = kParams[i].unit == ParamUnit::Hertz;
        LADSPA_PortRangeHintDescriptor hint = LADSPA_HINT_BOUNDED_BELOW |
                                              LADSPA_HINT_BOUNDED_ABOVE |
                                              DefaultHint(i, range.min, range.max, log);
        if (log) hint |= LADSPA_HINT_LOGARITHMIC;
        if (kParams[i].unit == ParamUnit::FilterType) hint |= LADSPA_HINT_INTEGER;
        kinds[port] = LADSPA_PORT_CONTROL | LADSPA_PORT_INPUT;
        paramNames[i] = ParamPortName(i);
        names[port] = paramNames[i].c_str();
        hints[port] = {hint, static_cast<LADSPA_Data>(range.min),
                       static_cast<LADSPA_Data>(range.max)};
    }
    kinds[kPortCenter] = LADSPA_PORT_CONTROL | LADSPA_PORT_INPUT;
    names[kPortCenter] = kCenterSwitch.name;
    hints[kPortCenter] = {LADSPA_HINT_TOGGLED |
                              (kCenterSwitch.def ? LADSPA_HINT_DEFAULT_1 : LADSPA_HINT_DEFAULT_0),
                          0, 0};

    LADSPA_Descriptor& d = descriptor;
    d.UniqueID = kUniqueId;
    d.Label = kLabel;
    d.Properties = 0;
    d.Name = kPlugFullName;
    d.Maker = kMaker;
    d.Copyright = kCopyright;
    d.PortCount = kPortCount;
    d.PortDescriptors = kinds;
    d.PortNames = names;
    d.PortRangeHints = hints;
    d.instantiate = [](const LADSPA_Descriptor*, unsigned long rate) -> LADSPA_Handle {
        return FilterInstance::Create(rate);
    };
    d.connect_port = [](LADSPA_Handle instance, unsigned long port, LADSPA_Data* data) {
        Self(instance).Connect(port, data);
    };
    d.activate = [](LADSPA_Handle instance) { Self(instance).Activate(); };
    d.run = &Run;
    d.run_adding = &RunAdding;
    d.set_run_adding_gain = [](LADSPA_Handle instance, LADSPA_Data gain) {
        Self(instance).SetAddingGain(gain);
    };
    // deactivate: nothing to stop; the next activation clears what earlier audio left.
    d.cleanup = [](LADSPA_Handle instance) { delete static_cast<FilterInstance*>(instance); };
}

// The channels of `frames`, times `gain`, added to `l` and `r`.
const DescriptorTable& Table() {
    static const DescriptorTable table;
    return table;
}

void AddDeinterleaved(const float* frames, float* l, float* r, std::uint32_t n, float gain) {
    for (std::uint32_t i = 0; i < n; ++i) {
        l[i] += gain * frames[2 * i];
        r[i] += gain * frames[2 * i + 1];
    }
}

} // namespace

FilterInstance* FilterInstance::Create(unsigned long rate) {
    // The protocol's rate message carries whole hertz in a pointer-sized value; the filter's
    // parameters are only meaningful at a positive rate.
    if (rate < 1 || rate > static_cast<unsigned long>(std::numeric_limits<std::int32_t>::max())) {
        Report("the sample rate %lu is unusable", rate);
        return nullptr;
    }
    std::unique_ptr<FilterInstance> self(new (std::nothrow) FilterInstance);
    if (!self) return nullptr;
    const std::string library = ModulePathOf(&kThisLibrary);
    if (library.empty()) {
        Report("cannot load the plug-in: this library's folder is unknown");
        return nullptr;
    }
    const std::string folder = FolderOf(library) + kCompanionFolder;
    std::string error;
    if (!self->plug_.Open(folder, &ReportFromPlug, nullptr, error, kHostText)) {
        Report("cannot load the plug-in: %s", error.c_str());
        return nullptr;
    }
    self->rate_ = rate;
    self->plug_.SetSampleRate(static_cast<std::intptr_t>(rate));
    for (std::int32_t i = 0; i < kParamCount; ++i) {
        self->seen_[i] = std::numeric_limits<float>::quiet_NaN();
        self->sent_[i] = self->plug_.Param(i);
    }
    self->center_ = kCenterSwitch.def;
    return self.release();
}

void FilterInstance::Connect(unsigned long port, LADSPA_Data* data) {
    switch (port) {
    case kPortInL:
    case kPortInR:
        in_[port - kPortInL] = data;
        break;
    case kPortOutL:
    case kPortOutR:
        out_[port - kPortOutL] = data;
        break;
    default:
        if (port >= kPortFirstParam && port <= kPortCenter)
            controls_[port - kPortFirstParam] = data;
        break;
    }
}

void FilterInstance::Activate() {
    // LADSPA wants no trace of the audio before a deactivation.
    if (rendered_) plug_.ClearAudio(static_cast<std::intptr_t>(rate_));
    rendered_ = false;
}

void FilterInstance::Run(unsigned long frames, bool adding) {
    ReadControls();
    if (frames == 0 || !in_[0] || !in_[1] || !out_[0] || !out_[1]) return;
    rendered_ = true;
    // Inputs and outputs may share buffers: each piece is read whole before it is written.
    for (unsigned long at = 0; at < frames;) {
        const auto n =
            static_cast<std::uint32_t>(frames - at < kChunkFrames ? frames - at : kChunkFrames);
        lv2::Interleave(in_[0] + at, in_[1] + at, scratch_, n);
        plug_.Render(scratch_, static_cast<std::int32_t>(n));
        if (adding)
            AddDeinterleaved(scratch_, out_[0] + at, out_[1] + at, n, addingGain_);
        else
            lv2::Deinterleave(scratch_, out_[0] + at, out_[1] + at, n);
        at += n;
    }
}

void FilterInstance::ReadControls() {
    const auto name = [](std::int32_t i) { return Table().names[kPortFirstParam + i]; };
    for (std::int32_t i = 0; i < kParamCount; ++i) {
        if (controls_[i] == nullptr) continue;
        const float v = *controls_[i];
        // An unchanged value needs no conversion.
        if (v == seen_[i]) continue;
        if (std::isnan(v)) {
            if (!reportedNan_[i])
                Report("%s is not a number; the filter keeps its setting", name(i));
            reportedNan_[i] = true;
            continue;
        }
        const std::int32_t raw = lv2::NearestRaw(i, v);
        if (const lv2::ControlRange range = lv2::ParamPortRange(i);
            !(v >= range.min && v <= range.max) && !reportedRange_[i]) {
            Report("%s %g is outside %g..%g; taken as %g", name(i), v, range.min, range.max,
                   ParamUnitValue(i, raw));
            reportedRange_[i] = true;
        }
        if (raw != sent_[i]) plug_.SetParam(i, raw);
        seen_[i] = v;
        sent_[i] = raw;
    }
    if (const LADSPA_Data* p = controls_[kParamCount]; p != nullptr) {
        if (std::isnan(*p)) {
            if (!reportedNan_[kParamCount])
                Report("%s is not a number; the switch stays %s", kCenterSwitch.name,
                       center_ ? "on" : "off");
            reportedNan_[kParamCount] = true;
        } else if (const bool on = *p > 0; on != center_) {
            plug_.SetCenter(on);
            center_ = on;
        }
    }
}

} // namespace tandem::ladspa

extern "C" __attribute__((visibility("default"))) const LADSPA_Descriptor*
ladspa_descriptor(unsigned long index) {
    return index == 0 ? &tandem::ladspa::Table().descriptor : nullptr;
}
