#include "plugin/param_units.h"

#include "dsp/biquad.h"
#include "util/rounding.h"

#include "util/utf.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <optional>

namespace tandem {

float ParamFraction(std::int32_t index, std::int32_t raw) {
    const ParamSpec& param = kParams[index];
    const double factor = 1.0 / (param.max - param.min);
    // Subtracting in 64 bits keeps an extreme raw value from overflowing before the clamp.
    return static_cast<float>(std::clamp((std::int64_t{raw} - param.min) * factor, 0.0, 1.0));
}

std::uint32_t FilterTypeOfFraction(float x) {
    // Outside 0..1 the result is clamped anyway; a NaN becomes the first response.
    if (!(x > 0)) x = 0;
    if (x > 1) x = 1;
    // x = 0.5 gives 7 * 0.5 - 0.5 = 3, and adding 1 makes it response 4.
    const std::int64_t k = static_cast<std::int64_t>(RoundHalfEven(7.0 * x - 0.5)) + 1;
    return static_cast<std::uint32_t>(std::clamp<std::int64_t>(k, 1, kFilterTypeCount));
}

float FrequencyOfFraction(float x) {
    const float p = static_cast<float>(std::exp(x * std::log(101.0)) - 1.0);
    return static_cast<float>(159.9 * p + 10.0);
}

float GainDBOfFraction(float x) {
    return static_cast<float>(x * 36.0 - 18.0);
}

double ParamUnitValue(std::int32_t index, std::int32_t raw) {
    if (index < 0 || index >= kParamCount) return 0;
    const float x = ParamFraction(index, raw);
    switch (kParams[index].unit) {
    case ParamUnit::FilterType:
        return FilterTypeOfFraction(x);
    case ParamUnit::Hertz:
        return FrequencyOfFraction(x);
    case ParamUnit::Quality:
        return PassQ(x);
    case ParamUnit::Decibel:
        return GainDBOfFraction(x);
    }
    return 0;
}

double QualityOfFraction(std::uint32_t k, float x) {
    if (k == 6) return PeakQ(x);
    return QIsSlope(k) ? ShelfSlope(x) : PassQ(x);
}

std::int32_t FilterTypeRaw(std::int32_t k) {
    const ParamSpec& type = kParams[kParamType];
    k = std::clamp(k, 1, kFilterTypeCount);
    // Multiplying before dividing keeps the integer steps exact: k = 4 gives 100 + 600 * 3 / 6 =
    // 400.
    return type.min + (type.max - type.min) * (k - 1) / (kFilterTypeCount - 1);
}

} // namespace tandem

// ---- typed values ------------------------------------------------------------------------------

