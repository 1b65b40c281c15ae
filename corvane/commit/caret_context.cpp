/*
 * Builds the text around the caret that a commit is formatted against, by replaying recorded
 * injections on top of the last reading. update_caret stores a trimmed reading and drops bridge
 * entries through retire_through; the two record methods append entries, and context_for_commit
 * and with_bridge read them back through append_bridge. One non-recursive mutex guards the mutable
 * state, so the private helpers take no lock and a public method must not call another while
 * holding it. The clock runs under that lock too and must not call back into the tracker.
 */
#include "corvane/commit/caret_context.h"

#include <algorithm>
#include <chrono>
#include <utility>

#include "base/unicode.h"

namespace corvane {
namespace {

namespace uc = base::unicode;

// Drops a CR only when an LF follows it directly: "a\r\nb" becomes "a\nb", while a lone CR stays.
std::u32string without_crlf(std::u32string_view text) {
  std::u32string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == U'\r' && i + 1 < text.size() && text[i + 1] == U'\n') continue;
    out += text[i];
  }
  return out;
}

double monotonic_seconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

bool ends_in_whitespace(std::u32string_view text) { return !text.empty() && uc::is_whitespace(text.back()); }
bool starts_with_whitespace(std::u32string_view text) { return !text.empty() && uc::is_whitespace(text.front()); }

}  // namespace

void replay_back_delete(std::u32string& typed, std::int64_t count, std::u32string_view targeted_char) {
  // A negative count has to stop here: cast to size_t below, it would turn huge and erase all of
  // `typed`.
  if (count <= 0) return;
  if (!targeted_char.empty() && !typed.ends_with(targeted_char)) return;
  typed.resize(typed.size() - std::min(static_cast<std::size_t>(count), typed.size()));
}

bool same_caret_text(std::u32string_view previous, std::u32string_view current) {
  if (previous == current) return true;
  return without_crlf(previous) == without_crlf(current);
}

std::string classify_boundary(std::u32string_view text_before, std::u32string_view text_after,
                              std::u32string_view last_injected) {
  if (uc::strip(text_before).empty() && uc::strip(text_after).empty()) return std::string(BOUNDARY_UNKNOWN);
  if (!uc::strip(text_after).empty()) return std::string(BOUNDARY_AMBIGUOUS);
  if (uc::strip(last_injected).empty()) return std::string(BOUNDARY_AMBIGUOUS);
  const std::u32string tail = normalized_for_tail_match(tail_words(last_injected, OWN_TAIL_MATCH_WORDS));
  // The emptiness test matters because every string ends with the empty one: a last injection that
  // normalizes to nothing would otherwise count as our own tail.
  if (!tail.empty() && normalized_for_tail_match(text_before).ends_with(tail)) {
    return std::string(BOUNDARY_OWN_TAIL);
  }
  return std::string(BOUNDARY_AMBIGUOUS);
}

CaretContextTracker::CaretContextTracker(std::optional<int> max_words_before, std::optional<int> max_words_after,
                                         Clock now)
    : now_(now ? std::move(now) : Clock(monotonic_seconds)),
      max_before_(max_words_before ? *max_words_before : env_int(ENV_MAX_WORDS_BEFORE, DEFAULT_MAX_WORDS_BEFORE)),
      max_after_(max_words_after ? *max_words_after : env_int(ENV_MAX_WORDS_AFTER, DEFAULT_MAX_WORDS_AFTER)) {}

void CaretContextTracker::update_caret(std::u32string_view text_before, std::u32string_view text_after,
                                       std::string_view field_key, std::string_view observed_after_commit_id) {
  const std::lock_guard lock(mutex_);
  // This and the snapshot comparison need the old state, so they come before the assignments. An
  // empty `field_key` is no field change and keeps the stored key.
  const bool field_changed = !field_key.empty() && field_key != field_key_;
  std::u32string next_before = tail_words(text_before, max_before_);
  std::u32string next_after = head_words(text_after, max_after_);
  const bool same_snapshot = same_caret_text(caret_before_, next_before) && same_caret_text(caret_after_, next_after);
  caret_before_ = std::move(next_before);
  caret_after_ = std::move(next_after);
  caret_at_ = now_();
  if (!field_key.empty()) field_key_ = field_key;
  if (field_changed) {
    retire_through({});
    last_injected_.clear();
    return;
  }
  // A repeated reading that acknowledges nothing new retires nothing. With "Hi" acknowledged as c1
  // and c2 pending, a second "Hi" with c1 or no id keeps c2; a changed text without an id clears
  // the whole bridge.
  const bool repeats = observed_after_commit_id.empty() || observed_after_commit_id == last_acknowledged_id_;
  if (!(same_snapshot && repeats)) retire_through(observed_after_commit_id);
}

