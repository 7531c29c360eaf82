// The real library under a host's own floating-point modes: whatever rounding, flushing,
// precision and exception masks the host calls with, the plug-in renders the samples it
// renders under the default modes, and every call hands the host its modes back.
#include "tests/plugin/c_host.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#if !defined(__x86_64__) && !defined(__i386__)
#error "the floating-point modes below are x86's"
#endif

namespace tandem {
namespace {

// The words a host may leave. MXCSR: bits 13-14 rounding, 15 flush to zero, 6 denormals are
// zero, 7-12 exception masks. x87 (32-bit build only: the 64-bit build uses no long double):
// bits 8-9 precision, 10-11 rounding, 0-5 masks.
struct Modes {
    std::uint32_t mxcsr;
    std::uint16_t x87;
};

constexpr Modes kDefault = {0x1F80, 0x027F};

struct HostModes {
    const char* name;
    Modes modes;
};

const HostModes kHostModes[] = {
    {"round toward zero", {0x7F80, 0x027F}},
    {"round down, flush to zero, denormals are zero", {0xBFC0, 0x027F}},
    {"round up, denormals are zero", {0x5FC0, 0x027F}},
    {"invalid, zero divide and overflow unmasked", {0x1900, 0x027F}},
    {"every exception unmasked", {0x0000, 0x027F}},
#if defined(__i386__)
    {"x87 at 24-bit precision", {0x1F80, 0x007F}},
    {"x87 at 64-bit precision, truncating", {0x1F80, 0x0F7F}},
    {"x87 rounding up, invalid, zero divide and overflow unmasked", {0x1F80, 0x0B72}},
    {"everything at once", {0x7FC0, 0x0C72}},
#endif
};

// A sticky flag the host raised before its call (inexact): a word the library had to change
// comes back to the bit, flags included.
constexpr std::uint32_t kHostFlags = 0x20;

void SetModes(const Modes& m) {
    const std::uint32_t mxcsr = m.mxcsr | kHostFlags;
    asm volatile("ldmxcsr %0" : : "m"(mxcsr) : "memory");
#if defined(__i386__)
    asm volatile("fnclex\n\tfldcw %0" : : "m"(m.x87) : "memory");
#endif
}

// Whether the unit holds the host's words after a call.
bool HostWordsKept(const Modes& host) {
    std::uint32_t mxcsr;
    asm volatile("stmxcsr %0" : "=m"(mxcsr));
    // The status flags are sticky results of arithmetic: a library that left the host's
    // modes alone may add to them.
    bool kept = (mxcsr & ~0x3Fu) == host.mxcsr;
    if (host.mxcsr != kDefault.mxcsr) kept = kept && mxcsr == (host.mxcsr | kHostFlags);
#if defined(__i386__)
    std::uint16_t control, status;
    asm volatile("fnstcw %0\n\tfnstsw %1" : "=m"(control), "=m"(status));
    // Bit 6 of the control word always reads as 1.
    kept = kept && (control | 0x40) == (host.x87 | 0x40);
    if (host.x87 != kDefault.x87) kept = kept && (status & 0xFF) == 0; // no flag of ours
#endif
    return kept;
}

// A host's stream that hands out one record.
struct RecordStream {
    TandemStream base;
    const std::uint8_t* bytes;
    std::uint32_t size, at;
};

TandemResult TANDEM_CALL ReadRecord(TandemStream* s, void* buffer, std::uint32_t count,
                                    std::uint32_t*) {
    auto* self = reinterpret_cast<RecordStream*>(s);
    if (count > self->size - self->at) return TANDEM_S_FALSE;
    std::memcpy(buffer, self->bytes + self->at, count);
    self->at += count;
    return TANDEM_S_OK;
}

const TandemStreamOps kRecordOps = {nullptr, nullptr, nullptr, ReadRecord, nullptr};

struct Session {
    std::vector<float> output;
    std::vector<std::string> wordsChanged; // the calls after which the host's modes differed
};

// A host's session with the library, every call made under `host`: creation, sample rate,
// a state load, automation between blocks (type changes, fractions, hints), rendering.
Session RunSession(TandemCreatePlugInstanceFn entry, const Modes& host,
                   const std::vector<float>& input) {
    Session session;
    session.output.resize(input.size());
    CHost cHost;
    c_host_init(&cHost, nullptr);
    SetModes(host);
    auto after = [&](const char* call) {
        if (!HostWordsKept(host)) session.wordsChanged.push_back(call);
        SetModes(host);
    };

    TandemPlug* plug = entry(&cHost.host, 1);
    after("CreatePlugInstance");
    if (plug == nullptr) {
        SetModes(kDefault);
        return session;
    }
    plug->Ops->Dispatch(plug, TANDEM_PLUG_SAMPLE_RATE, 0, 48000);
    after("Dispatch (sample rate)");
    // Low shelf, Freq 700, Q 900, Gain 900, "Center" on.
    static const std::uint8_t record[21] = {2, 0,    0, 0, 0xF4, 1,    0, 0, 0xBC, 2, 0,
                                            0, 0x84, 3, 0, 0,    0x84, 3, 0, 0,    1};
    RecordStream stream{{&kRecordOps}, record, sizeof record, 0};
    plug->Ops->TransferState(plug, &stream.base, 0);
    after("TransferState (load)");

    struct Change {
        std::int32_t index, value, flags;
    };
    const Change changes[] = {
        {0, 600, TANDEM_PARAM_TAKE},                                             // peaking
        {3, 1024, TANDEM_PARAM_TAKE | TANDEM_PARAM_HINT},                        // +18 dB
        {1, 300000000, TANDEM_PARAM_TAKE | TANDEM_PARAM_FRACTION},               // a fraction
        {0, 200, TANDEM_PARAM_TAKE},                                             // band pass
        {2, 1000, TANDEM_PARAM_TAKE | TANDEM_PARAM_CONTROL | TANDEM_PARAM_HINT}, // resonant
        {0, 700, TANDEM_PARAM_TAKE},                                             // high shelf
        {3, 100, TANDEM_PARAM_TAKE},                                             // -14.5 dB
    };
    const std::size_t frames = input.size() / 2, block = 512;
    std::size_t next = 0;
    for (std::size_t f = 0; f < frames; f += block) {
        const auto n = static_cast<std::int32_t>(std::min(block, frames - f));
        plug->Ops->RenderEffect(plug, input.data() + 2 * f, session.output.data() + 2 * f, n);
        after("RenderEffect");
        if (next < std::size(changes)) {
            const Change& c = changes[next++];
            plug->Ops->ParamExchange(plug, c.index, c.value, c.flags);
            after("ParamExchange");
        }
    }
    char text[256];
    plug->Ops->GetItemText(plug, 0, 1, 0, text);
    after("GetItemText");
    plug->Ops->DestroyInstance(plug);
    after("DestroyInstance");
    SetModes(kDefault);
    return session;
}

// Noise with what hosts also send: denormals, an exact zero run, and one infinite sample
// (whose block the filter may fill with NaN, but no further).
std::vector<float> Input() {
    std::vector<float> in(2 * 4096);
    std::uint32_t x = 2024;
    for (float& s : in) {
        x = x * 1664525u + 1013904223u;
        s = static_cast<float>(static_cast<std::int32_t>(x) / 4294967296.0);
    }
    for (std::size_t i = 1000; i < 1100; ++i)
        in[i] = i % 2 ? std::numeric_limits<float>::denorm_min() * float(i) : 0.0f;
    in[3001] = std::numeric_limits<float>::infinity();
    return in;
}

class FloatModes : public ::testing::Test {
protected:
    void SetUp() override {
        char error[256];
        module_ = c_host_load(TANDEM_PLUGIN_PATH, &entry_, error, sizeof error);
        ASSERT_NE(module_, nullptr) << error;
    }
    void TearDown() override {
        if (module_ != nullptr) c_host_unload(module_);
    }

