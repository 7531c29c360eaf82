// The filter plug-in: parameter mapping and texts, saved state, the render path.
#include "host/memory_stream.h"
#include "plugin/filter_plug.h"
#include "tests/plugin/c_host.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace tandem {
namespace {

using host::MemoryStream;

// Exercises the filter plug-in through its host-facing calls, with a recording C host behind it,
// and checks parameter values, texts, saved bytes and rendered samples. Each test gets a fresh
// instance; parameters go in through ParamExchange or ApplySetting, state through memory streams,
// and audio through RenderEffect as interleaved stereo. Some changes become visible only when a
// block is rendered, so several tests send an empty block before they look at the filter or the DC
// remover. The last part builds instances on a host that throws during construction and checks
// that the shared helper and application objects forget them.
class FilterPlug : public ::testing::Test {
protected:
    void SetUp() override {
        c_host_init(&host_, nullptr);
        plug_ = new TTestPlug(1, &host_.host);
    }
    void TearDown() override { plug_->DestroyInstance(); }

    // Writes the state with a direction argument of 1; Load passes 0 to read. The check is an
    // EXPECT because GoogleTest's fatal ASSERT macros cannot be used in a function that returns a
    // value.
    std::vector<std::uint8_t> Save() {
        MemoryStream stream;
        EXPECT_EQ(plug_->TransferState(stream.Object(), 1), TANDEM_S_OK);
        return stream.Bytes();
    }
    // Runs one load over a private copy of the bytes. The stream is copied to `used` after the
    // transfer, so a test can ask how far the plug-in read.
    TandemResult Load(std::vector<std::uint8_t> bytes, MemoryStream* used = nullptr) {
        MemoryStream stream(std::move(bytes));
        const TandemResult r = plug_->TransferState(stream.Object(), 0);
        if (used) *used = stream;
        return r;
    }
    // Feeds the input in blocks of at most `block` frames, two floats to a frame, and the last
    // block takes what remains: 2000 frames at 128 give 15 full blocks and one of 80. Filter state
    // carries over between blocks and between calls to Render.
    std::vector<float> Render(const std::vector<float>& in, int block = 512) {
        std::vector<float> out(in.size());
        for (std::size_t f = 0; f < in.size() / 2; f += block) {
            const int n = static_cast<int>(std::min<std::size_t>(block, in.size() / 2 - f));
            plug_->RenderEffect(in.data() + 2 * f, out.data() + 2 * f, n);
        }
        return out;
    }
    // Interleaved stereo noise between -0.5 and 0.5. The same seed gives the same samples within a
    // build, so two renders of equal noise can be compared exactly.
    static std::vector<float> Noise(std::size_t frames, unsigned seed = 1) {
        std::mt19937 random(seed);
        std::uniform_real_distribution<float> d(-0.5f, 0.5f);
        std::vector<float> v(frames * 2);
        for (float& s : v)
            s = d(random);
        return v;
    }
    std::u16string Text(std::int32_t index) { return plug_->ValueText(index); }

