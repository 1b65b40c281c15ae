/*
 * Rebuilds the text of a field from a stream of commits and reconciles. A commit either runs an
 * app action or is appended to the text, and the characters it changed are then booked to its turn
 * as a range. A reconcile takes that range out of the map, has a replacement planned for it, and
 * writes the result in place while shifting the ranges behind it. Turns that were sealed or
 * replaced are remembered as closed, and their later commits are dropped. Ranges are offsets into
 * the UTF-32 text; UTF-8 is used only at the edges.
 */
#include "corvane/tools/app/typed_text.h"

#include <algorithm>
#include <utility>
#include <variant>

#include "base/json.h"
#include "base/utf.h"
#include "corvane/commands/processor.h"
#include "corvane/tools/app/turn_merge_plan.h"
#include "corvane/turns/injected_commits.h"

namespace corvane::tools {

namespace {

bool is_blank(char32_t c) { return c == U' ' || c == U'\t'; }

std::u32string_view without_leading_blanks(std::u32string_view text) {
  std::size_t i = 0;
  while (i < text.size() && is_blank(text[i])) ++i;
  return text.substr(i);
}

// At the field's start, a line's start or after a blank the app types a
// commit without its leading blanks.
bool at_word_start(std::u32string_view before) {
  return before.empty() || before.back() == U'\n' || is_blank(before.back());
}

const base::Json* field(const base::Json& json, const char* key) {
  const auto found = json.find(key);
  return found == json.end() ? nullptr : &*found;
}

std::string text_field(const base::Json& json, const char* key) {
  const base::Json* value = field(json, key);
  return value && value->is_string() ? value->get<std::string>() : std::string();
}

std::optional<std::int64_t> turn_of(const base::Json& json) {
  const base::Json* value = field(json, "turn_order");
  if (!value || !value->is_number_integer()) return std::nullopt;
  return value->get<std::int64_t>();
}

// A commit that does not keep its space as the app applies it: the
// back-delete of a delete_space commit, then flush.
InjectedCommitText as_applied(const base::Json& commit, std::u32string text, std::string_view prefix_action) {
  InjectedCommitText applied{std::move(text)};
  // Set for every action other than keep_space; the back-delete below is added for delete_space
  // alone.
  applied.joins_previous = true;
  if (prefix_action == "delete_space") {
    const base::Json* count = field(commit, "delete_preceding_count");
    if (count && count->is_number_integer()) applied.back_delete_count = count->get<std::int64_t>();
    applied.back_delete_char = base::utf8_to_u32(text_field(commit, "delete_preceding_char"));
  }
  return applied;
}

// The one thing each caret action types here; the others move the caret
// elsewhere in a real field and type nothing into this one.
std::u32string typed_by_action(std::u32string_view phrase) { return phrase == U"next line" ? U"\n" : U""; }

// The index of the first character at which the two texts differ, or the shorter length if there
// is none. Taken between the text before and after a commit, it shows how far back the commit
// reached, deletions included.
std::size_t common_prefix(std::u32string_view a, std::u32string_view b) {
  const auto [left, right] = std::mismatch(a.begin(), a.end(), b.begin(), b.end());
  return static_cast<std::size_t>(left - a.begin());
}

}  // namespace

std::u32string joined_with_normal_spacing(std::u32string_view before, std::u32string_view text) {
  std::u32string joined(before);
  const std::u32string_view typed = at_word_start(before) ? without_leading_blanks(text) : text;
  append_injected_commit(joined, InjectedCommitText{std::u32string(typed)});
  return joined;
}

TypedText::TypedText(std::vector<std::u32string> action_phrases) {
  for (const std::u32string& phrase : action_phrases) {
    // Stored in the same normal form that action_of gives a commit, so that a plain comparison is
    // enough.
    action_phrases_.push_back(commands::CommandProcessor::normalize_spoken(phrase));
  }
}

std::optional<std::u32string> TypedText::action_of(std::u32string_view commit_text) const {
  const std::u32string spoken = commands::CommandProcessor::normalize_spoken(commit_text);
  for (const std::u32string& phrase : action_phrases_) {
    // The normalised phrase is returned, not the commit's own wording, and typed_by_action
    // compares against that form.
    if (phrase == spoken) return phrase;
  }
  return std::nullopt;
}

// Suppose turn 1 holds [0, 6) of "hello " and a commit of turn 2 makes it "hello, so". The texts
// part at 5, so turn 1 is cut to [0, 5) and turn 2 gets [5, 9). Without the cut, a reconcile of
// turn 1 would overwrite a character of turn 2. A commit without a turn cuts the ranges but gets
// none itself.
void TypedText::note_typed(std::optional<std::int64_t> turn_order, std::size_t from) {
  for (auto& [turn, range] : ranges_) {
    if (turn_order && turn == *turn_order) continue;
    range.start = std::min(range.start, from);
    range.end = std::min(range.end, from);
  }
  if (!turn_order) return;
  // try_emplace leaves an existing range as it is, so a turn's later commits extend it and its
  // disqualified flag survives.
  const auto [found, fresh] = ranges_.try_emplace(*turn_order, TurnRange{from, text_.size()});
  if (!fresh) {
    found->second.start = std::min(found->second.start, from);
    found->second.end = text_.size();
  }
}

void TypedText::close(std::int64_t turn_order) {
  ranges_.erase(turn_order);
  closed_.push_back(turn_order);
}

std::string TypedText::apply_commit(const base::Json& commit) {
  const std::optional<std::int64_t> turn = turn_of(commit);
  if (turn && std::find(closed_.begin(), closed_.end(), *turn) != closed_.end()) {
    return "dropped: its turn's reconcile closed it";
  }
  const std::u32string text = base::utf8_to_u32(text_field(commit, "text"));
  // Copied before any change, as the extent of the edit is found by comparing the two texts
  // afterwards.
  const std::u32string before = text_;
  if (const std::optional<std::u32string> action = action_of(text)) {
    // A caret move starts the next line without a blank left behind.
    while (!text_.empty() && is_blank(text_.back())) text_.pop_back();
    const std::u32string typed = typed_by_action(*action);
    text_ += typed;
    // Runs first because it creates the turn's range with its true offsets; the flag below is then
    // set on that entry.
    note_typed(turn, common_prefix(before, text_));
    // A line break is part of the turn's text; any other action is not
    // something a reconcile may write over.
    if (turn && typed.empty()) ranges_[*turn].disqualified = true;
    return "app action: " + base::u32_to_utf8(*action);
  }
  std::string prefix_action = text_field(commit, "prefix_action");
  // A prefix_action that is absent or not a string reads as empty and counts as keep_space.
  if (prefix_action.empty()) prefix_action = "keep_space";
  if (prefix_action == "keep_space") {
    text_ = joined_with_normal_spacing(text_, text);
  } else {
    append_injected_commit(text_, as_applied(commit, std::u32string(without_leading_blanks(text)), prefix_action));
  }
  note_typed(turn, common_prefix(before, text_));
  return "typed";
}

// The checks run in a fixed order: no_change seals a turn even if it ran an app action or has no
// range, and the text is looked at only after that. Apart from a seal, only a reconcile whose plan
// was accepted closes the turn.
ReconcileOutcome TypedText::apply_reconcile(const base::Json& reconcile) {
  const std::optional<std::int64_t> turn = turn_of(reconcile);
  if (!turn) return {"not applied: no turn order"};
  const base::Json* words_only = field(reconcile, "words_only");
  if (words_only && words_only->is_boolean() && words_only->get<bool>()) {
    // Returns before the range is touched, with the flag that tells the caller this client cannot
    // carry it out.
    return {"not applied: a words-only reconcile is not supported here", true};
  }
  const base::Json* no_change = field(reconcile, "no_change");
  if (no_change && no_change->is_boolean() && no_change->get<bool>()) {
    close(*turn);
    return {"sealed: no change"};
  }
  const auto found = ranges_.find(*turn);
  if (found != ranges_.end() && found->second.disqualified) {
    // The range goes but the turn is not closed, so a later commit of it is typed and starts a new
    // range.
    ranges_.erase(found);
    return {"skipped: the turn ran an app action; its text stays"};
  }
  const base::Json* final_text = field(reconcile, "text");
  if (!final_text || !final_text->is_string()) {
    if (found != ranges_.end()) ranges_.erase(found);
    return {"not applied: the text is not a string"};
  }
  if (found == ranges_.end()) return {"skipped: no commits typed for the turn"};
  // Copied because the erase ends the entry's life. Erasing ahead of the plan also means that a
  // refused turn has no range left, and that the shifting loop does not meet this turn.
  const TurnRange range = found->second;
  ranges_.erase(found);
  // Must come before substr, where a start past the end would throw and an end before the start
  // would wrap the unsigned length.
  if (range.start > range.end || range.end > text_.size()) return {"not applied: the turn's range is out of the text"};
  const std::u32string live = text_.substr(range.start, range.end - range.start);
  const std::u32string final32 = base::utf8_to_u32(final_text->get<std::string>());
  const auto planned = plan_full_turn_replacement(live, final32);
  if (const Refusal* refusal = std::get_if<Refusal>(&planned)) {
    return {"refused (" + refusal->code + "): " + anchor_stats_for(live, final32).as_text()};
  }
  const std::u32string& replacement = std::get<std::u32string>(planned);
  // Closed even when the plan equals the live text, since the turn has had its final.
  close(*turn);
  if (replacement == live) return {"no change to make"};
  text_.replace(range.start, live.size(), replacement);
  // Ranges of turns after this one move with the text.
  for (auto& [other, other_range] : ranges_) {
    // If [0, 5) is replaced by 8 characters, a range of [5, 9) becomes [8, 12). The old length is
    // subtracted first, which cannot wrap because these offsets are at least range.end. Ranges
    // that start earlier keep their offsets.
    if (other_range.start >= range.end) {
      other_range.start = other_range.start - live.size() + replacement.size();
      other_range.end = other_range.end - live.size() + replacement.size();
    }
  }
  // Going through Json puts both texts in quotes and escapes line breaks, so the outcome stays on
  // one line.
  return {"applied: " + base::Json(base::u32_to_utf8(live)).dump() + " -> " +
          base::Json(base::u32_to_utf8(replacement)).dump()};
}

std::string TypedText::text() const { return base::u32_to_utf8(text_); }

}  // namespace corvane::tools
