#include "corvane/postedit/guard/list_markers.h"

#include <algorithm>

#include "base/unicode.h"
#include "corvane/postedit/guard/guard_vocabulary.h"
#include "corvane/postedit/guard/numeric_guards.h"

namespace corvane::guard {
namespace {

constexpr std::size_t kStrayWindowChars = 20;
constexpr std::u32string_view kStrayCeiling = U"30";

const base::Regex& trailing_number_pattern() {
  static const base::Regex re = guard_pattern(U"(?<!\\d)(\\d++)[.):,]?\\s*$");
  return re;
}

// Trimmed, colons at its end dropped, trimmed again, inline-normalised and
// lower-cased: the words of a list item as the marker move compares them.
std::u32string item_body(std::u32string_view text) {
  std::u32string_view body = base::unicode::strip(text);
  while (!body.empty() && body.back() == U':') body.remove_suffix(1);
  return base::unicode::to_lower(normalize_inline_text(base::unicode::strip(body)));
}

// Digit values compared as numbers: fewer digits is smaller.
bool value_at_most(std::u32string_view value, std::u32string_view ceiling) {
  return value.size() < ceiling.size() || (value.size() == ceiling.size() && value <= ceiling);
}

}  // namespace

std::u32string normalize_numbered_list_marker(std::u32string_view marker) {
  if (marker.empty()) return {};
  std::u32string text(marker);
  std::replace(text.begin(), text.end(), U'\u00a0', U' ');
  const bool ends_in_space = base::unicode::is_whitespace(text.back());
  std::u32string out = normalize_inline_text(text);
  if (out.empty()) return {};
  if (ends_in_space) out += U' ';
  return out;
}

bool numbered_list_markers_equivalent(std::u32string_view old_marker, std::u32string_view new_marker) {
  return normalize_numbered_list_marker(old_marker) == normalize_numbered_list_marker(new_marker);
}

std::u32string_view extract_numbered_list_marker(std::u32string_view line) {
  if (const auto m = numbered_list_marker_pattern().match_at(line)) return m->str();
  if (const auto m = numbered_list_marker_exact_pattern().match_at(line)) return m->str();
  return {};
}

std::u32string_view strip_numbered_list_marker(std::u32string_view line) {
  return line.substr(extract_numbered_list_marker(line).size());
}

std::optional<std::u32string> extract_marker_number(std::u32string_view marker) {
  const std::vector<std::u32string> runs = extract_numeric_components(marker);
  if (runs.empty()) return std::nullopt;
  return digit_value_text(runs.front());
}

bool is_safe_numbered_list_marker_change(std::u32string_view old_line, std::u32string_view new_line) {
  const std::u32string_view old_marker = extract_numbered_list_marker(old_line);
  const std::u32string_view new_marker = extract_numbered_list_marker(new_line);
  if (numbered_list_markers_equivalent(old_marker, new_marker)) return true;
  // A renumbered or restyled marker passes here; the numeric guard judges
  // its number.
  if (!old_marker.empty()) return !new_marker.empty();
  const auto trailing = trailing_number_pattern().search(old_line);
  if (!trailing) return false;
  if (digit_value_text(trailing->str(1)) != extract_marker_number(new_marker)) return false;
  return item_body(old_line.substr(0, trailing->start())) == item_body(new_line.substr(new_marker.size()));
}

bool is_stray_list_number_cleanup(std::u32string_view old_line, const std::vector<std::u32string>& old_numeric,
                                  const std::vector<std::u32string>& new_numeric) {
  const std::u32string_view marker = extract_numbered_list_marker(old_line);
  if (marker.empty()) return false;
  std::vector<std::u32string> removed;
  std::vector<std::u32string> kept;
  for (const std::u32string& number : old_numeric) {
    const bool still_there = std::find(new_numeric.begin(), new_numeric.end(), number) != new_numeric.end();
    (still_there ? kept : removed).push_back(number);
  }
  if (removed.empty()) return false;
  // Only a removal: every other number stays as it was, and none is added;
  // otherwise the cleanup would let the same edit change or add a value
  // (a dose, a count) past the numeric guard.
  if (kept != new_numeric) return false;
  const std::u32string_view window = old_line.substr(marker.size(), kStrayWindowChars);
  return std::all_of(removed.begin(), removed.end(), [&](const std::u32string& number) {
    return value_at_most(digit_value_text(number), kStrayCeiling) && window.find(number) != std::u32string_view::npos;
  });
}

}  // namespace corvane::guard
