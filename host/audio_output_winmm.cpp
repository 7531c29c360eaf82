// The system's wave output: a few buffers of float stereo queued to the default device; a
// write waits while all of them are still playing.
#include "host/audio_output.h"

#include "platform/win32/windows_api.h"

#include <mmreg.h>
#include <mmsystem.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace tandem::host {

namespace {
constexpr int kBuffers = 4;
constexpr int kBufferFrames = 1024;
} // namespace

struct AudioOutput::Device {
    HWAVEOUT wave = nullptr;
    HANDLE done = nullptr; // set whenever the device is through with a buffer
    std::vector<float> samples[kBuffers];
    WAVEHDR headers[kBuffers]{};
    int next = 0;
    int filled = 0; // frames in the buffer `next` so far
};

std::string AudioOutput::DeviceName() {
    return "the default wave output device";
}

std::unique_ptr<AudioOutput> AudioOutput::Open(double rate, std::string& error) {
    auto d = std::make_unique<Device>();
    d->done = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    WAVEFORMATEX format{};
    format.wFormatTag = WAVE_FORMAT_IEEE_FLOAT;
    format.nChannels = 2;
    format.nSamplesPerSec = DWORD(std::lround(rate));
    format.wBitsPerSample = 32;
    format.nBlockAlign = 8;
    format.nAvgBytesPerSec = format.nSamplesPerSec * 8;
    const MMRESULT r =
        waveOutOpen(&d->wave, WAVE_MAPPER, &format, DWORD_PTR(d->done), 0, CALLBACK_EVENT);
    if (r != MMSYSERR_NOERROR) {
        wchar_t text[MAXERRORLENGTH] = {};
        waveOutGetErrorTextW(r, text, MAXERRORLENGTH);
        char narrow[MAXERRORLENGTH * 3] = {};
        WideCharToMultiByte(CP_UTF8, 0, text, -1, narrow, int(sizeof narrow), nullptr, nullptr);
        error = narrow[0] ? narrow : "no wave output device";
        CloseHandle(d->done);
        return nullptr;
    }
    for (int i = 0; i < kBuffers; ++i) {
        d->samples[i].resize(std::size_t(kBufferFrames) * 2);
        d->headers[i].lpData = reinterpret_cast<LPSTR>(d->samples[i].data());
        d->headers[i].dwBufferLength = DWORD(d->samples[i].size() * sizeof(float));
        waveOutPrepareHeader(d->wave, &d->headers[i], sizeof(WAVEHDR));
        d->headers[i].dwFlags |= WHDR_DONE; // free to fill
    }
    return std::unique_ptr<AudioOutput>(new AudioOutput(std::move(d)));
}

AudioOutput::AudioOutput(std::unique_ptr<Device> device) : device_(std::move(device)) {}

AudioOutput::~AudioOutput() {
    Device& d = *device_;
    waveOutReset(d.wave);
    for (WAVEHDR& h : d.headers)
        waveOutUnprepareHeader(d.wave, &h, sizeof(WAVEHDR));
    waveOutClose(d.wave);
    CloseHandle(d.done);
}

void AudioOutput::Write(const float* frames, int count) {
    Device& d = *device_;
    while (count > 0) {
        WAVEHDR& h = d.headers[d.next];
        // Until the device is through with the buffer to fill (a second at most: a device
        // that stopped drops the rest).
        while (!(h.dwFlags & WHDR_DONE))
            if (WaitForSingleObject(d.done, 1000) == WAIT_TIMEOUT) return;
        const int n = std::min(count, kBufferFrames - d.filled);
        std::memcpy(d.samples[d.next].data() + std::size_t(d.filled) * 2, frames,
                    std::size_t(n) * 2 * sizeof(float));
        d.filled += n;
        frames += std::size_t(n) * 2;
        count -= n;
        if (d.filled == kBufferFrames) {
            h.dwFlags &= ~DWORD(WHDR_DONE);
            if (waveOutWrite(d.wave, &h, sizeof(WAVEHDR)) != MMSYSERR_NOERROR)
                h.dwFlags |= WHDR_DONE;
            d.next = (d.next + 1) % kBuffers;
            d.filled = 0;
        }
    }
}

} // namespace tandem::host
