#include "app/store/records/uuid_source.h"

#include <cstdint>
#include <random>
#include <utility>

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

// The 128 bits of a hexadecimal UUID text; the dashes are skipped, other
// characters read as 0.
std::pair<std::uint64_t, std::uint64_t> bitsOf(TextView uuid) {
  std::uint64_t high = 0;
  std::uint64_t low = 0;
  int digits = 0;
  for (char32_t c : uuid) {
    if (c == U'-') continue;
    std::uint64_t value = 0;
    if (c >= U'0' && c <= U'9') value = c - U'0';
    else if (c >= U'a' && c <= U'f') value = c - U'a' + 10;
    else if (c >= U'A' && c <= U'F') value = c - U'A' + 10;
    if (digits < 16) high = (high << 4) | value;
    else if (digits < 32) low = (low << 4) | value;
    ++digits;
  }
  return {high, low};
}

}  // namespace

Text timeOrderedUuid(std::int64_t unixMilliseconds, std::uint64_t randomA, std::uint64_t randomB) {
  const std::uint64_t millis = static_cast<std::uint64_t>(unixMilliseconds) & 0xffffffffffffULL;
  const std::uint64_t high = (millis << 16) | 0x7000ULL | (randomA & 0x0fffULL);
  const std::uint64_t low = (randomB & 0x3fffffffffffffffULL) | 0x8000000000000000ULL;
  return toText(fmt::format("{:08x}-{:04x}-{:04x}-{:04x}-{:012x}", high >> 32, (high >> 16) & 0xffff, high & 0xffff,
                            low >> 48, low & 0xffffffffffffULL));
}

Text UuidSource::newTimeOrderedUuid(TimePoint at) {
  const auto [high, low] = bitsOf(newUuid());
  // A version 4 UUID's random bits sit outside its version nibble and
  // variant bits: those of its third group and its last two groups.
  return timeOrderedUuid(at.microsecondsSinceEpoch() / 1000, high, low);
}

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
