#pragma once
// How the selection methods name field text in the native log: never the
// text itself, only its length, a hash and the kinds of its ends.
#include <string>
#include <string_view>

namespace runner::text_automation {

std::string DescribeFieldText(std::u32string_view text);

}  // namespace runner::text_automation
