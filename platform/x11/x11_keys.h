// Key symbols and Windows virtual keys, both ways, from one table: the X11 backend turns the
// keys it reads into virtual keys, and the key messages it hands on to a host window back
// into key symbols. Internal to the X11 backend.
#pragma once

#include <X11/X.h>

#include <cstdint>
#include <vector>

namespace tandem {

// The virtual key of a key symbol (0 when it has none); *extended receives whether the key
// belongs to the extended set (bit 24 of a key message).
std::uint32_t X11VirtualKey(KeySym sym, bool* extended);

// The key symbols a key message may stand for, the likeliest first (empty when none): from
// its virtual key, its extended flag (Return or the keypad's Enter, the arrows or the
// keypad's) and its scan code (which Shift key). A keyboard may lack the first (Clear is
// the keypad's 5 on most).
std::vector<KeySym> X11KeySymsOf(std::uint32_t vk, bool extended, std::uint32_t scanCode);

// The character a key types, from its shifted key symbol; with Ctrl, letters give the
// control characters 1..26.
char32_t X11KeyText(KeySym shifted, bool ctrl);

} // namespace tandem
