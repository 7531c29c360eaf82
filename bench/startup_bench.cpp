// Start-up as a user meets it: whole processes, each run a fresh one, timed from spawn to exit.
//   Info/headless, Info/display  - `tandem-host info` (the library loaded, one instance made
//                                   and destroyed), without and with the window system
//   SoxVersion                   - `sox --version`, the floor a command-line audio tool sets
//   InfoOverSox/...              - the two in turn; the ratio counter is the pair's ratio, so
//                                   that it holds while the machine's speed drifts
//   Render, SoxRender            - ten seconds of generated noise through the filter, by
//                                   `tandem-host render` and by sox's synth and lowpass (a
//                                   biquad); max_rss_MiB is the peak memory
//   FirstInstance/...            - the first instance in a fresh process (first_instance
//                                   dlopens TandemPlug and calls CreatePlugInstance); the time
//                                   is CreatePlugInstance's, load_ms the dlopen's
// The "display" cases run only when DISPLAY is set (an Xvfb serves). Goals on this machine:
// info within twice sox's time, the first instance under 2 ms, the render's peak memory
// within sox's plus 4 MiB.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

extern char** environ;

namespace {

constexpr int kRuns = 15;

struct RunResult {
    bool ok = false;
    double wall_ms = 0;
    double max_rss_mib = 0;
    std::string out; // what the child wrote to stdout, when asked for
};

// The environment of this process, with TANDEM_HEADLESS=1 added or DISPLAY required.
std::vector<std::string> ChildEnvironment(bool headless) {
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e)
        if (std::strncmp(*e, "TANDEM_HEADLESS=", 16) != 0) env.emplace_back(*e);
    if (headless) env.emplace_back("TANDEM_HEADLESS=1");
    return env;
}

RunResult Run(const std::vector<std::string>& argv, bool headless, bool capture = false) {
    RunResult result;
    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    std::vector<std::string> env_text = ChildEnvironment(headless);
    std::vector<char*> env;
    for (std::string& e : env_text)
        env.push_back(e.data());
    env.push_back(nullptr);

    int pipe_fds[2] = {-1, -1};
    if (capture && ::pipe(pipe_fds) != 0) return result;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (capture) {
        posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, pipe_fds[0]);
        posix_spawn_file_actions_addclose(&actions, pipe_fds[1]);
    } else {
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    }
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);

    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), env.data());
    posix_spawn_file_actions_destroy(&actions);
    if (capture) ::close(pipe_fds[1]);
    if (spawned != 0) {
        if (capture) ::close(pipe_fds[0]);
        return result;
    }
    if (capture) {
        char buffer[512];
        ssize_t n = 0;
        while ((n = ::read(pipe_fds[0], buffer, sizeof buffer)) > 0)
            result.out.append(buffer, static_cast<std::size_t>(n));
        ::close(pipe_fds[0]);
    }
    int status = 0;
    struct rusage usage {};
    if (::wait4(pid, &status, 0, &usage) != pid) return result;
    result.wall_ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    result.max_rss_mib = static_cast<double>(usage.ru_maxrss) / 1024.0; // kB on Linux
    result.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return result;
}

std::string OutFile(const char* name) {
    const char* tmp = std::getenv("TMPDIR");
    return std::string(tmp && *tmp ? tmp : "/tmp") + "/tandem-startup-bench-" +
           std::to_string(::getpid()) + "-" + name;
}

// Skips a "display" case without a display; true when the case can run.
bool DisplayReady(benchmark::State& state, bool headless) {
    if (headless || std::getenv("DISPLAY") != nullptr) return true;
    state.SkipWithError("DISPLAY is not set");
    return false;
}

void TimeProcess(benchmark::State& state, const std::vector<std::string>& argv, bool headless) {
    double rss = 0;
    for (auto _ : state) {
        const RunResult r = Run(argv, headless);
        if (!r.ok) {
            state.SkipWithError((argv[0] + " failed").c_str());
            return;
        }
        state.SetIterationTime(r.wall_ms / 1000.0);
        rss = r.max_rss_mib;
    }
    state.counters["max_rss_MiB"] = rss;
}

