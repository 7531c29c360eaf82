#include "host/render_job.h"

#include "host/memory_stream.h"
#include "host/setting_options.h"
#include "plugin/params.h"
#include "plugin/state_record.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace tandem::host {

namespace {

constexpr double kPi = 3.14159265358979323846;
// Generated signals peak at -12 dBFS, which leaves room for boosts of up to 12 dB.
constexpr double kLevel = 0.25;

std::int64_t ParseInteger(const std::string& text, const std::string& what) {
    std::size_t used = 0;
    long long v = 0;
    try {
        v = std::stoll(text, &used);
    } catch (const std::exception&) {
        used = 0;
    }
    if (used == 0 || used != text.size())
        throw std::runtime_error(what + " is not an integer: '" + text + "'");
    return v;
}

std::int32_t ParseInt32(const std::string& text, const std::string& what) {
    const std::int64_t v = ParseInteger(text, what);
    if (v < INT32_MIN || v > INT32_MAX)
        throw std::runtime_error(what + " is outside 32 bits: '" + text + "'");
    return static_cast<std::int32_t>(v);
}

std::int32_t GetLE32(const std::uint8_t* p) {
    return static_cast<std::int32_t>(std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 |
                                     std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24);
}

} // namespace

void ApplyState(TandemPlug* plug, const std::vector<std::uint8_t>& bytes, const std::string& name,
                bool checked) {
    if (checked) {
        const std::vector<std::string> odd = CheckState(bytes, name);
        if (!odd.empty()) {
            std::string text;
            for (const std::string& o : odd)
                text += (text.empty() ? "" : "; ") + o;
            std::fprintf(stderr, "warning: %s has odd values, which the plug-in takes: %s\n",
                         name.c_str(), text.c_str());
        }
    }
    MemoryStream stream(bytes);
    const TandemResult result = plug->Ops->TransferState(plug, stream.Object(), 0);
    if (result != TANDEM_S_OK) {
        char code[16];
        std::snprintf(code, sizeof code, "0x%08X", static_cast<unsigned>(result));
        throw std::runtime_error("the plug-in refused the state " + name + " (result " + code +
                                 ")");
    }
}

std::vector<std::uint8_t> SaveState(TandemPlug* plug) {
    MemoryStream stream;
    const TandemResult result = plug->Ops->TransferState(plug, stream.Object(), 1);
    // The last write's result: S_FALSE and every other success code are successes.
    if (result < 0) throw std::runtime_error("the plug-in could not save its state");
    return stream.Bytes();
}

std::vector<std::string> CheckState(const std::vector<std::uint8_t>& bytes,
                                    const std::string& name) {
    const std::string size = std::to_string(bytes.size()) + " bytes";
    if (bytes.size() < 4) throw std::runtime_error(name + " is no saved state: " + size);
    const std::int32_t version = GetLE32(bytes.data());
    // A version a little above ours is a newer plug-in's, which this one ignores; anything
    // else that is not one of the two sizes is some other file, given by mistake.
    if (version > kStateVersion && version < 256)
        throw std::runtime_error(name + " holds a state of version " + std::to_string(version) +
                                 ", newer than the versions 1 and 2 this plug-in reads");
    const std::string notOurs = name + " is no saved state of this plug-in: ";
    if (bytes.size() != kStateSize && bytes.size() != kStateSizeVersion1)
        throw std::runtime_error(notOurs + size + ", where a state has 21 (20 in version 1)");
    if (version > kStateVersion)
        throw std::runtime_error(notOurs + "it begins with version " + std::to_string(version));
    // The plug-in refuses a short record; of a longer one it would take the front, but that is
    // no state it wrote.
    const std::size_t expected = version >= 2 ? kStateSize : kStateSizeVersion1;
    const std::string should = ", where a state of version " +
                               std::to_string(std::max(version, 1)) + " has " +
                               std::to_string(expected);
    if (bytes.size() < expected) throw std::runtime_error(name + " is cut short: " + size + should);
    if (bytes.size() > expected) throw std::runtime_error(notOurs + size + should);

    std::vector<std::string> odd;
    if (version < 1)
        odd.push_back("version " + std::to_string(version) +
                      ", which no plug-in writes (it loads as version 1, Center off)");
    for (std::int32_t i = 0; i < kParamCount; ++i) {
        const std::int32_t raw = GetLE32(bytes.data() + 4 + 4 * i);
        // A Type below the range in 10..79 is the older numbering, which the plug-in converts.
        const bool olderType = i == kParamType && raw >= 10 && raw < 80;
        if (InRange(i, raw) || olderType) continue;
        const ParamSpec& p = kParams[i];
        odd.push_back(std::string(p.name) + " " + std::to_string(raw) + " is outside " +
                      std::to_string(p.min) + ".." + std::to_string(p.max) + ", taken as " +
                      SettingText(i, ClampToRange(i, raw), 1));
    }
    if (expected == kStateSize && (bytes[kStateFlagsOffset] & ~kStateFlagsDCRemoval) != 0) {
        char bits[8];
        std::snprintf(bits, sizeof bits, "0x%02X",
                      bytes[kStateFlagsOffset] & ~kStateFlagsDCRemoval);
        odd.push_back(std::string("flag bits ") + bits + " this plug-in does not know (ignored)");
    }
    return odd;
}

