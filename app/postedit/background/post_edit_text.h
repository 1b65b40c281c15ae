#pragma once
// Small pieces of text the background post-edit's parts share.
#include <cstdint>

#include "app/store/records/injection_records.h"

namespace base {
class Regex;
}

namespace app {

// A template field: "{{...}}" or "[...]", on one line.
const base::Regex& placeholderPattern();

// Where the text a window wrote ends (document offset).
inline std::int64_t windowEnd(const RecentEditWindow& window) {
  return window->start + static_cast<std::int64_t>(window->afterText.size());
}

}  // namespace app