void BM_Info(benchmark::State& state) {
    const bool headless = state.range(0) == 0;
    if (!DisplayReady(state, headless)) return;
    TimeProcess(state, {TANDEM_HOST_PATH, "info"}, headless);
}

void BM_SoxVersion(benchmark::State& state) {
    TimeProcess(state, {"sox", "--version"}, true);
}

void BM_InfoOverSox(benchmark::State& state) {
    const bool headless = state.range(0) == 0;
    if (!DisplayReady(state, headless)) return;
    double ratio = 0, sox = 0;
    for (auto _ : state) {
        const RunResult a = Run({TANDEM_HOST_PATH, "info"}, headless);
        const RunResult b = Run({"sox", "--version"}, true);
        if (!a.ok || !b.ok) {
            state.SkipWithError(a.ok ? "sox failed" : "tandem-host failed");
            return;
        }
        state.SetIterationTime(a.wall_ms / 1000.0);
        sox = b.wall_ms;
        ratio = a.wall_ms / b.wall_ms;
    }
    state.counters["sox_ms"] = sox;
    state.counters["ratio"] = ratio;
}

void BM_Render(benchmark::State& state) {
    const std::string out = OutFile("render.wav");
    TimeProcess(state,
                {TANDEM_HOST_PATH, "render", "--signal", "noise", "--seconds", "10", "--rate",
                 "44100", "--out", out},
                true);
    std::remove(out.c_str());
}

// The same job in sox: ten seconds of stereo noise at -12 dBFS through one biquad, written as
// 32-bit float.
void BM_SoxRender(benchmark::State& state) {
    const std::string out = OutFile("sox.wav");
    TimeProcess(state,
                {"sox", "-n", "-r", "44100", "-c", "2", "-b", "32", "-e", "floating-point", out,
                 "synth", "10", "whitenoise", "vol", "-12dB", "lowpass", "100"},
                true);
    std::remove(out.c_str());
}

// "load_ms=L first_instance_ms=F second_instance_ms=S": the value after `key`, or -1.
double Field(const std::string& line, const char* key) {
    const auto at = line.find(key);
    return at == std::string::npos ? -1 : std::atof(line.c_str() + at + std::strlen(key));
}

void BM_FirstInstance(benchmark::State& state) {
    const bool headless = state.range(0) == 0;
    if (!DisplayReady(state, headless)) return;
    double load = 0, second = 0;
    for (auto _ : state) {
        const RunResult r = Run({TANDEM_FIRST_INSTANCE_PATH}, headless, true);
        const double first = Field(r.out, "first_instance_ms=");
        if (!r.ok || first < 0) {
            state.SkipWithError("first_instance failed");
            return;
        }
        state.SetIterationTime(first / 1000.0);
        load = Field(r.out, "load_ms=");
        second = Field(r.out, "second_instance_ms=");
    }
    state.counters["load_ms"] = load;
    state.counters["second_instance_ms"] = second;
}

double Min(const std::vector<double>& v) {
    double m = v.empty() ? 0 : v[0];
    for (double x : v)
        m = x < m ? x : m;
    return m;
}

// One process per iteration, many repetitions: the minimum and the median are the figures.
void Whole(benchmark::internal::Benchmark* b) {
    b->Iterations(1)
        ->Repetitions(kRuns)
        ->ComputeStatistics("min", Min)
        ->ReportAggregatesOnly(true)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
}

} // namespace

BENCHMARK(BM_Info)->ArgName("display")->Arg(0)->Arg(1)->Apply(Whole);
BENCHMARK(BM_SoxVersion)->Apply(Whole);
BENCHMARK(BM_InfoOverSox)->ArgName("display")->Arg(0)->Arg(1)->Apply(Whole);
BENCHMARK(BM_Render)->Apply(Whole);
BENCHMARK(BM_SoxRender)->Apply(Whole);
BENCHMARK(BM_FirstInstance)->ArgName("display")->Arg(0)->Arg(1)->Apply(Whole);
