#pragma once
// User-perceived characters (extended grapheme clusters) of a text, as a
// user's arrow key steps over them; a line break is one. Pure.
#include <cstdint>

#include "app/store/records/text.h"

namespace app {

std::int64_t graphemeCount(TextView text);
// The first or last `count` graphemes of `text` (all of it when it has
// fewer).
TextView firstGraphemes(TextView text, std::int64_t count);
TextView lastGraphemes(TextView text, std::int64_t count);

}  // namespace app