namespace tandem {

namespace {

char16_t Lower(char16_t c) {
    return c >= u'A' && c <= u'Z' ? char16_t(c - u'A' + u'a') : c;
}

std::u16string_view Trim(std::u16string_view s) {
    while (!s.empty() && (s.front() == u' ' || s.front() == u'\t' || s.front() == u'\u00A0'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == u' ' || s.back() == u'\t' || s.back() == u'\u00A0'))
        s.remove_suffix(1);
    return s;
}

// A case-insensitive match of `unit` at the end of `s`, which is then cut off.
bool CutSuffix(std::u16string_view& s, std::u16string_view unit) {
    if (s.size() < unit.size()) return false;
    const std::u16string_view tail = s.substr(s.size() - unit.size());
    for (std::size_t i = 0; i < unit.size(); ++i)
        if (Lower(tail[i]) != unit[i]) return false;
    s = Trim(s.substr(0, s.size() - unit.size()));
    return true;
}

// A decimal number with an optional sign and either decimal separator; the whole of `s`.
// Hand-read, not through strtod or a stream, which follow the process's locale.
std::optional<double> ReadNumber(std::u16string_view s) {
    s = Trim(s);
    bool negative = false;
    if (!s.empty() && (s.front() == u'+' || s.front() == u'-' || s.front() == u'\u2212')) {
        negative = s.front() != u'+';
        s = Trim(s.substr(1));
    }
    std::string ascii;
    bool separator = false, digits = false;
    for (char16_t c : s) {
        if (c >= u'0' && c <= u'9') {
            ascii += char(c);
            digits = true;
        } else if ((c == u'.' || c == u',') && !separator) {
            ascii += '.';
            separator = true;
        } else {
            return std::nullopt;
        }
    }
    if (!digits) return std::nullopt;
    if (ascii.front() == '.') ascii.insert(ascii.begin(), '0');
    double v = 0;
    const auto [end, ec] = std::from_chars(ascii.data(), ascii.data() + ascii.size(), v);
    if (ec != std::errc() || end != ascii.data() + ascii.size()) return std::nullopt;
    return negative ? -v : v;
}

// A note name with its octave in equal temperament, A4 = 440 Hz: "A4", "C#3", "Bb2", "E-1".
std::optional<double> ReadNote(std::u16string_view s) {
    static constexpr int kSemitone[7] = {9, 11, 0, 2, 4, 5, 7}; // A..G from C
    s = Trim(s);
    if (s.empty()) return std::nullopt;
    const char16_t letter = Lower(s.front());
    if (letter < u'a' || letter > u'g') return std::nullopt;
    int semitone = kSemitone[letter - u'a'];
    s.remove_prefix(1);
    if (!s.empty() && (s.front() == u'#' || s.front() == u'\u266F')) {
        ++semitone;
        s.remove_prefix(1);
    } else if (!s.empty() && (s.front() == u'b' || s.front() == u'\u266D')) {
        --semitone;
        s.remove_prefix(1);
    }
    bool negative = false;
    if (!s.empty() && (s.front() == u'-' || s.front() == u'\u2212')) {
        negative = true;
        s.remove_prefix(1);
    }
    if (s.empty() || s.size() > 2) return std::nullopt;
    int octave = 0;
    for (char16_t c : s) {
        if (c < u'0' || c > u'9') return std::nullopt;
        octave = octave * 10 + (c - u'0');
    }
    if (negative) octave = -octave;
    const int midi = 12 * (octave + 1) + semitone;
    return 440.0 * std::pow(2.0, (midi - 69) / 12.0);
}

// A number in its shortest form with at most `decimals` places, locale independent.
std::u16string Number(double v, int decimals) {
    char buffer[32];
    const auto r =
        std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::fixed, decimals);
    std::string s(buffer, r.ptr);
    if (s.find('.') != std::string::npos) {
        while (s.back() == '0')
            s.pop_back();
        if (s.back() == '.') s.pop_back();
    }
    if (s == "-0") s = "0";
    return Utf8ToUtf16(s);
}

std::u16string FrequencyText(double hz) {
    return hz >= 1000 ? Number(hz / 1000, 2) + u" kHz" : Number(hz, 0) + u" Hz";
}

std::u16string SignedDB(double db) {
    return (db > 0 ? u"+" : u"") + Number(db, 1) + u" dB";
}

double UnitValue(std::int32_t index, std::int32_t raw, std::uint32_t response) {
    if (kParams[index].unit == ParamUnit::Quality)
        return QualityOfFraction(response, ParamFraction(index, raw));
    return ParamUnitValue(index, raw);
}

// The range in the parameter's units, as a hint and a refusal show it.
std::u16string RangeText(std::int32_t index, std::uint32_t response) {
    const ParamSpec& p = kParams[index];
    const double lo = UnitValue(index, p.min, response), hi = UnitValue(index, p.max, response);
    switch (p.unit) {
    case ParamUnit::Hertz:
        return FrequencyText(lo) + u" to " + FrequencyText(hi);
    case ParamUnit::Decibel:
        return SignedDB(lo) + u" to " + SignedDB(hi);
    case ParamUnit::Quality:
        return (QIsSlope(response) ? u"slope " : u"") + Number(lo, 2) + u" to " + Number(hi, 2);
    case ParamUnit::FilterType: {
        std::u16string names;
        for (std::int32_t k = 0; k < kFilterTypeCount; ++k)
            names += (k ? u", " : u"") + std::u16string(kFilterTypeNames[k]);
        return names;
    }
    }
    return {};
}

std::u16string Named(std::int32_t index, std::u16string_view rest) {
    return Utf8ToUtf16(kParams[index].name) + u": " + std::u16string(rest);
}

ParsedValue Refused(std::int32_t index, std::uint32_t response) {
    return {ParsedValue::OutOfRange, 0,
            Named(index, u"out of range, " + RangeText(index, response))};
}

// What an entry of the parameter takes, after its name.
std::u16string Takes(std::int32_t index, std::uint32_t response) {
    switch (kParams[index].unit) {
    case ParamUnit::FilterType:
        return RangeText(index, response) + u", or the start of one";
    case ParamUnit::Hertz:
        return RangeText(index, response) + u", or a note";
    case ParamUnit::Quality:
        return RangeText(index, response) + u", or #0 to #1024";
    case ParamUnit::Decibel:
        return RangeText(index, response);
    }
    return {};
}

ParsedValue Unreadable(std::int32_t index, std::uint32_t response) {
    return {ParsedValue::Unreadable, 0, Named(index, u"takes " + Takes(index, response))};
}

// The raw value whose unit value is nearest to `v`; the unit values rise with the raw value.
ParsedValue Nearest(std::int32_t index, double v, std::uint32_t response) {
    const ParamSpec& p = kParams[index];
    const double lo = UnitValue(index, p.min, response), hi = UnitValue(index, p.max, response);
    // The ends carry the float rounding of the mapping: "16 kHz" is the top, not beyond it.
    const double slack = 1e-6 * std::max({std::abs(lo), std::abs(hi), 1.0});
    if (!(v >= lo - slack && v <= hi + slack)) return Refused(index, response);
    std::int32_t a = p.min, b = p.max; // the first raw value at or above v lies in a..b
    while (a < b) {
        const std::int32_t mid = a + (b - a) / 2;
        if (UnitValue(index, mid, response) < v)
            a = mid + 1;
        else
            b = mid;
    }
    if (a > p.min && v - UnitValue(index, a - 1, response) <= UnitValue(index, a, response) - v)
        --a;
    return {ParsedValue::Accepted, a, {}};
}

// Whether `text` (spaces left out) is made of prefixes of `words`' successive words: "hs" and
// "highs" of "High shelf", "band" of "Band pass".
bool MatchesWords(std::u16string_view text, std::u16string_view words) {
    while (!words.empty() && words.front() == u' ')
        words.remove_prefix(1);
    if (text.empty()) return true;
    if (words.empty()) return false;
    const std::size_t wordEnd = std::min(words.find(u' '), words.size());
    for (std::size_t n = 1; n <= std::min(wordEnd, text.size()); ++n) {
        if (Lower(text[n - 1]) != Lower(words[n - 1])) break;
        if (MatchesWords(text.substr(n), words.substr(wordEnd))) return true;
    }
    return false;
}

ParsedValue ReadType(std::u16string_view text) {
    std::u16string compact;
    for (char16_t c : text)
        if (c != u' ') compact += c;
    std::int32_t found = 0, count = 0;
    std::u16string candidates;
    for (std::int32_t k = 1; k <= kFilterTypeCount; ++k) {
        if (!MatchesWords(compact, kFilterTypeNames[k - 1])) continue;
        // A whole name wins over the longer ones it begins.
        std::u16string whole;
        for (const char16_t* c = kFilterTypeNames[k - 1]; *c; ++c)
            if (*c != u' ') whole += Lower(*c);
        std::u16string typed;
        for (char16_t c : compact)
            typed += Lower(c);
        if (typed == whole) return {ParsedValue::Accepted, FilterTypeRaw(k), {}};
        candidates += (count ? u" or " : u"") + std::u16string(kFilterTypeNames[k - 1]);
        found = k;
        ++count;
    }
    if (count == 1) return {ParsedValue::Accepted, FilterTypeRaw(found), {}};
    if (count > 1)
        return {ParsedValue::Unreadable, 0,
                Named(kParamType, u"\"" + std::u16string(text) + u"\" could be " + candidates)};
    return Unreadable(kParamType, 1);
}

} // namespace

