/*
 * Rebuilds the text in one left-to-right pass, trimming what is already written before a command
 * quote and skipping or moving what follows it. Each output character is recorded with the input
 * index it came from. That record is turned round at the end to carry the command positions over
 * to the new text.
 */
#include "corvane/format/quote_punctuation.h"

#include <vector>

namespace corvane {
namespace {

bool one_of(std::u32string_view chars, char32_t c) { return chars.find(c) != std::u32string_view::npos; }
bool is_hspace(char32_t c) { return c == U' ' || c == U'\t'; }

}  // namespace

QuoteNormalized normalize_quote_punctuation(std::u32string_view text, const std::set<std::int64_t>& cmd_positions,
                                            const std::set<std::int64_t>& closing_quotes) {
  const auto is_cmd = [&](std::int64_t i) { return cmd_positions.contains(i); };
  const auto size = static_cast<std::int64_t>(text.size());
  const auto at = [&](std::int64_t i) { return text[static_cast<std::size_t>(i)]; };
  bool any_quote = false;
  for (const std::int64_t p : cmd_positions) {
    if (p >= 0 && p < size && at(p) == U'"') {
      any_quote = true;
      break;
    }
  }
  if (!any_quote) return {std::u32string(text), cmd_positions};

  std::u32string out;
  std::vector<std::int64_t> src;  // input index of each emitted character; -1 for an inserted space
  out.reserve(text.size() + 4);
  src.reserve(text.size() + 4);
  const auto emit = [&](char32_t c, std::int64_t from) {
    out.push_back(c);
    src.push_back(from);
  };
  const auto drop_trailing = [&](std::u32string_view chars) {
    // Stops at the first character a command produced, so a spoken comma before a quote survives.
    while (!out.empty() && one_of(chars, out.back()) && !(src.back() >= 0 && is_cmd(src.back()))) {
      out.pop_back();
      src.pop_back();
    }
  };

  std::int64_t index = 0;
  while (index < size) {
    const char32_t c = at(index);
    if (c != U'"' || !is_cmd(index)) {
      emit(c, index++);
      continue;
    }
    // The second of two adjacent command quotes is copied as it is; the opening branch would put a
    // space between them.
    if (index > 0 && at(index - 1) == U'"' && is_cmd(index - 1)) {
      emit(c, index++);
      continue;
    }
    // Spaces go first because they hide the mark: `fizzing, ` loses its space, then its comma.
    drop_trailing(U" \t");
    drop_trailing(QUOTE_ADJACENT_STT_MARKS);
    std::int64_t cursor = index + 1;
    if (!closing_quotes.contains(index)) {
      while (cursor < size &&
             (is_hspace(at(cursor)) || (one_of(QUOTE_ADJACENT_STT_MARKS, at(cursor)) && !is_cmd(cursor)))) {
        ++cursor;
      }
      if (!out.empty() && !one_of(NO_SPACE_BEFORE_OPEN_QUOTE, out.back())) emit(U' ', -1);
      emit(c, index);
      index = cursor;
      continue;
    }
    // A separate cursor, so that the spaces after the quote stay when no mark follows them.
    std::int64_t scan = cursor;
    while (scan < size && is_hspace(at(scan))) ++scan;
    if (scan < size && one_of(MARKS_MOVED_INSIDE_CLOSING_QUOTE, at(scan))) {
      std::int64_t after = scan + 1;
      while (after < size && is_hspace(at(after))) ++after;
      const bool spoken = is_cmd(scan);
      const bool ends_commit = after >= size;
      const bool before_prose = !ends_commit && !one_of(BRACKET_CLOSERS, at(after));
      // A spoken mark is always kept. Otherwise `x", then` gives `x," then`, a final `x".` gives
      // `x."`, and a final comma or a mark before a bracket closer is dropped.
      if (spoken || before_prose || (ends_commit && at(scan) != U',')) emit(at(scan), scan);
      cursor = scan + 1;
    }
    emit(c, index);
    index = cursor;
  }

  QuoteNormalized result;
  result.text = std::move(out);
  // Dropped characters keep -1, so their command positions disappear.
  std::vector<std::int64_t> old_to_new(text.size(), -1);
  for (std::size_t n = 0; n < src.size(); ++n) {
    if (src[n] >= 0) old_to_new[static_cast<std::size_t>(src[n])] = static_cast<std::int64_t>(n);
  }
  for (const std::int64_t p : cmd_positions) {
    if (p >= 0 && p < size && old_to_new[static_cast<std::size_t>(p)] >= 0) {
      // Nearly always after the last (a mark moved inside a quote is the
      // exception), so the end is the hint.
      result.command_positions.insert(result.command_positions.end(), old_to_new[static_cast<std::size_t>(p)]);
    }
  }
  return result;
}

}  // namespace corvane
