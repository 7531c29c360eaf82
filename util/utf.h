// Conversion between the host's zero-terminated UTF-8 and the UTF-16 text used inside.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tandem {

// Malformed input (bad UTF-8 sequences, unpaired surrogates) becomes U+FFFD; nothing is
// dropped silently and nothing reads past the input.
std::u16string Utf8ToUtf16(std::string_view text);
std::string Utf16ToUtf8(std::u16string_view text);

// Decodes a zero-terminated UTF-8 text of which at most `limit` bytes may be read; null gives
// an empty text.
std::u16string Utf8ToUtf16Bounded(const char* text, std::size_t limit);

// The longest prefix of `text` of at most `limit` bytes that does not cut a UTF-8 sequence.
std::size_t Utf8PrefixLength(std::string_view text, std::size_t limit);

} // namespace tandem