    // The plug-in is built on a pointer to this host, so the host has to outlive it. TearDown
    // destroys the instance before the fixture's members go.
    CHost host_;
    TTestPlug* plug_ = nullptr;
};

TEST_F(FilterPlug, DefaultsGiveTheDocumentedTexts) {
    EXPECT_EQ(plug_->Values(), (std::array<std::int32_t, 4>{100, 512, 169, 676}));
    const BiquadSettings s = plug_->Settings();
    EXPECT_EQ(s.FilterType, 1u);
    // The stored 512 of 1024 is 0.5, which makes the power of 101 a square root: 159.9 * (10.0499
    // - 1) + 10 is about 1457, the figure in the text below.
    EXPECT_NEAR(s.Frequency, 159.9 * (std::sqrt(101.0) - 1) + 10, 1e-3);
    EXPECT_NEAR(s.Resonance, 169.0 / 1024, 1e-7);
    // 676 / 1024 * 36 - 18 = 5.765625, shown below with one decimal as 5.8 dB.
    EXPECT_FLOAT_EQ(s.GainDB, 5.765625f);
    EXPECT_EQ(Text(0), u"Low pass");
    EXPECT_EQ(Text(1), u"1457 Hz");
    EXPECT_EQ(Text(2), u"|||");
    EXPECT_EQ(Text(3), u"5.8 dB");
    EXPECT_TRUE(plug_->DCRemovalOn());
    // SetUp leaves the call log as construction filled it, so this counts calls made by the
    // constructor. Exactly one may carry id 33 with value 1.
    int constructed = 0;
    for (int i = 0; i < host_.count; ++i)
        constructed += host_.calls[i].id == 33 && host_.calls[i].value == 1;
    EXPECT_EQ(constructed, 1);
}

// The range 100 to 700 splits into seven equal bands of about 85.7. 185 lies 85 above the minimum
// and is still type 1, while 186 lies 86 above it and is type 2. Values outside the range act like
// the nearest end.
TEST_F(FilterPlug, TypeValuesMapOntoTheSevenResponses) {
    struct {
        std::int32_t value;
        std::uint32_t type;
        const char16_t* text;
    } cases[] = {
        {100, 1, u"Low pass"},   {185, 1, u"Low pass"},
        {186, 2, u"Band pass"},  {300, 3, u"High pass"},
        {400, 4, u"Notch"},      {500, 5, u"Low shelf"},
        {600, 6, u"Peaking"},    {699, 7, u"High shelf"},
        {700, 7, u"High shelf"}, // 7 - 0.5 = 6.5 rounds to 6
        {-5, 1, u"Low pass"},    {100000, 7, u"High shelf"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        plug_->ParamExchange(kParamType, c.value, TANDEM_PARAM_TAKE);
        EXPECT_EQ(plug_->Settings().FilterType, c.type);
        EXPECT_EQ(Text(0), c.text);
    }
}

// ApplySetting takes a position from 0 to 1, not the stored integer. Gain spans 36 dB from -18, so
// 5.5 / 36 gives -12.5 dB; Q is drawn as up to 19 bars, and none at zero.
TEST_F(FilterPlug, GainAndQTexts) {
    struct {
        float x;
        const char16_t* text;
    } gains[] = {
        {0.5f, u"0.0 dB"},
        {static_cast<float>(17.96 / 36), u"-0.0 dB"}, // -0.04 dB: the sign stays
        {static_cast<float>(5.5 / 36), u"-12.5 dB"},
        {1.0f, u"18.0 dB"},
        {0.0f, u"-18.0 dB"},
        {static_cast<float>(18.3 / 36), u"0.3 dB"},
    };
    for (const auto& g : gains) {
        SCOPED_TRACE(std::to_string(g.x));
        plug_->ApplySetting(kParamGain, g.x);
        EXPECT_EQ(Text(3), g.text);
    }
    plug_->ApplySetting(kParamQ, 0);
    EXPECT_EQ(Text(2), u"");
    plug_->ApplySetting(kParamQ, 1);
    EXPECT_EQ(Text(2), std::u16string(19, u'|'));
    plug_->ApplySetting(kParamFreq, 0);
    EXPECT_EQ(Text(1), u"10 Hz");
    plug_->ApplySetting(kParamFreq, 1);
    EXPECT_EQ(Text(1), u"16000 Hz");
}

TEST_F(FilterPlug, ParamExchangeFlags) {
    // An index outside the four parameters hands the passed value straight back, whether the call
    // takes or gets, and leaves the stored values alone.
    EXPECT_EQ(plug_->ParamExchange(5, 123, TANDEM_PARAM_TAKE), 123);
    EXPECT_EQ(plug_->ParamExchange(-1, 7, TANDEM_PARAM_GET), 7);
    EXPECT_EQ(plug_->Values(), (std::array<std::int32_t, 4>{100, 512, 169, 676}));

    // With the fraction flag 2^30 stands for the whole range, so 2^29 is half of it: 512 for a
    // range of 0 to 1024. For the type, whose range starts at 100, the same half gives 100 + 300 =
    // 400.
    EXPECT_EQ(plug_->ParamExchange(kParamFreq, 1 << 29, TANDEM_PARAM_TAKE | TANDEM_PARAM_FRACTION),
              512);
    EXPECT_EQ(plug_->ParamExchange(kParamFreq, 1 << 30, TANDEM_PARAM_TAKE | TANDEM_PARAM_FRACTION),
              1024);
    EXPECT_EQ(plug_->ParamExchange(kParamType, 1 << 29, TANDEM_PARAM_TAKE | TANDEM_PARAM_FRACTION),
              400);
    EXPECT_EQ(plug_->ParamExchange(kParamQ, 0, TANDEM_PARAM_GET), 169);
    EXPECT_EQ(plug_->ParamExchange(kParamQ, 999, TANDEM_PARAM_GET | TANDEM_PARAM_TAKE), 999)
        << "take wins over get";
    EXPECT_EQ(plug_->Values()[kParamQ], 999);

    host_.count = 0;
    // The passed 0 is ignored because nothing asks to take it. The hint shows the 1024 stored by
    // the full-scale fraction above, which is why it reads 16000 Hz.
    plug_->ParamExchange(kParamFreq, 0, TANDEM_PARAM_GET | TANDEM_PARAM_HINT);
    ASSERT_EQ(host_.count, 1);
    EXPECT_EQ(host_.calls[0].kind, C_HOST_SHOW_HINT);
    EXPECT_STREQ(host_.calls[0].text, "Freq: 16000 Hz");
    EXPECT_EQ(plug_->Values()[kParamFreq], 1024);
}

// Out-of-range input must be clamped on both paths. As a fraction the largest integer is nearly
// twice the full range, and the negative ones lie below its start. Finite coefficients show that
// the range ends are usable by the filter too.
TEST_F(FilterPlug, EveryIntegerIsStoredWithinTheRange) {
    const std::int32_t extremes[] = {
        std::numeric_limits<std::int32_t>::min(), -1025, -1, 0, 99, 701, 1025,
        std::numeric_limits<std::int32_t>::max()};
    for (std::int32_t index = 0; index < kParamCount; ++index) {
        for (const std::int32_t v : extremes) {
            for (const std::int32_t flags :
                 {int{TANDEM_PARAM_TAKE}, TANDEM_PARAM_TAKE | TANDEM_PARAM_FRACTION}) {
                SCOPED_TRACE(testing::Message()
                             << "index " << index << " value " << v << " flags " << flags);
                plug_->ParamExchange(index, v, flags);
                const std::int32_t stored = plug_->Values()[index];
                EXPECT_GE(stored, kParams[index].min);
                EXPECT_LE(stored, kParams[index].max);
                const BiquadCoefficients c = plug_->Coefficients();
                for (float k : {c.B0, c.B1, c.B2, c.A1, c.A2})
                    EXPECT_TRUE(std::isfinite(k));
            }
        }
    }
}

TEST_F(FilterPlug, OnlyATypeChangeClearsTheFilterState) {
    const auto in = Noise(256);
    Render(in);
    const BiquadState before = plug_->FilterState();
    // The state has to be non-zero here, or the later comparisons could not tell a kept state from
    // a cleared one.
    ASSERT_NE(before.Y1L, 0.0f);
    plug_->ParamExchange(kParamFreq, 300, TANDEM_PARAM_TAKE);
    plug_->ParamExchange(kParamQ, 10, TANDEM_PARAM_TAKE);
    plug_->ParamExchange(kParamGain, 10, TANDEM_PARAM_TAKE);
    plug_->ParamExchange(kParamType, 150, TANDEM_PARAM_TAKE); // still low pass
    // A block of zero frames runs the render path, so pending changes are picked up, without any
    // sample altering the state. The type value 150 sent before it still maps to type 1 and
    // therefore must not clear anything.
    plug_->RenderEffect(in.data(), std::vector<float>(2).data(), 0);
    EXPECT_EQ(std::memcmp(&before, &plug_->FilterState(), sizeof before), 0);
    // 300 maps to type 3, a real change of response. The state stays as it was until the next
    // render call, so the thread that sends a parameter never writes what the audio thread is
    // using.
    plug_->ParamExchange(kParamType, 300, TANDEM_PARAM_TAKE);
    EXPECT_EQ(std::memcmp(&before, &plug_->FilterState(), sizeof before), 0)
        << "the audio thread clears, at its next block";
    plug_->RenderEffect(in.data(), std::vector<float>(2).data(), 0);
    const BiquadState cleared{};
    EXPECT_EQ(std::memcmp(&cleared, &plug_->FilterState(), sizeof cleared), 0);

    // The first block after a type change starts from silence with the new coefficients.
    Render(in);
    plug_->ParamExchange(kParamType, 600, TANDEM_PARAM_TAKE);
    std::vector<float> impulse(2 * 8, 0.0f), out(2 * 8);
    // One frame of 1.0 in both channels. With an empty history the first output of the biquad is
    // B0 times the input, so any leftover from the previous Render, or old coefficients, would
    // show in the exact comparison.
    impulse[0] = impulse[1] = 1.0f;
    plug_->RenderEffect(impulse.data(), out.data(), 8);
    EXPECT_EQ(out[0], plug_->Coefficients().B0);
    EXPECT_EQ(out[1], plug_->Coefficients().B0);
}

// --- saved state -------------------------------------------------------------------------

TEST_F(FilterPlug, DefaultStateIsTwentyOneBytes) {
    // The record is a 4-byte version, four 32-bit little-endian values in parameter order and one
    // byte for the DC switch: 4 + 16 + 1 = 21 bytes.
    EXPECT_EQ(Save(), (std::vector<std::uint8_t>{0x02, 0, 0, 0, 0x64, 0,    0, 0, 0x00, 0x02, 0, 0,
                                                 0xA9, 0, 0, 0, 0xA4, 0x02, 0, 0, 0x01}));
}

TEST_F(FilterPlug, StateRoundTripsAndOldRecordsLoad) {
    std::vector<std::uint8_t> v2 = {2, 0, 0, 0, 0x2C, 1, 0, 0, 7, 0, 0,
                                    0, 0, 4, 0, 0,    0, 0, 0, 0, 0};
    EXPECT_EQ(Load(v2), TANDEM_S_OK);
    EXPECT_EQ(plug_->Values(), (std::array<std::int32_t, 4>{300, 7, 1024, 0}));
    EXPECT_FALSE(plug_->DCRemovalOn());
    EXPECT_EQ(Save(), v2);

    const std::vector<std::uint8_t> v1 = {1, 0, 0, 0, 0xF4, 1, 0, 0, 0, 2,
                                          0, 0, 0, 2, 0,    0, 0, 2, 0, 0};
    // Switched on first, so that finding it off after the load proves the old record turned it
    // off.
    plug_->SetDCRemovalOn(true);
    MemoryStream used;
    EXPECT_EQ(Load(v1, &used), TANDEM_S_OK);
    // The version and four values take 4 + 16 = 20 bytes; nothing is read past them for a version
    // 1 record.
    EXPECT_EQ(used.Position(), 20u);
    EXPECT_EQ(plug_->Values(), (std::array<std::int32_t, 4>{500, 512, 512, 512}));
    EXPECT_FALSE(plug_->DCRemovalOn()) << "version 1 has no switch: off";

    host_.count = 0;
    std::vector<std::uint8_t> old = v2;
    // Turns the stored type 300 into 30. A type below 100 cannot occur in the current range, which
    // is how a load recognises the older encoding.
    old[4] = 30; // the older type encoding
    old[5] = 0;
    old[20] = 1;
    EXPECT_EQ(Load(old), TANDEM_S_OK);
    EXPECT_EQ(plug_->Values()[kParamType], 314);
    EXPECT_EQ(plug_->Settings().FilterType, 3u) << "old type 3 stays high pass";
    EXPECT_TRUE(plug_->DCRemovalOn());
    for (int i = 0; i < host_.count; ++i)
        EXPECT_NE(host_.calls[i].kind, C_HOST_PARAM_CHANGED);
    EXPECT_EQ(host_.count, 0) << "a load tells the host nothing";
}

// Stored types below 100 are converted, then clamped. The older tens land in the middle of the new
// bands: 10 becomes 143, 30 becomes 314 and 70 becomes 657. From 100 upwards the value is taken as
// it is, so 100 stays and 701 is only clamped to 700.
TEST_F(FilterPlug, OldTypeValuesAreConvertedIntoTheRange) {
    struct {
        std::int32_t stored;
        std::int32_t loaded;
    } cases[] = {
        {30, 314},
        {10, 143},
        {70, 657},
        {0, 100},
        {-7, 100},
        {99, 700},
        {std::numeric_limits<std::int32_t>::min(), 100},
        {100, 100},
        {701, 700},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        std::vector<std::uint8_t> record = Save();
        // Overwrites just the type, which follows the 4-byte version; the rest of the record stays
        // as saved.
        std::memcpy(record.data() + 4, &c.stored, 4);
        EXPECT_EQ(Load(record), TANDEM_S_OK);
        EXPECT_EQ(plug_->Values()[kParamType], c.loaded);
    }
}

TEST_F(FilterPlug, AFutureVersionChangesNothing) {
    plug_->ParamExchange(kParamQ, 3, TANDEM_PARAM_TAKE);
    const auto before = Save();
    std::vector<std::uint8_t> v3 = before;
    v3[0] = 3;
    // Changes the stored frequency as well, so a load that applied the record despite its version
    // would show up in the comparison below.
    v3[8] = 9;
    MemoryStream used;
    EXPECT_EQ(Load(v3, &used), TANDEM_S_OK);
    EXPECT_EQ(used.Position(), 4u) << "only the version is read";
    EXPECT_EQ(Save(), before);
}

// The stream's answer to each call, in order (S_OK beyond the list): for a read without a
// byte count only S_OK says every byte arrived; for a write every success code, S_FALSE
// included, took the bytes, and only a failure code (negative) ends the save.
constexpr TandemResult kFail = TANDEM_E_FAIL;
// The cast makes the code negative, which is what marks it as a failure and not one of the success
// codes.
constexpr TandemResult kFull = static_cast<TandemResult>(0x80030070u); // STG_E_MEDIUMFULL
constexpr TandemResult kFalse = TANDEM_S_FALSE;
constexpr TandemResult kOther = 2; // a success code no stream documents

std::string Answers(const std::vector<TandemResult>& answers) {
    std::string text = "answers";
    for (const TandemResult a : answers)
        text += " " + std::to_string(a);
    return text;
}

// A load takes three reads: version, values, switch. Nothing may be applied until the last has
// succeeded, so a failure in the third read still leaves the first two without effect. The load
// returns the answer that stopped it.
TEST_F(FilterPlug, ALoadAppliesOnlyWhatEveryReadDeliveredInFull) {
    plug_->ParamExchange(kParamGain, 3, TANDEM_PARAM_TAKE);
    const auto before = Save();
    const std::vector<std::uint8_t> other = {2, 0, 0, 0, 0x2C, 1, 0, 0, 7, 0, 0,
                                             0, 0, 4, 0, 0,    0, 0, 0, 0, 0};
    const struct {
        std::vector<TandemResult> answers;
        TandemResult result;
        int calls;
        bool applied;
    } cases[] = {
        {{}, TANDEM_S_OK, 3, true},
        {{kFalse}, kFalse, 1, false},
        {{TANDEM_S_OK, kFalse}, kFalse, 2, false},
        {{TANDEM_S_OK, TANDEM_S_OK, kFalse}, kFalse, 3, false},
        {{kOther}, kOther, 1, false},
        {{kFail}, kFail, 1, false},
        {{TANDEM_S_OK, kFail}, kFail, 2, false},
        {{TANDEM_S_OK, TANDEM_S_OK, kFull}, kFull, 3, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Answers(c.answers));
        MemoryStream stream(other);
        stream.answers = c.answers;
        EXPECT_EQ(plug_->TransferState(stream.Object(), 0), c.result);
        EXPECT_EQ(stream.Calls(), c.calls);
        EXPECT_EQ(Save(), c.applied ? other : before);
        // Puts the starting state back, since the case that succeeds has replaced it.
        Load(before);
    }
    // Cuts the record at every length from 0 to 20. Even 20 bytes, enough for version 1, are
    // refused here because the version field says 2 and the switch byte is missing.
    for (std::size_t length = 0; length < other.size(); ++length) {
        SCOPED_TRACE(length);
        EXPECT_EQ(Load({other.begin(), other.begin() + static_cast<long>(length)}), TANDEM_S_FALSE);
        EXPECT_EQ(Save(), before);
    }
}

// A save makes three writes and returns the answer to the last one made. An early S_FALSE is
// therefore forgotten when the later writes answer S_OK, while a failure ends the save at once and
// is returned.
TEST_F(FilterPlug, ASaveGoesOnThroughSuccessCodesAndStopsAtAFailure) {
    const auto record = Save();
    const struct {
        std::vector<TandemResult> answers;
        TandemResult result; // the last call's
        int calls;
    } cases[] = {
        {{}, TANDEM_S_OK, 3},
        {{kFalse}, TANDEM_S_OK, 3},
        {{kFalse, kFalse, kFalse}, kFalse, 3},
        {{TANDEM_S_OK, kOther, TANDEM_S_OK}, TANDEM_S_OK, 3},
        {{TANDEM_S_OK, TANDEM_S_OK, kFalse}, kFalse, 3},
        {{kFail}, kFail, 1},
        {{kFalse, kFull}, kFull, 2},
        {{TANDEM_S_OK, TANDEM_S_OK, kFail}, kFail, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Answers(c.answers));
        MemoryStream stream;
        stream.answers = c.answers;
        EXPECT_EQ(plug_->TransferState(stream.Object(), 1), c.result);
        EXPECT_EQ(stream.Calls(), c.calls) << "no write after a failed one";
        if (c.result >= 0) {
            EXPECT_EQ(stream.Bytes(), record) << "the whole record, kept by the stream";
            EXPECT_EQ(Load(stream.Bytes()), TANDEM_S_OK) << "and it loads again";
        }
    }
    EXPECT_NE(plug_->TransferState(nullptr, 1), TANDEM_S_OK);
    EXPECT_NE(plug_->TransferState(nullptr, 0), TANDEM_S_OK);
}

// The fixed seed makes a failing round repeatable. The instance is kept across all rounds, so
// damage from one record would also show in later ones.
TEST_F(FilterPlug, RandomRecordsLeaveAWorkingInstance) {
    std::mt19937 random(7);
    const auto in = Noise(64);
    for (int round = 0; round < 400; ++round) {
        std::vector<std::uint8_t> bytes(random() % 41);
        for (auto& b : bytes)
            b = static_cast<std::uint8_t>(random());
        // Four random bytes would hardly ever form a known version, so every odd round with room
        // for one gets a version from 0 to 2. The other rounds keep wholly random bytes. Lengths
        // run from 0 to 40, covering both short and overlong records.
        if (round % 2 && bytes.size() >= 4)
            bytes[0] = static_cast<std::uint8_t>(random() % 3), bytes[1] = bytes[2] = bytes[3] = 0;
        Load(bytes);
        const auto values = plug_->Values();
        for (int i = 0; i < kParamCount; ++i) {
            ASSERT_GE(values[i], kParams[i].min);
            ASSERT_LE(values[i], kParams[i].max);
        }
        for (float s : Render(in))
            ASSERT_TRUE(std::isfinite(s));
    }
}

// --- render path -------------------------------------------------------------------------

TEST_F(FilterPlug, WithoutDCRemovalTheOutputIsTheBiquads) {
    plug_->SetDCRemovalOn(false);
    plug_->Dispatch(TANDEM_PLUG_SAMPLE_RATE, 0, 48000);
    const auto in = Noise(3000);
    const auto out = Render(in, 300);
    BiquadState state;
    std::vector<float> expect(in.size());
    BiquadBlockRoutine(SelectedBiquadVariant())(plug_->Coefficients(), state, in.data(),
                                                expect.data(), 3000);
    EXPECT_EQ(out, expect);
}

TEST_F(FilterPlug, InPlaceRenderingMatchesSeparateBuffers) {
    plug_->Dispatch(TANDEM_PLUG_SAMPLE_RATE, 0, 44100);
    const auto in = Noise(2000);
    const auto separate = Render(in, 128);
    // Replaces the instance with a fresh one, so both renders start from the same empty filter and
    // remover state. The sample rate has to be sent again because it went to the instance just
    // destroyed.
    FilterPlug::TearDown();
    FilterPlug::SetUp();
    plug_->Dispatch(TANDEM_PLUG_SAMPLE_RATE, 0, 44100);
    auto buffer = in;
    for (int f = 0; f < 2000; f += 128)
        plug_->RenderEffect(buffer.data() + 2 * f, buffer.data() + 2 * f, std::min(128, 2000 - f));
    EXPECT_EQ(buffer, separate);
}

TEST_F(FilterPlug, SampleRateMessageSetsTheRemoverOnly) {
    const BiquadCoefficients before = plug_->Coefficients();
    struct {
        std::intptr_t rate;
        float speed;
    } steps[] = {
        {48000, static_cast<float>(1.0070235 / 48000)},
        {0, static_cast<float>(1.0070235 / 48000)}, // ignored
        {-44100, static_cast<float>(1.0070235 / 48000)},
        {8000, static_cast<float>(1.0070235 / 8000)},
    };
    const auto in = Noise(100);
    for (const auto& s : steps) {
        SCOPED_TRACE(s.rate);
        // Gives the remover a running mean to lose; without it the check for a cleared mean would
        // prove nothing.
        Render(in);
        EXPECT_EQ(plug_->Dispatch(TANDEM_PLUG_SAMPLE_RATE, 0, s.rate), 0);
        // An empty block after the message lets the render path act on the new rate. Null buffers
        // will do, as there is no frame to read or write.
        plug_->RenderEffect(nullptr, nullptr, 0);
        EXPECT_EQ(plug_->Remover().Speed, s.speed);
        if (s.rate > 0) {
            EXPECT_EQ(plug_->Remover().MeanL, 0.0) << "cleared";
        }
    }
    // The rate reaches the remover's speed alone; the biquad coefficients must stay bit for bit
    // the same.
    const BiquadCoefficients after = plug_->Coefficients();
    EXPECT_EQ(std::memcmp(&before, &after, sizeof before), 0);
}

TEST_F(FilterPlug, ANonFiniteSampleDoesNotSilenceTheInstance) {
    plug_->Dispatch(TANDEM_PLUG_SAMPLE_RATE, 0, 44100);
    auto in = Noise(512);
    // Index 100 is the left sample of frame 50 and 301 the right sample of frame 150, so each
    // channel gets one bad value. A recursive filter would otherwise feed it back into every later
    // output, so the test looks at the block that follows.
    in[100] = std::numeric_limits<float>::quiet_NaN();
    in[301] = std::numeric_limits<float>::infinity();
    Render(in);
    const auto next = Render(Noise(512, 2));
    for (float s : next)
        ASSERT_TRUE(std::isfinite(s));
}

TEST_F(FilterPlug, EveryFrameOfTheBlockIsWrittenAndNothingBeyond) {
    // NaN marks untouched floats: after a render the block itself must be finite and the 64 floats
    // on either side must still be NaN. A NaN computed by the filter fails the first check as
    // well.
    const float marker = std::numeric_limits<float>::quiet_NaN();
    constexpr int kGuard = 64;
    const double rates[] = {1, 2, 100, 8000, 22050, 44100, 48000, 96000, 192000, 768000, 11025.5};
    for (const int block : {1, 10, 17, 256, 1024, 1536, 2027, 4096, 16384}) {
        for (const double rate : rates) {
            SCOPED_TRACE(testing::Message() << "block " << block << " rate " << rate);
            // The message carries an integer, so 11025.5 arrives as 11025.
            plug_->Dispatch(TANDEM_PLUG_SAMPLE_RATE, 0, static_cast<std::intptr_t>(rate));
            const auto in = Noise(static_cast<std::size_t>(block));
            std::vector<float> out(2 * block + 2 * kGuard, marker);
            // The second round renders with the state left by the first. The buffer is refilled
            // with markers each time, or the first round's output would hide a frame the second
            // one missed.
            for (int round = 0; round < 2; ++round) {
                std::fill(out.begin(), out.end(), marker);
                plug_->RenderEffect(in.data(), out.data() + kGuard, block);
                for (int i = 0; i < 2 * block; ++i)
                    ASSERT_TRUE(std::isfinite(out[kGuard + i])) << i;
                for (int i = 0; i < kGuard; ++i) {
                    ASSERT_TRUE(std::isnan(out[i]));
                    ASSERT_TRUE(std::isnan(out[kGuard + 2 * block + i]));
                }
            }
        }
    }
    std::vector<float> out(8, marker);
    plug_->RenderEffect(out.data(), out.data(), -5);
    // The smallest integer has no positive counterpart, so negating the length would overflow; it
    // has to be rejected by its sign.
    plug_->RenderEffect(out.data(), out.data(), std::numeric_limits<std::int32_t>::min());
    for (float s : out)
        EXPECT_TRUE(std::isnan(s)) << "a negative length processes nothing";
}

} // namespace
} // namespace tandem