std::filesystem::path FilePath(const std::string& utf8) {
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

std::vector<std::uint8_t> ReadBytes(const std::string& path) {
    errno = 0;
    std::ifstream in(FilePath(path), std::ios::binary);
    if (!in) throw std::runtime_error(OpenError(path, false));
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    errno = 0;
    std::ofstream out(FilePath(path), std::ios::binary | std::ios::trunc);
    if (!out) throw std::runtime_error(OpenError(path, true));
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    if (!out.flush()) throw std::runtime_error("cannot write " + path);
}

namespace {

// A generated signal's frames in order, a block at a time, so that a long render holds none
// of it whole; GenerateSignal is the same frames gathered.
class SignalSource : public FrameSource {
public:
    SignalSource(const std::string& kind, double seconds, double rate)
        : rate_(rate), seconds_(seconds) {
        if (!(seconds >= 0) || seconds > 24 * 3600)
            throw UsageError("--seconds must be 0 to 86400");
        if (!(rate > 0)) throw UsageError("the rate must be positive");
        if (seconds * rate > 2147483647.0)
            throw UsageError("a generated signal holds at most 2^31 frames");
        frames_ = std::llround(seconds * rate);
        if (kind == "noise") {
            kind_ = Kind::Noise;
        } else if (kind.rfind("sine:", 0) == 0) {
            char* end = nullptr;
            hz_ = std::strtod(kind.c_str() + 5, &end);
            if (*end != '\0' || !(hz_ > 0) || hz_ >= rate / 2)
                throw UsageError("sine frequency must be in 0..rate/2: " + kind);
            kind_ = Kind::Sine;
        } else if (kind == "impulse") {
            kind_ = Kind::Impulse;
        } else if (kind == "sweep") {
            kind_ = Kind::Sweep;
        } else {
            throw UsageError("unknown signal '" + kind + "' (noise, sine:HZ, impulse, sweep)");
        }
    }
    double Rate() const override { return rate_; }
    std::int64_t Frames() const override { return frames_; }
    std::int64_t ReadStereo(float* samples, std::int64_t frames) override {
        const std::int64_t n = std::min(frames, frames_ - at_);
        for (std::int64_t i = 0; i < n; ++i) {
            float* frame = samples + 2 * i;
            if (kind_ == Kind::Noise) {
                frame[0] = Noise();
                frame[1] = Noise();
            } else {
                frame[0] = frame[1] = Sample(at_ + i);
            }
        }
        at_ += n;
        return n;
    }

private:
    enum class Kind { Noise, Sine, Impulse, Sweep };

    float Noise() {
        x_ ^= x_ << 13;
        x_ ^= x_ >> 7;
        x_ ^= x_ << 17;
        return static_cast<float>((static_cast<double>(x_ >> 11) * 0x1.0p-53 * 2.0 - 1.0) * kLevel);
    }

    float Sample(std::int64_t i) const {
        switch (kind_) {
        case Kind::Sine:
            return static_cast<float>(kLevel *
                                      std::sin(2 * kPi * hz_ * static_cast<double>(i) / rate_));
        case Kind::Impulse:
            return i == 0 ? 1.0f : 0.0f;
        case Kind::Sweep: {
            // Exponential sine sweep from 20 Hz to 20 kHz (or just below half the rate).
            const double f0 = 20, f1 = std::min(20000.0, rate_ * 0.45);
            const double T = std::max(seconds_, 1e-9), k = std::log(f1 / f0);
            const double t = static_cast<double>(i) / rate_;
            const double phase = 2 * kPi * f0 * T / k * (std::exp(t / T * k) - 1);
            return static_cast<float>(kLevel * std::sin(phase));
        }
        case Kind::Noise:
            break;
        }
        return 0.0f;
    }

    Kind kind_ = Kind::Impulse;
    double rate_, seconds_, hz_ = 0;
    std::int64_t frames_ = 0, at_ = 0;
    std::uint64_t x_ = 0x9E3779B97F4A7C15ull; // fixed seed: the same noise every run
};

} // namespace

std::unique_ptr<FrameSource> MakeSignalSource(const std::string& kind, double seconds,
                                              double rate) {
    return std::make_unique<SignalSource>(kind, seconds, rate);
}

Audio GenerateSignal(const std::string& kind, double seconds, double rate) {
    SignalSource source(kind, seconds, rate);
    Audio audio;
    audio.rate = rate;
    audio.channels = 2;
    audio.samples.resize(static_cast<std::size_t>(source.Frames()) * 2);
    source.ReadStereo(audio.samples.data(), source.Frames());
    return audio;
}

std::int32_t ParamIndexByName(const std::string& name) {
    for (std::int32_t i = 0; i < kParamCount; ++i)
        if (name == kParams[i].name) return i;
    std::size_t used = 0;
    int index = -1;
    try {
        index = std::stoi(name, &used);
    } catch (const std::exception&) {
    }
    if (used == name.size() && index >= 0 && index < kParamCount) return index;
    throw UsageError("unknown parameter '" + name + "' (Type, Freq, Q, Gain)");
}

std::vector<AutomationPoint> ReadAutomation(const std::string& path, bool clamp) {
    errno = 0;
    std::ifstream in(FilePath(path));
    if (!in) throw std::runtime_error(OpenError(path, false));
    std::vector<AutomationPoint> points;
    std::string line, firstClamped;
    int clamped = 0;
    for (int number = 1; std::getline(in, line); ++number) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == '#') continue;
        std::vector<std::string> fields;
        std::stringstream cells(line);
        for (std::string cell; std::getline(cells, cell, ',');) {
            const auto b = cell.find_first_not_of(" \t"), e = cell.find_last_not_of(" \t");
            fields.push_back(b == std::string::npos ? "" : cell.substr(b, e - b + 1));
        }
        const std::string where = path + ":" + std::to_string(number);
        if (points.empty() && !fields.empty() && fields[0] == "frame") continue; // a header row
        if (fields.size() != 3) throw UsageError(where + ": expected frame,parameter,value");
        AutomationPoint p;
        p.line = number;
        try {
            p.frame = ParseInteger(fields[0], "the frame");
            if (p.frame < 0) throw UsageError("negative frame " + fields[0]);
            p.index = ParamIndexByName(fields[1]);
            p.value = ParseInt32(fields[2], "the value");
        } catch (const std::exception& e) {
            throw UsageError(where + ": " + e.what());
        }
        if (!InRange(p.index, p.value)) {
            const std::string given = std::string(kParams[p.index].name) + " " + fields[2];
            if (!clamp)
                throw UsageError(where + ": " + given + " is outside " + kParams[p.index].name +
                                 "'s range " + RangeText(p.index));
            p.value = ClampToRange(p.index, p.value);
            if (clamped++ == 0)
                firstClamped = "line " + std::to_string(number) + ": " + given + " held at " +
                               std::to_string(p.value);
        }
        points.push_back(p);
    }
    if (clamped > 0)
        std::fprintf(stderr, "warning: %s: %d value%s held at the end of %s range (%s)\n",
                     path.c_str(), clamped, clamped == 1 ? "" : "s", clamped == 1 ? "its" : "their",
                     firstClamped.c_str());
    std::stable_sort(
        points.begin(), points.end(),
        [](const AutomationPoint& a, const AutomationPoint& b) { return a.frame < b.frame; });
    return points;
}

