#pragma once
// The one mixing step of the records' hashes. Hashes never leave the
// process, so only their agreement with equality matters.
#include <cstddef>

namespace app {

constexpr std::size_t hashMix(std::size_t seed, std::size_t value) {
  seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 12) + (seed >> 4);
  return seed;
}

}  // namespace app
