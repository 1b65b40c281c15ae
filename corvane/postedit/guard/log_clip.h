#pragma once
// One-line, bounded renderings of model text for log lines.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace corvane::guard {

inline constexpr std::int64_t kModelLogCharLimit = 1200;

// "<none>" for no text. Otherwise the text with CR and LF written as \r and
// \n, and the other characters that could start a new line or a terminal
// sequence (C0 and C1 controls, DEL, U+2028, U+2029) as \xNN or \uNNNN, so
// a reply can never forge a log line; then, past `limit` code points (a
// negative limit counts as 0), the first `limit` followed by
// "...<truncated N chars>".
std::string clip_for_log(std::optional<std::string_view> raw, std::int64_t limit = kModelLogCharLimit);

}  // namespace corvane::guard
