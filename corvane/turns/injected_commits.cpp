/*
 * Keeps the injected commits of each turn and rebuilds the text they left on screen. Commits are
 * filed under their turn as they are recorded, and taking a turn removes them under the lock but
 * joins them after its release. The join works from left to right: each commit first replays its
 * back-delete, then settles marks that meet at the seam, then gets a space if it needs one. That
 * order matters, since each step examines the end of the text left by the step before.
 */
#include "corvane/turns/injected_commits.h"

#include "base/unicode.h"

namespace corvane {
namespace {

namespace u = base::unicode;

// A commit opening with one of these attaches to the previous word.
constexpr std::u32string_view ATTACHING_LEAD = U".,;:!?)]}%/-\u00B0";
// Joined text ending with one of these takes the next commit flush.
constexpr std::u32string_view NO_SPACE_AFTER_TAIL = U"([{/-\u2014";
constexpr std::u32string_view QUOTE_LEAD = U"\"'";
// Marks that resolve against each other at a seam.
constexpr std::u32string_view CONFLICT_MARKS = U".,;:!?";
constexpr std::u32string_view OPENING_BRACKETS = U"([{";
// The recogniser's pause marks, dropped in front of an opening group.
constexpr std::u32string_view PAUSE_MARKS = U",;";

bool in(std::u32string_view set, char32_t c) { return set.find(c) != std::u32string_view::npos; }

// The expected character limits the removal to one, whatever the count: "done." with a count of 3
// becomes "done" when "." is expected, but "do" when the removal is blind.
std::u32string replay_back_delete(std::u32string joined, const InjectedCommitText& commit) {
  if (commit.back_delete_count <= 0 || joined.empty()) return joined;
  if (!commit.back_delete_char.empty()) {
    if (joined.ends_with(commit.back_delete_char)) joined.pop_back();
    return joined;
  }
  // A span past this turn's text reaches the previous turn's, which is not
  // this turn's to lose.
  const auto count = static_cast<std::uint64_t>(commit.back_delete_count);
  if (count >= joined.size()) return {};
  joined.resize(joined.size() - static_cast<std::size_t>(count));
  return joined;
}

// A bracket, or a quote that hugs its word.
bool opens_a_group(std::u32string_view lead) {
  if (lead.empty()) return false;
  if (in(OPENING_BRACKETS, lead[0])) return true;
  // The letter or digit after the quote tells an opening quote from a closing one, so a lone quote
  // does not cost the text its pause mark.
  return in(QUOTE_LEAD, lead[0]) && lead.size() > 1 && u::is_alnum(lead[1]);
}

// A quote set off from the word before it, or after an opening bracket.
bool ends_with_opening_quote(std::u32string_view text) {
  if (text.empty() || !in(QUOTE_LEAD, text.back())) return false;
  if (text.size() == 1) return true;
  const char32_t before = text[text.size() - 2];
  return u::is_whitespace(before) || in(OPENING_BRACKETS, before);
}

// The commit must have text, because its first character is read unconditionally. The empty test
// on the joined text must come before the reads of its last character. After "total", "(sum" gets
// a space and ")" does not.
bool joins_flush(std::u32string_view joined, const InjectedCommitText& commit) {
  const char32_t first = commit.text.front();
  return commit.joins_previous || joined.empty() || u::is_whitespace(joined.back()) || u::is_whitespace(first) ||
         in(ATTACHING_LEAD, first) || in(QUOTE_LEAD, first) || in(NO_SPACE_AFTER_TAIL, joined.back()) ||
         ends_with_opening_quote(joined);
}

}  // namespace

void append_injected_commit(std::u32string& joined, const InjectedCommitText& commit) {
  if (commit.text.empty()) return;
  joined = replay_back_delete(std::move(joined), commit);
  // Nothing precedes the commit, or its back-delete removed it all, so there is no seam and the
  // text goes in unchanged, leading white space included.
  if (joined.empty()) {
    joined = commit.text;
    return;
  }
  const std::u32string_view lead = u::lstrip(commit.text);
  if (opens_a_group(lead)) {
    const std::u32string_view trimmed = u::rstrip(joined);
    // The shorter size drops the mark and any white space after it: "yes, " followed by "(no" is
    // cut to "yes" and ends as "yes (no".
    if (!trimmed.empty() && in(PAUSE_MARKS, trimmed.back())) joined.resize(trimmed.size() - 1);
  }
  if (!lead.empty() && in(CONFLICT_MARKS, lead[0])) {
    const std::u32string trailing(u::rstrip(joined));
    if (!trailing.empty() && in(CONFLICT_MARKS, trailing.back())) {
      // A repeated mark is kept once: "wait." followed by ". Then" gives "wait. Then". If nothing
      // but the mark arrives, the joined text stays as it is.
      if (trailing.back() == lead[0]) {
        const std::u32string_view rest = lead.substr(1);
        if (u::strip(rest).empty()) return;
        joined = trailing + (u::is_whitespace(rest[0]) ? U"" : U" ") + std::u32string(rest);
      } else {
        // Of two different marks the incoming one wins: "wait," followed by ". So" gives "wait.
        // So".
        joined = trailing.substr(0, trailing.size() - 1) + std::u32string(lead);
      }
      return;
    }
  }
  if (!joins_flush(joined, commit)) joined += U' ';
  joined += commit.text;
}

std::u32string join_injected_commits(std::span<const InjectedCommitText> commits) {
  std::u32string joined;
  for (const InjectedCommitText& commit : commits) append_injected_commit(joined, commit);
  return joined;
}

void TurnInjectedTexts::record(std::optional<std::int64_t> turn_order, std::u32string_view text,
                               std::int64_t back_delete_count, std::u32string_view back_delete_char,
                               bool joins_previous) {
  if (!turn_order || text.empty()) return;
  const std::lock_guard lock(mutex_);
  if (!turns_.empty()) {
    // With 9 the highest turn held, a record for turn 4 is 5 below and is added, while one for
    // turn 3 is 6 below and empties the ledger.
    const std::int64_t highest = turns_.rbegin()->first;
    // The difference taken unsigned: it cannot overflow.
    if (*turn_order < highest &&
        static_cast<std::uint64_t>(highest) - static_cast<std::uint64_t>(*turn_order) > RESTART_GAP) {
      turns_.clear();
    }
  }
  // Commits stay in the order they were recorded, which the join depends on, as each back-delete
  // applies to the text built so far.
  turns_[*turn_order].push_back(
      InjectedCommitText{std::u32string(text), back_delete_count, std::u32string(back_delete_char), joins_previous});
  // The map is sorted by turn number, so its front is the lowest: recording turn 12 while 4 to 11
  // are held evicts 4.
  while (turns_.size() > RETENTION) {
    auto lowest = turns_.begin();
    if (lowest->first == *turn_order) break;
    turns_.erase(lowest);
  }
}

std::u32string TurnInjectedTexts::take(std::optional<std::int64_t> turn_order) {
  if (!turn_order) return {};
  std::vector<InjectedCommitText> commits;
  {
    const std::lock_guard lock(mutex_);
    const auto found = turns_.find(*turn_order);
    if (found == turns_.end()) return {};
    commits = std::move(found->second);
    turns_.erase(found);
  }
  return join_injected_commits(commits);
}

bool TurnInjectedTexts::contains(std::int64_t turn_order) const {
  const std::lock_guard lock(mutex_);
  return turns_.contains(turn_order);
}

void TurnInjectedTexts::clear() {
  const std::lock_guard lock(mutex_);
  turns_.clear();
}

}  // namespace corvane
