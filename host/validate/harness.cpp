#include "host/validate/harness.h"

#include "host/rt_guard.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <thread>
#include <utility>

#ifndef _WIN32
#include <dlfcn.h>
#endif

namespace tandem::validate {

// ---- Random

std::uint64_t Random::Next() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// An empty or reversed range gives lo without drawing, so the generator's state does not advance
// then. Otherwise a draw is reduced modulo the number of values: Between(0, 4) has a span of 5,
// and a draw of 13 gives 3.
std::int64_t Random::Between(std::int64_t lo, std::int64_t hi) {
    if (hi <= lo) return lo;
    const std::uint64_t span = static_cast<std::uint64_t>(hi - lo) + 1;
    return lo + static_cast<std::int64_t>(span == 0 ? Next() : Next() % span);
}

// The top 53 bits fit a double exactly. Scaled by 2^-52 they cover 0 up to just under 2, and
// subtracting 1 centres them: a draw of 0 gives -1, and one with only its top bit set gives 0.
float Random::Noise() {
    return static_cast<float>(static_cast<double>(Next() >> 11) * 0x1p-52 - 1.0);
}

// ---- The floating-point watch

namespace {
// Both are shared by the whole process, and atomic because watched calls may run on several
// threads at once.
std::atomic<bool> fpChangesFail{false};
std::atomic<std::uint64_t> watchedCalls{0};
} // namespace

std::uint64_t WatchedCalls() {
    return watchedCalls;
}

void detail::CountCall() {
    // Relaxed order is enough: only the total matters, and no other data is published through the
    // counter.
    watchedCalls.fetch_add(1, std::memory_order_relaxed);
}

void FailOnFpChanges(bool fail) {
    fpChangesFail = fail;
}

bool detail::FpChangesFail() {
    return fpChangesFail;
}

// Watched restores the old control before it comes here, so the exception unwinds through code
// that runs in the modes from before the call.
void detail::FpChanged(const std::string& call, const FpControl& before, const FpControl& after) {
    throw CheckFailed(call +
                      " changed the floating-point control: " + DescribeFpChange(before, after));
}

// ---- Library

ModuleHandle LoadLazily(const std::string& path, std::string* error) {
#ifdef _WIN32
    return LoadModule(path, error);
#else
    ModuleHandle module = dlopen(path.c_str(), RTLD_LAZY | RTLD_LOCAL);
    if (module == nullptr && error != nullptr) {
        const char* reason = dlerror();
        *error = reason ? reason : "cannot load " + path;
    }
    return module;
#endif
}

Library::Library(const std::string& path, Binding binding) {
    std::string error;
    module_ = Watched([&] { return LoadModule(path, &error); },
                      [] { return std::string("loading the library"); });
    if (module_ == nullptr && binding == Binding::ImmediateOrLazy) {
        std::string lazyError;
        module_ = Watched([&] { return LoadLazily(path, &lazyError); },
                          [] { return std::string("loading the library"); });
        if (module_ != nullptr) unresolved_ = error;
    }
    TANDEM_REQUIRE(module_ != nullptr, std::string(binding == Binding::Immediate
                                                       ? "does not load with immediate binding: "
                                                       : "does not load: ") +
                                           error);
    entry_ = reinterpret_cast<TandemCreatePlugInstanceFn>(ModuleSymbol(module_, TANDEM_ENTRY_NAME));
    TANDEM_REQUIRE(entry_ != nullptr, "exports no " TANDEM_ENTRY_NAME);
}

Library::~Library() = default;

// Runs under the watch too, because the library's finalisation code can change the control words.
// Destroying an instance runs code inside the module, so no instance may be left at this point.
// Afterwards Entry() returns null.
void Library::Unload() {
    Watched([&] { FreeModule(module_); }, [] { return std::string("unloading the library"); });
    module_ = nullptr;
    entry_ = nullptr;
}

// ---- TestHost

TestHost::TestHost() {
    // The operation tables are static and shared by all hosts; what tells one host from another is
    // the self pointer stored beside each protocol object. These pointers refer into this
    // TestHost, whose mutex and atomics also keep it from being copied or moved.
    static const TandemHostOps hostOps = {Dispatch, ParamChanged, ShowHint};
    static const TandemPathManagerOps pathOps = {{}, GetPath};
    object_.host.Ops = &hostOps;
    object_.self = this;
    paths_.manager.Ops = &pathOps;
    paths_.self = this;
}

TestHost& TestHost::From(TandemHost* host) {
    // The cast holds because `host` is the first member of HostObject, so both share one address.
    // Putting a member in front of it would break every callback.
    return *reinterpret_cast<HostObject*>(host)->self;
}

// Common entry of the host callbacks that carry a tag. On an armed thread it touches only atomics,
// with no lock and no string, and skips the tag comparison. The exchange succeeds only while the
// stored id is still -1, so later calls do not replace the first id.
bool TestHost::Note(std::int32_t tag, const char* what, std::int32_t id) {
    if (rt::Armed()) {
        std::int32_t none = -1;
        firstArmedCall_.compare_exchange_strong(none, id);
        ++armedCalls_;
        return false;
    }
    // Read once, so that the comparison and the message use the same value even if another thread
    // changes the expectation meanwhile. kAnyTag lies outside the int32 range and so cannot equal
    // a real tag.
    const std::int64_t expected = expectedTag_;
    if (expected != kAnyTag && tag != expected) {
        std::lock_guard lock(mutex_);
        // Only the first mismatch is kept, since later ones are often its consequences. A negative
        // id is left out of the text: a hint reads "a hint carried tag 7", a parameter change
        // "parameter change of 3 carried tag 7".
        if (wrongTag_.empty())
            wrongTag_ = std::string(what) + (id >= 0 ? " " + std::to_string(id) : "") +
                        " carried tag " + std::to_string(tag) +
                        " while the validator was calling the instance of " + "tag " +
                        std::to_string(expected);
    }
    return true;
}

std::string TestHost::WrongTag() const {
    std::lock_guard lock(mutex_);
    return wrongTag_;
}

TestHost::Hint TestHost::TakeHint() {
    std::lock_guard lock(mutex_);
    Hint hint = std::move(hint_);
    // Moving from the hint leaves `seen` and `terminated` as they were, so without this reset the
    // next call would report the same hint again.
    hint_ = {};
    return hint;
}

std::vector<std::string> TestHost::TakeStatus() {
    std::lock_guard lock(mutex_);
    return std::exchange(status_, {});
}

std::intptr_t TANDEM_CALL TestHost::Dispatch(TandemHost* host, std::int32_t tag, std::int32_t id,
                                             std::intptr_t, std::intptr_t value) {
    TestHost& self = From(host);
    const bool allowed = self.Note(tag, "host message", id);
    switch (id) {
    case TANDEM_HOST_STATUS:
        if (allowed && value != 0) {
            const char* text = reinterpret_cast<const char*>(value);
            const void* end = std::memchr(text, 0, 65536);
            std::lock_guard lock(self.mutex_);
            self.status_.emplace_back(text, end ? static_cast<const char*>(end) - text : 65536);
        }
        return 0;
    case TANDEM_HOST_PATH_MANAGER:
        return reinterpret_cast<std::intptr_t>(&self.paths_.manager);
    case TANDEM_HOST_HOST_TEXT:
        return reinterpret_cast<std::intptr_t>("tandem-host validate");
    case TANDEM_HOST_TRANSLATION:
        return reinterpret_cast<std::intptr_t>(&self.translation_);
    default:
        return 0;
    }
}

void TANDEM_CALL TestHost::ParamChanged(TandemHost* host, std::int32_t tag, std::int32_t index,
                                        std::int32_t) {
    From(host).Note(tag, "parameter change of", index);
}

void TANDEM_CALL TestHost::ShowHint(TandemHost* host, std::int32_t tag, const char* text) {
    TestHost& self = From(host);
    // Must come before the text is copied: the copy allocates and the store below takes a lock,
    // neither of which may happen on an armed thread.
    if (!self.Note(tag, "a hint", -1)) return;
    ++self.hints_;
    Hint hint;
    hint.seen = true;
    if (text != nullptr) {
        // The search is bounded so that a text without a zero cannot run on endlessly; then
        // exactly 65536 bytes are kept and `terminated` stays false. A null text still counts as
        // seen, with an empty string.
        const void* end = std::memchr(text, 0, 65536);
        hint.terminated = end != nullptr;
        hint.text.assign(text, end ? static_cast<const char*>(end) - text : 65536);
    }
    // The hint is built before the lock is taken, so the mutex is held only for the move.
    std::lock_guard lock(self.mutex_);
    self.hint_ = std::move(hint);
}

std::int32_t TANDEM_CALL TestHost::GetPath(TandemPathManager*, std::int32_t, const char*,
                                           std::int32_t, std::int32_t, char*) {
    return 0; // no folders: the plug-in falls back to its defaults
}

// ---- MemoryStream

namespace {
// The stream's COM slots a plug-in has no business calling; with the table's calling
// convention (a lambda would have the compiler's own, not the 32-bit Windows one).
TandemResult TANDEM_CALL NoInterface(TandemStream*, const void*, void**) {
    return TANDEM_E_FAIL;
}
std::uint32_t TANDEM_CALL OneReference(TandemStream*) {
    return 1;
}
} // namespace

MemoryStream::MemoryStream(Bytes data, Fault fault, int faultAt)
    : data_(std::move(data)), fault_(fault), faultAt_(faultAt) {
    static const TandemStreamOps ops = {NoInterface, OneReference, OneReference, Read, Write};
    object_.stream.Ops = &ops;
    object_.self = this;
}

TandemResult TANDEM_CALL MemoryStream::Read(TandemStream* s, void* buffer, std::uint32_t count,
                                            std::uint32_t* moved) {
    MemoryStream& self = *reinterpret_cast<StreamObject*>(s)->self;
    const int call = self.readCalls_++;
    std::size_t n = std::min<std::size_t>(
        {std::size_t{count}, self.data_.size() - self.position_, std::size_t{self.pieces_}});
    TandemResult result = n == count ? TANDEM_S_OK : TANDEM_S_FALSE;
    if (call == self.faultAt_ && self.fault_ == Fault::Fail) {
        n = 0;
        result = TANDEM_E_FAIL;
    } else if (call == self.faultAt_ && self.fault_ == Fault::Short) {
        n = std::min<std::size_t>(n, count / 2);
        result = TANDEM_S_FALSE;
    }
    if (n > 0) std::memcpy(buffer, self.data_.data() + self.position_, n);
    self.position_ += n;
    if (moved != nullptr) *moved = static_cast<std::uint32_t>(n);
    return result;
}

TandemResult TANDEM_CALL MemoryStream::Write(TandemStream* s, const void* buffer,
                                             std::uint32_t count, std::uint32_t* moved) {
    MemoryStream& self = *reinterpret_cast<StreamObject*>(s)->self;
    const auto* bytes = static_cast<const std::uint8_t*>(buffer);
    const std::uint32_t n = moved != nullptr ? std::min(count, self.pieces_) : count;
    self.data_.insert(self.data_.end(), bytes, bytes + n);
    if (moved != nullptr) *moved = n;
    return n == count ? TANDEM_S_OK : TANDEM_S_FALSE;
}

// ---- Instance

namespace {

std::string Called(const char* operation) {
    return operation;
}

std::string Called(const char* operation, std::int64_t a, std::int64_t b, std::int64_t c) {
    return std::string(operation) + "(" + std::to_string(a) + ", " + std::to_string(b) + ", " +
           std::to_string(c) + ")";
}

} // namespace

Instance::Instance(const Library& library, TestHost& host, std::int32_t tag)
    : host_(host), tag_(tag) {
    // The tag is set before the entry runs because the plug-in may call the host while it is still
    // being created.
    host_.ExpectTag(tag);
    plug_ = Watched([&] { return library.Entry()(host.Object(), tag); },
                    [] { return Called(TANDEM_ENTRY_NAME); });
    TANDEM_REQUIRE(plug_ != nullptr, "CreatePlugInstance returned no instance");
    // The order matters: each pointer is tested before the next test reads through it. Later calls
    // use the table and the info record without testing again.
    TANDEM_REQUIRE(plug_->Ops != nullptr, "the instance has no operation table");
    const TandemPlugOps& ops = *plug_->Ops;
    TANDEM_REQUIRE(ops.DestroyInstance && ops.Dispatch && ops.IdleNotify && ops.TransferState &&
                       ops.GetItemText && ops.HostEvent && ops.ParamExchange && ops.RenderEffect,
                   "an operation of slots 0 to 7 is null");
    TANDEM_REQUIRE(plug_->Info != nullptr, "the instance has no info record");
}

// Does not go through Watched, which can throw: an exception leaving a destructor ends the
// process. The control is restored all the same, but a change goes unreported and the call is not
// counted.
Instance::~Instance() {
    if (plug_ == nullptr) return;
    Expect();
    const FpControl before = ReadFpControl();
    plug_->Ops->DestroyInstance(plug_);
    WriteFpControl(before);
}

void Instance::Destroy() {
    TandemPlug* plug = plug_;
    // Cleared before the call, so that the destructor does not destroy the instance a second time
    // if Watched throws. The other operations read through plug_, so none may follow, nor a second
    // Destroy.
    plug_ = nullptr;
    Expect();
    Watched([&] { plug->Ops->DestroyInstance(plug); }, [] { return Called("DestroyInstance"); });
}

void Instance::Expect() {
    host_.ExpectTag(tag_);
}

std::intptr_t Instance::Dispatch(std::int32_t id, std::intptr_t index, std::intptr_t value) {
    Expect();
    return Watched([&] { return plug_->Ops->Dispatch(plug_, id, index, value); },
                   [&] { return Called("Dispatch", id, index, value); });
}

void Instance::SetSampleRate(double rate) {
    // For example, 1234.5678 is sent as 1235 and 45678.901 as 45679.
    Dispatch(TANDEM_PLUG_SAMPLE_RATE, 0, static_cast<std::intptr_t>(std::llround(rate)));
}

std::int32_t Instance::Param(std::int32_t index, std::int32_t value, std::int32_t flags) {
    Expect();
    return Watched([&] { return plug_->Ops->ParamExchange(plug_, index, value, flags); },
                   [&] { return Called("ParamExchange", index, value, flags); });
}

void Instance::Render(const float* source, float* dest, std::int32_t frames) {
    Watched([&] { plug_->Ops->RenderEffect(plug_, source, dest, frames); },
            [&] {
                return "RenderEffect of " + std::to_string(frames) + " frames" +
                       (source == dest ? " in place" : "");
            });
}

void Instance::ItemText(std::int32_t section, std::int32_t index, std::int32_t value,
                        char* buffer) {
    Expect();
    Watched([&] { plug_->Ops->GetItemText(plug_, section, index, value, buffer); },
            [&] { return Called("GetItemText", section, index, value); });
}

void Instance::Idle() {
    Expect();
    Watched([&] { plug_->Ops->IdleNotify(plug_); }, [] { return Called("IdleNotify"); });
}

std::int32_t Instance::HostEvent(std::int32_t event, std::int32_t value, std::int32_t flags) {
    Expect();
    return Watched([&] { return plug_->Ops->HostEvent(plug_, event, value, flags); },
                   [&] { return Called("HostEvent", event, value, flags); });
}

Bytes Instance::Save() {
    MemoryStream stream;
    Save(stream);
    return stream.Data();
}

std::int32_t Instance::Save(MemoryStream& stream) {
    Expect();
    return Watched([&] { return plug_->Ops->TransferState(plug_, stream.Object(), 1); },
                   [] { return Called("TransferState saving"); });
}

std::int32_t Instance::Load(MemoryStream& stream) {
    Expect();
    return Watched([&] { return plug_->Ops->TransferState(plug_, stream.Object(), 0); },
                   [] { return Called("TransferState loading"); });
}

// Reads a copy of the bytes from the start, with no fault injected, so the same bytes can be
// loaded repeatedly.
std::int32_t Instance::Load(const Bytes& bytes) {
    MemoryStream stream(bytes);
    return Load(stream);
}

// Asks for the values at both ends of the fraction scale, 0 and 1 << 30, without
// TANDEM_PARAM_TAKE. A parameter that runs downwards gives the larger value first; the swap then
// restores min <= max, without which Random::Between would return min every time.
Instance::Range Instance::ParamRange(std::int32_t index) {
    Range range;
    range.min = Param(index, 0, TANDEM_PARAM_FRACTION);
    range.max = Param(index, 1 << 30, TANDEM_PARAM_FRACTION);
    if (range.max < range.min) std::swap(range.min, range.max);
    return range;
}

// ---- Parameter fuzzing

std::vector<Instance::Range> ParamRanges(Instance& plug) {
    std::vector<Instance::Range> ranges;
    for (std::int32_t i = 0; i < plug.ParamCount(); ++i)
        ranges.push_back(plug.ParamRange(i));
    return ranges;
}

// The flags pass through uint32 before Hex widens them to 64 bits, so a negative value prints as 8
// digits and not as 16.
std::string Describe(const std::vector<ParamChange>& changes) {
    std::string out;
    for (const ParamChange& c : changes)
        out += (out.empty() ? "" : ", ") + std::string("ParamExchange(") + std::to_string(c.index) +
               ", " + std::to_string(c.value) + ", " + Hex(static_cast<std::uint32_t>(c.flags)) +
               ")";
    return out.empty() ? "no parameter change" : out;
}

ParamChange InRangeChange(Random& random, const std::vector<Instance::Range>& ranges) {
    ParamChange c{};
    // Without parameters there is no range to draw from: Between(0, -1) would give index 0, and
    // ranges[0] would read past the empty vector. A plain read of index 0 is sent instead, and no
    // random number is used up.
    if (ranges.empty()) return {0, 0, TANDEM_PARAM_GET};
    c.index =
        static_cast<std::int32_t>(random.Between(0, static_cast<std::int64_t>(ranges.size()) - 1));
    c.value = static_cast<std::int32_t>(random.Between(ranges[c.index].min, ranges[c.index].max));
    c.flags = random.Chance(0.5) ? TANDEM_PARAM_TAKE : TANDEM_PARAM_TAKE | TANDEM_PARAM_CONTROL;
    return c;
}

// Draws one number per parameter in index order, so the same seed gives the same setting as long
// as the parameter count is unchanged.
void RandomSetting(Instance& plug, Random& random, std::int32_t flags) {
    for (std::int32_t i = 0; i < plug.ParamCount(); ++i)
        plug.Param(i, static_cast<std::int32_t>(random.Between(0, 1 << 30)),
                   flags | TANDEM_PARAM_FRACTION);
}

ParamChange RandomChange(Random& random, const std::vector<Instance::Range>& ranges) {
    ParamChange c{};
    const std::int32_t count = static_cast<std::int32_t>(ranges.size());
    // About 1 change in 20 leaves the normal index choice, and every one does if there are no
    // parameters. Half of these take any int32, which may still happen to be a valid index; the
    // rest split evenly between -1 and count, the nearest invalid neighbours on either side.
    if (count == 0 || random.Chance(0.05)) {
        c.index = random.Chance(0.5) ? random.AnyInt32() : (random.Chance(0.5) ? -1 : count);
    } else {
        c.index = static_cast<std::int32_t>(random.Between(0, count - 1));
    }
    // An index without a parameter gets the range 0..0, so that the vector is not read out of
    // bounds; case 3 then sends the value 0.
    const Instance::Range range =
        c.index >= 0 && c.index < count ? ranges[c.index] : Instance::Range{0, 0};
    // The order matters: case 3 picks from the first two entries only, because a value from the
    // parameter's own range is not a fraction.
    static constexpr std::int32_t kFlags[] = {TANDEM_PARAM_TAKE,
                                              TANDEM_PARAM_TAKE | TANDEM_PARAM_CONTROL,
                                              TANDEM_PARAM_TAKE | TANDEM_PARAM_FRACTION};
    // Three of the five equally likely cases send an arbitrary int32 with any of the flag sets,
    // one sends a value within the range, and one a valid fraction.
    switch (random.Between(0, 4)) {
    case 0:
    case 1:
    case 2:
        c.value = random.AnyInt32();
        c.flags = kFlags[random.Between(0, 2)];
        break;
    case 3:
        c.value = static_cast<std::int32_t>(random.Between(range.min, range.max));
        c.flags = kFlags[random.Between(0, 1)];
        break;
    default:
        c.value = static_cast<std::int32_t>(random.Between(0, 1 << 30));
        c.flags = TANDEM_PARAM_TAKE | TANDEM_PARAM_FRACTION;
        break;
    }
    return c;
}

// ---- GuardedBlock

namespace {

// Quiet NaNs that no arithmetic produces; their payloads differ in every byte, so that
// neither turns into the other through a sign change or a trip through double.
constexpr std::uint32_t kInputMarkerBits = 0x7FC0A5A5u;
constexpr std::uint32_t kOutputMarkerBits = 0x7FD35A3Cu;

float FromBits(std::uint32_t bits) {
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

// Compares bits because a NaN is unequal to everything under ==, itself included.
bool HasBits(float value, std::uint32_t bits) {
    std::uint32_t b;
    std::memcpy(&b, &value, sizeof b);
    return b == bits;
}

} // namespace

// The storage holds two samples per frame, with 64 guard frames on either side: 256 frames make 2
// * (256 + 128) = 768 floats, and Data() starts at the 128th. Members are initialised in the order
// of their declaration, so marker_ has to stay declared before storage_, which is filled with it.
GuardedBlock::GuardedBlock(std::size_t frames, Role role)
    : frames_(frames),
      marker_(FromBits(role == Role::Input ? kInputMarkerBits : kOutputMarkerBits)),
      storage_(2 * (frames + 2 * kGuardFrames), marker_) {}

// Needed before a block is used for another render: samples left from the last one would otherwise
// pass as written.
void GuardedBlock::Mark() {
    std::fill(storage_.begin(), storage_.end(), marker_);
}

// `frames` must not exceed Frames(), or the noise would run into the guard behind. With fewer
// frames the rest of the block keeps what it held.
void GuardedBlock::FillNoise(Random& random, float amplitude, std::size_t frames) {
    float* d = Data();
    for (std::size_t i = 0; i < 2 * frames; ++i)
        d[i] = amplitude * random.Noise();
}

void GuardedBlock::FillConstant(float value, std::size_t frames) {
    std::fill(Data(), Data() + 2 * frames, value);
}

bool GuardedBlock::IsUnwritten(float value) {
    return HasBits(value, kOutputMarkerBits);
}

// Searches the front guard outwards from the block, then everything after the first `frames`
// frames. For a block of 256 frames of which 100 were rendered, that is samples -1 down to -128,
// then 200 to 639. The unused tail of the block counts as guard, so it must still hold the marker
// when the render starts.
std::ptrdiff_t GuardedBlock::GuardDamage(std::size_t frames) const {
    const float* d = Data();
    const auto intact = [&](std::ptrdiff_t i) { return std::memcmp(&d[i], &marker_, 4) == 0; };
    const std::ptrdiff_t before = 2 * static_cast<std::ptrdiff_t>(kGuardFrames);
    for (std::ptrdiff_t i = -1; i >= -before; --i)
        if (!intact(i)) return i;
    const std::ptrdiff_t end =
        static_cast<std::ptrdiff_t>(storage_.size()) - before; // relative to Data()
    for (std::ptrdiff_t i = 2 * static_cast<std::ptrdiff_t>(frames); i < end; ++i)
        if (!intact(i)) return i;
    return npos;
}

std::string OutputFault(const float* samples, std::size_t frames, bool allowSubnormal) {
    for (std::size_t i = 0; i < 2 * frames; ++i) {
        const float v = samples[i];
        const char* problem = nullptr;
        // Has to come before the NaN test: the marker is a NaN itself and would otherwise be
        // reported as one the plug-in computed.
        if (GuardedBlock::IsUnwritten(v))
            problem = "not written";
        else if (std::isnan(v))
            problem = "NaN";
        else if (std::isinf(v))
            problem = "infinite";
        else if (!allowSubnormal && std::fpclassify(v) == FP_SUBNORMAL)
            problem = "subnormal";
        if (problem == nullptr) continue;
        // Samples alternate left and right, so index 7 is frame 3 right. Only the first faulty
        // sample is reported.
        std::string out = "frame " + std::to_string(i / 2) + (i % 2 ? " right: " : " left: ");
        out += problem;
        if (std::string(problem) == "subnormal") out += " (" + FormatFloat(v) + ")";
        return out;
    }
    return {};
}

// Returns without a word when the second is over, so a caller that depends on the work must look
// at the counter itself. The steady clock keeps changes of the system time from stretching or
// cutting the wait.
void WaitForStart(const std::atomic<std::uint64_t>& work) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    while (work == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
}

// ---- Audio helpers

std::string RateText(double rate) {
    return FormatFloat(rate) + " Hz";
}

std::string SampleText(std::ptrdiff_t sample) {
    // Division truncates towards zero, so negative samples, as GuardDamage returns them, are
    // shifted by one first: -1 and -2 both give frame -1, and -3 gives frame -2. The remainder of
    // a negative odd number is -1, which is why the side is tested against 0 and not 1.
    const std::ptrdiff_t frame = sample >= 0 ? sample / 2 : (sample - 1) / 2;
    return "frame " + std::to_string(frame) + ((sample % 2 != 0) ? " right" : " left");
}

// The fixed 30 percent comes on top of the uniform draw, which can also give 1.
std::int32_t RandomLength(Random& random, std::int32_t max) {
    return random.Chance(0.3) ? 1 : static_cast<std::int32_t>(random.Between(1, max));
}

// Both instances are alive at once and render in turn, so state they share is touched by one
// between two blocks of the other. The seed is fixed, so each run sends the same noise. False
// means only that these 8 blocks agreed.
bool InstancesInfluenceEachOther(const Library& library, TestHost& host) {
    constexpr std::int32_t kFrames = 256;
    Instance a(library, host, 1), b(library, host, 2);
    a.SetSampleRate(44100);
    b.SetSampleRate(44100);
    Random random(0x1D1Eull);
    GuardedBlock in(kFrames, GuardedBlock::Role::Input);
    GuardedBlock outA(kFrames, GuardedBlock::Role::Output),
        outB(kFrames, GuardedBlock::Role::Output);
    for (int block = 0; block < 8; ++block) {
        in.FillNoise(random, 1.0f, kFrames);
        a.Render(in.Data(), outA.Data(), kFrames);
        b.Render(in.Data(), outB.Data(), kFrames);
        // Compares bits, not values: equal NaNs count as the same, while 0 and -0 count as
        // different.
        if (std::memcmp(outA.Data(), outB.Data(), 2 * kFrames * sizeof(float)) != 0) return true;
    }
    return false;
}

// ---- Text

bool IsValidUtf8(const char* text, std::size_t length) {
    const auto* s = reinterpret_cast<const unsigned char*>(text);
    std::size_t i = 0;
    while (i < length) {
        const unsigned c = s[i];
        std::size_t n;
        std::uint32_t cp;
        if (c < 0x80) {
            ++i;
            continue;
        } else if (c >= 0xC2 && c <= 0xDF) {
            n = 1;
            cp = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            n = 2;
            cp = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            n = 3;
            cp = c & 0x07;
        } else {
            return false;
        }
        for (std::size_t k = 1; k <= n; ++k) {
            if (i + k >= length || (s[i + k] & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (s[i + k] & 0x3F);
        }
        // Catches what the lead byte alone cannot show: E0 80 80 is overlong, ED A0 80 gives the
        // surrogate 0xD800, and F4 90 80 80 gives 0x110000, one past the last code point.
        if ((n == 2 && cp < 0x800) || (n == 3 && (cp < 0x10000 || cp > 0x10FFFF)) ||
            (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += n + 1;
    }
    return true;
}

std::string Escaped(const std::string& text) {
    std::string out;
    char hex[8];
    for (const char c : text) {
        // Through unsigned char a byte such as 0xE9 prints as \xE9; a negative char would be
        // widened to FFFFFFE9 and not fit the buffer. A backslash in the text is left as it is, so
        // the result is for reading, not for decoding back.
        const auto u = static_cast<unsigned char>(c);
        if (u >= 0x20 && u < 0x7F) {
            out += c;
        } else {
            std::snprintf(hex, sizeof hex, "\\x%02X", u);
            out += hex;
        }
    }
    return out;
}

std::string FormatFloat(double value) {
    char buffer[32];
    // Nine significant digits are enough to tell any two floats apart, though not any two doubles.
    std::snprintf(buffer, sizeof buffer, "%.9g", value);
    return buffer;
}

std::string Hex(std::uint64_t value) {
    char buffer[24];
    std::snprintf(buffer, sizeof buffer, "0x%llX", static_cast<unsigned long long>(value));
    return buffer;
}

} // namespace tandem::validate
