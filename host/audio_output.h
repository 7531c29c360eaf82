// The default playback device, interleaved 32-bit float stereo, about a tenth of a second of
// latency; writes block, which paces whoever writes. ALSA on Linux (audio_output_alsa.cpp),
// the system's wave output on Windows (audio_output_winmm.cpp).
#pragma once

#include <memory>
#include <string>

namespace tandem::host {

class AudioOutput {
public:
    // Null, with the system's reason in `error`, when no device opens.
    static std::unique_ptr<AudioOutput> Open(double rate, std::string& error);
    // The device Open tries, as a user names it ("the ALSA device \"default\"").
    static std::string DeviceName();
    ~AudioOutput();
    AudioOutput(const AudioOutput&) = delete;
    AudioOutput& operator=(const AudioOutput&) = delete;

    // Frames of two samples each; a device that went away drops the rest.
    void Write(const float* frames, int count);

    struct Device;

private:
    explicit AudioOutput(std::unique_ptr<Device> device);
    std::unique_ptr<Device> device_;
};

} // namespace tandem::host