FileSource::FileSource(const std::string& path) : reader_(path) {
    if (reader_.Channels() != 1 && reader_.Channels() != 2)
        throw std::runtime_error("only mono and stereo input are supported, not " +
                                 std::to_string(reader_.Channels()) + " channels");
}

std::int64_t FileSource::ReadStereo(float* samples, std::int64_t frames) {
    if (reader_.Channels() == 2) return reader_.Read(samples, frames);
    // Mono needs a buffer of its own before it is spread over both channels; as a member it is
    // reused from chunk to chunk.
    mono_.resize(static_cast<std::size_t>(frames));
    const std::int64_t read = reader_.Read(mono_.data(), frames);
    for (std::int64_t i = 0; i < read; ++i)
        samples[2 * i] = samples[2 * i + 1] = mono_[i];
    return read;
}

namespace {

class MemorySource : public FrameSource {
public:
    explicit MemorySource(const Audio& audio) : audio_(audio) {
        if (audio.channels != 1 && audio.channels != 2)
            throw std::runtime_error("only mono and stereo input are supported, not " +
                                     std::to_string(audio.channels) + " channels");
    }
    double Rate() const override { return audio_.rate; }
    std::int64_t Frames() const override { return audio_.Frames(); }
    std::int64_t ReadStereo(float* samples, std::int64_t frames) override {
        // Becomes 0 once at_ has reached the end, which is what stops RenderStream.
        const std::int64_t n = std::min(frames, Frames() - at_);
        for (std::int64_t i = 0; i < n; ++i) {
            const std::size_t from = static_cast<std::size_t>((at_ + i) * audio_.channels);
            samples[2 * i] = audio_.samples[from];
            // With one channel the offset is 0 and repeats the left sample; with two it is 1 and
            // picks the right one.
            samples[2 * i + 1] = audio_.samples[from + audio_.channels - 1];
        }
        at_ += n;
        return n;
    }

private:
    const Audio& audio_;
    std::int64_t at_ = 0;
};

class MemorySink : public FrameSink {
public:
    explicit MemorySink(Audio& audio) : audio_(audio) {}
    void WriteStereo(const float* samples, std::int64_t frames) override {
        audio_.samples.insert(audio_.samples.end(), samples, samples + 2 * frames);
    }

private:
    Audio& audio_;
};

} // namespace

