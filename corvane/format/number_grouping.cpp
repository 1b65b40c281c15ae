#include "corvane/format/number_grouping.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "base/regex.h"
#include "base/unicode.h"

namespace corvane {
namespace {

constexpr std::size_t kMinGroupedDigits = 5;
constexpr std::size_t kMaxGroupedDigits = 8;
// How far before a number the label test looks, besides the whitespace run
// right before the number: longer than any label with its qualifier and
// separator, so the answer is that of the whole text before the number.
constexpr std::size_t kLabelWindow = 64;

const base::Regex& number_pattern() {
  static const base::Regex re(U"(?<![\\w.#])(?<body>\\d{1,3}(?:,\\d{3})+|\\d+)(?<frac>\\.\\d+)?(?!\\d)");
  return re;
}

// Each letter of `acronym` with an optional period after it ("M.R.N.").
std::u32string dotted(std::u32string_view acronym) {
  std::u32string out;
  for (const char32_t c : acronym) {
    out.push_back(c);
    out += U"\\.?";
  }
  return out;
}

// Built with append alone: g++ 12 at -O3 reports a false overflow in the
// operator+ chain.
const base::Regex& code_prefix_pattern() {
  static const base::Regex re = [] {
    std::u32string source = U"(?i)\\b(?:(?:";
    source.append(dotted(U"cpt")).append(U"|hcpcs|").append(dotted(U"icd")).append(U"-?(?:10|9)?");
    for (const char32_t* acronym : {U"npi", U"mrn", U"ndc", U"dx", U"id"}) source.append(U"|").append(dotted(acronym));
    for (const char32_t* word : {U"zip", U"account", U"accession", U"lot", U"room", U"claim", U"ext(?:ension)?",
                                 U"record"}) {
      source.append(U"|").append(word);
    }
    source.append(U")");
    source.append(U"(?:\\s+(?:code|codes|number|no\\.?))?");  // qualifier
    source.append(U"|code|codes|number|no\\.)");
    source.append(U"(?:\\s*[:#,.;]|\\s+(?:colon|pound(?:\\s+sign)?|hash(?:\\s+sign)?|number\\s+sign))?");  // separator
    source.append(U"\\s*$");
    return base::Regex(source);
  }();
  return re;
}

// Whether the text before the number, `preceding_text`, one blank and the
// chunk up to `number_start`, ends in a label. Only a bounded window is
// searched; the characters just before it stay visible to the word-start
// test, so the window never makes a label of a word's tail.
bool has_code_prefix(std::u32string_view chunk, std::size_t number_start, std::u32string_view preceding_text) {
  std::size_t ws = 0;
  while (ws < number_start && base::unicode::is_whitespace(chunk[number_start - 1 - ws])) ++ws;
  if (ws == number_start && !preceding_text.empty()) {
    ws += 1 + (preceding_text.size() - base::unicode::rstrip(preceding_text).size());
  }
  const std::size_t want = kLabelWindow + ws + 1;  // one more for the word-start test
  const std::u32string_view local = chunk.substr(0, number_start);
  std::u32string context;
  if (local.size() < want && !preceding_text.empty()) {
    const std::size_t take = std::min(preceding_text.size(), want - local.size() - 1);
    context.append(preceding_text.substr(preceding_text.size() - take));
    context.push_back(U' ');
  }
  context.append(local.substr(local.size() - std::min(local.size(), want)));
  const std::size_t pos = context.size() > want - 1 ? context.size() - (want - 1) : 0;
  return code_prefix_pattern().search(context, pos).has_value();
}

bool leave_ungrouped(std::u32string_view digits, bool label_before) {
  if (digits.size() < kMinGroupedDigits) return true;
  if (digits.size() > 1 && digits.front() == U'0') return true;
  return label_before;
}

std::u32string group_digits(std::u32string_view digits) {
  std::u32string out;
  const std::size_t lead = digits.size() % 3 == 0 ? 3 : digits.size() % 3;
  out.append(digits.substr(0, lead));
  for (std::size_t i = lead; i < digits.size(); i += 3) {
    out.push_back(U',');
    out.append(digits.substr(i, 3));
  }
  return out;
}

bool is_thousands_comma_at(std::u32string_view text, std::size_t index) {
  return index > 0 && index + 1 < text.size() && text[index] == U',' &&
         base::unicode::is_decimal_digit(text[index - 1]) && base::unicode::is_decimal_digit(text[index + 1]);
}

// For each character of `original`, its index in `grouped`, or -1 where a
// thousands comma went.
std::vector<std::int64_t> align_digit_grouping(std::u32string_view original, std::u32string_view grouped) {
  std::vector<std::int64_t> mapping(original.size(), -1);
  std::size_t src = 0;
  std::size_t dst = 0;
  while (src < original.size() && dst < grouped.size()) {
    if (original[src] != grouped[dst]) {
      if (is_thousands_comma_at(grouped, dst)) {
        ++dst;
        continue;
      }
      if (is_thousands_comma_at(original, src)) {
        ++src;
        continue;
      }
    }
    mapping[src] = static_cast<std::int64_t>(dst);
    ++src;
    ++dst;
  }
  return mapping;
}

}  // namespace

std::u32string format_thousands_separators(std::u32string_view text, std::u32string_view preceding_text) {
  if (text.empty()) return std::u32string(text);
  return number_pattern().replace(text, [&](const base::Match& m) {
    const std::u32string_view body = m.str("body");
    const std::u32string_view fraction = m.str("frac");
    std::u32string digits;
    for (const char32_t c : body) {
      if (c != U',') digits.push_back(c);
    }
    if (digits.size() > kMaxGroupedDigits) return std::u32string(m.str());
    const bool ungrouped = leave_ungrouped(digits, digits.size() >= kMinGroupedDigits && digits.front() != U'0' &&
                                                       has_code_prefix(text, m.start(), preceding_text));
    std::u32string out = ungrouped ? digits : group_digits(digits);
    out.append(fraction);
    return out;
  });
}

std::vector<std::int64_t> remap_indices_after_thousands_grouping(std::u32string_view original,
                                                                 std::u32string_view grouped,
                                                                 const std::vector<std::int64_t>& indices) {
  if (original == grouped || indices.empty()) return indices;
  const auto mapping = align_digit_grouping(original, grouped);
  std::vector<std::int64_t> out;
  out.reserve(indices.size());
  for (const std::int64_t index : indices) {
    if (index < 0 || static_cast<std::uint64_t>(index) >= mapping.size()) continue;
    const std::int64_t moved = mapping[static_cast<std::size_t>(index)];
    if (moved >= 0) out.push_back(moved);
  }
  return out;
}

}  // namespace corvane
