/*
 * Compares a reply with the text that was sent and repairs its line breaks or end marks.
 * Everything rests on the split into alternating parts, with lines at even indexes and break runs
 * at odd ones. Line breaks are repaired by word count, end marks by swapping the trailing run of a
 * line. The two repairs are separate entry points and share no state.
 */
#include "corvane/preinject/reply_guards.h"

#include "base/unicode.h"
#include "corvane/text/text_tokens.h"

namespace corvane {
namespace {

namespace uc = base::unicode;

bool is_break(char32_t c) { return c == U'\r' || c == U'\n'; }
bool is_blank(char32_t c) { return c == U' ' || c == U'\t'; }
bool is_end_mark(char32_t c) { return std::u32string_view(U".,;:!?").find(c) != std::u32string_view::npos; }

// Takes the positions in [offset, offset + length) and makes them relative to the line: {3, 9}
// with offset 7 and length 5 gives {2}.
std::set<std::int64_t> positions_in_line(const std::set<std::int64_t>& positions, std::int64_t offset,
                                         std::int64_t length) {
  std::set<std::int64_t> out;
  for (auto it = positions.lower_bound(offset); it != positions.end() && *it < offset + length; ++it) {
    out.insert(*it - offset);
  }
  return out;
}

}  // namespace

std::vector<std::u32string> split_lines_keeping_breaks(std::u32string_view text) {
  std::vector<std::u32string> parts;
  std::size_t line_start = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    if (!is_break(text[i])) {
      ++i;
      continue;
    }
    // The run takes the blanks before it, its breaks and the blanks after.
    std::size_t run_start = i;
    while (run_start > line_start && is_blank(text[run_start - 1])) --run_start;
    std::size_t run_end = i;
    while (run_end < text.size() && is_break(text[run_end])) ++run_end;
    while (run_end < text.size() && is_blank(text[run_end])) ++run_end;
    // Blanks between two breaks end the run, so "a\n \nb" splits into "a", "\n ", "", "\n", "b",
    // with an empty line in the middle, while "a\n\nb" has a single run.
    parts.emplace_back(text.substr(line_start, run_start - line_start));
    parts.emplace_back(text.substr(run_start, run_end - run_start));
    line_start = run_end;
    i = run_end;
  }
  // Added even when empty, which keeps the count odd: "a\n" gives "a", "\n", "".
  parts.emplace_back(text.substr(line_start));
  return parts;
}

std::u32string end_mark_run(std::u32string_view text) {
  const std::u32string_view body = uc::rstrip(text);
  std::size_t start = body.size();
  while (start > 0 && is_end_mark(body[start - 1])) --start;
  return std::u32string(body.substr(start));
}

std::optional<std::u32string> keep_sent_line_breaks(std::u32string_view sent, std::u32string_view reply) {
  const std::vector<std::u32string> sent_parts = split_lines_keeping_breaks(sent);
  // Compares the number of parts, not the breaks themselves, so a reply with "\n" where "\r\n" was
  // sent passes unchanged.
  if (split_lines_keeping_breaks(reply).size() == sent_parts.size()) return std::u32string(reply);
  std::size_t total = 0;
  std::vector<std::size_t> counts;
  for (std::size_t i = 0; i < sent_parts.size(); i += 2) {
    counts.push_back(count_words(sent_parts[i]));
    total += counts.back();
  }
  const std::vector<std::u32string> reply_words = whitespace_words(reply);
  // Only the total is checked, not the words. Sent "one two\nthree" has counts 2 and 1, so the
  // reply "One two three." becomes "One two\nthree."; a reply of four words is refused. The match
  // also keeps cursor within the reply's words.
  if (reply_words.size() != total) return std::nullopt;
  std::u32string out;
  std::size_t cursor = 0;
  for (std::size_t line = 0; line < counts.size(); ++line) {
    for (std::size_t k = 0; k < counts[line]; ++k) {
      if (k > 0) out += U' ';
      out += reply_words[cursor++];
    }
    if (2 * line + 1 < sent_parts.size()) out += sent_parts[2 * line + 1];
  }
  return out;
}

std::u32string keep_sent_end_marks_on_one_line(std::u32string_view sent, std::u32string_view reply,
                                               const std::set<std::int64_t>& spoken_positions) {
  const std::u32string_view body = uc::rstrip(reply);
  const std::u32string reply_marks = end_mark_run(body);
  const std::u32string sent_marks = end_mark_run(sent);
  if (reply_marks == sent_marks) return std::u32string(reply);
  const std::size_t marks_start = body.size() - reply_marks.size();
  // Widens the tail over closing quotes and the marks before them, so a spoken quote there counts
  // as well. In the reply say "yes". the marks start at 9 but the tail at 8, and a spoken position
  // 8 leaves the reply as it is.
  std::size_t tail_start = marks_start;
  while (tail_start > 0 && (is_end_mark(body[tail_start - 1]) || body[tail_start - 1] == U'"')) --tail_start;
  const auto spoken = spoken_positions.lower_bound(static_cast<std::int64_t>(tail_start));
  if (spoken != spoken_positions.end() && *spoken < static_cast<std::int64_t>(body.size())) {
    return std::u32string(reply);
  }
  // Sent "hello there" with reply "Hello there." gives "Hello there". The reply's own trailing
  // whitespace, cut off for the comparison, is put back after the marks.
  std::u32string out(body.substr(0, marks_start));
  out += sent_marks;
  out += reply.substr(body.size());
  return out;
}

std::u32string keep_sent_end_marks(std::u32string_view sent, std::u32string_view reply,
                                   const std::set<std::int64_t>& spoken_positions) {
  const std::vector<std::u32string> sent_parts = split_lines_keeping_breaks(sent);
  const std::vector<std::u32string> reply_parts = split_lines_keeping_breaks(reply);
  // Lines can be paired only when both splits have the same size; otherwise just the end of the
  // whole text is restored.
  if (sent_parts.size() == 1 || reply_parts.size() != sent_parts.size()) {
    return keep_sent_end_marks_on_one_line(sent, reply, spoken_positions);
  }
  std::u32string out;
  std::int64_t offset = 0;
  for (std::size_t i = 0; i < reply_parts.size(); ++i) {
    const auto length = static_cast<std::int64_t>(reply_parts[i].size());
    if (i % 2 == 1) {
      out += reply_parts[i];
    } else {
      out += keep_sent_end_marks_on_one_line(sent_parts[i], reply_parts[i],
                                             positions_in_line(spoken_positions, offset, length));
    }
    // Advances over break runs as well as lines, because the spoken positions index the whole
    // reply.
    offset += length;
  }
  return out;
}

}  // namespace corvane