namespace tandem {
namespace {

// A host whose dispatcher fails at one message: construction must unwind without leaving
// anything that points at the half-built instance.
struct FailingHost {
    // Must stay the first member: Dispatch receives a pointer to it and casts that back to the
    // whole FailingHost.
    TandemHost host;
    int32_t failAt;
    static intptr_t TANDEM_CALL Dispatch(TandemHost* self, int32_t, int32_t id, intptr_t,
                                         intptr_t) {
        if (id == reinterpret_cast<FailingHost*>(self)->failAt)
            throw std::runtime_error("host failed");
        return 0;
    }
};

TEST(Construction, AFailureHalfwayLeavesNothingBehind) {
    // Only the dispatcher is set; the other two callbacks are null, so construction may not call
    // them before it fails.
    static const TandemHostOps ops = {&FailingHost::Dispatch, nullptr, nullptr};
    CHost survivorHost;
    c_host_init(&survivorHost, nullptr);
    for (const int32_t id :
         {TANDEM_HOST_CONSTRUCTING, TANDEM_HOST_MAIN_WINDOW, TANDEM_HOST_PATH_MANAGER,
          TANDEM_HOST_HOST_TEXT, TANDEM_HOST_CONSTRUCTED}) {
        for (const bool withSurvivor : {false, true}) {
            SCOPED_TRACE(testing::Message()
                         << "message " << id << (withSurvivor ? " with a survivor" : ""));
            // The survivor is built first, so the failing instance comes second and must hand back
            // whatever it took over. Without a survivor, the instance list must be empty and the
            // progress target null.
            TTestPlug* survivor = withSurvivor ? new TTestPlug(9, &survivorHost.host) : nullptr;
            FailingHost failing{{&ops, 0, 0, 0}, id};
            // When a constructor throws, C++ frees the memory but does not run that class's own
            // destructor. Any registration made so far has to be undone by bases and members
            // already built, or by the constructor itself.
            EXPECT_THROW(new TTestPlug(1, &failing.host), std::runtime_error);
            EXPECT_EQ(PlugHelper().Instances.size(), withSurvivor ? 1u : 0u);
            EXPECT_EQ(ProgressTarget(), survivor);
            survivorHost.count = 0;
            Application().HandleException(u"later", u""); // must not reach the freed instance
            // With a survivor, its host hears of the exception exactly once; without one, no call
            // is recorded.
            EXPECT_EQ(survivorHost.count, withSurvivor ? 1 : 0);
            // Destroyed in each round, so the next one starts with no instances and its expected
            // count of 0 or 1 holds.
            if (survivor) survivor->DestroyInstance();
        }
    }
}

} // namespace
} // namespace tandem