std::unique_ptr<FrameSource> MakeMemorySource(const Audio& audio) {
    return std::make_unique<MemorySource>(audio);
}

Audio Render(const PluginModule& plugin, ReferenceHost& host, const RenderJob& job) {
    MemorySource source(job.input);
    Audio out;
    // Nothing is resampled: the rate is what the plug-in is told and what the result is labelled
    // with. A second of 44100 Hz input in a job at 88200 Hz comes out as the same 44100 frames,
    // now half a second long.
    out.rate = job.rate.value_or(job.input.rate);
    out.channels = 2;
    // Each input frame gives one output frame, so the sink's appends fit in this one reservation.
    out.samples.reserve(static_cast<std::size_t>(source.Frames()) * 2);
    MemorySink sink(out);
    RenderStream(plugin, host, job, source, sink);
    return out;
}

PlugInstance::PlugInstance(const PluginModule& plugin, ReferenceHost& host)
    : plug_(plugin.Create(host.Object(), 1)) {
    if (plug_ == nullptr) throw std::runtime_error("the plug-in created no instance");
}

PlugInstance::~PlugInstance() {
    plug_->Ops->DestroyInstance(plug_);
}

void PrepareInstance(TandemPlug* plug, const RenderJob& job, double sourceRate) {
    const TandemPlugOps& ops = *plug->Ops;
    // A host always tells the plug-in its rate before the first block.
    ops.Dispatch(plug, TANDEM_PLUG_SAMPLE_RATE, 0,
                 static_cast<std::intptr_t>(std::llround(job.rate.value_or(sourceRate))));
    if (!job.loadState.empty()) ApplyState(plug, ReadBytes(job.loadState), job.loadState, true);
    for (const ParamSet& s : job.sets)
        ops.ParamExchange(plug, s.index, s.value,
                          TANDEM_PARAM_TAKE | (s.fraction ? TANDEM_PARAM_FRACTION : 0));
    if (job.center) {
        // The switch has no host parameter; the state record carries it (its last byte).
        std::vector<std::uint8_t> state = SaveState(plug);
        if (state.size() != 21)
            throw std::runtime_error("unexpected state size " + std::to_string(state.size()));
        state[20] = *job.center ? 1 : 0;
        ApplyState(plug, state, "with the switch changed", false);
    }
}

