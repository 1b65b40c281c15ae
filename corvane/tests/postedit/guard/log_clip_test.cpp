/*
 * Checks that any raw text becomes one printable log line of bounded length, with a note of how
 * much was cut.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "corvane/postedit/guard/log_clip.h"

namespace corvane::guard {
namespace {

TEST(ClipForLog, OneBoundedLine) {
  struct Case {
    std::optional<std::string> raw;
    std::int64_t limit;
    std::string expected;
  };
  // The hex escapes sit in separate literals because "\x0b" followed by "f" would be read as one
  // longer escape. Two newlines escape to four characters, so limit 3 cuts inside the second
  // escape and reports 1. A negative limit acts as 0.
  const std::array<Case, 10> cases{{
      {std::nullopt, 0, "<none>"},
      {"a\r\nb", kModelLogCharLimit, "a\\r\\nb"},
      // Everything else that could end a line or start a terminal sequence.
      {"v\x0b" "f\x0c" "e\x1b[2J", kModelLogCharLimit, "v\\x0bf\\x0ce\\x1b[2J"},
      {"n\u0085l\u2028p\u2029", kModelLogCharLimit, "n\\x85l\\u2028p\\u2029"},
      {std::string(1200, 'z'), kModelLogCharLimit, std::string(1200, 'z')},
      {std::string(1201, 'z'), kModelLogCharLimit, std::string(1200, 'z') + "...<truncated 1 chars>"},
      // Counted in code points, after escaping.
      {"\u00b5\u00b5\u00b5", 2, "\u00b5\u00b5...<truncated 1 chars>"},
      {"\n\n", 3, "\\n\\...<truncated 1 chars>"},
      {"ab", -4, "...<truncated 2 chars>"},
      {"", 0, ""},
  }};
  for (const Case& c : cases) {
    EXPECT_EQ(clip_for_log(c.raw, c.limit), c.expected) << c.expected;
  }
}

}  // namespace
}  // namespace corvane::guard
