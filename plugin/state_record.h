// The layout of the saved state record: little-endian, no padding.
//   0  int32     Version (2 when written by this plug-in)
//   4  4 x int32 the raw values of parameters 0..3
//  20  uint8     flags, bit 0: DC removal ("Center") on; absent in version 1
#pragma once

#include <cstddef>
#include <cstdint>

namespace tandem {

inline constexpr std::int32_t kStateVersion = 2;
inline constexpr std::size_t kStateSize = 21;
inline constexpr std::size_t kStateSizeVersion1 = 20;
inline constexpr std::size_t kStateFlagsOffset = 20;
inline constexpr std::uint8_t kStateFlagsDCRemoval = 1;

} // namespace tandem
