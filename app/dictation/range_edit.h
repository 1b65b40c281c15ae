#pragma once
// One edit for the verified field applier: replace [start, end) (document
// offsets) by the replacement, provided the field still shows the expected
// text there.
#include <cstdint>

#include "app/store/records/text.h"

namespace app {

struct RangeEdit {
  std::int64_t start = 0;
  std::int64_t end = 0;
  Text replacement{};
  Text expectedText{};
  bool operator==(const RangeEdit&) const = default;
};

}  // namespace app