InstanceSettings ReadInstanceSettings(TandemPlug* plug) {
    InstanceSettings settings;
    for (std::int32_t i = 0; i < kParamCount; ++i)
        settings.values.push_back(plug->Ops->ParamExchange(plug, i, 0, TANDEM_PARAM_GET));
    const std::vector<std::uint8_t> state = SaveState(plug);
    if (state.size() > kStateFlagsOffset)
        settings.center = (state[kStateFlagsOffset] & kStateFlagsDCRemoval) != 0;
    return settings;
}

void RenderStream(const PluginModule& plugin, ReferenceHost& host, const RenderJob& job,
                  FrameSource& source, FrameSink& sink, InstanceSettings* prepared) {
    if (job.block < 1 || job.block > (1 << 24))
        throw UsageError("--block must be 1 to 16777216, not " + std::to_string(job.block));

    const PlugInstance instance(plugin, host);
    TandemPlug* plug = instance.Get();
    const TandemPlugOps& ops = *plug->Ops;
    PrepareInstance(plug, job, source.Rate());
    if (prepared != nullptr) *prepared = ReadInstanceSettings(plug);

    // Chunks hold whole blocks, so that the block boundaries do not depend on the chunking.
    const std::int64_t chunk = job.block * std::max<std::int64_t>(1, 65536 / job.block);
    std::vector<float> input(static_cast<std::size_t>(2 * chunk)), output(input.size());
    const std::int64_t total = source.Frames();
    const bool showProgress = job.progress && total > 0;
    std::size_t next = 0; // the next automation point
    std::int64_t frame = 0;
    int shown = -1;
    for (;;) {
        const std::int64_t read = source.ReadStereo(input.data(), chunk);
        if (read <= 0) break;
        for (std::int64_t at = 0; at < read;) {
            while (next < job.automation.size() && job.automation[next].frame <= frame + at) {
                const AutomationPoint& p = job.automation[next++];
                ops.ParamExchange(plug, p.index, p.value, TANDEM_PARAM_TAKE);
            }
            std::int64_t length = std::min<std::int64_t>(job.block, read - at);
            // A change lands on its own frame: the block ends where the next point begins.
            if (next < job.automation.size())
                length = std::min(length, job.automation[next].frame - frame - at);
            ops.RenderEffect(plug, input.data() + 2 * at, output.data() + 2 * at,
                             static_cast<std::int32_t>(length));
            at += length;
        }
        sink.WriteStereo(output.data(), read);
        frame += read;
        if (showProgress) {
            const int percent = static_cast<int>(std::min<std::int64_t>(100, frame * 100 / total));
            if (percent != shown) {
                shown = percent;
                std::fprintf(stderr, "\r[%-20.*s] %3d%%", percent / 5, "####################",
                             percent);
            }
        }
    }
    if (showProgress) std::fprintf(stderr, "\n");
    if (!job.saveState.empty()) WriteBytes(job.saveState, SaveState(plug));
}

} // namespace tandem::host
