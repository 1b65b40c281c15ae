/*
 * Finds a numbered-list marker at the start of a commit, repairs its punctuation and reads its
 * number. Repair and recognition share one gate, at_numbered_list_line_start, so a number in the
 * middle of a line is neither rewritten nor counted. A repaired "9. Kidney" is a form that
 * looks_like_leading_numbered_list_item accepts, and leading_literal_list_item_number builds on
 * that test. Nothing is kept between calls; whether a list is open comes in as an argument.
 */
#include "corvane/commit/postprocess/list_markers.h"

#include <limits>

#include "base/unicode.h"
#include "corvane/commit/postprocess/postprocess_log.h"
#include "corvane/commit/postprocess/postprocess_tables.h"

namespace corvane::postprocess {
namespace {

namespace uc = base::unicode;

bool is_line_break(char32_t c) { return c == U'\n' || c == U'\r'; }

std::u32string logged_repair(std::u32string_view original, std::u32string normalized) {
  logger().info("Normalized leading numbered-list marker: {} chars -> {} chars", original.size(), normalized.size());
  return normalized;
}

}  // namespace

bool looks_like_numbered_list_context(std::u32string_view previous) {
  // Only spaces and tabs are stripped, since a closing line break is itself the evidence.
  // "Plan:\n2. " passes too, through the empty marker.
  const std::u32string_view stripped = strip_spaces_and_tabs_right(previous);
  if (stripped.empty() || is_line_break(stripped.back())) return true;
  return postprocess_tables().TRAILING_EMPTY_NUMBERED_LIST_MARKER_PATTERN.search(stripped).has_value();
}

bool at_numbered_list_line_start(std::u32string_view previous, std::u32string_view current) {
  const std::u32string_view body = uc::lstrip(current);
  const std::u32string_view leading = current.substr(0, current.size() - body.size());
  if (leading.find_first_of(U"\r\n") != std::u32string_view::npos) return true;
  return looks_like_numbered_list_context(previous);
}

std::u32string normalize_leading_numbered_list_marker(std::u32string_view previous, std::u32string_view current,
                                                      bool numbered_list_open) {
  if (current.empty() || !at_numbered_list_line_start(previous, current)) return std::u32string(current);
  const PostprocessTables& t = postprocess_tables();
  if (numbered_list_open) {
    // The lookahead stops before the letter, so "9, kidney" leaves `rest` as "kidney" and gives
    // "9. Kidney"; a bare "9," gives "9." with no blank after it. "9, 10 and 15" does not match,
    // because a letter must follow.
    if (const std::optional<base::Match> m = t.LEADING_ACTIVE_LIST_MARKER_PATTERN.match_at(current)) {
      const std::u32string_view rest = current.substr(m->end());
      std::u32string repaired(m->str(1));
      repaired += m->str(2);
      repaired += U'.';
      if (!rest.empty()) {
        repaired += U' ';
        repaired += uc::to_upper(rest.substr(0, 1));
        repaired += rest.substr(1);
      }
      return logged_repair(current, std::move(repaired));
    }
  }
  const std::optional<base::Match> m = t.LEADING_NUMBERED_LIST_COMMA_PATTERN.match_at(current);
  if (!m) return std::u32string(current);
  // Only a colon on the first line is evidence, so a label further down cannot turn "5, 10 and 15"
  // into an item. In "9, Kidney disease: stable" the colon is at index 17, within the limit, and
  // the comma becomes a stop.
  const std::u32string_view first_line = current.substr(0, current.find(U'\n'));
  const std::size_t colon = first_line.find(U':');
  if (colon == std::u32string_view::npos || colon > kLabelColonMaxIndex) return std::u32string(current);
  std::u32string repaired(m->str(1));
  repaired += m->str(2);
  repaired += U". ";
  repaired += current.substr(m->end());
  return logged_repair(current, std::move(repaired));
}

bool looks_like_leading_numbered_list_item(std::u32string_view previous, std::u32string_view current) {
  if (current.empty()) return false;
  const PostprocessTables& t = postprocess_tables();
  // A full item may have more than two digits before a stop, but not before a comma or bracket:
  // "120. Next" passes, "120, next" does not.
  if (!t.LEADING_NUMBERED_LIST_ITEM_PATTERN.match_at(current) && !t.LEADING_BARE_LIST_MARKER_PATTERN.match_at(current)) {
    return false;
  }
  return at_numbered_list_line_start(previous, current);
}

std::optional<std::int64_t> leading_literal_list_item_number(std::u32string_view previous,
                                                             std::u32string_view current) {
  if (!looks_like_leading_numbered_list_item(previous, current)) return std::nullopt;
  static const base::Regex digits(U"\\s*(\\d+)");
  const std::optional<base::Match> m = digits.match_at(current);
  if (!m) return std::nullopt;
  std::int64_t value = 0;
  for (const char32_t c : m->str(1)) {
    // The list tracker numbers items in ASCII digits; a marker in another
    // script's digits, or one too long to count, is adopted as no number.
    if (c < U'0' || c > U'9') return std::nullopt;
    const std::int64_t digit = c - U'0';
    // The test runs before the multiplication, so `value` cannot overflow: 922337203685477580
    // followed by 7 gives exactly the maximum, followed by 8 it returns none.
    if (value > (std::numeric_limits<std::int64_t>::max() - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

std::set<std::int64_t> build_command_positions(const InjectCommit& commit, std::u32string_view reformatted_text) {
  if (!commit.formatted || commit.formatted->command_positions.empty()) return {};
  return remap_command_positions(commit.formatted->text, commit.formatted->command_positions, reformatted_text);
}

}  // namespace corvane::postprocess
