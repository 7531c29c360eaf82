// Putting audio through one plug-in instance, as tandem-host render and demo do.
#pragma once

#include "host/audio_file.h"
#include "host/host_object.h"
#include "host/plugin_module.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tandem::host {

struct ParamSet {
    std::int32_t index = 0;
    std::int32_t value = 0;
    bool fraction = false; // value is a fraction of 2^30 (flag 0x20)
};

struct AutomationPoint {
    std::int64_t frame = 0;
    std::int32_t index = 0;
    std::int32_t value = 0;
    int line = 0; // in its file, for messages
};

// Where the frames come from and go to: memory, or files streamed a chunk at a time.
class FrameSource {
public:
    virtual ~FrameSource() = default;
    virtual double Rate() const = 0;
    virtual std::int64_t Frames() const = 0;
    // Up to `frames` stereo frames (mono is duplicated); 0 at the end.
    virtual std::int64_t ReadStereo(float* samples, std::int64_t frames) = 0;
};
class FrameSink {
public:
    virtual ~FrameSink() = default;
    virtual void WriteStereo(const float* samples, std::int64_t frames) = 0;
};

// A file read a chunk at a time; refuses anything but mono and stereo.
class FileSource : public FrameSource {
public:
    explicit FileSource(const std::string& path);
    double Rate() const override { return reader_.Rate(); }
    std::int64_t Frames() const override { return reader_.Frames(); }
    std::int64_t ReadStereo(float* samples, std::int64_t frames) override;

private:
    AudioReader reader_;
    std::vector<float> mono_;
};

// Frames held in memory (mono is duplicated); the audio must outlive the source.
std::unique_ptr<FrameSource> MakeMemorySource(const Audio& audio);

// A 32-bit float stereo WAV file written a chunk at a time.
class FileSink : public FrameSink {
public:
    FileSink(const std::string& path, double rate) : writer_(path, rate, 2) {}
    void WriteStereo(const float* samples, std::int64_t frames) override {
        writer_.Write(samples, frames);
    }
    void Close() { writer_.Close(); }

private:
    AudioWriter writer_;
};

struct RenderJob {
    Audio input;                // for Render(); RenderStream() reads a FrameSource instead
    std::optional<double> rate; // sent as message 4 before rendering
    int block = 512;
    std::vector<ParamSet> sets;
    std::optional<bool> center;
    std::vector<AutomationPoint> automation; // sorted by frame
    std::string loadState, saveState;
    bool clamp = false;    // --clamp was given: raw values were held in their ranges
    bool progress = false; // a progress bar on the terminal
};

// What an instance holds after it was prepared: the raw values read back through the
// protocol and the switch.
struct InstanceSettings {
    std::vector<std::int32_t> values;
    bool center = true;
};

// "sine:1000" and the rest; `seconds` long at `rate`. A kind or length it cannot make is a
// UsageError.
Audio GenerateSignal(const std::string& kind, double seconds, double rate);
// The same frames made as they are read, a block at a time (a long render holds none whole).
std::unique_ptr<FrameSource> MakeSignalSource(const std::string& kind, double seconds, double rate);

// The index of a parameter name of the plug-in's table, or of a plain index; a UsageError for
// an unknown one.
std::int32_t ParamIndexByName(const std::string& name);
// Rows frame,parameter,value sorted by frame. A row that is malformed or has a value outside
// its parameter's range is a UsageError naming the file's line; with `clamp` such a value is
// held at its range's nearest end instead, and one warning on stderr says how many were.
// A file that cannot be read is a std::runtime_error.
std::vector<AutomationPoint> ReadAutomation(const std::string& path, bool clamp = false);

// Checks a saved state before an instance loads it, against the record the plug-in writes
// (21 bytes, version 2; 20 bytes in version 1). Throws std::runtime_error, naming `name`,
// for a record the plug-in would refuse or ignore (too short, a newer version) and for a file
// of another size; returns, in words, the odd values the plug-in would take anyway (values
// outside their ranges, an unknown version below 1, unknown flag bits), empty for none.
std::vector<std::string> CheckState(const std::vector<std::uint8_t>& bytes,
                                    const std::string& name);

// Loads `bytes` into the instance; a state of the user's (`checked`) goes through CheckState
// first, its odd values said in one warning line. Throws std::runtime_error, naming `name`,
// when the plug-in refuses it.
void ApplyState(TandemPlug* plug, const std::vector<std::uint8_t>& bytes, const std::string& name,
                bool checked);

// A new instance of the plug-in, created on `host` and destroyed with this object.
class PlugInstance {
public:
    PlugInstance(const PluginModule& plugin, ReferenceHost& host);
    ~PlugInstance();
    PlugInstance(const PlugInstance&) = delete;
    PlugInstance& operator=(const PlugInstance&) = delete;
    TandemPlug* Get() const { return plug_; }

private:
    TandemPlug* plug_;
};

// Sets a fresh instance up as the job says, as a host does before the first block: the rate
// (the job's, else `sourceRate`), the saved state, the parameters in order, the switch.
void PrepareInstance(TandemPlug* plug, const RenderJob& job, double sourceRate);

// The settings of an instance, as a host reads them.
InstanceSettings ReadInstanceSettings(TandemPlug* plug);

// Runs the job through a new instance and returns the output (stereo, the input's rate).
Audio Render(const PluginModule& plugin, ReferenceHost& host, const RenderJob& job);
// The same, from a source into a sink, holding only a chunk of frames at a time; the settings
// the instance held before its first block go to `prepared` when given.
void RenderStream(const PluginModule& plugin, ReferenceHost& host, const RenderJob& job,
                  FrameSource& source, FrameSink& sink, InstanceSettings* prepared = nullptr);

// A UTF-8 file name for the standard file streams: on Windows a narrow name would pass through
// the 8-bit code page and miss every file whose name it cannot spell.
std::filesystem::path FilePath(const std::string& utf8);

std::vector<std::uint8_t> ReadBytes(const std::string& path);
void WriteBytes(const std::string& path, const std::vector<std::uint8_t>& bytes);

} // namespace tandem::host
