// The real-time rules of RenderEffect: on the audio thread no allocation, lock, blocking call
// or host call, and no block that takes a large share of its own duration, neither computing
// nor waiting (for a sleep, for input or output, or for a parameter thread that holds what the
// render call needs).
//
// Time is judged so that a loaded machine does not fail a plug-in: a call counts its own
// processor time, which another process cannot inflate, and its wall time only when it gave
// the processor up itself (a voluntary context switch: it slept or waited), never when the
// scheduler took it away.
#include "host/rt_guard.h"
#include "host/validate/checks.h"
#include "host/validate/harness.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <thread>

#include <pthread.h>
#include <sys/resource.h>
#include <time.h>

namespace tandem::validate {
namespace {

// A call may take this share of its block's duration, and never less than the floor, which
// timer resolution and interrupts do not reach.
constexpr double kShare = 0.5;
constexpr double kFloorSeconds = 0.002;

double ThreadSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

long VoluntarySwitches() {
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_nvcsw;
}

// The worst render call seen, for the reason: computing (processor time) and waiting (wall
// time of a call that gave the processor up).
class CallJudge {
public:
    struct Call {
        double seconds = 0, budget = 0, rate = 0;
        std::int32_t frames = 0;
        int block = -1;
        bool Over() const { return block >= 0; }
    };

    // Measures one call made on this thread; nothing here allocates.
    template <class Render>
    void Measure(int block, std::int32_t frames, double rate, Render&& render) {
        const long switches = VoluntarySwitches();
        const double cpu = ThreadSeconds();
        const auto start = std::chrono::steady_clock::now();
        render();
        const double wall =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const double used = ThreadSeconds() - cpu;
        const bool gaveUp = VoluntarySwitches() != switches;
        const double budget = std::max(kShare * frames / rate, kFloorSeconds);
        ++calls_;
        Note(computing_, used, budget, block, frames, rate);
        if (gaveUp) Note(waiting_, wall, budget, block, frames, rate);
    }

    const Call& Computing() const { return computing_; }
    const Call& Waiting() const { return waiting_; }
    std::uint64_t Calls() const { return calls_; }

private:
    static void Note(Call& worst, double seconds, double budget, int block, std::int32_t frames,
                     double rate) {
        if (seconds <= budget) return;
        if (worst.Over() && seconds / budget <= worst.seconds / worst.budget) return;
        worst = {seconds, budget, rate, frames, block};
    }

    Call computing_, waiting_;
    std::uint64_t calls_ = 0;
};

std::string Millis(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3g ms", seconds * 1000);
    return text;
}

std::string Frames(std::int32_t n) {
    return std::to_string(n) + (n == 1 ? " frame" : " frames");
}

// "block 999 of 512 frames (11.6 ms of audio at 44100 Hz)"
std::string BlockText(const CallJudge::Call& call) {
    return "block " + std::to_string(call.block) + " of " + Frames(call.frames) + " (" +
           Millis(call.frames / call.rate) + " of audio at " + RateText(call.rate) + ")";
}

const char* const kLimitText = " (a call may take half of its block, and at least 2 ms)";

// ---- Holding the parameter thread up inside ParamExchange
//
// A signal stops the parameter thread wherever it is (mostly inside ParamExchange, holding
// whatever that takes) until the render call that follows has returned, or 50 ms have passed.
// A render call that waits for the parameter thread then takes those 50 ms.

struct HoldUp {
    std::atomic<int> held{0};
    std::atomic<int> release{0};
};
HoldUp holdUp;

void HoldUpHandler(int) {
    const int saved = errno;
    holdUp.held.store(1);
    const timespec step{0, 200000};
    for (int i = 0; i < 250 && holdUp.release.load() == 0; ++i)
        nanosleep(&step, nullptr);
    holdUp.held.store(0);
    errno = saved;
}

// Spins until `done` or the timeout; false on timeout.
template <class Done> bool WaitUntil(Done&& done, double seconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done())
        if (std::chrono::steady_clock::now() > deadline) return false;
    return true;
}

} // namespace

