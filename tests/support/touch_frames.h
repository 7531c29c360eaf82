// Contacts of recorded touch frames, for the tests that feed InputTouch.
#pragma once

#include "platform/input.h"

#include <cstdint>

namespace tandem::test {

inline TouchContactInput Down(std::uint32_t id, double x, double y) {
    return {id, TouchPhase::Down, x, y};
}
inline TouchContactInput Move(std::uint32_t id, double x, double y) {
    return {id, TouchPhase::Move, x, y};
}
inline TouchContactInput Up(std::uint32_t id, double x, double y) {
    return {id, TouchPhase::Up, x, y};
}

} // namespace tandem::test
