#pragma once
// How field text appears in the native log: never quoted, only described
// ("‹N chars› lead=%s trail=%s": its shape, base::text_shape, and the kinds
// of its first and last characters). No fingerprint of the words either:
// a hash of a short phrase is found again by hashing guesses.
#include <string>
#include <string_view>

namespace runner::text_automation {

std::string DescribeTextForLog(std::string_view utf8);

}  // namespace runner::text_automation
