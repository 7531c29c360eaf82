// Checks of the library as an object: loading, exports, the info record, instance life and
// tags, parameter texts, the editor.
#include "host/validate/checks.h"
#include "host/validate/harness.h"
#include "host/validate/parent_windows.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <clocale>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>

#ifdef _WIN32
#include <windows.h>
#else
#include <locale.h>
#endif

namespace tandem::validate {

// Built on the first call and kept, so the reference stays valid for the rest of the process. A
// new check needs a row here; as each runs in a process of its own, no row can rely on what an
// earlier one left behind.
const std::vector<Check>& AllChecks() {
    static const std::vector<Check> checks = {
        {"load", "Load", CheckLoad},
        {"lifecycle", "Lifecycle", CheckLifecycle},
        {"instances", "Independent instances", CheckInstances},
        {"grid", "Processing grid", CheckGrid},
        {"silence", "Silence and subnormals", CheckSilence},
        {"params", "Parameter fuzz", CheckParamFuzz},
        {"text", "Parameter text", CheckParamText},
        {"state", "State", CheckState},
        {"realtime", "Real-time", CheckRealTime},
        {"fp", "Floating-point control", CheckFpControl},
        {"editor", "Editor", CheckEditor},
    };
    return checks;
}

namespace {

constexpr std::size_t kNameLimit = 1024;
constexpr std::int32_t kMaxParams = 1024;

// Copies a name out of the info record, searching at most 1024 bytes for its end so that a missing
// terminator becomes a failure instead of an endless read. The zero must lie within those bytes,
// so the longest accepted name has 1023 characters.
std::string Name(const char* text, const char* field) {
    TANDEM_REQUIRE(text != nullptr, std::string("the info record's ") + field + " is null");
    const void* end = std::memchr(text, 0, kNameLimit);
    TANDEM_REQUIRE(end != nullptr, std::string("the info record's ") + field +
                                       " has no terminating zero within " +
                                       std::to_string(kNameLimit) + " bytes");
    return std::string(text, static_cast<const char*>(end));
}

} // namespace

namespace {

// Hosts load every plug-in they know at start, hundreds of them; the sanitizers' builds of
// the validator run the library's start-up under their own allocator, several times slower.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr double kStartLimit = 0.3;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr double kStartLimit = 0.3;
#else
constexpr double kStartLimit = 0.1;
#endif
#else
constexpr double kStartLimit = 0.1;
#endif

double SecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Under Wine, a Windows library's loading and first instance take what the emulation of the
// loader, the window system and the fonts takes, several times a real system's: their times
// are reported, not held against the library.
bool UnderWine() {
#ifdef _WIN32
    const HMODULE ntdll = GetModuleHandleA("ntdll.dll");
    return ntdll && GetProcAddress(ntdll, "wine_get_version");
#else
    return false;
#endif
}

std::string Milliseconds(double seconds) {
    return std::to_string(static_cast<long long>(std::lround(seconds * 1000))) + " ms";
}

} // namespace

CheckResult CheckLoad(const CheckContext& context) {
    std::string error;
    const std::vector<std::string> hazards = LoadHazards(context.path, &error);
    TANDEM_REQUIRE(error.empty(), "cannot read the program headers: " + error);
    if (!hazards.empty()) {
        std::string list;
        for (const std::string& h : hazards)
            list += (list.empty() ? "" : ", ") + h;
        throw CheckFailed("the library asks the loader for " + list);
    }

    context.Step("loading with immediate binding");
    const auto loadStart = std::chrono::steady_clock::now();
    Library library(context.path, Library::Binding::Immediate);
    const double loadSeconds = SecondsSince(loadStart);
    const bool timed = !UnderWine();
    TANDEM_REQUIRE(!timed || loadSeconds <= kStartLimit,
                   "loading takes " + Milliseconds(loadSeconds) + " (at most " +
                       Milliseconds(kStartLimit) + ")");

    const std::vector<std::string> exports = ExportedSymbols(context.path, &error);
    TANDEM_REQUIRE(error.empty(), "cannot read the export table: " + error);
    std::vector<std::string> extra;
    for (const std::string& name : exports)
        if (name != TANDEM_ENTRY_NAME) extra.push_back(name);
    if (!extra.empty()) {
        std::string list;
        for (std::size_t i = 0; i < extra.size() && i < 5; ++i)
            list += (i ? ", " : "") + extra[i];
        if (extra.size() > 5) list += ", ...";
        throw CheckFailed("exports " + std::to_string(extra.size()) + " symbol" +
                          (extra.size() > 1 ? "s" : "") + " besides " TANDEM_ENTRY_NAME ": " +
                          list);
    }

    TestHost host;
    std::string fullName, briefName;
    std::int32_t paramCount = 0;
    double firstSeconds = 0;
    {
        context.Step("the first instance");
        const auto firstStart = std::chrono::steady_clock::now();
        Instance a(library, host, 7);
        firstSeconds = SecondsSince(firstStart);
        TANDEM_REQUIRE(!timed || firstSeconds <= kStartLimit,
                       "the first instance takes " + Milliseconds(firstSeconds) + " (at most " +
                           Milliseconds(kStartLimit) + ")");
        Instance b(library, host, 8);
        TANDEM_REQUIRE(a.Plug()->Tag == 7, "the instance's Tag field holds " +
                                               std::to_string(a.Plug()->Tag) + " instead of 7");
        TANDEM_REQUIRE(a.Plug()->Host == host.Object(),
                       "the instance's Host field is not the host");
        const TandemPlugInfo& info = a.Info();
        fullName = Name(info.FullName, "FullName");
        briefName = Name(info.BriefName, "BriefName");
        paramCount = info.ParamCount;
        TANDEM_REQUIRE(paramCount >= 0 && paramCount <= kMaxParams,
                       "ParamCount " + std::to_string(paramCount) + " is outside 0.." +
                           std::to_string(kMaxParams));
        const TandemPlugInfo& other = b.Info();
        TANDEM_REQUIRE(Name(other.FullName, "FullName") == fullName &&
                           Name(other.BriefName, "BriefName") == briefName &&
                           other.ParamCount == paramCount,
                       "two instances show different info records");
    }
    context.Step("unloading");
    library.Unload();
    const std::string summary = "\"" + fullName + "\" (\"" + briefName + "\"), " +
                                std::to_string(paramCount) + " parameters, exports only " +
                                TANDEM_ENTRY_NAME + "; loads in " + Milliseconds(loadSeconds) +
                                " with immediate binding, first instance in " +
                                Milliseconds(firstSeconds);
    const bool slow = loadSeconds > kStartLimit || firstSeconds > kStartLimit;
    if (!timed && slow)
        return {Status::Warn, summary +
                                  " (under Wine, whose start-up these times include; at "
                                  "most " +
                                  Milliseconds(kStartLimit) + " each elsewhere)"};
    return {Status::Pass, summary};
}

// Covers instances one after another, several at once with removal in random order, and finally
// two that take turns while the host watches the tag on the calls it receives.
CheckResult CheckLifecycle(const CheckContext& context) {
    Library library(context.path);
    TestHost host;
    Random random(context.seed ^ 0x11FEull);

    context.Step("100 instances in sequence");
    // Each instance is destroyed at the end of its turn, before the next is made, so creation and
    // destruction are each run 100 times.
    for (int i = 0; i < 100; ++i) {
        Instance one(library, host, 1000 + i);
        TANDEM_REQUIRE(one.Plug()->Tag == 1000 + i,
                       "instance " + std::to_string(i) + " holds the wrong tag");
    }

    context.Step("8 instances side by side");
    {
        std::vector<std::unique_ptr<Instance>> live;
        for (int i = 0; i < 8; ++i)
            live.push_back(std::make_unique<Instance>(library, host, 2000 + i));
        // Compares each pair once, 28 pairs for the 8 instances.
        for (int i = 0; i < 8; ++i)
            for (int k = 0; k < i; ++k)
                TANDEM_REQUIRE(live[i]->Plug() != live[k]->Plug(),
                               "two live instances share one object");
        // Guarded, so that a write past the block lands in the guard, not in the heap; the
        // grid check is the one that reports it.
        GuardedBlock block(64, GuardedBlock::Role::Input), out(64, GuardedBlock::Role::Output);
        block.FillConstant(0.25f, 64);
        for (auto& one : live) {
            one->SetSampleRate(44100);
            one->Render(block.Data(), out.Data(), 64);
        }
        // Destroy in a scrambled order: each destruction must leave the others working.
        while (!live.empty()) {
            // The upper bound can be drawn, hence the - 1: with 8 left the victim is 0 to 7, and
            // with 1 left it is 0.
            const std::size_t victim = static_cast<std::size_t>(
                random.Between(0, static_cast<std::int64_t>(live.size()) - 1));
            live.erase(live.begin() + static_cast<std::ptrdiff_t>(victim));
            // The survivors are called after each removal, so that one which depended on the
            // removed instance has a chance to crash. Their output is not examined here.
            for (auto& one : live) {
                one->Dispatch(TANDEM_PLUG_CAPABILITY, 0, 0);
                one->Render(block.Data(), out.Data(), 64);
            }
        }
    }

    context.Step("two instances with their own tags");
    {
        const std::int32_t tagA = 0x0A0A0A, tagB = 0x0B0B0B;
        Instance a(library, host, tagA);
        Instance b(library, host, tagB);
        GuardedBlock in(32, GuardedBlock::Role::Input), out(32, GuardedBlock::Role::Output);
        in.FillConstant(0.5f, 32);
        for (int round = 0; round < 3; ++round) {
            // The two alternate within a round, so each call sequence follows one made on the
            // other instance; a tag remembered in a global would then be the wrong one.
            for (Instance* one : {&a, &b, &a, &b}) {
                // The rate changes once, between the first round and the second; after that the
                // same rate is sent again.
                one->SetSampleRate(round == 0 ? 44100 : 48000);
                one->Dispatch(TANDEM_PLUG_CAPABILITY, 0, 0);
                one->Dispatch(TANDEM_PLUG_SIDE_IO, 0, 2);
                for (std::int32_t i = 0; i < one->ParamCount(); ++i) {
                    // The current value is read and written back, which drives the hint and
                    // control paths without moving the parameter.
                    const std::int32_t v = one->Param(i, 0, TANDEM_PARAM_GET);
                    one->Param(i, v, TANDEM_PARAM_TAKE | TANDEM_PARAM_HINT);
                    one->Param(i, v, TANDEM_PARAM_TAKE | TANDEM_PARAM_CONTROL);
                    char text[256];
                    one->ItemText(0, i, v, text);
                }
                one->Load(one->Save());
                // Set just before the event, idle and render calls of this instance. The record is
                // read right after them, so a wrong tag is reported in the turn that produced it.
                host.ExpectTag(one->Tag());
                one->HostEvent(1, round, 0);
                one->Idle();
                one->Render(in.Data(), out.Data(), 32);
                const std::string wrong = host.WrongTag();
                TANDEM_REQUIRE(wrong.empty(), wrong);
            }
        }
        // The expectation still names the second instance here. Both are destroyed at the end of
        // this block, and calls made by the first on its way out would be held against the wrong
        // tag.
        host.ExpectTag(TestHost::kAnyTag);
    }
    // Read once more, for calls that came while the two instances were being destroyed.
    const std::string wrong = host.WrongTag();
    TANDEM_REQUIRE(wrong.empty(), wrong);
    return {Status::Pass, "100 in sequence, 8 side by side, every host call with its own tag"};
}

// Sets each tested value, checks the hint that the host may have received for it, and then asks
// for the item text of the same value. Afterwards it asks for texts at places where no parameter
// exists.
CheckResult CheckParamText(const CheckContext& context) {
    Library library(context.path);
    TestHost host;
    Instance plug(library, host, 1);
    Random random(context.seed ^ 0x7E47ull);
    constexpr std::size_t kBuffer = 256, kGuard = 64;
    constexpr char kFill = static_cast<char>(0xA5);
    // At strictness 5 this is 5120, so a range of 0..1024, with its 1025 values, is tested in
    // full.
    const std::int64_t limit = 1024LL * context.strictness;

    std::uint64_t texts = 0;
    // Asks for one text and tests it. Bytes 256 to 319 of the buffer are a guard; they come first,
    // since a text that ran over is a fault whatever it says. `where` holds the arguments for the
    // failure text.
    const auto itemText = [&](std::int32_t section, std::int32_t index, std::int32_t value,
                              const std::string& where) {
        char buffer[kBuffer + kGuard];
        // Refilled before each call, so that neither an earlier text nor its terminator can be
        // taken for this one's.
        std::memset(buffer, kFill, sizeof buffer);
        plug.ItemText(section, index, value, buffer);
        for (std::size_t i = kBuffer; i < sizeof buffer; ++i)
            TANDEM_REQUIRE(buffer[i] == kFill, "GetItemText" + where + " wrote past the " +
                                                   std::to_string(kBuffer) + "-byte buffer");
        bool untouched = true;
        for (std::size_t i = 0; i < kBuffer; ++i)
            untouched = untouched && buffer[i] == kFill;
        // A buffer left entirely alone means that no text was offered. That is accepted and not
        // counted.
        if (untouched) return;
        const void* end = std::memchr(buffer, 0, kBuffer);
        TANDEM_REQUIRE(end != nullptr, "GetItemText" + where + " left no terminating zero within " +
                                           std::to_string(kBuffer) + " bytes");
        // The length excludes the terminator, so the UTF-8 test sees the text alone and none of
        // the fill behind it.
        const std::size_t length = static_cast<const char*>(end) - buffer;
        TANDEM_REQUIRE(IsValidUtf8(buffer, length),
                       "GetItemText" + where + " is not valid UTF-8: \"" +
                           Escaped(std::string(buffer, length)) + "\"");
        ++texts;
    };

    std::uint64_t values = 0;
    for (std::int32_t i = 0; i < plug.ParamCount(); ++i) {
        const Instance::Range range = plug.ParamRange(i);
        context.Step("parameter " + std::to_string(i) + " over " + std::to_string(range.min) +
                     ".." + std::to_string(range.max));
        // Worked out in 64 bits: a parameter covering all of int32 has 4294967296 values, which
        // would overflow 32.
        const std::int64_t span = std::int64_t{range.max} - range.min + 1;
        std::vector<std::int32_t> list;
        if (span <= limit) {
            // v is 64 bits wide so that it can pass INT32_MAX and end the loop when the range
            // reaches that far.
            for (std::int64_t v = range.min; v <= range.max; ++v)
                list.push_back(static_cast<std::int32_t>(v));
        } else {
            // Both ends are included for certain, followed by random values from within the range;
            // at strictness 5 that makes 5122, and repeats are possible.
            list = {range.min, range.max};
            for (std::int64_t k = 0; k < limit; ++k)
                list.push_back(static_cast<std::int32_t>(random.Between(range.min, range.max)));
        }
        for (const std::int32_t v : list) {
            const std::string where = "(0, " + std::to_string(i) + ", " + std::to_string(v) + ")";
            plug.Param(i, v, TANDEM_PARAM_TAKE | TANDEM_PARAM_HINT);
            // Taken right after the change, so that it belongs to this value. A plug-in need not
            // send a hint, and without one there is nothing to test.
            const TestHost::Hint hint = host.TakeHint();
            if (hint.seen) {
                TANDEM_REQUIRE(hint.terminated, "the hint of parameter " + std::to_string(i) +
                                                    " at value " + std::to_string(v) +
                                                    " has no terminating zero within 64 KiB");
                TANDEM_REQUIRE(IsValidUtf8(hint.text.data(), hint.text.size()),
                               "the hint of parameter " + std::to_string(i) + " at value " +
                                   std::to_string(v) + " is not valid UTF-8: \"" +
                                   Escaped(hint.text) + "\"");
            }
            itemText(0, i, v, where);
            ++values;
        }
    }
    context.Step("sections and indexes outside the parameters");
    // Twenty calls in all. Section 0 with an index of ParamCount is the first place past the real
    // parameters. Leaving the buffer alone passes here, but any text written has to meet the same
    // rules.
    for (const std::int32_t section : {0, 1, 2, 3, -1})
        for (const std::int32_t index : {-1, plug.ParamCount(), INT32_MAX, INT32_MIN})
            itemText(section, index, 0,
                     "(" + std::to_string(section) + ", " + std::to_string(index) + ", 0)");
    return {Status::Pass, std::to_string(values) + " values: " + std::to_string(host.HintCount()) +
                              " hints and " + std::to_string(texts) +
                              " item texts, all valid UTF-8"};
}

CheckResult CheckEditor(const CheckContext& context) {
    Library library(context.path);
    TestHost host;
    Instance plug(library, host, 1);
    plug.Dispatch(TANDEM_PLUG_EDITOR, 0, 0);
    if (plug.Plug()->EditorHandle == 0) return {Status::Skip, "no editor"};
    std::string why;
    const std::unique_ptr<ParentWindows> windows = OpenParentWindows(why);
    if (windows == nullptr) return {Status::Skip, "the editor exists, but there is " + why};
    const TandemWindow parents[2] = {windows->Create(), windows->Create()};
    TANDEM_REQUIRE(parents[0] != 0 && parents[1] != 0, "cannot make parent windows");

    // The host's locale, which an editor must leave alone: numbers a host prints or parses
    // change with it. Not the default one, so that an editor that sets either is seen.
    const char* hostLocale = std::setlocale(LC_ALL, "C.UTF-8");
    if (hostLocale == nullptr) hostLocale = std::setlocale(LC_ALL, "C");
    const std::string locale = hostLocale != nullptr ? hostLocale : "";
    const auto localeKept = [&](const std::string& when) {
        const char* now = std::setlocale(LC_ALL, nullptr);
        TANDEM_REQUIRE(now != nullptr && locale == now,
                       "the editor" + when + " changed the process's locale from \"" + locale +
                           "\" to \"" + (now ? now : "(none)") + "\"");
#ifndef _WIN32
        TANDEM_REQUIRE(uselocale(nullptr) == LC_GLOBAL_LOCALE,
                       "the editor" + when +
                           " left a thread locale of its own on the host's thread");
#endif
    };

    int shows = 0;
    // An editor that draws without part of what it needs says so in a status text when it
    // is first shown; a user would see a knob without its arcs, or no text.
    const auto whole = [&] {
        for (const std::string& text : host.TakeStatus())
            TANDEM_REQUIRE(text.rfind(TANDEM_STATUS_DRAWING_WITHOUT, 0) != 0,
                           "the editor is degraded: it reports \"" + text + "\"");
    };
    // A shown editor lives on the host's idle calls: a few of them between show and hide,
    // as a host's loop makes them, so that it paints, animates and handles its windows.
    const auto idle = [&](Instance& one) {
        for (int i = 0; i < 4; ++i) {
            one.Idle();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    };
    const auto show = [&](Instance& one, int parent, const std::string& when) {
        context.Step("show in parent " + std::to_string(parent + 1) + when);
        one.Dispatch(TANDEM_PLUG_EDITOR, 0, parents[parent]);
        TANDEM_REQUIRE(one.Plug()->EditorHandle != 0,
                       "showing the editor" + when + " left EditorHandle 0");
        ++shows;
        localeKept(" shown" + when);
        context.Step("idle calls while shown in parent " + std::to_string(parent + 1) + when);
        idle(one);
        localeKept(" on its idle calls" + when);
    };
    const auto hide = [&](Instance& one, const std::string& when) {
        context.Step("hide" + when);
        one.Dispatch(TANDEM_PLUG_EDITOR, 0, 0);
    };

    // First on an instance that has had neither a sample rate nor a block, as a host shows
    // the editor of a plug-in it has just added; the instance then renders.
    {
        Instance fresh(library, host, 3);
        fresh.Dispatch(TANDEM_PLUG_EDITOR, 0, 0);
        show(fresh, 0, " before any sample rate or block");
        hide(fresh, " before any sample rate or block");
        context.Step("the first blocks after the editor came and went");
        fresh.SetSampleRate(44100);
        GuardedBlock in(256, GuardedBlock::Role::Input), out(256, GuardedBlock::Role::Output);
        Random random(context.seed ^ 0xF125ull);
        for (int b = 0; b < 4; ++b) {
            in.FillNoise(random, 1.0f, 256);
            out.Mark();
            fresh.Render(in.Data(), out.Data(), 256);
            const std::string fault = OutputFault(out.Data(), 256, true);
            TANDEM_REQUIRE(fault.empty(), "block " + std::to_string(b) +
                                              " after the editor was shown before any sample "
                                              "rate: " +
                                              fault);
        }
    }

    // Twice in each parent, then moved from one parent to the other without hiding.
    for (int round = 0; round < 2; ++round) {
        for (int parent = 0; parent < 2; ++parent) {
            show(plug, parent, "");
            whole();
            hide(plug, "");
        }
    }
    show(plug, 0, ", before moving");
    show(plug, 1, ", moved from parent 1");
    hide(plug, " after moving");

    // The same while another thread renders and a third automates the parameters. Their
    // values stay within range and come from a list made beforehand from the seed, so that
    // whatever the threads' timing, they cannot meet a fault of the parameter check.
    const std::vector<Instance::Range> ranges = ParamRanges(plug);
    std::vector<ParamChange> automation;
    {
        Random random(context.seed ^ 0xF0221ull);
        for (int i = 0; i < 4096; ++i)
            automation.push_back(InRangeChange(random, ranges));
    }
    std::atomic<bool> stop{false};
    std::mutex faultMutex;
    std::string renderFault;
    std::thread audio([&, seed = context.seed] {
        Random random(seed ^ 0xED17ull);
        GuardedBlock in(256, GuardedBlock::Role::Input), out(256, GuardedBlock::Role::Output);
        while (!stop.load(std::memory_order_relaxed)) {
            in.FillNoise(random, 1.0f, 256);
            out.Mark();
            plug.Render(in.Data(), out.Data(), 256);
            const std::string fault = OutputFault(out.Data(), 256, true);
            if (!fault.empty()) {
                std::lock_guard lock(faultMutex);
                renderFault = fault;
                return;
            }
        }
    });
    std::thread automator([&] {
        for (std::size_t i = 0; !stop.load(std::memory_order_relaxed); ++i) {
            const ParamChange& c = automation[i % automation.size()];
            plug.Param(c.index, c.value, c.flags);
        }
    });
    const auto stopThreads = [&] {
        stop = true;
        audio.join();
        automator.join();
    };
    try {
        const int rounds = context.Scaled(4);
        for (int round = 0; round < rounds; ++round) {
            const std::string when =
                ", round " + std::to_string(round + 1) + " while rendering and automating";
            show(plug, round % 2, when);
            show(plug, 1 - round % 2, when);
            hide(plug, when);
        }
    } catch (...) {
        stopThreads();
        throw;
    }
    stopThreads();
    TANDEM_REQUIRE(renderFault.empty(),
                   "rendering while the editor was shown and hidden: " + renderFault);

    // Two instances' editors side by side.
    {
        Instance other(library, host, 2);
        show(plug, 0, ", next to a second instance");
        show(other, 1, " for the second instance");
        hide(plug, " of the first instance");
        hide(other, " of the second instance");
        whole();
        context.Step("destroying the second instance");
    }
    return {Status::Pass, std::to_string(shows) +
                              " shows in 2 parents, the first before any "
                              "sample rate, also while rendering and "
                              "automating on two other threads; the locale "
                              "\"" +
                              locale + "\" kept"};
}

} // namespace tandem::validate
