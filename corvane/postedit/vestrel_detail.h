#pragma once
// The proxy client's logger, its elapsed-time reading and its trimming of
// settings and hints, shared by its .cpp files only.
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/log.h"
#include "base/unicode.h"
#include "base/utf.h"

namespace corvane::vestrel_detail {

inline const base::log::Logger& logger() {
  static const base::log::Logger instance("corvane.vestrel_llm_client");
  return instance;
}

// Whole milliseconds since `start`, truncated.
inline std::int64_t elapsed_ms(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
}

// `text` without the engine's whitespace at either end.
inline std::string stripped(std::string_view text) {
  return base::u32_to_utf8(base::unicode::strip(base::utf8_to_u32(text)));
}

}  // namespace corvane::vestrel_detail
