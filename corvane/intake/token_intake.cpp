/*
 * Carries each arriving speech token into the pending buffer and settles whether text commits
 * before it, right after it or later. on_token is the entry; through process_token the old buffer
 * is settled, the token is appended, and the end of the grown buffer is judged. That order
 * matters, because each step reads the buffer the previous one left. The choices come from pure
 * decision functions fed with facts gathered here, and end in a commit, a scheduler timer or a
 * boundary recorded for the next token to read. Sync slices add their own steps before and after
 * this path, and a final token may also close its turn.
 */
#include "corvane/intake/token_intake.h"

#include <algorithm>
#include <exception>
#include <stdexcept>
#include <utility>

#include "base/log.h"
#include "base/text_forms.h"
#include "base/unicode.h"
#include "base/utf.h"
#include "corvane/format/regex_formatter.h"
#include "corvane/format/spellcheck_labels.h"
#include "corvane/intake/token_decisions.h"
#include "corvane/text/text_tokens.h"

namespace corvane {

namespace uc = base::unicode;

namespace {

// The logger is built on the first call and shared by every later one, so nothing here depends on
// the order of static initialisation.
const base::log::Logger& log() {
  static const base::log::Logger logger("corvane.engine");
  return logger;
}

// The text without the blanks around it.
std::u32string stripped(std::u32string_view text) { return std::u32string(uc::strip(text)); }

bool blank(std::u32string_view text) { return uc::strip(text).empty(); }

// Spaces and tabs after the line break are ignored: "done.\n  " counts as ending in a line feed,
// "done.\nok" does not, and text of blanks alone gives false.
bool ends_in_line_feed(std::u32string_view text) {
  while (!text.empty() && (text.back() == U' ' || text.back() == U'\t')) text.remove_suffix(1);
  return !text.empty() && text.back() == U'\n';
}

std::string turn_label(const std::optional<std::int64_t>& turn_order) {
  return turn_order ? std::to_string(*turn_order) : std::string("None");
}

// An absent kind reads as a hard pause, the same fallback the pre-command split uses for its
// commit, so the log line and the commit agree.
std::string kind_text(const std::optional<BoundaryKind>& kind) {
  return std::string(wire_value(kind.value_or(BoundaryKind::HARD_PAUSE)));
}

}  // namespace

// The structural-command cut over the buffer, the timers and the commit.
class TokenIntake::CutHost final : public StructuralCutHost {
 public:
  explicit CutHost(const Parts& parts) : parts_(parts) {}

  // Returned by value, so the cut keeps a stable text while its later calls change the buffer.
  std::u32string pending_raw_text() const override { return parts_.manager->pending().raw_text; }
  bool pending_at_turn_end() const override { return parts_.manager->pending().at_turn_end; }
  void prepare_split_commit(std::u32string_view commit_part) override {
    parts_.manager->prepare_split_commit(commit_part);
  }
  void drain_pending_dispatch() override { parts_.scheduler->drain_pending_dispatch(); }
  void dispatch_or_commit_direct(BoundaryKind kind) override { parts_.committer->dispatch_or_commit_direct(kind); }
  // A blank remainder is dropped here, so it neither opens a new buffer nor passes on its turn
  // end.
  void seed_held_back(std::u32string_view held_back, bool ends_turn) override {
    if (blank(held_back)) return;
    parts_.manager->seed_held_back(held_back, ends_turn);
  }
  void mark_command_produced() override { parts_.manager->pending().is_command_produced = true; }

