#pragma once
// The whitespace tokens of the final-revisions merge and the casing shapes
// it carries from one word onto another. A token is a run of non-whitespace
// with the standalone mark runs that follow it glued on ("hematuria (" is
// one token), its separator (the whitespace before it) and its core (its
// letters and digits, case-folded) by which alignments compare tokens.
// Internals of reconcile_injected_merge, exposed for its tests. Pure.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::injected_merge {

struct InjectedToken {
  std::u32string text;
  std::u32string sep;
  std::u32string core;  // derived from `text`

  InjectedToken() = default;
  InjectedToken(std::u32string token_text, std::u32string separator);
};
using Tokens = std::vector<InjectedToken>;

// Joining every token's separator and text gives `text` without its
// trailing whitespace; an empty or blank text gives no token.
Tokens tokenize(std::u32string_view text);
std::vector<std::u32string> cores(const Tokens& tokens);

enum class CasingShape { lower, upper, title };
std::optional<CasingShape> casing_shape(std::u32string_view word);
std::u32string apply_shape(std::u32string_view word, std::optional<CasingShape> shape);

// A word's leading marks, middle and trailing marks. The middle runs from
// the first letter or digit to the last, with the combining marks on that
// last one; a word without letters or digits is all leading marks.
struct EdgeSplit {
  std::u32string lead;
  std::u32string middle;
  std::u32string trail;
  bool operator==(const EdgeSplit&) const = default;
};
EdgeSplit edge_split(std::u32string_view word);

// `new_word` in the casing shape of `templ`'s middle, with `templ`'s
// leading marks when `lead` and its trailing marks when `trail`, else its
// own.
std::u32string recase_like(std::u32string_view new_word, std::u32string_view templ, bool lead, bool trail);
// One word lower-case and the other title-case: the casing the recogniser
// gives every turn's first word, not a revision.
bool turn_open_casing_artifact(std::u32string_view live, std::u32string_view final_word);

}  // namespace corvane::injected_merge
