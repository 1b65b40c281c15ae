#pragma once
// A clinical code split across two commits: its first half already on
// screen, the second half in the incoming commit. The current line of the
// injected tail and the commit are joined, the notation rules run over the
// join, and a code that straddles the seam and is rewritten comes back as a
// back-delete plus the text to inject in place of the commit. Codes wholly
// on screen or wholly in the commit are never touched.
#include <string>
#include <string_view>

namespace corvane::notation {

struct SeamLimits {
  // How many of the last characters of the injected tail take part.
  int window = 48;
  // The largest back-delete a repair may ask for.
  int max_delete = 40;
};

struct SeamNormalization {
  std::u32string new_text;            // what to inject in place of the commit's text
  int delete_preceding_count = 0;     // characters to delete before the caret first
  bool should_join_previous = false;  // inject glued to the preceding character
  bool operator==(const SeamNormalization&) const = default;
};

struct SeamEdit {
  std::u32string new_text;
  int delete_preceding_count = 0;
  bool operator==(const SeamEdit&) const = default;
};

// At most one notation is repaired: the first straddling match, in rule
// order and then in text order, whose replacement differs from it. Every
// refusal (an empty side, a line break at the seam, a commit without a
// letter or digit, a finished sentence, a back-delete above max_delete, a
// window below 1 or a max_delete below 0) gives (text, 0, false).
SeamNormalization apply_seam_normalization(std::u32string_view prev_tail, std::u32string_view text,
                                           const SeamLimits& limits = {});

// The same, without the join flag.
SeamEdit seam_normalization(std::u32string_view prev_tail, std::u32string_view text, const SeamLimits& limits = {});

}  // namespace corvane::notation