    void* module_ = nullptr;
    TandemCreatePlugInstanceFn entry_ = nullptr;
};

TEST_F(FloatModes, EveryHostHearsTheSameSamplesAndKeepsItsModes) {
    const std::vector<float> input = Input();
    const Session reference = RunSession(entry_, kDefault, input);
    ASSERT_TRUE(reference.wordsChanged.empty());
    ASSERT_NE(reference.output, std::vector<float>(input.size())) << "no instance rendered";
    for (const HostModes& host : kHostModes) {
        SCOPED_TRACE(host.name);
        const Session session = RunSession(entry_, host.modes, input);
        std::size_t differing = 0, first = input.size();
        double largest = 0;
        for (std::size_t i = 0; i < input.size(); ++i) {
            if (std::memcmp(&session.output[i], &reference.output[i], sizeof(float)) == 0) continue;
            ++differing;
            first = std::min(first, i);
            if (std::isfinite(session.output[i]) && std::isfinite(reference.output[i]))
                largest = std::max(
                    largest, std::fabs(double(session.output[i]) - double(reference.output[i])));
        }
        EXPECT_EQ(differing, 0u) << "of " << input.size() << " samples, from sample " << first
                                 << ", by up to " << largest;
        std::string changed;
        for (const std::string& call : session.wordsChanged)
            changed += " " + call;
        EXPECT_TRUE(session.wordsChanged.empty()) << "modes changed after" << changed;
    }
}

} // namespace
} // namespace tandem
