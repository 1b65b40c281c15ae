#pragma once
#include <cstdint>

#include "app/store/records/time_point.h"
// A source of new identifiers, injected where a record is given a fresh id
// so that tests can fix it.
#include "app/store/records/text.h"

namespace app {

class UuidSource {
 public:
  virtual ~UuidSource() = default;
  // A random (version 4) UUID in lower-case hex with dashes.
  virtual Text newUuid() = 0;
  // A time-ordered (version 7) UUID: the 48-bit Unix time in milliseconds
  // of `at`, version 7, variant 10, and the rest random: the random bits of
  // newUuid() that the time and version leave.
  virtual Text newTimeOrderedUuid(TimePoint at);
};

// The version 7 UUID of a Unix time in milliseconds and 74 random bits
// (the low 12 of `randomA`, the low 62 of `randomB`).
Text timeOrderedUuid(std::int64_t unixMilliseconds, std::uint64_t randomA, std::uint64_t randomB);

// Random UUIDs from a generator seeded by the system.
class RandomUuidSource final : public UuidSource {
 public:
  RandomUuidSource();
  Text newUuid() override;

 private:
  unsigned long long state_[2];
};

}  // namespace app
