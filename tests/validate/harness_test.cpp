// The validator's own measuring tools: a fault they miss is a fault every plug-in gets away
// with, and one they invent fails a good plug-in.
#include "host/validate/harness.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace tandem::validate {
namespace {

TEST(Harness, Utf8ValidationFollowsTheStrictRules) {
    struct {
        const char* text;
        bool valid;
    } cases[] = {
        {"", true},
        {"Freq: 1457 Hz", true},
        {"\xC3\xA9", true},              // é
        {"\xE2\x82\xAC", true},          // €
        {"\xF0\x9F\x8E\xB5", true},      // U+1F3B5
        {"\xF4\x8F\xBF\xBF", true},      // U+10FFFF
        {"\xB0", false},                 // Latin-1 degree sign
        {"\xC3", false},                 // cut sequence
        {"\xE2\x82", false},             // cut sequence
        {"\xC0\xAF", false},             // overlong '/'
        {"\xE0\x80\xAF", false},         // overlong '/'
        {"\xF0\x80\x80\xAF", false},     // overlong '/'
        {"\xED\xA0\x80", false},         // surrogate U+D800
        {"\xF4\x90\x80\x80", false},     // above U+10FFFF
        {"\xF8\x88\x80\x80\x80", false}, // five-byte form
        {"a\x80z", false},               // lone continuation
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.text));
        // The length leaves out the terminating zero, so a cut sequence ends right at the limit
        // and must be rejected there.
        EXPECT_EQ(IsValidUtf8(c.text, std::strlen(c.text)), c.valid);
    }
}

// Damage is reported as a sample index relative to Data(): negative in front of the block, 2 *
// frames or more behind it, npos when the guards are whole. The size 0 shows that the guards exist
// even when there is no block between them.
TEST(Harness, GuardedBlockSeesEveryWriteAroundTheBlock) {
    for (const std::size_t frames : {0u, 1u, 17u}) {
        SCOPED_TRACE(frames);
        GuardedBlock block(frames, GuardedBlock::Role::Output);
        EXPECT_EQ(block.GuardDamage(frames), GuardedBlock::npos);
        // A fresh output block still holds its marker, which counts as not written; with 0 frames
        // there is no sample to complain about.
        EXPECT_EQ(OutputFault(block.Data(), frames), frames ? "frame 0 left: not written" : "");
        // Samples are interleaved, so for 17 frames this is index 35; index 34 would be the left
        // sample of that frame.
        block.Data()[2 * frames + 1] = 0.0f; // the right sample of the frame after the block
        EXPECT_EQ(block.GuardDamage(frames), static_cast<std::ptrdiff_t>(2 * frames + 1));
        // Marking again clears the damage just made, so the -1 below can only come from the write
        // in front of the block.
        block.Mark();
        block.Data()[-1] = 0.0f;
        EXPECT_EQ(block.GuardDamage(frames), -1);
    }
    // Index 2 is the left sample of frame 1, which is why the infinity is reported there.
    const float samples[] = {0.5f, -0.5f, std::numeric_limits<float>::infinity(), 0.0f};
    EXPECT_EQ(OutputFault(samples, 2), "frame 1 left: infinite");
    // 1e-40 lies below the smallest normal float, about 1.18e-38, and is stored as the nearest
    // subnormal; hence the digits 9.9999461e-41 in the message. Passing true as the last argument
    // accepts such values.
    const float tiny[] = {1e-40f, 0.0f};
    EXPECT_EQ(OutputFault(tiny, 1), "frame 0 left: subnormal (9.9999461e-41)");
    EXPECT_EQ(OutputFault(tiny, 1, true), "");
}

// A plug-in that reads the frame after its input and stores what it made of it after its
// output: whatever a filter does to the input's marker, the output's guard sees a change.
TEST(Harness, TheInputMarkerThroughAFilterDamagesTheOutputGuard) {
    const struct {
        const char* name;
        float (*filter)(float);
    } filters[] = {
        {"copy", [](float x) { return x; }},
        {"negation", [](float x) { return -x; }},
        {"one-pole step", [](float x) { return 0.25f + 0.5f * (x - 0.25f); }},
        {"through double",
         [](float x) { return static_cast<float>(0.9 * static_cast<double>(x)); }},
    };
    for (const auto& f : filters) {
        SCOPED_TRACE(f.name);
        GuardedBlock in(17, GuardedBlock::Role::Input), out(17, GuardedBlock::Role::Output);
        // Index 34 is the first sample after 17 stereo frames; volatile forces a real read of the
        // marker there.
        volatile float pastInput = in.Data()[34];
        const float stored = f.filter(pastInput);
        // A filtered marker that still looked unwritten would hide the stray write from the
        // output's guard.
        EXPECT_FALSE(GuardedBlock::IsUnwritten(stored));
        out.Data()[34] = stored;
        EXPECT_EQ(out.GuardDamage(17), 34);
    }
}

