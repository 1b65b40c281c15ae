#pragma once
// TNM cancer staging (AJCC 8th edition with the Version 9 site updates): a
// T component, an N component and optionally an M component, each with an
// optional classification prefix. Fragmented, mis-cased dictation
// ("c T 4 d c N 3 M 1", "YPT1A, N0") is parsed, validated and rendered
// canonically ("cT4d cN3 M1", "ypT1aN0"); anything illegal, ambiguous or
// after a laboratory word ("free T4") stays exactly as dictated.
//
// Pure functions over patterns compiled once; safe from any thread.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/regex.h"

namespace corvane::notation::tnm {

// One canonical component ("pN1a", "cM0(i+)"). Made only by the parser,
// which refuses illegal components.
struct TnmComponent {
  std::u32string letter;    // "T", "N" or "M"
  std::u32string category;  // "is", "X" or one digit
  std::u32string prefix;    // lower case, no blanks ("yp"), or empty
  std::u32string sub;       // lower case ("a", "mi", "c1"), or empty
  std::u32string suffix;    // with its parentheses, lower case ("(sn)"), or empty
  // The boundary to the previous component stays unspaced: the dictation
  // glued a c on both sides ("CN1CM0"), and a space would assert one reading.
  bool keep_glued = false;

  std::u32string render() const { return prefix + letter + category + sub + suffix; }
  bool operator==(const TnmComponent&) const = default;
};

// The in-text span pattern (prefixes c, p, r, yc, yp, rc, rp), for the rule
// table and the commit seam.
const base::Regex& in_text_pattern();
// Found in every text where in_text_pattern matches: a T where a stage's T
// can stand (after no letter or digit, or right after a prefix's last
// letter) followed by a category or by the blanks and period before a
// digit. Most texts have none, and it costs a fraction of the span search.
const base::Regex& in_text_gate();
// Every position where a match of in_text_pattern can start, ascending: at
// each T the gate finds, the T itself and the three places before the
// blanks ahead of it where a prefix can begin.
std::vector<std::size_t> in_text_starts(std::u32string_view text);

// T and N, or T, N and M, from one match of either span pattern; absent
// when the span is not exactly one legal stage.
std::optional<std::vector<TnmComponent>> parse_tnm_match(const base::Match& match);

// Glued when no later component carries a prefix ("ypT1aN0M0"), otherwise a
// single space before every later component not marked keep_glued
// ("pT2 pN1a cM0", "T2 cN1cM0"). A pathologic T2c keeps one space before N
// ("pT2c N0"), since glued its c would read back as N's prefix.
std::u32string render_tnm(const std::vector<TnmComponent>& components);

// The canonical stage, or the span unchanged (also when it directly follows
// the whole word "free" or "total" and blanks: a thyroid laboratory value).
std::u32string replace_match(const base::Match& match);

// One substitution pass of the in-text pattern with replace_match.
std::u32string normalize_tnm(std::u32string_view text);

// The canonical stage when `candidate`, stripped of surrounding white space,
// is exactly one legal stage (the prefix a is accepted here only).
std::optional<std::u32string> canonical_tnm(std::u32string_view candidate);

// The text opens (after any characters that are not ASCII letters or digits)
// with a stage that is already canonical and starts with a lower-case
// prefix, which first-letter capitalisation must leave alone.
bool starts_with_lowercase_notation(std::u32string_view text);

// The text ends with a T component closed by a period ("PT.", "pT2. "),
// optionally followed by blanks or a final line feed.
bool ends_with_open_t_fragment(std::u32string_view text);

}  // namespace corvane::notation::tnm
