// The ABI tests' way into the library's own classes (linked statically), kept apart from
// <windows.h>, whose macros collide with the window system's names.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

namespace tandem::abi_test {

bool ProcessorHas3DNow();
// Renders `input` (interleaved stereo) through an instance built from the library's classes
// with the standard or the packed loop, after taking the (index, value) settings.
std::vector<float> RenderWithLoop(void* host, bool packed,
                                  const std::vector<std::pair<int, int>>& settings,
                                  const std::vector<float>& input);
// The application object's window handle after an instance was built with `host`.
std::intptr_t ApplicationHandleAfterConstruction(void* host);

} // namespace tandem::abi_test
