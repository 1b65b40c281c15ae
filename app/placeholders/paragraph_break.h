#pragma once
// The paragraph break a text begins with, as placeholder fills and range
// edits look for it.
#include <optional>

#include "app/store/records/text.h"

namespace app {

// "\r\n\r\n" when the text begins with it, else "\n\n", else "\r\r"; none
// when it begins with none of them.
std::optional<TextView> detectParagraphBreak(TextView text);

}  // namespace app