// Erases up to and including `commit_id`: with c1, c2 and c3 pending, c2 leaves c3. An empty or
// unknown id empties the bridge and forgets the last acknowledged id.
void CaretContextTracker::retire_through(std::string_view commit_id) {
  if (!commit_id.empty()) {
    const auto found = std::find_if(bridge_.begin(), bridge_.end(),
                                    [&](const PendingInjection& entry) { return entry.commit_id == commit_id; });
    if (found != bridge_.end()) {
      bridge_.erase(bridge_.begin(), std::next(found));
      last_acknowledged_id_ = commit_id;
      return;
    }
  }
  bridge_.clear();
  last_acknowledged_id_.clear();
}

void CaretContextTracker::record_injected(std::u32string_view text, std::string_view commit_id,
                                          const InjectedJoin& join) {
  const std::u32string_view stripped = uc::strip(text);
  if (stripped.empty()) return;
  const std::lock_guard lock(mutex_);
  last_injected_ = stripped;
  if (!caret_at_) return;
  bridge_.push_back(PendingInjection{std::string(commit_id), std::u32string(stripped), join, now_()});
  while (bridge_.size() > MAX_BRIDGE_ENTRIES) bridge_.pop_front();
}

void CaretContextTracker::record_carried_out(std::u32string_view typed, std::string_view commit_id) {
  const std::lock_guard lock(mutex_);
  // While this is empty, classify_boundary cannot answer "own_tail"; the next record_injected with
  // text sets it again.
  last_injected_.clear();
  if (!caret_at_) return;
  bridge_.push_back(PendingInjection{std::string(commit_id), std::u32string(typed), InjectedJoin{.flush = true}, now_()});
  while (bridge_.size() > MAX_BRIDGE_ENTRIES) bridge_.pop_front();
}

void CaretContextTracker::clear() {
  const std::lock_guard lock(mutex_);
  caret_before_.clear();
  caret_after_.clear();
  field_key_.clear();
  caret_at_.reset();
  retire_through({});
  last_injected_.clear();
}

void CaretContextTracker::clear_session_injections() {
  // The reading keeps its age and field key, so the next commit can still get a context from it.
  const std::lock_guard lock(mutex_);
  retire_through({});
  last_injected_.clear();
}

bool CaretContextTracker::append_bridge(std::u32string& text, double now) const {
  // Each fresh entry as the app typed it: its back-delete replayed, then
  // flush or after one space.
  bool bridged = false;
  for (const PendingInjection& entry : bridge_) {
    // An entry can go stale under a fresh reading, because a repeated reading renews caret_at_ but
    // not recorded_at.
    if (now - entry.recorded_at > STALE_CARET_AFTER_S) continue;
    bridged = true;
    replay_back_delete(text, entry.join.back_delete_count, entry.join.back_delete_char);
    // Decided on what the back-delete left. "Done." with a one-character delete and a flush ",
    // then" gives "Done, then"; "Hi" and a non-flush "there" give "Hi there".
    if (!entry.join.flush && !text.empty() && !ends_in_whitespace(text) && !starts_with_whitespace(entry.text)) {
      text += U' ';
    }
    text += entry.text;
  }
  return bridged;
}

// Applies neither the reading's age limit nor the word limit; only the age of each entry counts.
std::u32string CaretContextTracker::with_bridge(std::u32string_view text) const {
  std::u32string joined(text);
  const std::lock_guard lock(mutex_);
  append_bridge(joined, now_());
  return joined;
}

InjectionContext CaretContextTracker::context_for_commit() const {
  std::u32string before;
  std::u32string after;
  std::string boundary;
  bool bridged = false;
  {
    const std::lock_guard lock(mutex_);
    const double now = now_();
    if (!caret_at_ || now - *caret_at_ > STALE_CARET_AFTER_S) return {};
    std::u32string joined = caret_before_;
    bridged = append_bridge(joined, now);
    // The bridge can push the text past the word limit, so it is trimmed again. The boundary is
    // judged on this joined text, so an injection that no reading shows yet can still be
    // recognized as our own tail.
    before = tail_words(joined, max_before_);
    after = caret_after_;
    boundary = classify_boundary(before, after, last_injected_);
  }
  if (before.empty() && after.empty()) return InjectionContext({}, {}, "caret", std::string(BOUNDARY_UNKNOWN));
  return InjectionContext(std::move(before), std::move(after), bridged ? "mixed" : "caret", std::move(boundary));
}

}  // namespace corvane
