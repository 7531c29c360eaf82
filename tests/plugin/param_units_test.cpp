// Typed values: what a user types into a knob's entry, read into the knob's raw value or
// refused with what the knob takes.
#include "plugin/param_units.h"
#include "util/utf.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace tandem {
namespace {

constexpr auto A = ParsedValue::Accepted, R = ParsedValue::OutOfRange, U = ParsedValue::Unreadable;

struct Case {
    std::int32_t index;
    const char16_t* text;
    std::uint32_t response; // the current Type, which the Q reads its unit from
    ParsedValue::Kind kind;
    std::int32_t raw;        // when accepted
    const char16_t* message; // when refused: the message, or a part of it
};

const Case kCases[] = {
    // Freq: plain Hz, kHz, the decimal comma, notes; the range's ends and just beyond.
    {kParamFreq, u"1000", 1, A, 438, nullptr},
    {kParamFreq, u"1k", 1, A, 438, nullptr},
    {kParamFreq, u"1.5 kHz", 1, A, 518, nullptr},
    {kParamFreq, u"1,5 kHz", 1, A, 518, nullptr},
    {kParamFreq, u"1,5khz", 1, A, 518, nullptr},
    {kParamFreq, u"440hz", 1, A, 290, nullptr},
    {kParamFreq, u" 440 Hz ", 1, A, 290, nullptr},
    {kParamFreq, u"A4", 1, A, 290, nullptr},
    {kParamFreq, u"a4", 1, A, 290, nullptr},
    {kParamFreq, u"C#3", 1, A, 131, nullptr},
    {kParamFreq, u"Bb2", 1, A, 113, nullptr},
    {kParamFreq, u"A#2", 1, A, 113, nullptr}, // the same key as Bb2
    {kParamFreq, u"10", 1, A, 0, nullptr},
    {kParamFreq, u"16k", 1, A, 1024, nullptr},
    {kParamFreq, u"16000 Hz", 1, A, 1024, nullptr},
    {kParamFreq, u"E-1", 1, A, 0, nullptr},   // 10.3 Hz, the lowest note in range
    {kParamFreq, u"B9", 1, A, 1021, nullptr}, // 15.8 kHz, the highest
    {kParamFreq, u"9.9", 1, R, 0, u"Freq: out of range, 10 Hz to 16 kHz"},
    {kParamFreq, u"16.01k", 1, R, 0, u"Freq: out of range, 10 Hz to 16 kHz"},
    {kParamFreq, u"D#-1", 1, R, 0, u"10 Hz to 16 kHz"}, // 9.7 Hz
    {kParamFreq, u"C10", 1, R, 0, u"10 Hz to 16 kHz"},  // 16.7 kHz
    {kParamFreq, u"-440", 1, R, 0, u"10 Hz to 16 kHz"},
    {kParamFreq, u"#512", 1, A, 512, nullptr},
    {kParamFreq, u"#1025", 1, R, 0, u"Freq: out of range, #0 to #1024"},
    {kParamFreq, u"", 1, U, 0, u"Freq: takes 10 Hz to 16 kHz, or a note"},
    {kParamFreq, u"1.2.3", 1, U, 0, u"or a note"},
    {kParamFreq, u"H4", 1, U, 0, u"or a note"},
    {kParamFreq, u"1 dB", 1, U, 0, u"or a note"},
    {kParamFreq, u"#12.5", 1, U, 0, u"or a note"},
    // Gain: dB with or without its unit and sign, the ends, nearest raw value.
    {kParamGain, u"-3", 6, A, 427, nullptr},
    {kParamGain, u"-3 dB", 6, A, 427, nullptr},
    {kParamGain, u"+4.5db", 6, A, 640, nullptr},
    {kParamGain, u"+4,5 DB", 6, A, 640, nullptr},
    {kParamGain, u"0", 6, A, 512, nullptr},
    {kParamGain, u".5", 6, A, 526, nullptr}, // 525.2 raw
    {kParamGain, u"-18", 6, A, 0, nullptr},
    {kParamGain, u"18 dB", 6, A, 1024, nullptr},
    {kParamGain, u"-18.1", 6, R, 0, u"Gain: out of range, -18 dB to +18 dB"},
    {kParamGain, u"19", 6, R, 0, u"-18 dB to +18 dB"},
    {kParamGain, u"loud", 6, U, 0, u"Gain: takes -18 dB to +18 dB"},
    {kParamGain, u"- 3 dB", 6, A, 427, nullptr},
    {kParamGain, u"3 Hz", 6, U, 0, u"takes"},
    // Q: the unit of the current response; the raw position with '#'.
    {kParamQ, u"0.707", 1, A, 33, nullptr},
    {kParamQ, u"19", 2, A, 1024, nullptr},
    {kParamQ, u"0.1", 4, A, 0, nullptr},
    {kParamQ, u"19.1", 1, R, 0, u"Q: out of range, 0.1 to 19"},
    {kParamQ, u"1", 5, A, 485, nullptr},                            // a shelf's slope S
    {kParamQ, u"2.1", 7, R, 0, u"Q: out of range, slope 0.1 to 2"}, // a pass q, not a slope
    {kParamQ, u"10", 6, A, 683, nullptr},                           // the peak's own curve
    {kParamQ, u"100", 6, A, 1024, nullptr},
    {kParamQ, u"#512", 3, A, 512, nullptr},
    {kParamQ, u"#-1", 3, R, 0, u"#0 to #1024"},
    {kParamQ, u"wide", 1, U, 0, u"Q: takes 0.1 to 19, or #0 to #1024"},
    // Type: whole names, prefixes of their words, ambiguity.
    {kParamType, u"Band pass", 1, A, 200, nullptr},
    {kParamType, u"band", 1, A, 200, nullptr},
    {kParamType, u"hs", 1, A, 700, nullptr},
    {kParamType, u"HIGH S", 1, A, 700, nullptr},
    {kParamType, u"lp", 1, A, 100, nullptr},
    {kParamType, u"lowp", 1, A, 100, nullptr},
    {kParamType, u"n", 1, A, 400, nullptr},
    {kParamType, u"peak", 1, A, 600, nullptr},
    {kParamType, u"#300", 1, A, 300, nullptr},
    {kParamType, u"#99", 1, R, 0, u"#100 to #700"},
    {kParamType, u"h", 1, U, 0, u"Type: \"h\" could be High pass or High shelf"},
    {kParamType, u"low", 1, U, 0, u"could be Low pass or Low shelf"},
    {kParamType, u"sh", 1, U, 0, u"Type: takes Low pass, Band pass, High pass, Notch"},
    {kParamType, u"", 1, U, 0, u"takes Low pass"},
};

TEST(ParamText, ReadsOrRefusesEachCase) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(std::string(kParams[c.index].name) + " \"" + Utf16ToUtf8(c.text) +
                     "\" response " + std::to_string(c.response));
        const ParsedValue v = ParseParamText(c.index, c.text, c.response);
        EXPECT_EQ(v.kind, c.kind);
        if (c.kind == A) {
            EXPECT_EQ(v.raw, c.raw);
            EXPECT_TRUE(v.message.empty());
        } else {
            EXPECT_NE(v.message.find(c.message), std::u16string::npos) << Utf16ToUtf8(v.message);
        }
    }
}