 private:
  // Borrowed from the owning TokenIntake. The host lives on the stack for one isolate call and
  // must not be kept beyond it.
  const Parts& parts_;
};

TokenIntake::TokenIntake(Parts parts) : parts_(std::move(parts)) {
  // These parts are used below without a null check. command_hold and sync are left out of the
  // test because they are optional, so each use of them has to be guarded. The check reads parts_,
  // as the parameter has already been moved from.
  if (!parts_.manager || !parts_.detector || !parts_.scheduler || !parts_.committer || !parts_.isolator ||
      !parts_.session || !parts_.host || !parts_.modes) {
    throw std::invalid_argument("the token path needs the buffer, detector, timers, commit, session and host");
  }
}

// Falls back to the raw text while the formatted form is empty, so callers judge brackets and
// punctuation on the best text there is.
std::u32string TokenIntake::regex_or_raw() const {
  const PendingBuffer& buffer = parts_.manager->pending();
  return buffer.regex_text.empty() ? buffer.raw_text : buffer.regex_text;
}

// The token is taken by value because a sync slice may get a leading space before it is appended.
void TokenIntake::on_token(SttToken token) {
  parts_.host->turn_timing_on_token(token);
  if (token.turn_order && parts_.modes().turn_replace) parts_.host->note_token_turn(*token.turn_order);
  const bool sync_text = parts_.modes().sync_slice && !blank(token.text);
  // Runs before the token's spellcheck value reaches the buffer, since this step can commit the
  // earlier text, which must not carry a value that came with the new token.
  if (sync_text) sync_slice_before_append(token);
  if (token.upstream_spellcheck) pending().upstream_spellcheck = token.upstream_spellcheck;
  // A slice is settled completely by its own steps, so it returns before the turn finalising and
  // the seal, even when the token is final.
  if (sync_text && parts_.sync) {
    process_token(token);
    sync_slice_after_append(token);
    return;
  }

  // Nothing is caught: a failure ends this token's handling where it
  // happens, before the flush and the seal.
  process_token(token);
  // Partial tokens stop here; what follows closes a turn. A final token with empty text still gets
  // this far, as process_token merely returns early for it.
  if (!token.is_final) return;
  const TokenModes modes = parts_.modes();
  if (modes.dez_endpointing) {
    // The turn end is noted on the buffer only while text is left in it, and before finalising,
    // which may commit that text.
    if (!blank(pending().raw_text)) parts_.manager->note_turn_end();
    finalize_endpointed_turn(token);
  }
  parts_.host->seal_turn(token.turn_order);
}

// Slices arrive without the blank that parts them from the buffer, so one is put in front: "hello"
// followed by "world" is appended as " world". Nothing is added when the buffer is blank or the
// token already starts with a space, tab or line feed. The text must not be empty, which the
// caller's blank test ensures.
void TokenIntake::glue_slice_apart(SttToken& token) const {
  if (blank(parts_.manager->pending().raw_text)) return;
  const char32_t first = token.text.front();
  if (first == U' ' || first == U'\t' || first == U'\n') return;
  token.text.insert(token.text.begin(), U' ');
  // The positions point into the token's text, which now starts one later.
  std::set<std::int64_t> shifted;
  // A command marked at position 0 of "world" sits at position 1 of " world"; unshifted, the mark
  // would point at the added space.
  for (const std::int64_t p : token.ambiguous_command_positions) shifted.insert(p + 1);
  token.ambiguous_command_positions = std::move(shifted);
}

// Settles a select command that is complete but could still take a range. If the new slice does
// not continue that range, the waiting text commits now and the slice goes on without an added
// space; otherwise the slice is spaced off and joins the buffer.
void TokenIntake::sync_slice_before_append(SttToken& token) {
  const std::u32string now = stripped(pending().raw_text);
  if (parts_.sync && !now.empty() && parts_.sync->select_awaiting_optional_range(now) &&
      !sync_token_continues_select_range(token.text)) {
    // The hold is dropped before its text commits, so it cannot later act on text that has already
    // gone out.
    if (parts_.command_hold) parts_.command_hold->cancel();
    parts_.sync->commit_parameterized_or_text(now);
    return;
  }
  glue_slice_apart(token);
}

// The caller must have checked parts_.sync, which is dereferenced at once. The outcomes, in order
// of precedence, are to wait for an argument, to stop on an empty buffer, to drop an echo, or to
// commit.
void TokenIntake::sync_slice_after_append(const SttToken& token) {
  SyncSliceHolds& sync = *parts_.sync;
  // Done before the text is read, because the split may change what is left in the buffer.
  sync.split_off_held_parameterized_tail();
  const std::u32string text = stripped(pending().raw_text);
  CommandHold* hold = parts_.command_hold;
  // A window of zero or less turns holding off, and the text then falls through to the commit
  // below.
  if (hold && !text.empty() && hold->window_ms() > 0 && hold->should_wait(text)) {
    log().info(
        "Sync slice \u2014 holding parameterized command {} for up to {}ms awaiting its argument (streaming "
        "holdback rule)",
        base::text_shape(text), hold->window_ms(text));
    hold->schedule(token);
    return;
  }
  // The text no longer waits for an argument, so a hold left from an earlier slice must not fire
  // on it.
  if (hold) hold->cancel();
  if (text.empty()) return;
  if (sync.is_command_last_word_echo(text)) {
    log().info("Sync slice \u2014 dropping command-tail echo {}", base::text_shape(text));
    // The detector's holds are reset along with the buffer, as they were raised by text that is
    // being thrown away.
    parts_.manager->reset();
    parts_.detector->reset_all_holds();
    return;
  }
  sync.commit_parameterized_or_text(text);
}

// Closes a turn in two stages: what is pending is held or committed, then the turn is either
// reconciled against the final or sealed as unrevised. The second stage runs even when nothing was
// pending, as earlier commits may already have sent the turn's text.
void TokenIntake::finalize_endpointed_turn(const SttToken& final_token) {
  DispatchScheduler& scheduler = *parts_.scheduler;
  // The timers go first, so none of them can commit the same buffer beside the hard-pause commit
  // below.
  scheduler.cancel_soft_punct_dispatch();
  scheduler.cancel_command_continuation_dispatch();
  scheduler.cancel_word_count_dispatch();
  const TokenModes modes = parts_.modes();
  bool committed_from_final = false;
  const std::u32string text = stripped(pending().raw_text);
  if (!text.empty()) {
    // Overwrites without a test, unlike on_token: at the end of a turn the final's value counts
    // even when it is unset.
    pending().upstream_spellcheck = final_token.upstream_spellcheck;
    const std::string turn = turn_label(final_token.turn_order);
    if (CommandHold* hold = parts_.command_hold) {
      // The hold's resolution decides the turn's reconcile.
      if (hold->window_ms() > 0 && hold->should_wait(text)) {
        log().info(
            "DEZ end_of_turn (turn={}) \u2014 holding incomplete command {} for up to {}ms awaiting its argument",
            turn, base::text_shape(text), hold->window_ms());
        hold->schedule(final_token);
        // Leaves before the reconcile stage too, since the turn's last text is not settled yet.
        return;
      }
      // Cancelled before the commit, so a hold from an earlier token cannot resolve on text this
      // commit takes.
      hold->cancel();
    }
    // Stays false outside final-only mode, so there the reconcile check below still runs after the
    // commit.
    if (modes.final_only) committed_from_final = adopt_final_text(final_token);
    log().debug("DEZ end_of_turn (turn={}) \u2014 finalizing pending [{} words, age={}ms]", turn,
                pending().approx_word_count, parts_.manager->age_ms());
    commit(BoundaryKind::HARD_PAUSE);
  }
  if (!modes.turn_replace) return;
  TokenIntakeHost& host = *parts_.host;
  const std::optional<std::int64_t> turn_order = final_token.turn_order;
  // A second end of turn for a turn just reconciled or sealed changes
  // nothing more.
  if (turn_order && turn_order == host.last_reconciled_turn()) return;
  // A commit that carried the final itself leaves nothing to replace.
  if (!committed_from_final && host.should_emit_turn_reconcile(final_token)) {
    host.emit_turn_reconcile(final_token);
  } else {
    host.seal_unrevised_turn(turn_order);
  }
}

// Swaps the streamed buffer for the turn's final text and returns true only if it did. Each false
// return leaves the buffer untouched, and the caller commits the streamed text instead. It needs
// turn replacement, a turn number, a non-empty final and a buffer that is not blank.
bool TokenIntake::adopt_final_text(const SttToken& final_token) {
  const std::optional<std::int64_t> turn_order = final_token.turn_order;
  if (!parts_.modes().turn_replace || !turn_order) return false;
  if (!final_token.turn_text || final_token.turn_text->empty() || blank(pending().raw_text)) return false;
  TokenIntakeHost& host = *parts_.host;
  // The final covers the whole turn. Once the head of this turn has been dispatched, committing
  // the full text would send that head a second time.
  if (host.turn_head_dispatched_for() == turn_order) return false;
  const SttToken carried = host.with_reconcile_carry_prefix(final_token);
  // Read from the carried copy, since the host may have put a prefix in front of the final; the
  // checks above looked at the bare token.
  const std::u32string final_text = carried.turn_text ? stripped(*carried.turn_text) : std::u32string();
  if (final_text.empty()) return false;
  parts_.manager->replace_raw_text(final_text);
  const std::size_t streamed = carried.streamed_turn_text ? count_words(*carried.streamed_turn_text) : 0;
  log().info("DEZ end_of_turn (turn={}) \u2014 committing from the final [{} words, streamed={}, upstream_spellcheck={}]",
             turn_label(turn_order), pending().approx_word_count, streamed,
             proxy_spellcheck_label(pending().upstream_spellcheck));
  return true;
}

// Even an empty token is reported as an arrival, but it touches neither the buffer nor the timers.
void TokenIntake::process_token(const SttToken& token) {
  parts_.host->note_token_arrival();
  const std::u32string& text = token.text;
  if (text.empty()) return;
  parts_.host->note_token_text(token);
  parts_.host->emit_stt_activity(token);

  const TokenModes modes = parts_.modes();
  const bool glued = is_glued_token(text);
  const std::u32string first_word = first_token_word(text);
  // False means the token was swallowed: it is not appended, and no boundary is judged for it.
  if (!settle_before_append(text, glued, first_word, modes)) return;

  log().debug("STT token: {} (vad={}, pending={} words, age={}ms)", base::text_shape(text),
              wire_value(parts_.session->pause_state), pending().approx_word_count,
              pending().raw_text.empty() ? 0 : parts_.manager->age_ms());
  const FormattedText tagged = append(token, modes);
  decide_after_append(modes, tagged);
}

// Settles the old buffer in a fixed order: soft punctuation, continuation hold, pre-command split,
// word count. Each stage may commit, so the later ones read the buffer again rather than reuse
// earlier values. The pause state is read once, so all stages judge the token by the same one.
bool TokenIntake::settle_before_append(std::u32string_view text, bool glued, const std::u32string& first_word,
                                       const TokenModes& modes) {
  DispatchScheduler& scheduler = *parts_.scheduler;
  const CommitBoundaryDetector& detector = *parts_.detector;
  const PauseState pause_state = parts_.session->pause_state;

  // A soft-punctuation dispatch outlives the token only while the speaker
  // talks on over a long enough buffer and the token starts a new word.
  SoftPunctTokenFacts soft;
  soft.task_pending = scheduler.has_pending_soft_punct_dispatch();
  soft.awaiting_confirmation = scheduler.soft_punct_awaiting_confirmation();
  soft.pause_state = pause_state;
  soft.words = pending().approx_word_count;
  soft.fire_during_speech_min_words = detector.config().soft_punct_fire_during_speech_min_words;
  soft.glued = glued;
  soft.sync_slice = modes.sync_slice;
  // Looks in the full word set even in final-only mode, whereas the pre-command split further down
  // narrows to action words there.
  soft.command_word = words_.all.contains(first_word);
  switch (soft_punct_on_token(soft)) {
    case SoftPunctOnToken::KEEP:
      break;
    case SoftPunctOnToken::CANCEL:
      // Repeats enough of the facts to log only when the command word is what stopped the
      // dispatch. A cancel for a glued token, a pause or a short buffer stays silent.
      if (soft.task_pending && soft.awaiting_confirmation && soft.command_word && !modes.sync_slice && !glued &&
          pause_state == PauseState::SPEAKING && soft.words >= soft.fire_during_speech_min_words) {
        log().debug("Soft-punct token-reactive: '{}' is a command word \u2014 aborting dispatch",
                    base::u32_to_utf8(first_word));
      }
      scheduler.cancel_soft_punct_dispatch();
      break;
    case SoftPunctOnToken::COMMIT_BEFORE:
      scheduler.cancel_soft_punct_dispatch();
      log().debug("Soft-punct token-reactive: {} is not a command \u2014 dispatching before append",
                  base::text_shape(first_word));
      commit(BoundaryKind::COMMA);
      break;
  }

  // Stray punctuation while a command-continuation hold runs: the hold
  // keeps running and the marks are dropped.
  if (is_pure_punct_token(text) && scheduler.has_pending_cmd_continuation()) {
    log().debug("Dropping stray STT punct '{}' during command continuation hold",
                base::u32_to_utf8(text.substr(0, 10)));
    // Returns before the hold is cancelled below, which is what keeps it running.
    return false;
  }

  // The hold is cancelled for glued tokens as well: those continue the word, so the deferred
  // boundary is not committed and the grown buffer is judged afresh after the append.
  const bool had_hold = scheduler.cancel_command_continuation_dispatch();
  if (continuation_hold_confirmed(modes.sync_slice, had_hold, glued, pending().last_boundary_kind.has_value())) {
    // Copied out of the buffer before the commit works on that same buffer.
    const BoundaryKind kind = *pending().last_boundary_kind;
    log().debug("Continuation hold confirmed by new word {} \u2014 dispatching {}", base::text_shape(text),
                wire_value(kind));
    commit(kind);
  }

  const bool command_word = is_pre_command_word(first_word, modes.final_only, words_.all, words_.action);
  PreCommandSplitFacts split;
  split.sync_slice = modes.sync_slice;
  split.command_word = command_word;
  split.glued = glued;
  // Read after the two possible commits above, so a buffer they emptied is not split again.
  split.raw_non_empty = !pending().raw_text.empty();
  split.eligible_boundary = pending().eligible_boundary;
  split.unclosed_brackets = CommitBoundaryDetector::has_unclosed_brackets(stripped(regex_or_raw()));
  if (splits_before_command(split)) {
    // Before a spoken punctuation command, the recogniser's own mark is taken off. If the buffer
    // ends in "hello." and the next word is a punctuation command, the full stop would otherwise
    // stand beside the mark the command writes.
    if (words_.punct.contains(first_word)) {
      const std::u32string removed = parts_.manager->strip_trailing_stt_punct();
      if (!removed.empty()) {
        log().debug("Pre-command split: stripped trailing STT punct '{}' before punctuation command '{}'",
                    base::u32_to_utf8(removed), base::u32_to_utf8(first_word));
      }
    }
    const std::optional<BoundaryKind> kind = pending().last_boundary_kind;
    log().debug("Pre-command split: dispatching gated {} before command word {} [buffer_age={}ms, {} words]",
                kind_text(kind), base::text_shape(text), parts_.manager->age_ms(), pending().approx_word_count);
    // A soft-punctuation task may have been kept by the first stage; it must not run over text
    // that is committed here.
    scheduler.cancel_soft_punct_dispatch();
    commit(kind.value_or(BoundaryKind::HARD_PAUSE));
  }

  WordCountCommitFacts count;
  count.sync_slice = modes.sync_slice;
  count.final_only = modes.final_only;
  count.pause_state = pause_state;
  count.glued = glued;
  count.command_word = command_word;
  // Checked again because the split may just have emptied the buffer.
  count.raw_non_empty = !pending().raw_text.empty();
  // The gate is asked only when the cheaper conditions hold, as it reads
  // the holds' clocks.
  count.gate_open = count.raw_non_empty && !glued && !command_word &&
                    detector.can_stream_commit_on_word_count(pending().approx_word_count, pending().raw_text);
  if (word_count_commit_before(count)) {
    log().debug("Word-count streaming commit: {} words >= {} threshold \u2014 dispatching before {}",
                pending().approx_word_count, detector.config().speaking_word_commit_threshold, base::text_shape(text));
    scheduler.cancel_soft_punct_dispatch();
    commit(BoundaryKind::WORD_COUNT);
  }
  return true;
}

// Appends the token and works out which characters came from commands that are not certain. The
// buffer's formatted copy gets certain and uncertain positions together, while the returned text
// has only the formatter's own, so boundary decisions rest on those.
FormattedText TokenIntake::append(const SttToken& token, const TokenModes& modes) {
  PendingBuffer& buffer = pending();
  // Copied, not referenced, because append_token replaces the formatted text that these old
  // positions refer to.
  const std::optional<FormattedText> previous_formatted = buffer.formatted;
  const std::set<std::int64_t> previous_ambiguous = buffer.ambiguous_command_positions;

  if (modes.sync_slice && !token.pre_inject_status.empty()) {
    buffer.pre_inject_status = token.pre_inject_status;
    buffer.pre_inject_reason = token.pre_inject_reason;
    buffer.pre_inject_mode = token.pre_inject_mode;
    buffer.pre_inject_user_message = token.pre_inject_user_message;
    buffer.pre_inject_disable_verbatim = token.pre_inject_disable_verbatim;
    // A declared leading join applies only to the slice that opens the
    // buffer.
    buffer.applied_leading_join = buffer.raw_text.empty() ? token.applied_leading_join : std::string();
  }
  if (token.spoken_period) parts_.manager->note_spoken_period();

  const FormattedText tagged = parts_.manager->append_token(token.text, modes.dez_endpointing && token.is_final);
  PendingBuffer& appended = pending();
  const std::u32string& formatted = tagged.text;

  std::set<std::int64_t> ambiguous;
  // Reformatting can shift characters, so the old positions are mapped from the previous formatted
  // text onto the new one.
  if (previous_formatted && !previous_ambiguous.empty()) {
    ambiguous = remap_command_positions(previous_formatted->text, previous_ambiguous, formatted);
  }
  std::set<std::int64_t> raw_positions;
  const auto token_length = static_cast<std::int64_t>(token.text.size());
  // Moves token positions to buffer positions. If the raw text is now "hello new line" (14
  // characters) and the token was " new line" (9), the offset is 5, and position 1 becomes 6. The
  // lower bound of zero covers a buffer that ends up shorter than the token.
  const std::int64_t offset = std::max<std::int64_t>(0, static_cast<std::int64_t>(appended.raw_text.size()) -
                                                            token_length);
  for (const std::int64_t p : token.ambiguous_command_positions) {
    // Positions outside the token's text are dropped, as they would point at other characters of
    // the buffer.
    if (p >= 0 && p < token_length) raw_positions.insert(p + offset);
  }
  if (!raw_positions.empty()) {
    const std::set<std::int64_t> mapped = remap_command_positions(appended.raw_text, raw_positions, formatted);
    ambiguous.insert(mapped.begin(), mapped.end());
  }
  // Assigned even when empty, so stale positions from the previous format do not survive.
  appended.ambiguous_command_positions = ambiguous;
  if (!ambiguous.empty()) {
    FormattedText with_ambiguous;
    with_ambiguous.text = tagged.text;
    with_ambiguous.command_positions = tagged.command_positions;
    with_ambiguous.command_positions.insert(ambiguous.begin(), ambiguous.end());
    appended.formatted = std::move(with_ambiguous);
  }
  return tagged;
}

// Leaves the boundary on the buffer for the next token: settle_before_append uses it to confirm a
// continuation hold or to split before a command.
void TokenIntake::record_boundary(BoundaryKind kind) {
  PendingBuffer& buffer = pending();
  buffer.eligible_boundary = true;
  buffer.last_boundary_kind = kind;
  buffer.status = PendingStatus::ELIGIBLE;
}

void TokenIntake::decide_after_append(const TokenModes& modes, const FormattedText& tagged) {
  CutHost cut(parts_);
  // When the cut has handled the buffer, the text has already been dealt with through the host,
  // and judging its end again would act on it twice.
  if (parts_.isolator->isolate(cut)) return;

  CommitBoundaryDetector& detector = *parts_.detector;
  // No timers are set for a slice; sync_slice_after_append decides on it once process_token
  // returns.
  if (modes.sync_slice) {
    detector.maybe_mark_command_starter(pending().raw_text);
    return;
  }
  // The marks are set on the grown buffer before its end is judged, since the sentence-end branch
  // asks the detector about active holds.
  detector.maybe_mark_command_starter(pending().raw_text);
  detector.maybe_mark_unit_starter(pending().raw_text);
  detector.maybe_mark_digit_slash(pending().raw_text);

  if (const std::optional<BoundaryKind> boundary = detect_boundary_kind(tagged.text)) {
    decide_sentence_end_now(modes, *boundary, tagged);
    return;
  }

  const PauseState pause_state = parts_.session->pause_state;
  const std::int64_t words = pending().approx_word_count;
  const bool eligible = detector.is_soft_punct_eligible(regex_or_raw(), words, pause_state == PauseState::SPEAKING,
                                                        stripped(pending().raw_text));
  const NoBoundaryDecision decision = decide_without_boundary(pause_state, blank(pending().raw_text), eligible,
                                                              modes.final_only);
  if (decision.rearm_pause_dispatch) {
    log().debug("Late STT arrival during {} \u2014 re-triggering pause dispatch", wire_value(pause_state));
    // The old timer is dropped before a new one is set, so the pause dispatch counts from this
    // late text and does not fire early without it.
    parts_.scheduler->cancel_pause_dispatch();
    parts_.scheduler->schedule_pause_dispatch(pause_state, decision.pause_kind);
  }
  // Soft punctuation wins over the word-count settle, so one token arms at most one of the two.
  if (decision.schedule_soft_punct) {
    parts_.scheduler->schedule_soft_punct_dispatch(pending().raw_text);
  } else if (decision.word_count_settle) {
    schedule_word_count_settle();
  }
}

// Gathers the facts, lets decide_sentence_end choose, then acts in order: record, log, mark,
// drain, commit or schedule. The log lines use values taken before the commit, so they describe
// the buffer that was judged.
void TokenIntake::decide_sentence_end_now(const TokenModes& modes, BoundaryKind kind, const FormattedText& tagged) {
  CommitBoundaryDetector& detector = *parts_.detector;
  const BoundaryConfig& config = detector.config();
  const PendingBuffer& buffer = pending();
  const std::u32string raw = stripped(buffer.raw_text);

  SentenceEndFacts facts;
  facts.pause_state = parts_.session->pause_state;
  facts.ends_in_line_break = ends_in_line_feed(tagged.text);
  // The prefix test counts only after a line break, and the hold is asked last, when the words do
  // begin a longer command.
  facts.incomplete_command_prefix = facts.ends_in_line_break && detector.command_prefix_matcher().matches_prefix(raw) &&
                                    detector.is_command_hold_active_for(raw);
  facts.complete_command = detector.matches_complete_command(raw);
  facts.command_produced_mark = tagged.trailing_punct_is_command();
  // Compares the entire stripped buffer, so "comma" alone matches but "hello comma" does not.
  facts.single_word_punct_command = words_.punct.contains(uc::to_lower(raw));
  facts.hold_active = detector.is_any_hold_active_for(raw);
  facts.unclosed_brackets = CommitBoundaryDetector::has_unclosed_brackets(regex_or_raw());
  facts.words = buffer.approx_word_count;
  facts.age_ms = parts_.manager->age_ms();
  facts.ready_during_speech = detector.can_dispatch_sentence_end_during_speech(facts.words, facts.age_ms, raw);
  facts.final_only = modes.final_only;
  facts.sentence_end_min_words = config.sentence_end_min_words;
  facts.sentence_end_min_age_ms = config.sentence_end_min_age_ms;

  const SentenceEndDecision decision = decide_sentence_end(facts);
  // Recorded even when the action is to wait, because the next token or a timer may still need the
  // boundary.
  if (decision.record) record_boundary(kind);
  const std::string kind_name(wire_value(kind));
  switch (decision.note) {
    case SentenceEndNote::NONE:
      break;
    case SentenceEndNote::NEWLINE_PREFIX_GATED:
      log().debug("GATED newline dispatch \u2014 incomplete command prefix [buffer_age={}ms, {} words]", facts.age_ms,
                  facts.words);
      break;
    case SentenceEndNote::BYPASS_SPEAKING:
      log().debug("Full-command match bypass (speaking): dispatching {} immediately [buffer_age={}ms, {} words]",
                  kind_name, facts.age_ms, facts.words);
      break;
    case SentenceEndNote::BYPASS_TRAILING:
      log().debug("Full-command match bypass (trailing): dispatching {} immediately [buffer_age={}ms, {} words]",
                  kind_name, facts.age_ms, facts.words);
      break;
    case SentenceEndNote::BYPASS_PAUSED:
      log().debug("Full-command match bypass: dispatching {} immediately [buffer_age={}ms, {} words]", kind_name,
                  facts.age_ms, facts.words);
      break;
    case SentenceEndNote::CONTINUATION_SPEAKING:
      log().debug("DEFERRED command-produced {} during speech [buffer_age={}ms, {} words] \u2014 continuation hold",
                  kind_name, facts.age_ms, facts.words);
      break;
    case SentenceEndNote::GATED_SPEAKING:
      log().debug("GATED sentence_end during speech [buffer_age={}ms, {} words]: {}", facts.age_ms, facts.words,
                  decision.gated_reason);
      break;
    case SentenceEndNote::DEFERRED_TRAILING:
      log().debug("DEFERRED {} during TRAILING [buffer_age={}ms, {} words] \u2014 waiting for VAD pause", kind_name,
                  facts.age_ms, facts.words);
      break;
    case SentenceEndNote::GATED_HOLD:
      log().debug("GATED {} dispatch \u2014 hold active [buffer_age={}ms, {} words]", kind_name, facts.age_ms,
                  facts.words);
      break;
    case SentenceEndNote::DEFERRED_SUBWORD:
      log().debug(
          "DEFERRED command-produced {} [buffer_age={}ms, {} words] \u2014 waiting for possible subword continuation",
          kind_name, facts.age_ms, facts.words);
      break;
  }
  // Set before the action, so that a commit made below already sees the flag.
  if (decision.mark_command_produced) mark_command_produced();
  switch (decision.action) {
    case BoundaryAction::NONE:
      return;
    case BoundaryAction::COMMIT:
      // Pending timers are emptied before the commit, so they do not fire later on text that has
      // left the buffer.
      if (decision.drain) parts_.scheduler->drain_pending_dispatch();
      commit(kind);
      return;
    case BoundaryAction::CONTINUATION_HOLD:
      // If a token that starts a new word arrives first, settle_before_append cancels this hold
      // and commits the recorded kind itself.
      parts_.scheduler->schedule_command_continuation_dispatch(kind);
      return;
    case BoundaryAction::WORD_COUNT_SETTLE:
      schedule_word_count_settle();
      return;
  }
}

// Arms a timer that commits a long buffer when speech goes quiet without a boundary. It does
// nothing when the delay is zero or less, for slices, in final-only mode or outside speech, so
// callers may ask without checking.
void TokenIntake::schedule_word_count_settle() {
  const TokenModes modes = parts_.modes();
  const PendingBuffer& buffer = pending();
  if (modes.word_count_settle_ms <= 0 || modes.sync_slice || modes.final_only) return;
  if (parts_.session->pause_state != PauseState::SPEAKING) return;
  // The same gate as for the commit before a token, so a buffer too short or on hold for that one
  // is not timed here either.
  if (!parts_.detector->can_stream_commit_on_word_count(buffer.approx_word_count, buffer.raw_text)) return;
  parts_.scheduler->schedule_word_count_dispatch(modes.word_count_settle_ms);
}

}  // namespace corvane
