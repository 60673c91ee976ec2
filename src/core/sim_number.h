#pragma once
// The simulation number names the result files of every kind (hits, reconstructions, graphs,
// pictures); it counts up to a fixed largest value and stays there.

#include <cstdint>

namespace zarp {

inline constexpr int32_t kMaxSimNumber = 100000000;

}  // namespace zarp
