/*
 * Sends a commit's text through the pre-inject formatter and writes the answer back, together with
 * the rulings on which ambiguous spoken marks are commands. `apply` takes one of three routes: it
 * adopts a result the commit already carries from the sync slice, judges a lone head with its
 * lookahead, or runs the commit's own hop, with local resolution when no hop ran. Text rewrites
 * made here go through merge_ambiguous_command_positions, which keeps text, provenance and
 * positions in step. Settings arrive as whole snapshots swapped into a shared slot, so publishing
 * does not change a snapshot that a hop is reading.
 */
#include "corvane/session/engine_pre_inject_hop.h"

#include <cmath>
#include <cstdint>
#include <exception>
#include <utility>

#include "base/failure.h"
#include "base/json.h"
#include "base/unicode.h"
#include "corvane/commit/postprocess/seam_joins.h"
#include "corvane/config/engine_log.h"
#include "corvane/format/spoken_mark_resolution.h"
#include "corvane/preinject/pre_inject_driver.h"
#include "corvane/records/text_provenance.h"
#include "corvane/text/placeholder_registry.h"

namespace corvane {
namespace {

using engine_log::logger;

constexpr std::string_view kMergeStage = "pre_inject_merge";

// Statuses under which a verbatim session may show its one unavailability notice.
bool is_unavailability(std::string_view status) {
  return status == STATUS_UNAVAILABLE || status == STATUS_TIMEOUT || status == STATUS_ERROR;
}


std::shared_ptr<const PreInjectSnapshot> commands_only(std::shared_ptr<const PreInjectCommandSnapshot> commands) {
  auto snapshot = std::make_shared<PreInjectSnapshot>();
  snapshot->commands = std::move(commands);
  return snapshot;
}

}  // namespace

EnginePreInjectHop::EnginePreInjectHop(const InjectionContextProvider& context,
                                       std::shared_ptr<const PreInjectSnapshot> snapshot, PreInjectHopPorts ports)
    : context_(context), snapshot_(std::move(snapshot)), ports_(std::move(ports)) {
  if (!ports_.formatter) ports_.formatter = std::make_shared<DisabledFormatter>();
  if (!ports_.turn_heads) ports_.turn_heads = std::make_shared<TurnHeadPort>();
  if (!ports_.now_wall_ms) ports_.now_wall_ms = [] { return now_ms(); };
}

EnginePreInjectHop::EnginePreInjectHop(const InjectionContextProvider& context,
                                       std::shared_ptr<const PreInjectCommandSnapshot> commands)
    : EnginePreInjectHop(context, commands_only(std::move(commands))) {}

// A reader that loaded the previous snapshot keeps it alive through its own shared pointer until
// it is done.
void EnginePreInjectHop::publish(std::shared_ptr<const PreInjectSnapshot> snapshot) {
  snapshot_.store(std::move(snapshot));
}

// Copies the current snapshot and replaces its commands alone, since the published one is const
// and may be in use. Statistics, dictionary and the other members carry over.
void EnginePreInjectHop::publish(std::shared_ptr<const PreInjectCommandSnapshot> commands) {
  auto snapshot = std::make_shared<PreInjectSnapshot>(*snapshot_.load());
  snapshot->commands = std::move(commands);
  snapshot_.store(std::move(snapshot));
}

// Each published snapshot must hold non-null commands: they are dereferenced without a check here
// and in the methods below.
bool EnginePreInjectHop::commit_has_prose(std::u32string_view text) const {
  return snapshot_.load()->commands->commit_has_prose(text);
}

// The formatter has already run for this commit, so nothing is sent again. The positions it
// carries are merged against its unchanged text, which drops those out of range and supplies
// missing provenance; candidates still without a ruling are then resolved locally.
void EnginePreInjectHop::adopt_sync_slice_hop(InjectCommit& commit, const PreInjectSnapshot& snapshot) {
  const std::string& status = commit.pre_inject_status;
  // No hop context is at hand on this route, so the boundary flag is read from the mode alone.
  commit.at_ambiguous_boundary = commit.pre_inject_mode == MODE_PUNCTUATED;
  if (status == STATUS_OK || status == STATUS_NOOP) {
    commit.casing_owned_by_model = true;
  } else if (is_unavailability(status)) {
    // Rebuilt from the commit's fields just so that the notice can take the same path as after an
    // ordinary hop.
    FormatOutcome outcome;
    outcome.text = commit.final_text;
    outcome.backend = "sync";
    outcome.status = status;
    outcome.error_detail = commit.pre_inject_reason;
    outcome.disable_verbatim = commit.pre_inject_disable_verbatim;
    outcome.user_message = commit.pre_inject_user_message;
    notify_unavailable_for(snapshot, outcome);
  }
  const std::set<std::int64_t> ruled = commit.ambiguous_command_positions;
  merge_ambiguous_command_positions(commit, commit.final_text, {ruled.begin(), ruled.end()});
  finish_unjudged_candidates(commit, "sync_" + status);
}

// The answer's text is reported only when the caller passed the input, the model formatted it and
// the two differ. A lone head passes no input, because its answer also covers the lookahead.
void EnginePreInjectHop::stamp_hop(const InjectCommit& commit, const FormatOutcome& outcome,
                                   std::optional<std::u32string_view> input_text) const {
  if (!ports_.stamp_stage) return;
  CommitStageReport report;
  // Cut to whole milliseconds, not rounded: 12.9 is reported as 12.
  report.pre_inject_ms = std::trunc(outcome.latency_ms);
  report.pre_inject_status = outcome.status;
  if (!outcome.transport.empty()) report.pre_inject_transport = outcome.transport;
  if (input_text && outcome.is_model_formatted() && outcome.text != *input_text) report.pre_inject_text = outcome.text;
  ports_.stamp_stage(commit.commit_id, report);
}

// Returns true only when the commit's own hop gave an outcome with its spellcheck run. An adopted
// slice result, a lone head, a skipped hop and a blank model answer all return false.
bool EnginePreInjectHop::apply(InjectCommit& commit) {
  const std::shared_ptr<const PreInjectSnapshot> snapshot = snapshot_.load();
  // A commit from the slice with an empty status has no result to adopt and takes the ordinary
  // route.
  if (commit.from_sync_slice && !commit.pre_inject_status.empty()) {
    adopt_sync_slice_hop(commit, *snapshot);
    return false;
  }
  const bool opens_turn_seam = ports_.turn_heads->opens_turn_seam(commit, snapshot->verbatim);
  // A bare spoken mark is the hop's to judge as a mark or a word: asked
  // together with the words held back behind it, the answer has no head to
  // take a case from, and the word would be typed as spoken.
  const bool bare_mark = snapshot->commands->voice_commands_enabled() &&
                         contains_ambiguous_spoken_punctuation(commit.final_text);
  const std::u32string lookahead =
      bare_mark ? std::u32string() : ports_.turn_heads->lone_head_lookahead(commit, opens_turn_seam);
  if (!lookahead.empty()) {
    // The lookahead hop takes the place of the commit's own.
    judge_lone_head(commit, lookahead, *snapshot);
    return false;
  }

  // Copied before any merge, because merging replaces the commit's text while the steps below
  // still need what was sent.
  const std::u32string input_text = commit.final_text;
  const std::int64_t started_at_ms = ports_.now_wall_ms();
  HopOptions options;
  options.voiced_command_indices = voiced_command_indices(commit);
  options.opens_turn_seam = opens_turn_seam;
  options.continues_turn = commit.continues_turn;
  options.commit_id = commit.commit_id;
  std::optional<HopResult> result =
      run_pre_inject_formatter(*ports_.formatter, *snapshot, context_, input_text, options);
  if (!result) {
    resolve_locally(commit, "hop_skipped");
    return false;
  }
  const FormatOutcome& outcome = result->outcome;
  commit.at_ambiguous_boundary = result->context.is_ambiguous_boundary();
  // Stamped ahead of the checks below, so that a failed or blank answer is recorded too.
  stamp_hop(commit, outcome, input_text);

  if (!outcome.is_model_formatted()) {
    logger().warning("pre-inject {} could not format commit={} (mode={} status={} {}) \u2014 injecting {}",
                     outcome.backend, commit.commit_id, result->mode, outcome.status,
                     outcome.error_detail.empty() ? "-" : outcome.error_detail,
                     outcome.spellcheck_ran ? "SPELLCHECKED ONLY" : "UNCHANGED");
    notify_unavailable_for(*snapshot, outcome);
    // The pass-through rules on bare marks whatever the session; with voice
    // commands off (literal transcript) "colon" and "period" stay the words
    // the clinician said, so its rulings are not taken.
    if (snapshot->commands->voice_commands_enabled()) {
      log_ambiguous_verdicts("hop_" + outcome.status, outcome.ambiguous_verdicts);
      merge_ambiguous_command_positions(commit, outcome.text, outcome.ambiguous_command_positions);
    }
    if (ports_.adopt_combined_spellcheck) ports_.adopt_combined_spellcheck(commit, outcome, input_text, started_at_ms);
    return outcome.spellcheck_ran;
  }
  // Taking a blank answer would erase the dictated words. The commit keeps its text, and neither
  // the casing flag nor a turn-head verdict is set from such an answer.
  if (base::unicode::strip(outcome.text).empty()) {
    logger().warning("pre-inject backend {} returned empty text \u2014 keeping original", outcome.backend);
    return false;
  }
  // The hop's rulings are merged first: the next call reads the positions stored here to find the
  // candidates still open.
  merge_ambiguous_command_positions(commit, outcome.text, outcome.ambiguous_command_positions);
  finish_unjudged_candidates(commit, "hop_" + outcome.status);
  // The next commit may still carry the letters the model added here.
  commit.last_word_completion = postprocess::last_word_completion(input_text, commit.final_text);
  commit.casing_owned_by_model = true;
  if (ports_.adopt_combined_spellcheck) ports_.adopt_combined_spellcheck(commit, outcome, input_text, started_at_ms);
  // Recorded after the merges, so the port receives the commit with the hop's text beside the
  // input it came from.
  ports_.turn_heads->record_hop_verdict(commit, input_text, result->context, result->mode, opens_turn_seam);
  return outcome.spellcheck_ran;
}

// Sends the head and the words held back behind it as one text with a single space between: "Pain
// " with lookahead "in the arm" goes out as "Pain in the arm". The commit's text is not rewritten
// here; the outcome goes to the turn heads, which decide. Without a result the commit stays as it
// was.
void EnginePreInjectHop::judge_lone_head(InjectCommit& commit, std::u32string_view lookahead,
                                         const PreInjectSnapshot& snapshot) {
  std::u32string text(base::unicode::rstrip(commit.final_text));
  text += U' ';
  text += lookahead;
  HopOptions options;
  options.opens_turn_seam = true;
  options.commit_id = commit.commit_id;
  const std::optional<HopResult> result = run_pre_inject_formatter(*ports_.formatter, snapshot, context_, text, options);
  if (!result) return;
  // The answer's text is not the commit's: it is not stamped.
  stamp_hop(commit, result->outcome, std::nullopt);
  commit.at_ambiguous_boundary = result->context.is_ambiguous_boundary();
  ports_.turn_heads->decide_lone_head(commit, lookahead, result->outcome);
}

// A bare run on the current snapshot: it stamps nothing, sends no notice and merges nothing, so
// all of that is left to the caller.
std::optional<HopResult> EnginePreInjectHop::run_hop(std::u32string_view text, const HopOptions& options) const {
  return run_pre_inject_formatter(*ports_.formatter, *snapshot_.load(), context_, text, options);
}

void EnginePreInjectHop::refresh_turn_head_decision(const InjectCommit& commit) { ports_.turn_heads->refresh(commit); }

void EnginePreInjectHop::notify_unavailable(const FormatOutcome& outcome) {
  notify_unavailable_for(*snapshot_.load(), outcome);
}

// Sessions that are not verbatim, and other statuses, return before the flag is touched and so do
// not use up the single notice.
void EnginePreInjectHop::notify_unavailable_for(const PreInjectSnapshot& snapshot, const FormatOutcome& outcome) {
  if (!snapshot.verbatim || !is_unavailability(outcome.status)) return;
  // Tested and set in one step: concurrent hops send at most one notice,
  // and one that cannot be delivered is not retried this session.
  if (unavailable_emitted_.exchange(true)) return;
  if (!ports_.emit_unavailable) return;
  // An exception from the port ends here, so a failed notice cannot stop the commit being
  // processed.
  try {
    ports_.emit_unavailable(outcome.user_message);
  } catch (...) {
    logger().debug("emit_pre_inject_unavailable failed\n{}", base::describe_failure(std::current_exception()));
  }
}

// Rules on ambiguous marks from the text around the insertion point when no hop ran. Each early
// return leaves the commit untouched.
void EnginePreInjectHop::resolve_locally(InjectCommit& commit, std::string_view reason) {
  const std::shared_ptr<const PreInjectCommandSnapshot> commands = snapshot_.load()->commands;
  // Literal transcript: "period" and "colon" stay spoken words.
  if (!commands->voice_commands_enabled()) return;
  const std::u32string text = commit.final_text;
  // An exact command or macro trigger that merely holds such a word is
  // already a command.
  if (commands->commit_is_voice_command(text) && !PreInjectCommandSnapshot::is_lone_ambiguous_spoken_mark(text)) {
    return;
  }
  if (!contains_ambiguous_spoken_punctuation(text) || contains_macro_placeholders(text)) return;
  const InjectionContext context = context_.context_for_commit();
  LocalResolution resolution = resolve_ambiguous_spoken_punctuation(
      text, {.context_before = context.text_before(), .context_after = context.text_after()});
  log_ambiguous_verdicts(reason, resolution.describe());
  merge_ambiguous_command_positions(commit, std::move(resolution.text), resolution.positions());
}

// Backstop behind a hop: if some candidate is not among the positions the commit carries, the
// resolver runs with those positions marked as already judged. With candidates 4 and 9 and 4
// carried, 9 is open; if the resolver returns 9 and leaves the text alone, the commit ends with
// both.
void EnginePreInjectHop::finish_unjudged_candidates(InjectCommit& commit, std::string_view reason) const {
  if (!snapshot_.load()->commands->voice_commands_enabled()) return;
  const std::u32string text = commit.final_text;
  const std::set<std::int64_t> judged = commit.ambiguous_command_positions;
  bool unjudged = false;
  for (const std::int64_t position : candidate_positions(text)) unjudged = unjudged || !judged.contains(position);
  if (!unjudged || contains_macro_placeholders(text)) return;
  const InjectionContext context = context_.context_for_commit();
  LocalResolution resolution = resolve_ambiguous_spoken_punctuation(
      text, {.context_before = context.text_before(), .context_after = context.text_after(), .already_judged = judged});
  log_ambiguous_verdicts(std::string(reason) + "_backstop", resolution.describe());
  // Carried positions refer to the old text, so a changed text needs them remapped before they
  // join the resolver's, which refer to the new one.
  const std::set<std::int64_t> carried =
      resolution.text != text ? remap_command_positions(text, judged, resolution.text) : judged;
  std::set<std::int64_t> all(carried);
  for (const std::int64_t position : resolution.positions()) all.insert(position);
  // The merge replaces the stored set and does not add to it, so it must be given the union;
  // passing the new positions alone would lose the earlier rulings.
  merge_ambiguous_command_positions(commit, std::move(resolution.text), {all.begin(), all.end()});
}

// The same local ruling for a formatted text that is not a commit. The input comes back as it was
// when voice commands are off, no ambiguous mark occurs or macro placeholders are present. The
// resolver gets only the text before the turn as context, none after it.
FormattedText EnginePreInjectHop::resolve_reconcile_ambiguity(const FormattedText& formatted,
                                                              std::u32string_view turn_start_prev_text,
                                                              std::string_view path) const {
  if (!snapshot_.load()->commands->voice_commands_enabled()) return formatted;
  if (!contains_ambiguous_spoken_punctuation(formatted.text) || contains_macro_placeholders(formatted.text)) {
    return formatted;
  }
  LocalResolution resolution =
      resolve_ambiguous_spoken_punctuation(formatted.text, {.context_before = turn_start_prev_text});
  log_ambiguous_verdicts(path, resolution.describe());
  std::set<std::int64_t> positions = formatted.command_positions;
  // Existing positions are moved to the new text first; the resolver's own already fit it and are
  // added as they are.
  if (resolution.text != formatted.text && !positions.empty()) {
    positions = remap_command_positions(formatted.text, positions, resolution.text);
  }
  for (const std::int64_t position : resolution.positions()) positions.insert(position);
  FormattedText out;
  out.text = std::move(resolution.text);
  out.command_positions = std::move(positions);
  return out;
}

// Keeps only positions inside the new text and drops duplicates: for a text of length 10, -1, 4, 4
// and 10 leave just 4. The result replaces the commit's earlier positions.
void EnginePreInjectHop::merge_ambiguous_command_positions(InjectCommit& commit, std::u32string new_text,
                                                           const std::vector<std::int64_t>& ambiguous_positions) {
  std::set<std::int64_t> valid;
  for (const std::int64_t position : ambiguous_positions) {
    if (position >= 0 && position < static_cast<std::int64_t>(new_text.size())) valid.insert(position);
  }
  // A commit without provenance leaves with the verdicts as its provenance.
  if (!commit.formatted) commit.formatted = FormattedText::from_plain(commit.final_text);
  rewrite_commit_text(commit, std::move(new_text), kMergeStage, valid);
  // Moved only now, after the rewrite above has read the set.
  commit.ambiguous_command_positions = std::move(valid);
}

// Lenient reading: anything but an array gives an empty list, and elements that are not integers
// are skipped, so [3, 2.5, "x", -1] gives 3 and -1. Negative values pass through here; the merge
// is what checks positions against a text.
std::vector<std::int64_t> EnginePreInjectHop::positions_from_json(const base::Json& positions) {
  std::vector<std::int64_t> out;
  if (!positions.is_array()) return out;
  for (const base::Json& value : positions) {
    // Unsigned is tested first because the integer test accepts unsigned values as well. One above
    // INT64_MAX is dropped, as the signed conversion could not hold it.
    if (value.is_number_unsigned()) {
      const auto unsigned_value = value.get<std::uint64_t>();
      if (unsigned_value <= static_cast<std::uint64_t>(INT64_MAX)) out.push_back(static_cast<std::int64_t>(unsigned_value));
    } else if (value.is_number_integer()) {
      out.push_back(value.get<std::int64_t>());
    }
  }
  return out;
}

void EnginePreInjectHop::log_ambiguous_verdicts(std::string_view path, std::string_view verdicts) {
  if (verdicts.empty()) return;
  logger().info("[AMBIGUOUS_PUNCT] path={} verdicts={}", path, verdicts);
}

}  // namespace corvane