// Every raw value comes back from its own unit value written with 4 decimals, in the units of
// every response: the search for the nearest value is off by none at either end of each step.
TEST(ParamText, EveryRawValueComesBackFromItsUnitValue) {
    for (std::int32_t index : {kParamFreq, kParamQ, kParamGain}) {
        for (std::uint32_t response = 1; response <= 7; ++response) {
            const ParamSpec& p = kParams[index];
            for (std::int32_t raw = p.min; raw <= p.max; ++raw) {
                const double v = index == kParamQ
                                     ? QualityOfFraction(response, ParamFraction(index, raw))
                                     : ParamUnitValue(index, raw);
                char text[32];
                std::snprintf(text, sizeof text, "%.4f", v);
                const ParsedValue parsed = ParseParamText(index, Utf8ToUtf16(text), response);
                ASSERT_EQ(parsed.kind, A) << p.name << " " << text;
                // Where two raw values show the same 4 decimals either is the nearer.
                if (parsed.raw != raw) {
                    const double other =
                        index == kParamQ
                            ? QualityOfFraction(response, ParamFraction(index, parsed.raw))
                            : ParamUnitValue(index, parsed.raw);
                    ASSERT_NEAR(other, v, 1e-4) << p.name << " raw " << raw;
                }
            }
        }
    }
}

TEST(ParamText, EntryHintsSayWhatEachKnobTakes) {
    EXPECT_EQ(ParamEntryHint(kParamFreq, 1), u"Freq: 10 Hz to 16 kHz, or a note");
    EXPECT_EQ(ParamEntryHint(kParamGain, 1), u"Gain: -18 dB to +18 dB");
    EXPECT_EQ(ParamEntryHint(kParamQ, 6), u"Q: 0.1 to 100, or #0 to #1024");
    EXPECT_EQ(ParamEntryHint(kParamQ, 5), u"Q: slope 0.1 to 2, or #0 to #1024");
    EXPECT_EQ(ParamEntryHint(kParamType, 1),
              u"Type: Low pass, Band pass, High pass, Notch, Low shelf, Peaking, High shelf, or "
              u"the start of one");
}

} // namespace
} // namespace tandem
