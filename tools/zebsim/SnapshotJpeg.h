#pragma once
// SnapshotJpeg: the picture every simulated device returns as its snapshot: a real
// 160 x 120 baseline JPEG (a test pattern), small enough for one reply datagram.

#include <cstdint>
#include <span>

namespace zebsim {

constexpr uint16_t kSnapshotWidth = 160;
constexpr uint16_t kSnapshotHeight = 120;
std::span<const uint8_t> snapshotJpeg();

}  // namespace zebsim
