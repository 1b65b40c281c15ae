#include "corvane/format/notation/tnm.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "base/unicode.h"
#include "corvane/format/notation/grammar.h"

namespace corvane::notation::tnm {

namespace {

constexpr base::RegexFlags kAnyCase = base::RegexFlags::case_insensitive;

// Tried in this order; the two-letter prefixes allow one blank inside.
constexpr std::u32string_view kPrefixesInText = U"y[ \\t]?c|y[ \\t]?p|r[ \\t]?c|r[ \\t]?p|c|p|r";
// The validator also admits a (autopsy), which running text never yields.
constexpr std::u32string_view kPrefixesValidator = U"y[ \\t]?c|y[ \\t]?p|r[ \\t]?c|r[ \\t]?p|c|p|r|a";
constexpr std::u32string_view kNSuffix = UR"re(\((?:sn|f|i\+|i-|mol\+|mol-)\))re";
constexpr std::u32string_view kMSuffix = UR"re(\((?:i\+|i-|mol\+|mol-)\))re";

// Between T and its category, blanks and at most one period are allowed
// only before a digit. The blanks are possessive: a greedy run on both sides
// of an optional period backtracks quadratically over a long run of blanks.
base::Regex span_pattern(std::u32string_view prefixes) {
  std::u32string p;
  p += UR"re((?<![A-Za-z0-9])(?:(?P<t_prefix>)re";
  p += prefixes;
  p += UR"re()[ \t]*)?(?P<t_letter>T)(?:[ \t]*+(?:\.[ \t]*+)?(?=[0-4]))?(?P<t_cat>is|X|[0-4]))re"
       UR"re((?:[ \t]*(?P<t_sub>mi|[a-d]))?(?:[ \t,]*(?:(?P<n_prefix>)re";
  p += prefixes;
  p += UR"re()[ \t]*)?(?P<n_letter>N)(?:[ \t]*(?=[0-3]))?(?P<n_cat>X|[0-3]))re"
       UR"re((?:[ \t]*(?P<n_sub>mi|[a-c]))?(?:[ \t]*(?P<n_suffix>)re";
  p += kNSuffix;
  p += UR"re())?)?(?:[ \t,]*(?:(?P<m_prefix>)re";
  p += prefixes;
  p += UR"re()[ \t]*)?(?P<m_letter>M)[ \t]*(?P<m_cat>[01]))re"
       UR"re((?:[ \t]*(?P<m_sub>[a-d])(?:[ \t]*(?P<m_sub_digit>[12]))?)?(?:[ \t]*(?P<m_suffix>)re";
  p += kMSuffix;
  p += UR"re())?)?(?![A-Za-z0-9]))re";
  return base::Regex(p, kAnyCase);
}

const base::Regex& validator_pattern() {
  static const base::Regex pattern = span_pattern(kPrefixesValidator);
  return pattern;
}

const base::Regex& lab_context_before() {
  static const base::Regex pattern(UR"re(\b(?:free|total)[ \t]+$)re", kAnyCase);
  return pattern;
}

const base::Regex& open_t_fragment_at_end() {
  static const base::Regex pattern(std::u32string(UR"re((?<![A-Za-z0-9])(?:(?:)re") +
                                       std::u32string(kPrefixesInText) +
                                       UR"re()[ \t]*)?T(?:[ \t]*[0-4](?:[ \t]*(?:mi|[a-d]))?)?[ \t]*\.[ \t]*$)re",
                                   kAnyCase);
  return pattern;
}

// The pathologic classifications, under which T2 has no sub-category.
bool is_pathologic_prefix(std::u32string_view prefix) {
  return prefix == U"p" || prefix == U"yp" || prefix == U"rp" || prefix == U"a";
}

bool is_blank(char32_t c) { return c == U' ' || c == U'\t'; }

std::u32string lower(std::u32string_view text) { return base::unicode::to_lower(text); }

std::optional<std::u32string> group(const base::Match& match, std::string_view name) {
  if (!match.matched(name)) return std::nullopt;
  return std::u32string(match.str(name));
}

std::u32string canonical_prefix(const std::optional<std::u32string>& prefix) {
  if (!prefix) return {};
  std::u32string kept;
  for (const char32_t c : *prefix) {
    if (!base::unicode::is_whitespace(c)) kept += c;
  }
  return lower(kept);
}

std::u32string canonical_category(std::u32string_view category) {
  std::u32string canonical = lower(category);
  if (canonical == U"x") canonical = U"X";
  return canonical;
}

bool takes_no_sub(std::u32string_view category) {
  return category == U"is" || category == U"X" || category == U"0";
}

bool t_sub_is_legal(std::u32string_view category, std::u32string_view sub) {
  if (sub.empty()) return true;
  if (takes_no_sub(category)) return false;
  if (sub == U"mi") return category == U"1";
  if (sub == U"d") return category == U"4";
  return sub == U"a" || sub == U"b" || sub == U"c";
}

// T2c is a clinical (prostate) category only; pathologic T2 is not
// subdivided in the 8th edition.
bool t_sub_c_is_ajcc8(std::u32string_view prefix, std::u32string_view category) {
  return !(category == U"2" && is_pathologic_prefix(prefix));
}

std::optional<TnmComponent> component(std::u32string letter, std::u32string_view category,
                                      const std::optional<std::u32string>& prefix,
                                      const std::optional<std::u32string>& sub,
                                      const std::optional<std::u32string>& suffix, bool keep_glued = false) {
  TnmComponent out;
  out.letter = std::move(letter);
  out.category = canonical_category(category);
  out.prefix = canonical_prefix(prefix);
  out.sub = sub ? lower(*sub) : std::u32string();
  out.suffix = suffix ? lower(*suffix) : std::u32string();
  out.keep_glued = keep_glued;
  if (out.letter == U"T" && !t_sub_is_legal(out.category, out.sub)) return std::nullopt;
  if (takes_no_sub(out.category) && !out.sub.empty()) return std::nullopt;
  if (out.sub == U"mi" && out.category != U"1") return std::nullopt;
  if (out.letter == U"M") {
    // Only c carries a digit: M1c1, M1c2.
    if (!out.sub.empty() && (out.sub.back() == U'1' || out.sub.back() == U'2') && out.sub.front() != U'c') {
      return std::nullopt;
    }
    if (!out.suffix.empty() && out.category != U"0") return std::nullopt;
  }
  return out;
}

// How a c between two components was read.
struct SharedLetter {
  std::optional<std::u32string> sub;          // what the current component keeps
  std::optional<std::u32string> next_prefix;  // what the next component receives
  bool next_keep_glued = false;
};

// A c is both a sub-category (T1c, N1c) and the clinical prefix of the next
// component; adjacency decides, and with nothing to decide the span is
// ambiguous (absent).
std::optional<SharedLetter> resolve_shared_c(const base::Match& match, std::string_view sub_group,
                                             std::string_view cat_group, std::string_view next_letter_group,
                                             std::string_view next_prefix_group, bool sub_is_legal = true) {
  std::optional<std::u32string> sub = group(match, sub_group);
  std::optional<std::u32string> next_prefix = group(match, next_prefix_group);
  if (!sub || (*sub != U"c" && *sub != U"C")) return SharedLetter{sub, next_prefix, false};
  const base::Span sub_span = match.span(sub_group);
  const bool glued_right = match.matched(next_letter_group) && match.span(next_letter_group).start == sub_span.end;
  const bool glued_left = sub_span.start == match.span(cat_group).end;
  if (glued_left) {
    if (glued_right && !sub_is_legal) return SharedLetter{U"", U"c", false};
    return SharedLetter{sub, next_prefix, glued_right};
  }
  if (glued_right) return SharedLetter{U"", U"c", false};
  if (next_prefix && !next_prefix->empty()) return SharedLetter{sub, next_prefix, false};
  return std::nullopt;
}

std::optional<std::u32string> joined(const std::optional<std::u32string>& a, const std::optional<std::u32string>& b) {
  if (!a && !b) return std::nullopt;
  return a.value_or(U"") + b.value_or(U"");
}

// Equal to searching `\b(?:free|total)[ \t]+$` from the start of the text
// up to the span, but reads only the blanks and the word just before it, so
// a long text with many stages costs no more than one pass.
bool follows_lab_word(const base::Match& match) {
  const std::u32string_view text = match.subject();
  const std::size_t start = match.start();
  std::size_t blanks_end = start;
  // The end anchor also matches just before a final line feed.
  if (blanks_end > 0 && text[blanks_end - 1] == U'\n') --blanks_end;
  std::size_t word_end = blanks_end;
  while (word_end > 0 && is_blank(text[word_end - 1])) --word_end;
  if (word_end == blanks_end) return false;
  constexpr std::size_t kLongestWord = 5;  // "total"
  const std::size_t from = word_end > kLongestWord ? word_end - kLongestWord : 0;
  return lab_context_before().search(text, from, start).has_value();
}

}  // namespace

const base::Regex& in_text_pattern() {
  static const base::Regex pattern = span_pattern(kPrefixesInText);
  return pattern;
}

// Before T the span pattern has either its start, where no letter or digit
// may precede, or a prefix (each ends in c, p or r) and blanks; after T,
// "is", "X" or a digit, or blanks and a period that a digit must follow.
const base::Regex& in_text_gate() {
  static const base::Regex pattern(UR"re((?:(?<![A-Za-z0-9])|(?<=[cpr]))T(?:is|X|[ \t]*+(?:\.[ \t]*+)?[0-4]))re",
                                   kAnyCase);
  return pattern;
}

std::vector<std::size_t> in_text_starts(std::u32string_view text) {
  // The gate's matches hold no T after their first character, so the
  // search over them finds every T a span can have.
  constexpr std::size_t kLongestPrefix = 3;  // "y c"
  std::vector<std::size_t> out;
  in_text_gate().for_each(text, [&](const base::Match& m) {
    const std::size_t t = m.start();
    std::size_t prefix_end = t;
    while (prefix_end > 0 && is_blank(text[prefix_end - 1])) --prefix_end;
    for (std::size_t length = kLongestPrefix; length > 0; --length) {
      if (prefix_end >= length) out.push_back(prefix_end - length);
    }
    out.push_back(t);
  });
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

std::optional<std::vector<TnmComponent>> parse_tnm_match(const base::Match& match) {
  if (!match.matched("n_letter")) return std::nullopt;
  const std::u32string t_prefix = canonical_prefix(group(match, "t_prefix"));
  const std::u32string t_cat = canonical_category(match.str("t_cat"));
  const auto after_t =
      resolve_shared_c(match, "t_sub", "t_cat", "n_letter", "n_prefix", t_sub_c_is_ajcc8(t_prefix, t_cat));
  if (!after_t) return std::nullopt;
  auto t = component(U"T", t_cat, t_prefix, after_t->sub, std::nullopt);
  if (!t) return std::nullopt;
  const auto after_n = resolve_shared_c(match, "n_sub", "n_cat", "m_letter", "m_prefix");
  if (!after_n) return std::nullopt;
  auto n = component(U"N", match.str("n_cat"), after_t->next_prefix, after_n->sub, group(match, "n_suffix"),
                     after_t->next_keep_glued);
  if (!n) return std::nullopt;
  std::vector<TnmComponent> components{std::move(*t), std::move(*n)};
  if (!match.matched("m_letter")) return components;
  auto m = component(U"M", match.str("m_cat"), after_n->next_prefix,
                     joined(group(match, "m_sub"), group(match, "m_sub_digit")), group(match, "m_suffix"),
                     after_n->next_keep_glued);
  if (!m) return std::nullopt;
  components.push_back(std::move(*m));
  return components;
}

std::u32string render_tnm(const std::vector<TnmComponent>& components) {
  if (components.empty()) return {};
  bool spaced = false;
  for (std::size_t i = 1; i < components.size(); ++i) spaced = spaced || !components[i].prefix.empty();
  const TnmComponent& first = components.front();
  // Glued to the next letter, the c of a pathologic T2c would read back as
  // that component's clinical prefix ("pT2cN0" is "pT2 cN0"); the space that
  // kept it a sub-category in the dictation stays, so the stage reads back
  // as itself.
  const bool c_needs_space = first.letter == U"T" && first.sub == U"c" && !t_sub_c_is_ajcc8(first.prefix, first.category);
  std::u32string out = first.render();
  for (std::size_t i = 1; i < components.size(); ++i) {
    if ((spaced && !components[i].keep_glued) || (i == 1 && c_needs_space)) out += U' ';
    out += components[i].render();
  }
  return out;
}

std::u32string replace_match(const base::Match& match) {
  if (follows_lab_word(match)) return span_text(match);
  const auto components = parse_tnm_match(match);
  if (!components) return span_text(match);
  return render_tnm(*components);
}

std::u32string normalize_tnm(std::u32string_view text) {
  return substitution_pass(in_text_pattern(), replace_match, text);
}

std::optional<std::u32string> canonical_tnm(std::u32string_view candidate) {
  const std::u32string_view stripped = base::unicode::strip(candidate);
  const auto match = validator_pattern().full_match(stripped);
  if (!match) return std::nullopt;
  const auto components = parse_tnm_match(*match);
  if (!components) return std::nullopt;
  return render_tnm(*components);
}

bool starts_with_lowercase_notation(std::u32string_view text) {
  std::size_t pos = 0;
  const auto is_ascii_alnum = [](char32_t c) {
    return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z') || (c >= U'0' && c <= U'9');
  };
  while (pos < text.size() && !is_ascii_alnum(text[pos])) ++pos;
  const auto match = in_text_pattern().match_at(text, pos);
  if (!match) return false;
  const auto components = parse_tnm_match(*match);
  if (!components) return false;
  const std::u32string rendered = render_tnm(*components);
  return rendered == match->str() && !rendered.empty() && rendered.front() >= U'a' && rendered.front() <= U'z';
}

bool ends_with_open_t_fragment(std::u32string_view text) { return open_t_fragment_at_end().contains(text); }

}  // namespace corvane::notation::tnm
