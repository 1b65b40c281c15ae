#pragma once
// How field text appears in the native log: never quoted, only described
// ("len=%d hash=%08x lead=%s trail=%s": the length in characters, a hash of
// the UTF-8 bytes and the kinds of the first and last characters).
#include <cstdint>
#include <string>
#include <string_view>

namespace runner::text_automation {

std::string DescribeTextForLog(std::string_view utf8);
// FNV-1a over the bytes.
std::uint32_t TextLogHash(std::string_view utf8);

}  // namespace runner::text_automation
