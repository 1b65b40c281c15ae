#include "corvane/commands/list_context.h"

#include <cstddef>
#include <string>

#include "base/regex.h"
#include "base/unicode.h"

namespace corvane {
namespace {

// Anything but the engine's whitespace, in place of \S.
std::u32string non_whitespace_class() {
  std::u32string cls(base::kWhitespaceClass);
  cls.insert(1, 1, U'^');
  return cls;
}

// A line opening with one list marker (bullet, dash, or a number with "."
// or ")" that is not a decimal's point), then an item's text after a space
// or tab, or nothing but spaces and tabs.
const base::Regex& line_marker_re() {
  static const base::Regex re([] {
    std::u32string pattern = U"^[ \\t]*(?:(?P<dot>\\x{2022})|(?P<dash>-)|(?P<number>\\d+)[.)](?!\\d))(?:[ \\t]+";
    pattern += non_whitespace_class();
    pattern += U"|[ \\t]*$)";
    return pattern;
  }());
  return re;
}

// A line holding one marker of the same kinds and nothing else.
const base::Regex& bare_marker_re() {
  static const base::Regex re(U"^[ \\t]*(?:\\x{2022}|-|\\d+[.)](?!\\d))[ \\t]*$");
  return re;
}

bool is_line_break(char32_t c) { return c == U'\n' || c == U'\r'; }

// The lines of a text from its last upwards, without splitting the rest of
// the text: CR LF, a lone CR and LF each end a line. An empty text is one
// empty line, and a text ending in a break ends in an empty line.
class LinesUpward {
 public:
  explicit LinesUpward(std::u32string_view text) : text_(text), end_(text.size()) {}

  std::optional<std::u32string_view> next() {
    if (done_) return std::nullopt;
    std::size_t start = end_;
    while (start > 0 && !is_line_break(text_[start - 1])) --start;
    const std::u32string_view line = text_.substr(start, end_ - start);
    if (start == 0) {
      done_ = true;
    } else {
      std::size_t brk = start - 1;
      if (text_[brk] == U'\n' && brk > 0 && text_[brk - 1] == U'\r') --brk;
      end_ = brk;
    }
    return line;
  }

 private:
  std::u32string_view text_;
  std::size_t end_;
  bool done_ = false;
};

bool is_blank(std::u32string_view line) { return base::unicode::strip(line).empty(); }

// The value of a digit run, or none when it is 0 or above the item bound
// (a run of any length is read without overflow).
std::optional<int> item_number(std::u32string_view digits) {
  int value = 0;
  for (const char32_t c : digits) {
    const int digit = base::unicode::decimal_digit_value(c);
    if (digit < 0) return std::nullopt;
    value = value * 10 + digit;
    if (value > kMaxListItemNumber) return std::nullopt;
  }
  if (value == 0) return std::nullopt;
  return value;
}

std::optional<ListSeed> seed_from_line(std::u32string_view line) {
  const auto m = line_marker_re().match_at(line);
  if (!m) return std::nullopt;
  if (m->matched("dot")) return ListSeed{ListStyle::BULLET_DOT, 1};
  if (m->matched("dash")) return ListSeed{ListStyle::BULLET_DASH, 1};
  const auto number = item_number(m->str("number"));
  if (!number) return std::nullopt;
  return ListSeed{ListStyle::NUMBERED, *number};
}

bool is_bare_marker(std::u32string_view line) { return bare_marker_re().match_at(line).has_value(); }

// Upwards from the line above the caret line: bare markers are passed over,
// a blank line or any line but a numbered item ends the walk with nothing.
std::optional<ListSeed> prior_numbered_item(LinesUpward& lines) {
  while (const auto line = lines.next()) {
    if (is_blank(*line)) return std::nullopt;
    if (is_bare_marker(*line)) continue;
    const auto seed = seed_from_line(*line);
    if (!seed || seed->style != ListStyle::NUMBERED) return std::nullopt;
    return seed;
  }
  return std::nullopt;
}

}  // namespace

std::optional<ListSeed> infer_list_seed(std::u32string_view text_before) {
  LinesUpward lines(text_before);
  std::optional<std::u32string_view> caret_line = lines.next();
  if (caret_line && is_blank(*caret_line)) {
    caret_line = lines.next();
    if (caret_line && is_blank(*caret_line)) caret_line.reset();
  }
  if (!caret_line) return std::nullopt;
  const auto seed = seed_from_line(*caret_line);
  if (!seed) return std::nullopt;
  if (seed->style == ListStyle::NUMBERED && is_bare_marker(*caret_line)) {
    if (const auto prior = prior_numbered_item(lines)) return prior;
  }
  return seed;
}

void adopt_visible_list(ListSeedTarget& tracker, std::u32string_view text_before) {
  if (tracker.is_active()) return;
  if (const auto seed = infer_list_seed(text_before)) tracker.seed(seed->style, seed->last_number);
}

void continue_visible_list_on_next(ListSeedTarget& tracker, std::u32string_view text_before,
                                   const ListCommand& command) {
  if (command.action != ListAction::NEXT || tracker.is_active()) return;
  adopt_visible_list(tracker, text_before);
}

bool apply_staged_list_action(ListStateTracker& tracker, std::u32string_view text_before, std::string_view staged) {
  const std::optional<ListCommand> command = ListCommand::parse_staged(staged);
  if (!command) return false;
  continue_visible_list_on_next(tracker, text_before, *command);
  tracker.process_command(*command);
  return true;
}

}  // namespace corvane