CheckResult CheckRealTime(const CheckContext& context) {
    if (!rt::WatchesAllocations()) return {Status::Skip, "this build cannot watch allocations"};
    Library library(context.path);
    TestHost host;
    Random random(context.seed ^ 0x4EA1ull);
    Instance plug(library, host, 1);
    plug.SetSampleRate(44100);
    const std::vector<Instance::Range> ranges = ParamRanges(plug);

    constexpr std::int32_t kMaxBlock = 2048;
    const int count = context.Scaled(2000);
    // Everything the audio thread touches exists before it is armed; a few blocks of each
    // length class have run before, so that first-call page faults are not timed.
    std::vector<std::int32_t> lengths(count);
    for (std::int32_t& n : lengths)
        n = random.Chance(0.1) ? kBlockSizes[random.Between(0, 6)] : RandomLength(random, 1024);
    GuardedBlock in(kMaxBlock, GuardedBlock::Role::Input),
        out(kMaxBlock, GuardedBlock::Role::Output);
    in.FillNoise(random, 1.0f, kMaxBlock);
    for (const std::int32_t n : {1, 17, 256, 1024, 2027, 1, 256})
        plug.Render(in.Data(), out.Data(), n);

    // Part 1: random blocks on an armed audio thread while another thread automates (within
    // range: out-of-range values are the parameter check's).
    std::atomic<bool> stop{false};
    std::atomic<std::uint64_t> parameterChanges{0};
    std::thread parameters([&, seed = random.Next()] {
        Random r(seed);
        while (!stop.load(std::memory_order_relaxed)) {
            const ParamChange c = InRangeChange(r, ranges);
            plug.Param(c.index, c.value, c.flags);
            ++parameterChanges;
        }
    });
    WaitForStart(parameterChanges);
    rt::ResetHits();
    context.Step("rendering on an armed audio thread");
    CallJudge judge;
    std::thread audio([&] {
        double rate = 44100;
        for (int b = 0; b < count; ++b) {
            if (b % 100 == 99) {
                rate = b % 200 == 99 ? 48000 : 44100;
                plug.SetSampleRate(rate);
            }
            judge.Measure(b, lengths[b], rate, [&] {
                rt::ScopedArm arm;
                plug.Render(in.Data(), out.Data(), lengths[b]);
            });
        }
    });
    audio.join();
    stop = true;
    parameters.join();
    plug.SetSampleRate(44100);

    // Part 2: the parameter thread held up inside ParamExchange, again and again, each time
    // followed by a render call.
    context.Step("rendering while the parameter thread is held up");
    const int signal = SIGRTMIN + 4;
    struct sigaction action {};
    action.sa_handler = HoldUpHandler;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    sigaction(signal, &action, nullptr);
    constexpr std::int32_t kHeldBlock = 128;
    CallJudge heldJudge;
    const int rounds = context.Scaled(64);
    int held = 0;
    {
        std::atomic<bool> inside{false};
        stop = false;
        std::thread automation([&, seed = random.Next()] {
            Random r(seed);
            while (!stop.load(std::memory_order_relaxed)) {
                const ParamChange c = InRangeChange(r, ranges);
                inside.store(true);
                plug.Param(c.index, c.value, c.flags);
                inside.store(false);
            }
        });
        for (int round = 0; round < rounds; ++round) {
            if (!WaitUntil([&] { return inside.load(); }, 0.1)) continue;
            holdUp.release = 0;
            pthread_kill(automation.native_handle(), signal);
            if (!WaitUntil([&] { return holdUp.held.load() != 0; }, 0.1)) {
                holdUp.release = 1;
                continue;
            }
            ++held;
            heldJudge.Measure(round, kHeldBlock, 44100, [&] {
                rt::ScopedArm arm;
                plug.Render(in.Data(), out.Data(), kHeldBlock);
            });
            holdUp.release = 1;
            WaitUntil([&] { return holdUp.held.load() == 0; }, 0.2);
            // Once is enough: each further round would wait as long.
            if (heldJudge.Computing().Over() || heldJudge.Waiting().Over()) break;
        }
        holdUp.release = 1;
        stop = true;
        automation.join();
    }
    action.sa_handler = SIG_DFL;
    sigaction(signal, &action, nullptr);
    const rt::GuardHits hits = rt::Hits();

    // What the audio thread did, then how long it took.
    const std::uint64_t blocks = judge.Calls() + heldJudge.Calls();
    TANDEM_REQUIRE(host.ArmedCalls() == 0,
                   "RenderEffect called the host " + std::to_string(host.ArmedCalls()) +
                       " times (first " + std::to_string(host.FirstArmedCall()) + ")");
    if (hits.allocations + hits.frees + hits.locks > 0)
        throw CheckFailed("RenderEffect allocated " + std::to_string(hits.allocations) +
                          " times, freed " + std::to_string(hits.frees) + " times, locked " +
                          std::to_string(hits.locks) + " times" +
                          (hits.firstLock ? std::string(" (") + hits.firstLock + ")" : "") +
                          " in " + std::to_string(blocks) + " blocks");
    if (hits.blocking > 0)
        throw CheckFailed("RenderEffect made " + std::to_string(hits.blocking) +
                          " calls that may block (first " + hits.firstBlocking + ") in " +
                          std::to_string(blocks) + " blocks");
    // Held-up rounds first: what they find names its cause.
    if (heldJudge.Computing().Over())
        throw CheckFailed("RenderEffect waits for the parameter thread: held up inside "
                          "ParamExchange, it kept a render call computing for " +
                          Millis(heldJudge.Computing().seconds) + " on a block of " +
                          Frames(kHeldBlock) + " (" + Millis(kHeldBlock / 44100.0) + " of audio)");
    if (judge.Computing().Over())
        throw CheckFailed("RenderEffect computed for " + Millis(judge.Computing().seconds) +
                          " in " + BlockText(judge.Computing()) + kLimitText);
    // The thread sanitizer's runtime takes locks of its own inside atomic operations, and may
    // sleep on them; a wait is then not the plug-in's.
    const bool waitsAreOurs = rt::WatchesLocks();
    std::string waited;
    if (heldJudge.Waiting().Over())
        waited = "RenderEffect waits for the parameter thread: held up inside ParamExchange, it "
                 "kept a render call blocked for " +
                 Millis(heldJudge.Waiting().seconds) + " on a block of " + Frames(kHeldBlock) +
                 " (" + Millis(kHeldBlock / 44100.0) + " of audio)";
    else if (judge.Waiting().Over())
        waited = "RenderEffect was blocked for " + Millis(judge.Waiting().seconds) + " in " +
                 BlockText(judge.Waiting()) + kLimitText;
    if (!waited.empty() && waitsAreOurs) throw CheckFailed(waited);

    const std::string done = std::to_string(blocks) + " blocks (" + std::to_string(held) +
                             " with the parameter thread held up)";
    if (!waited.empty())
        return {Status::Warn, done + ": " + waited +
                                  "; this sanitizer's runtime blocks on locks of its own, so "
                                  "this is not judged"};
    // A lock or wait this build cannot see is not a pass: say so with a warning.
    if (!rt::WatchesLocks())
        return {Status::Warn, done + ": no allocation, free or overlong call; locks and "
                                     "blocking calls are not watched under the thread "
                                     "sanitizer"};
    return {Status::Pass,
            done + ": no allocation, free, lock, blocking call or call longer than half its block"};
}

} // namespace tandem::validate
