/*
 * Feeds the UTF-8 and UTF-16 converters literal text and compares the results with exact values,
 * covering round trips, malformed input, bounded reads and cuts at a byte limit.
 */
#include "util/utf.h"

#include <gtest/gtest.h>

namespace tandem {
namespace {

TEST(Utf, RoundTripsEveryPlane) {
    // The characters take 1, 2, 3, 4 and 1 bytes in UTF-8; U+1F600 is a surrogate pair in UTF-16.
    const std::u16string text = u"a\u00e9\u20ac\U0001F600z";
    EXPECT_EQ(Utf16ToUtf8(text), "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80z");
    EXPECT_EQ(Utf8ToUtf16(Utf16ToUtf8(text)), text);
}

TEST(Utf, MalformedInputBecomesReplacement) {
    struct {
        const char* name;
        std::string in;
        std::u16string expect;
    } cases[] = {
        {"lone continuation", "a\x80z", u"a\uFFFDz"},
        {"truncated at end", "a\xE2\x82", u"a\uFFFD"},
        {"truncated mid-text", "\xE2\x82z", u"\uFFFDz"},
        {"overlong", "\xC0\xAF", u"\uFFFD"},
        {"encoded surrogate", "\xED\xA0\x80", u"\uFFFD"},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80", u"\uFFFD"},
        {"invalid lead", "\xFF", u"\uFFFD"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Utf8ToUtf16(c.in), c.expect);
    }
    EXPECT_EQ(Utf16ToUtf8(u"\xD800x"), "\xEF\xBF\xBDx");
    EXPECT_EQ(Utf16ToUtf8(std::u16string(1, u'\xDC00')), "\xEF\xBF\xBD");
}

TEST(Utf, BoundedDecodeStopsAtZeroOrLimit) {
    EXPECT_EQ(Utf8ToUtf16Bounded(nullptr, 10), u"");
    // The limit of 10 exceeds the literal's 8 bytes, so the decoder has to stop at the embedded
    // zero to stay in bounds.
    EXPECT_EQ(Utf8ToUtf16Bounded("abc\0def", 10), u"abc");
    const char unterminated[4] = {'w', 'x', 'y', 'z'};
    EXPECT_EQ(Utf8ToUtf16Bounded(unterminated, 3), u"wxy");
}

TEST(Utf, PrefixNeverCutsASequence) {
    const std::string text = "ab\xE2\x82\xAC"; // "ab€"
    EXPECT_EQ(Utf8PrefixLength(text, 10), 5u);
    EXPECT_EQ(Utf8PrefixLength(text, 5), 5u);
    // The euro sign fills bytes 2 to 4, so a limit of 4 would split it and the length falls back
    // to 2.
    EXPECT_EQ(Utf8PrefixLength(text, 4), 2u);
    EXPECT_EQ(Utf8PrefixLength(text, 3), 2u);
    EXPECT_EQ(Utf8PrefixLength(text, 2), 2u);
    EXPECT_EQ(Utf8PrefixLength(text, 0), 0u);
}

} // namespace
} // namespace tandem
