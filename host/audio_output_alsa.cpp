#include "host/audio_output.h"

#include <alsa/asoundlib.h>

#include <cmath>

namespace tandem::host {

namespace {

// ALSA writes its own reasons to stderr as it tries each part of a device's configuration; the
// host says in one line of its own what failed.
void QuietAlsa(const char*, int, const char*, int, const char*, ...) {}

} // namespace

struct AudioOutput::Device {
    snd_pcm_t* pcm = nullptr;
};

std::string AudioOutput::DeviceName() {
    return "the ALSA device \"default\"";
}

std::unique_ptr<AudioOutput> AudioOutput::Open(double rate, std::string& error) {
    snd_lib_error_set_handler(QuietAlsa);
    snd_pcm_t* pcm = nullptr;
    int r = snd_pcm_open(&pcm, "default", SND_PCM_STREAM_PLAYBACK, 0);
    if (r < 0) {
        error = snd_strerror(r);
        return nullptr;
    }
    r = snd_pcm_set_params(pcm, SND_PCM_FORMAT_FLOAT_LE, SND_PCM_ACCESS_RW_INTERLEAVED, 2,
                           unsigned(std::lround(rate)), 1, 100000);
    if (r < 0) {
        error = snd_strerror(r);
        snd_pcm_close(pcm);
        return nullptr;
    }
    auto device = std::make_unique<Device>();
    device->pcm = pcm;
    return std::unique_ptr<AudioOutput>(new AudioOutput(std::move(device)));
}

AudioOutput::AudioOutput(std::unique_ptr<Device> device) : device_(std::move(device)) {}

AudioOutput::~AudioOutput() {
    // Discards what is still queued instead of waiting for it to play.
    snd_pcm_drop(device_->pcm);
    snd_pcm_close(device_->pcm);
}

void AudioOutput::Write(const float* frames, int count) {
    while (count > 0) {
        snd_pcm_sframes_t n = snd_pcm_writei(device_->pcm, frames, snd_pcm_uframes_t(count));
        // A successful recovery, as after an underrun, gives 0, so nothing advances and the same
        // frames are tried again.
        if (n < 0) n = snd_pcm_recover(device_->pcm, int(n), 1);
        if (n < 0) return; // the device went away: the rest of the block is dropped
        frames += 2 * n;
        count -= int(n);
    }
}

} // namespace tandem::host
