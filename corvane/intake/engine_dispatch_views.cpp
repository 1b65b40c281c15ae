/*
 * Adapts the boundary detector and the pending-buffer manager to the narrow interfaces that the
 * timers and the commit path work with. The two query adapters keep no copy of what they read:
 * each call goes back to the detector or the manager, so an answer reflects the state at that
 * moment. The commit source also changes state: it applies staged list commands to the list
 * tracker, has the manager build the commit, and resets or reseeds the buffer. A commit has to be
 * built before the reset, because its text, age and stamps all come from the buffer.
 */
#include "corvane/intake/engine_dispatch_views.h"

#include "base/unicode.h"
#include "corvane/commands/list_context.h"

namespace corvane {

namespace uc = base::unicode;

// Copies field by field into a plain value, so a later configuration change shows only in the next
// call's result. A field added to DispatchSettings also needs a line here; without one it silently
// keeps the struct's default.
DispatchSettings dispatch_settings_from(const BoundaryConfig& config) {
  DispatchSettings s;
  s.pause_dispatch_debounce_ms = config.pause_dispatch_debounce_ms;
  s.pause_token_stable_ms = config.pause_token_stable_ms;
  s.in_word_continuation_hold_ms = config.in_word_continuation_hold_ms;
  s.min_pause_commit_age_ms = config.min_pause_commit_age_ms;
  s.command_hold_ms = config.command_hold_ms;
  s.command_starter_phrase_hold_ms = config.command_starter_phrase_hold_ms;
  s.unit_hold_ms = config.unit_hold_ms;
  s.digit_slash_hold_ms = config.digit_slash_hold_ms;
  s.hard_pause_fragment_grace_ms = config.hard_pause_fragment_grace_ms;
  s.pending_stable_ms = config.pending_stable_ms;
  s.soft_punct_hold_ms = config.soft_punct_hold_ms;
  s.soft_punct_speaking_confirmation_ms = config.soft_punct_speaking_confirmation_ms;
  s.soft_punct_continuation_hold_ms = config.soft_punct_continuation_hold_ms;
  s.soft_punct_min_words = config.soft_punct_min_words;
  s.soft_punct_fire_during_speech_min_words = config.soft_punct_fire_during_speech_min_words;
  s.max_age_speaking_overrun_ms = config.max_age_speaking_overrun_ms;
  s.max_age_fragment_grace_ms = config.max_age_fragment_grace_ms;
  return s;
}

// ---------------------------------------------------------------------------
// DetectorBoundaryQueries

DispatchSettings DetectorBoundaryQueries::settings() const { return dispatch_settings_from(detector_.config()); }

bool DetectorBoundaryQueries::matches_complete_command(std::u32string_view text) const {
  return detector_.matches_complete_command(text);
}

bool DetectorBoundaryQueries::is_any_hold_active_for(std::u32string_view text) const {
  return detector_.is_any_hold_active_for(text);
}

bool DetectorBoundaryQueries::is_command_hold_active_for(std::u32string_view text) const {
  return detector_.is_command_hold_active_for(text);
}

bool DetectorBoundaryQueries::is_unit_hold_active_for(std::u32string_view text) const {
  return detector_.is_unit_hold_active_for(text);
}

bool DetectorBoundaryQueries::matches_command_prefix(std::u32string_view text) const {
  return detector_.command_prefix_matcher().matches_prefix(text);
}

// Asked of the class rather than of the held detector, so the answer takes no hold state from that
// instance.
bool DetectorBoundaryQueries::should_defer_dispatch_for_fragment(std::u32string_view text) const {
  return CommitBoundaryDetector::should_defer_dispatch_for_fragment(text);
}

bool DetectorBoundaryQueries::has_unclosed_brackets(std::u32string_view text) const {
  return CommitBoundaryDetector::has_unclosed_brackets(text);
}

bool DetectorBoundaryQueries::can_stream_commit_on_word_count(std::int64_t approx_word_count,
                                                              std::u32string_view pending_text) const {
  return detector_.can_stream_commit_on_word_count(approx_word_count, pending_text);
}

bool DetectorBoundaryQueries::is_soft_punct_eligible(std::u32string_view formatted_text,
                                                     std::int64_t approx_word_count, bool is_speaking,
                                                     std::u32string_view raw_text) const {
  return detector_.is_soft_punct_eligible(formatted_text, approx_word_count, is_speaking, raw_text);
}

// ---------------------------------------------------------------------------
// ManagerPendingView

std::u32string ManagerPendingView::raw_text() const { return manager_.pending().raw_text; }

std::optional<std::u32string> ManagerPendingView::regex_text() const {
  const PendingBuffer& buffer = manager_.pending();
  // None needs both conditions. A buffer formatted to nothing returns an empty string, and text
  // that is present without the formatted flag is still returned.
  if (!buffer.formatted && buffer.regex_text.empty()) return std::nullopt;
  return buffer.regex_text;
}

std::int64_t ManagerPendingView::approx_word_count() const { return manager_.pending().approx_word_count; }

bool ManagerPendingView::last_append_was_continuation() const {
  return manager_.pending().last_append_was_continuation;
}

bool ManagerPendingView::eligible_boundary() const { return manager_.pending().eligible_boundary; }

std::optional<BoundaryKind> ManagerPendingView::last_boundary_kind() const {
  return manager_.pending().last_boundary_kind;
}

std::u32string ManagerPendingView::format_plain(std::u32string_view text, std::string_view source) const {
  return manager_.format_plain(text, source);
}

// ---------------------------------------------------------------------------
// ManagerCommitSource

std::u32string ManagerCommitSource::pending_raw_text() const { return manager_.pending().raw_text; }

bool ManagerCommitSource::pending_at_turn_end() const { return manager_.pending().at_turn_end; }

// Mutates the buffer and the list tracker as well as building: staged list commands are used up
// here, so a second call finds none to apply.
InjectCommit ManagerCommitSource::build_commit(std::optional<BoundaryKind> kind) {
  // The age and the append stamp are read before the steps below touch the manager, so the commit
  // describes the buffer as it stood at dispatch.
  const std::int64_t age_ms = manager_.age_ms();
  const std::int64_t last_append_ts_ms = manager_.pending().last_append_ts_ms;
  // The staged commands' breaks index the text the commit is built from.
  std::u32string listed_text = manager_.pending().regex_text;
  // Has to run before the manager builds the commit: a lone command leaves its marker in the
  // tracker for the list prefix, and the command flag is set on the buffer here.
  std::vector<ListMarker> markers = apply_staged_list_actions();
  InjectCommit commit = manager_.build_commit(manager_.pending().session_id, kind);
  commit.buffer_age_ms_at_dispatch = age_ms;
  commit.last_token_ts_ms = last_append_ts_ms;
  // Markers and the text their breaks index travel together; with no markers, both fields stay as
  // the manager built them.
  if (!markers.empty()) {
    commit.list_markers = std::move(markers);
    commit.list_markers_text = std::move(listed_text);
  }
  return commit;
}

std::vector<ListMarker> ManagerCommitSource::apply_staged_list_actions() {
  PendingBuffer& pending = manager_.pending();
  // Without a tracker the staged actions stay in the buffer and the command flag is left alone.
  if (lists_.tracker == nullptr || pending.pending_list_actions.empty()) return {};
  const std::u32string text_before = lists_.text_before ? lists_.text_before() : std::u32string();
  // Several commands in one commit each render their marker at their own
  // line break, so each marker is taken as its command makes it; a single
  // command leaves its marker pending for the commit's list prefix.
  const std::vector<std::string>& staged = pending.pending_list_actions;
  // Two actions with two breaks are placed separately. One action, or two actions with a single
  // break, gives no markers, and whatever prefix results stays in the tracker.
  const bool placed = staged.size() > 1 && pending.pending_list_breaks.size() == staged.size();
  std::vector<ListMarker> markers;
  for (std::size_t i = 0; i < staged.size(); ++i) {
    const bool applied = apply_staged_list_action(*lists_.tracker, text_before, staged[i]);
    // The prefix is consumed before the next command runs, so each marker belongs to its own
    // command. A command that did not apply still adds an empty marker, which keeps its break in
    // the list.
    if (placed) markers.push_back({applied ? lists_.tracker->consume_prefix() : U"", pending.pending_list_breaks[i]});
  }
  // Cleared only after the loop, since `staged` is a reference to this same list.
  pending.pending_list_actions.clear();
  pending.pending_list_breaks.clear();
  // Set whenever actions were staged, even if the tracker applied none of them.
  pending.is_command_produced = true;
  return markers;
}

// Buffer and holds are reset together so that no hold outlives the text it was raised for.
void ManagerCommitSource::reset_buffer_and_holds() {
  manager_.reset();
  detector_.reset_all_holds();
}

std::pair<std::u32string, std::u32string> ManagerCommitSource::split_at_last_punctuation(
    std::u32string_view text) const {
  return CommitBoundaryDetector::split_at_last_punctuation(text);
}

// Unlike the punctuation split, this one goes through the held detector instance.
std::pair<std::u32string, std::u32string> ManagerCommitSource::split_at_word_boundary(
    std::u32string_view text) const {
  return detector_.split_at_word_boundary_outside_phrases(text);
}

void ManagerCommitSource::prepare_split_commit(std::u32string_view head) { manager_.prepare_split_commit(head); }

void ManagerCommitSource::seed_held_back(std::u32string_view held_back, bool ends_turn) {
  manager_.seed_held_back(held_back, ends_turn);
}

// Belongs after reset_buffer_and_holds, which would otherwise wipe the mark. Blank held-back text
// leaves the holds untouched; other text is passed on unstripped.
void ManagerCommitSource::restamp_starter_hold_for_held_back(std::u32string_view held_back) {
  if (uc::strip(held_back).empty()) return;
  detector_.maybe_mark_command_starter(held_back);
}

}  // namespace corvane