std::u16string ParamEntryHint(std::int32_t index, std::uint32_t response) {
    if (index < 0 || index >= kParamCount) return {};
    return Named(index, Takes(index, std::clamp<std::uint32_t>(response, 1, kFilterTypeCount)));
}

ParsedValue ParseParamText(std::int32_t index, std::u16string_view text, std::uint32_t response) {
    if (index < 0 || index >= kParamCount) return {};
    response = std::clamp<std::uint32_t>(response, 1, kFilterTypeCount);
    const ParamSpec& p = kParams[index];
    std::u16string_view s = Trim(text);
    if (s.empty()) return Unreadable(index, response);
    // "#n": the knob's own position, on every knob.
    if (!s.empty() && s.front() == u'#') {
        const std::optional<double> n = ReadNumber(s.substr(1));
        if (!n || *n != std::floor(*n)) return Unreadable(index, response);
        if (*n < p.min || *n > p.max)
            return {
                ParsedValue::OutOfRange, 0,
                Named(index, u"out of range, #" + Number(p.min, 0) + u" to #" + Number(p.max, 0))};
        return {ParsedValue::Accepted, std::int32_t(*n), {}};
    }
    switch (p.unit) {
    case ParamUnit::FilterType:
        return ReadType(s);
    case ParamUnit::Hertz: {
        if (const std::optional<double> hz = ReadNote(s)) return Nearest(index, *hz, response);
        double factor = 1;
        if (CutSuffix(s, u"khz") || CutSuffix(s, u"k"))
            factor = 1000;
        else
            CutSuffix(s, u"hz");
        const std::optional<double> v = ReadNumber(s);
        if (!v) return Unreadable(index, response);
        return Nearest(index, *v * factor, response);
    }
    case ParamUnit::Decibel:
        CutSuffix(s, u"db");
        [[fallthrough]];
    case ParamUnit::Quality: {
        const std::optional<double> v = ReadNumber(s);
        if (!v) return Unreadable(index, response);
        return Nearest(index, *v, response);
    }
    }
    return {};
}

} // namespace tandem
