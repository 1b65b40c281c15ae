#include "app/store/records/uuid_source.h"

#include <cstdint>
#include <random>

#include <fmt/format.h>

namespace app {

namespace {

// xorshift128+: fast and good enough for identifiers that need only be
// unique.
std::uint64_t next(unsigned long long (&s)[2]) {
  std::uint64_t x = s[0];
  const std::uint64_t y = s[1];
  s[0] = y;
  x ^= x << 23;
  s[1] = x ^ y ^ (x >> 17) ^ (y >> 26);
  return s[1] + y;
}

}  // namespace

RandomUuidSource::RandomUuidSource() {
  std::random_device device;
  for (auto& word : state_) {
    word = (static_cast<std::uint64_t>(device()) << 32) ^ device();
    if (word == 0) word = 0x9e3779b97f4a7c15ULL;
  }
}

Text RandomUuidSource::newUuid() {
  std::uint64_t high = next(state_);
  std::uint64_t low = next(state_);
  high = (high & 0xffffffffffff0fffULL) | 0x0000000000004000ULL;
  low = (low & 0x3fffffffffffffffULL) | 0x8000000000000000ULL;
  return toText(fmt::format("{:08x}-{:04x}-{:04x}-{:04x}-{:012x}", high >> 32, (high >> 16) & 0xffff, high & 0xffff,
                            low >> 48, low & 0xffffffffffffULL));
}

}  // namespace app
