/*
 * Collects the positions of unspoken marks beside each command mark into one set, then rebuilds
 * the text without them and maps both position sets onto the result. Every decision is made on the
 * original text and its indices, so no removal shifts a position that a later command still has to
 * look at. The character at a command position picks the rule: bracket, "#", joiner or stop mark.
 * A mark that is itself a command position is not removed.
 */
#include "corvane/format/command_punct.h"

#include <vector>

#include "corvane/records/models.h"

namespace corvane {
namespace {

constexpr std::u32string_view kStopMarks = U".,;:!?";
constexpr std::u32string_view kBracketOpeners = U"([{";
constexpr std::u32string_view kBracketClosers = U")]}";

bool one_of(std::u32string_view chars, char32_t c) { return chars.find(c) != std::u32string_view::npos; }
// A line break is no gap, so the searches here do not reach past one.
bool is_gap(char32_t c) { return c == U' ' || c == U'\t'; }
bool is_cmd(const std::set<std::int64_t>& positions, std::size_t i) {
  return positions.contains(static_cast<std::int64_t>(i));
}

// The gap and the unspoken stop marks on one side of `cp` (`step` -1 or +1):
// the marks always go, the gap only when a mark went and `keep_gap` is false.
void strip_side(std::u32string_view text, std::size_t cp, int step, bool keep_gap,
                const std::set<std::int64_t>& cmd_positions, std::set<std::int64_t>& to_remove) {
  // Signed, because walking left past position 0 gives -1, which ends the loops below.
  const auto size = static_cast<std::int64_t>(text.size());
  std::vector<std::int64_t> gap;
  std::int64_t i = static_cast<std::int64_t>(cp) + step;
  while (i >= 0 && i < size && is_gap(text[static_cast<std::size_t>(i)])) {
    gap.push_back(i);
    i += step;
  }
  bool found = false;
  while (i >= 0 && i < size && one_of(kStopMarks, text[static_cast<std::size_t>(i)]) &&
         !is_cmd(cmd_positions, static_cast<std::size_t>(i))) {
    to_remove.insert(i);
    found = true;
    i += step;
  }
  // Decided last, since a gap with no mark behind it is ordinary spacing. In "today. ," the comma
  // at 7 finds the gap at 6 and the period at 5, which leaves "today,".
  if (found && !keep_gap) to_remove.insert(gap.begin(), gap.end());
}

}  // namespace

std::size_t unvoiced_punct_run_end(std::u32string_view text, std::size_t start, std::u32string_view marks,
                                   const std::set<std::int64_t>& cmd_positions) {
  std::size_t index = start;
  bool found = false;
  while (index < text.size()) {
    if (is_gap(text[index])) {
      std::size_t after = index;
      while (after < text.size() && is_gap(text[after])) ++after;
      // A gap is crossed only when an unspoken mark follows it, so the space before the next word
      // survives: in "#. , 3" the run from 1 ends at 4, which leaves "# 3".
      if (after < text.size() && one_of(marks, text[after]) && !is_cmd(cmd_positions, after)) {
        index = after;
        continue;
      }
      break;
    }
    if (one_of(marks, text[index]) && !is_cmd(cmd_positions, index)) {
      ++index;
      found = true;
      continue;
    }
    break;
  }
  return found ? index : start;
}

// `command_position` must lie inside `text`, as it is indexed unchecked. Any character that is not
// an opener is searched from leftwards, as a closer.
std::set<std::int64_t> duplicate_bracket_positions(std::u32string_view text, std::size_t command_position,
                                                   const std::set<std::int64_t>& cmd_positions) {
  const char32_t bracket = text[command_position];
  const int step = one_of(kBracketOpeners, bracket) ? 1 : -1;
  const auto size = static_cast<std::int64_t>(text.size());
  std::set<std::int64_t> between;
  std::int64_t i = static_cast<std::int64_t>(command_position) + step;
  while (i >= 0 && i < size && one_of(STT_MARKS_BETWEEN_BRACKETS, text[static_cast<std::size_t>(i)])) {
    // A spoken mark in between cancels the whole removal, including the marks already collected.
    if (cmd_positions.contains(i)) return {};
    between.insert(i);
    i += step;
  }
  // In "(, (2 years" with the command at 0, positions 1 and 2 are collected and 3 holds the same
  // bracket, so "(2 years" remains.
  if (i >= 0 && i < size && text[static_cast<std::size_t>(i)] == bracket && !cmd_positions.contains(i)) {
    between.insert(i);
    return between;
  }
  return {};
}

PunctStripped strip_stt_punct_near_commands(std::u32string_view text, const std::set<std::int64_t>& cmd_positions,
                                            const std::set<std::int64_t>& carried) {
  std::set<std::int64_t> to_remove;
  for (const std::int64_t p : cmd_positions) {
    // Tested before the cast, which would turn a negative position into a huge index.
    if (p < 0 || p >= static_cast<std::int64_t>(text.size())) continue;
    const auto cp = static_cast<std::size_t>(p);
    const char32_t c = text[cp];
    if (one_of(kBracketOpeners, c) || one_of(kBracketClosers, c)) {
      to_remove.merge(duplicate_bracket_positions(text, cp, cmd_positions));
      continue;
    }
    if (one_of(STT_PUNCT_STRIPPED_AFTER_COMMAND_CHARS, c)) {
      const std::size_t end = unvoiced_punct_run_end(text, cp + 1, STT_PUNCT_STRIPPED_AFTER_COMMAND, cmd_positions);
      for (std::size_t i = cp + 1; i < end; ++i) to_remove.insert(static_cast<std::int64_t>(i));
      continue;
    }
    const bool joiner = is_command_joiner_char(c);
    // A command character that is neither joiner nor stop mark leaves its neighbours alone.
    if (!joiner && !one_of(kStopMarks, c)) continue;
    strip_side(text, cp, -1, joiner, cmd_positions, to_remove);
    strip_side(text, cp, +1, joiner, cmd_positions, to_remove);
  }
  if (to_remove.empty()) return {std::u32string(text), cmd_positions, carried};

  PunctStripped result;
  result.text.reserve(text.size());
  // -1 stands for a removed character, so `move` drops a carried position that stood on one.
  std::vector<std::int64_t> old_to_new(text.size(), -1);
  // The positions to remove ascend, as the text is walked.
  auto removed = to_remove.begin();
  for (std::size_t i = 0; i < text.size(); ++i) {
    while (removed != to_remove.end() && *removed < static_cast<std::int64_t>(i)) ++removed;
    if (removed != to_remove.end() && *removed == static_cast<std::int64_t>(i)) continue;
    old_to_new[i] = static_cast<std::int64_t>(result.text.size());
    result.text.push_back(text[i]);
  }
  // Kept positions keep their order, so each lands after the last.
  const auto move = [&](const std::set<std::int64_t>& from, std::set<std::int64_t>& to) {
    for (const std::int64_t p : from) {
      if (p >= 0 && p < static_cast<std::int64_t>(text.size()) && old_to_new[static_cast<std::size_t>(p)] >= 0) {
        to.insert(to.end(), old_to_new[static_cast<std::size_t>(p)]);
      }
    }
  };
  move(cmd_positions, result.command_positions);
  move(carried, result.carried);
  return result;
}

}  // namespace corvane
