#pragma once
// How log lines quote dictated and model text: its first `limit`
// characters, never a cut through a character's bytes, and "..." after a
// longer one.
#include <cstddef>
#include <string>
#include <string_view>

#include "app/store/records/text.h"

namespace app {

inline std::string logPreview(TextView text, std::size_t limit) {
  return text.size() > limit ? toUtf8(text.substr(0, limit)) + "..." : toUtf8(text);
}

inline std::string logPreview(std::string_view utf8, std::size_t limit) { return logPreview(toText(utf8), limit); }

}  // namespace app
