#pragma once
// How the selection methods name field text in the native log: never the
// text itself, only its description (length, hash, kinds of its ends).
#include <string>
#include <string_view>

#include "base/utf.h"
#include "runner/text_automation/text_log.h"

namespace runner::text_automation {

inline std::string DescribeFieldText(std::u32string_view text) { return DescribeTextForLog(base::u32_to_utf8(text)); }

}  // namespace runner::text_automation
