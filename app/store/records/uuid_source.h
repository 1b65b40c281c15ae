#pragma once
// A source of new identifiers, injected where a record is given a fresh id
// so that tests can fix it.
#include "app/store/records/text.h"

namespace app {

class UuidSource {
 public:
  virtual ~UuidSource() = default;
  // A random (version 4) UUID in lower-case hex with dashes.
  virtual Text newUuid() = 0;
};

// Random UUIDs from a generator seeded by the system.
class RandomUuidSource final : public UuidSource {
 public:
  RandomUuidSource();
  Text newUuid() override;

 private:
  unsigned long long state_[2];
};

}  // namespace app
