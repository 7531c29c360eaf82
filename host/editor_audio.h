// What plays while tandem-host editor shows the editor: an audio engine that runs the
// instance's RenderEffect on its own thread over a looped signal, in real time (through the
// system's audio output with a device, audio_output.h; else paced by the clock), and a
// player of host automation on a thread of its own, timed by the frames the engine has
// rendered.
//
// Threads: the engine's thread calls only RenderEffect; the player's only ParamExchange. The
// GUI thread starts and stops them and reads the level and the frame count.
#pragma once

#include "host/audio_file.h"
#include "host/render_job.h"
#include "plugin/protocol.h"

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace tandem::host {

class AudioOutput;

class EditorAudio {
public:
    // `loop` (stereo, best a whole number of blocks long) repeats for as long as the engine
    // runs; the output goes to `output` when there is one, else the clock paces the engine.
    EditorAudio(TandemPlug* plug, Audio loop, int block, std::unique_ptr<AudioOutput> output);
    ~EditorAudio();
    EditorAudio(const EditorAudio&) = delete;
    EditorAudio& operator=(const EditorAudio&) = delete;

    void Start();
    void Stop();
    bool Playing() const { return output_ != nullptr; }
    std::int64_t Frames() const { return frames_.load(std::memory_order_acquire); }
    // The output's RMS level over the last turn of the loop, in dB below full scale (-200 for
    // silence); NaN before the first turn ended.
    double LevelDb() const { return level_.load(std::memory_order_acquire); }

private:
    void Run();

    TandemPlug* plug_;
    Audio loop_;
    int block_;
    std::unique_ptr<AudioOutput> output_;
    std::thread thread_;
    std::atomic<bool> running_{false};
    std::atomic<std::int64_t> frames_{0};
    std::atomic<double> level_;
};

// Plays `points` (sorted by frame) into the instance as a host's automation does: each value
// goes in (ParamExchange with take and control) once the engine has rendered up to its frame.
class AutomationPlayer {
public:
    AutomationPlayer(TandemPlug* plug, std::vector<AutomationPoint> points,
                     const EditorAudio& clock);
    ~AutomationPlayer();
    AutomationPlayer(const AutomationPlayer&) = delete;
    AutomationPlayer& operator=(const AutomationPlayer&) = delete;

    // Points played so far.
    std::size_t Played() const { return played_.load(std::memory_order_acquire); }

private:
    TandemPlug* plug_;
    std::vector<AutomationPoint> points_;
    const EditorAudio& clock_;
    std::atomic<bool> running_{true};
    std::atomic<std::size_t> played_{0};
    std::thread thread_;
};

} // namespace tandem::host