TEST(Harness, StreamFaultsHitExactlyTheChosenRead) {
    const Bytes data = {1, 2, 3, 4, 5, 6, 7, 8};
    // The position counts reads from 0. With Short at 1 the first read moves all 4 bytes and the
    // second only 2, although 4 are left; with Fail at 0 nothing moves and the next read works
    // normally.
    struct {
        MemoryStream::Fault fault;
        int at;
        TandemResult first, second;
        std::uint32_t movedFirst, movedSecond;
    } cases[] = {
        {MemoryStream::Fault::None, -1, TANDEM_S_OK, TANDEM_S_OK, 4, 4},
        {MemoryStream::Fault::Fail, 0, TANDEM_E_FAIL, TANDEM_S_OK, 0, 4},
        {MemoryStream::Fault::Short, 1, TANDEM_S_OK, TANDEM_S_FALSE, 4, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.at);
        MemoryStream stream(data, c.fault, c.at);
        TandemStream* s = stream.Object();
        std::uint8_t buffer[4];
        // The value 99 is no possible count for a 4-byte read, so the 0 expected after a failed
        // read proves that the stream wrote it.
        std::uint32_t moved = 99;
        EXPECT_EQ(s->Ops->Read(s, buffer, 4, &moved), c.first);
        EXPECT_EQ(moved, c.movedFirst);
        EXPECT_EQ(s->Ops->Read(s, buffer, 4, &moved), c.second);
        EXPECT_EQ(moved, c.movedSecond);
        EXPECT_EQ(stream.ReadCalls(), 2);
    }
    MemoryStream shortStream({1, 2, 3});
    TandemStream* s = shortStream.Object();
    std::uint8_t buffer[4];
    // Only 3 of the 4 bytes exist, which gives S_FALSE, and the count pointer may be null.
    EXPECT_EQ(s->Ops->Read(s, buffer, 4, nullptr), TANDEM_S_FALSE);
}

TEST(Harness, RandomIsTheSameForASeedAndStaysInItsBounds) {
    Random a(42), b(42);
    for (int i = 0; i < 1000; ++i) {
        const std::int64_t v = a.Between(-3, 3);
        EXPECT_EQ(v, b.Between(-3, 3));
        EXPECT_GE(v, -3);
        EXPECT_LE(v, 3);
        const float n = a.Noise();
        // The draw is thrown away, but it keeps b in step with a; without it the next comparison
        // would use different points of the sequence.
        b.Noise();
        EXPECT_GE(n, -1.0f);
        EXPECT_LE(n, 1.0f);
    }
    // This range holds 2^32 values, one more than a 32-bit span can express.
    EXPECT_EQ(a.Between(INT32_MIN, INT32_MAX), b.Between(INT32_MIN, INT32_MAX));
}

#if defined(__x86_64__) || defined(__i386__)

// The floating-point watch around a call: a changed control word is put back, and named when
// changes fail; the text says which fields changed.
TEST(Harness, AChangedControlWordIsRestoredAndNamed) {
    const FpControl host = DefaultFpControl();
    // Each word differs from the default in the named fields only: 0x9FC0 is 0x1F80 plus 0x8000
    // (flush-to-zero) and 0x40 (denormals-are-zero), 0x3F80 adds 0x2000 (round down), and 0x007F
    // clears the x87 precision bits 0x300.
    const struct {
        const char* name;
        FpControl set;
        const char* says;
    } cases[] = {
        {"flush-to-zero",
         {0x9FC0, 0x037F},
         "MXCSR 0x1F80 to 0x9FC0 (flush-to-zero set, denormals-are-zero set)"},
        {"rounding",
         {0x3F80, 0x037F},
         "MXCSR 0x1F80 to 0x3F80 (rounding down instead of to nearest)"},
        {"x87 precision",
         {0x1F80, 0x007F},
         "x87 control word 0x37F to 0x7F (precision 24 bits instead of 64 bits)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFpControl(host);
        FailOnFpChanges(false);
        // With failures off the change is undone without an exception; the second callable
        // supplies the words that name the call in a failure message.
        Watched([&] { WriteFpControl(c.set); }, [] { return std::string("the call"); });
        EXPECT_EQ(ReadFpControl(), host);

        FailOnFpChanges(true);
        try {
            Watched([&] { WriteFpControl(c.set); }, [] { return std::string("the call"); });
            // Reached only when Watched did not throw, which would otherwise let the case pass
            // unnoticed.
            ADD_FAILURE() << "no failure";
        } catch (const CheckFailed& e) {
            EXPECT_EQ(std::string(e.what()),
                      std::string("the call changed the floating-point control: ") + c.says);
        }
        // The control words must be back even when the call ended in an exception.
        EXPECT_EQ(ReadFpControl(), host);
        FailOnFpChanges(false);
    }
}

TEST(Harness, TheStatusFlagsSeeSubnormalArithmetic) {
    // Denormals-are-zero would keep the denormal flag from being raised, so the test starts from
    // the default control words.
    WriteFpControl(DefaultFpControl());
    // volatile makes the multiplications happen at run time; products folded by the compiler would
    // set no flags.
    volatile float tiny = 1e-39f, normal = 0.5f;
    ClearFpFlags();
    volatile float product = normal * 0.25f;
    EXPECT_FALSE(ReadFpFlags().denormal);
    EXPECT_FALSE(ReadFpFlags().underflow);
    // The operand 1e-39 is subnormal, which raises the denormal flag; the product, about 9.9e-40,
    // is tiny and inexact, which raises underflow.
    product = tiny * 0.99f;
    EXPECT_TRUE(ReadFpFlags().denormal);
    EXPECT_TRUE(ReadFpFlags().underflow);
    // The flags are sticky and stay set until they are cleared.
    ClearFpFlags();
    EXPECT_FALSE(ReadFpFlags().denormal);
    (void)product;
}

#endif

} // namespace
} // namespace tandem::validate
