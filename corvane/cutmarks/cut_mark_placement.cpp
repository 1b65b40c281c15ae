/*
 * Works out where a cut's mark goes in a text and writes it into a commit. place_cut_mark chooses
 * between the rules for trailing marks and for joiners; each returns an action, the resulting text
 * and, if the mark now stands there, its index. apply_trailing_mark turns that result into a
 * change of the commit. Marks whose positions are listed as spoken are not replaced or removed.
 */
#include "corvane/cutmarks/cut_mark_placement.h"

#include <utility>

#include "base/unicode.h"
#include "corvane/cutmarks/cut_mark_verdict.h"
#include "corvane/records/text_provenance.h"

namespace corvane {
namespace {

namespace uc = base::unicode;

// The text split into its body and the trailing whitespace run.
struct Split {
  // Body and trailing together give back the whole text. Text of nothing but whitespace has an
  // empty body, which the placing functions reject before looking at its last character.
  std::u32string_view body;
  std::u32string_view trailing;
};

Split split_trailing(std::u32string_view text) {
  const std::u32string_view body = uc::rstrip(text);
  return {body, text.substr(body.size())};
}

// Gives -1 for an empty body, so callers test for that first.
std::int64_t tail_index(std::u32string_view body) { return static_cast<std::int64_t>(body.size()) - 1; }

bool spoken_at(const std::set<std::int64_t>& positions, std::int64_t index) { return positions.count(index) != 0; }

// The missing index tells callers that there is no new position to record as spoken.
TrailingMarkPlacement left_alone(std::string_view action, std::u32string_view text) {
  return {std::string(action), std::u32string(text), std::nullopt};
}

TrailingMarkPlacement placed(std::string_view action, std::u32string text, std::int64_t index) {
  return {std::string(action), std::move(text), index};
}

std::u32string joined(std::u32string_view body, std::u32string_view middle, char32_t mark,
                      std::u32string_view trailing) {
  std::u32string out(body);
  out += middle;
  out += mark;
  out += trailing;
  return out;
}

}  // namespace

bool is_placing_action(std::string_view action) {
  return action == ACTION_KEPT || action == ACTION_REPLACED || action == ACTION_INSERTED;
}

// Closing quotes and brackets count as part of the word, so "(ok)" can take a mark after the
// bracket.
bool ends_on_a_word(std::u32string_view body) {
  if (body.empty()) return false;
  const char32_t tail = body.back();
  return uc::is_alnum(tail) || tail == U'\'' || tail == U'"' || tail == U')' || tail == U']';
}

bool joiner_can_follow(std::u32string_view body, const std::set<std::int64_t>& command_positions) {
  if (ends_on_a_word(body)) return true;
  return !body.empty() && is_trailing_mark(body.back()) && spoken_at(command_positions, tail_index(body));
}

TrailingMarkPlacement place_trailing_mark(std::u32string_view text, const std::set<std::int64_t>& command_positions,
                                          char32_t mark) {
  const auto [body, trailing] = split_trailing(text);
  if (body.empty()) return left_alone(ACTION_UNPLACEABLE, text);
  const std::int64_t tail_at = tail_index(body);
  if (is_trailing_mark(body.back())) {
    // Tested before equality, so a voiced mark that equals the shadow's is reported as already
    // voiced, not as kept.
    if (spoken_at(command_positions, tail_at)) return left_alone(ACTION_ALREADY_VOICED, text);
    if (body.back() == mark) return placed(ACTION_KEPT, std::u32string(text), tail_at);
    // One character replaces another, so the length and the later positions stay the same.
    return placed(ACTION_REPLACED, joined(body.substr(0, body.size() - 1), {}, mark, trailing), tail_at);
  }
  if (!ends_on_a_word(body)) return left_alone(ACTION_UNPLACEABLE, text);
  // The mark goes before the trailing whitespace: for "hello \n" its index is 5, and the space and
  // line break each move by one.
  return placed(ACTION_INSERTED, joined(body, {}, mark, trailing), static_cast<std::int64_t>(body.size()));
}

TrailingMarkPlacement place_joiner_mark(std::u32string_view text, const std::set<std::int64_t>& command_positions,
                                        char32_t mark) {
  const auto [whole_body, trailing] = split_trailing(text);
  if (whole_body.empty()) return left_alone(ACTION_UNPLACEABLE, text);
  const std::int64_t tail_at = tail_index(whole_body);
  const bool tail_spoken = spoken_at(command_positions, tail_at);
  if (is_joiner_mark(whole_body.back())) {
    if (tail_spoken) return left_alone(ACTION_ALREADY_VOICED, text);
    if (whole_body.back() == mark) return placed(ACTION_KEPT, std::u32string(text), tail_at);
  }
  // After a line break the joiner opens the new line; the line before it
  // stays as it is.
  if (trailing.find(U'\n') != std::u32string_view::npos) {
    // Added after all the whitespace and without a space of its own, so "one\n" takes the joiner
    // at index 4.
    std::u32string out(text);
    out += mark;
    return placed(ACTION_INSERTED, std::move(out), static_cast<std::int64_t>(text.size()));
  }
  std::u32string_view body = whole_body;
  std::string_view action = ACTION_INSERTED;
  if ((is_trailing_mark(body.back()) || is_joiner_mark(body.back())) && !tail_spoken) {
    // Whitespace before the dropped mark goes too, since joined adds its own single space. An
    // unspoken "." after "well" leaves "well", and the joiner lands at index 5.
    body = uc::rstrip(body.substr(0, body.size() - 1));
    action = ACTION_REPLACED;
  }
  // The original text is returned, with the mark stripped above still in it. This also covers a
  // body that held nothing but that mark.
  if (!joiner_can_follow(body, command_positions)) return left_alone(ACTION_UNPLACEABLE, text);
  return placed(action, joined(body, U" ", mark, trailing), static_cast<std::int64_t>(body.size()) + 1);
}

TrailingMarkPlacement place_cut_mark(std::u32string_view text, const std::set<std::int64_t>& command_positions,
                                     std::u32string_view mark) {
  if (mark.size() == 1 && is_trailing_mark(mark.front())) {
    return place_trailing_mark(text, command_positions, mark.front());
  }
  if (mark.size() == 1 && is_joiner_mark(mark.front())) {
    return place_joiner_mark(text, command_positions, mark.front());
  }
  // Reached for an empty mark, one longer than a single character, or a character of neither kind.
  return left_alone(ACTION_UNPLACEABLE, text);
}

std::string apply_trailing_mark(InjectCommit& commit, std::u32string_view mark) {
  // The spoken positions index the formatted text, so they can be used on the final text only
  // while the two are equal.
  if (!commit.formatted || commit.formatted->text != commit.final_text) return std::string(ACTION_UNPLACEABLE);
  TrailingMarkPlacement placement = place_cut_mark(commit.final_text, commit.formatted->command_positions, mark);
  if (!placement.mark_index) return placement.action;
  // The text stays as it is; only the mark's position becomes spoken, so no rewrite is needed.
  if (placement.action == ACTION_KEPT) {
    commit.formatted->command_positions.insert(*placement.mark_index);
    return placement.action;
  }
  const std::string_view stage = placement.action == ACTION_REPLACED ? "cut_mark_replace" : "cut_mark_insert";
  const std::set<std::int64_t> extra{*placement.mark_index};
  rewrite_commit_text(commit, std::move(placement.text), stage, extra);
  return placement.action;
}

}  // namespace corvane
