#include "corvane/session/turn_reconcile_builder.h"

#include <exception>
#include <string>
#include <utility>

#include "base/failure.h"
#include "base/text_forms.h"
#include "base/unicode.h"
#include "base/utf.h"
#include "corvane/commit/postprocess/first_word_casing.h"
#include "corvane/commit/postprocess/seam_joins.h"
#include "corvane/commit/postprocess/unvoiced_marks.h"
#include "corvane/config/engine_log.h"
#include "corvane/format/spoken_mark_resolution.h"
#include "corvane/turns/held_turn_carry.h"

namespace corvane {
namespace {

using engine_log::logger;

std::string turn_label(std::optional<std::int64_t> turn_order) {
  return turn_order ? std::to_string(*turn_order) : std::string(base::kNoneText);
}


bool is_ascii_alnum(char32_t c) { return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z') || (c >= U'0' && c <= U'9'); }

}  // namespace

bool TurnReconcileBuilder::should_emit(const SttToken& token) const {
  if (!token.turn_text || token.turn_text->empty()) return false;
  if (token.turn_revised) return true;
  if (owes_trailing_mark(token.turn_order)) return true;
  if (should_strip_pause_punct(token)) return true;
  return host_.turn_seam_may_apply(*token.turn_text);
}

bool TurnReconcileBuilder::owes_trailing_mark(std::optional<std::int64_t> turn_order) const {
  // A verbatim reconcile rewrites words only: it cannot carry a mark.
  return !host_.verbatim() && host_.cut_marks().owes_trailing_mark(turn_order);
}

bool TurnReconcileBuilder::turn_ends_on_command_output(std::u32string_view text) const {
  if (!host_.has_formatter()) return false;
  std::u32string formatted;
  try {
    formatted = host_.format_tagged(text).text;
  } catch (...) {
    logger().debug("format_tagged failed in reconcile gate\n{}", base::describe_failure(std::current_exception()));
    return false;
  }
  if (contains_ambiguous_spoken_punctuation(formatted)) {
    formatted = resolve_ambiguous_spoken_punctuation(formatted, {}).text;
  }
  std::u32string_view core = formatted;
  while (!core.empty() && (core.back() == U' ' || core.back() == U'\t' || core.back() == U'.' ||
                           core.back() == U',' || core.back() == U';')) {
    core.remove_suffix(1);
  }
  if (core.empty() || core.back() == U'\n' || core.back() == U'\r') return true;
  for (const char32_t c : core) {
    if (is_ascii_alnum(c)) return false;
  }
  return true;
}

bool TurnReconcileBuilder::should_strip_pause_punct(const SttToken& token) const {
  if (host_.verbatim()) return false;
  const std::optional<char32_t> confirmed = host_.cut_marks().turn_trailing_mark(token.turn_order);
  for (const std::optional<std::u32string>* candidate : {&token.turn_text, &token.streamed_turn_text}) {
    if (!*candidate || (*candidate)->empty()) continue;
    const std::u32string& text = **candidate;
    if (postprocess::strip_unvoiced_turn_end_punct(text) == text) continue;
    const std::u32string_view trimmed = base::unicode::rstrip(text);
    if (confirmed && !trimmed.empty() && trimmed.back() == *confirmed) continue;
    if (turn_ends_on_command_output(text)) continue;
    return true;
  }
  return false;
}

SttToken TurnReconcileBuilder::with_carry_prefix(const SttToken& token) {
  if (!token.turn_order) return token;
  std::optional<ReconcileCarryPrefix> carry = host_.turn_start().take_carry_prefix(*token.turn_order);
  if (!carry) return token;
  logger().info("Turn reconcile turn={} restores held prefix {} carried from the previous turn", *token.turn_order,
                base::text_shape(carry->words));
  return next_turn_token(token, carry->words);
}

std::u32string TurnReconcileBuilder::format_streamed_turn_text(const std::optional<std::u32string>& streamed) const {
  if (!streamed || streamed->empty()) return {};
  try {
    return ListStateTracker::expand_sentinels(host_.format_tagged(*streamed).text, host_.turn_start().list_snapshot());
  } catch (...) {
    logger().debug("formatting streamed turn text failed\n{}", base::describe_failure(std::current_exception()));
    return {};
  }
}

bool TurnReconcileBuilder::turn_started_inside_numbered_list() const {
  const std::optional<ListSnapshot>& snapshot = host_.turn_start().list_snapshot();
  return snapshot && snapshot->active && snapshot->style == ListStyle::NUMBERED;
}

std::u32string TurnReconcileBuilder::polish_casing(std::u32string_view text) const {
  const std::u32string polished = postprocess::polish_list_item_lines(text, turn_started_inside_numbered_list());
  return postprocess::capitalize_turn_start(host_.turn_start().prev_text(), polished);
}

void TurnReconcileBuilder::emit(const SttToken& token) {
  if (!host_.turn_replace_enabled() || !token.turn_text || token.turn_text->empty()) return;
  if (!should_emit(token)) return;
  if (!token.turn_order) {
    // The app's range is the commits of one numbered turn: a final without
    // a number names none.
    logger().info("Turn reconcile skipped: final without a turn order");
    return;
  }
  const SttToken carried = with_carry_prefix(token);
  const std::optional<std::int64_t> turn_order = carried.turn_order;
  TurnMergeInputs inputs;
  inputs.retracted_streamed_indices = carried.retracted_streamed_word_indices;
  inputs.superseded_partial_words = carried.superseded_partial_words;
  inputs.canonicalize_run = host_.canonicalizer();
  const TurnMergeResult merge =
      merge_turn_transcripts(carried.streamed_turn_text, carried.turn_text.value_or(std::u32string()), inputs);
  const bool words_only = host_.verbatim();
  // Read before the mark is placed below, which settles the debt.
  const bool owes_mark = owes_trailing_mark(turn_order);
  if (words_only && !merge_changed_words(carried.streamed_turn_text, merge)) {
    logger().info("Turn reconcile skipped: turn={} verbatim final differs only in punctuation/casing merge[{}]",
                  turn_label(turn_order), merge.stats.as_log_fields());
    seal_unrevised(turn_order);
    return;
  }

  FormattedText formatted = host_.resolve_reconcile_ambiguity(host_.format_tagged(merge.text), "reconcile");
  if (!words_only) {
    auto [collapsed, positions] =
        postprocess::collapse_clause_mark_before_stop_tracked(formatted.text, formatted.command_positions);
    if (collapsed != formatted.text) {
      formatted = FormattedText{};
      formatted.text = std::move(collapsed);
      formatted.command_positions = std::move(positions);
    }
  }
  std::u32string text = ListStateTracker::expand_sentinels(formatted.text, host_.turn_start().list_snapshot());
  std::set<std::int64_t> positions = remap_command_positions(formatted.text, formatted.command_positions, text);
  std::tie(text, positions) = postprocess::strip_unvoiced_em_dashes(text, positions);
  if (!words_only) {
    std::tie(text, positions) = host_.cut_marks().reconcile_trailing_mark(turn_order, std::move(text),
                                                                           std::move(positions));
    FormattedText tracked;
    tracked.text = text;
    tracked.command_positions = positions;
    std::u32string polished =
        postprocess::strip_unvoiced_turn_end_punct(polish_casing(text), tracked.trailing_punct_is_command());
    positions = remap_command_positions(text, positions, polished);
    text = std::move(polished);
  }

  std::optional<TurnSeamRequest> seam_request;
  if (!words_only) seam_request = host_.turn_seam_request(turn_order, text, positions);
  const bool reconcile_due = carried.turn_revised || owes_mark || should_strip_pause_punct(carried);
  if (!seam_request && !reconcile_due) {
    logger().info("Turn reconcile skipped: turn={} final matches partials and the seam needs no join/casing call",
                  turn_label(turn_order));
    seal_unrevised(turn_order);
    return;
  }
  std::u32string streamed = format_streamed_turn_text(carried.streamed_turn_text);
  streamed = host_.resolve_reconcile_ambiguity(FormattedText::from_plain(std::move(streamed)), "reconcile_streamed").text;

  const std::int64_t emit_seq = host_.next_emit_seq();
  if (turn_order) host_.turn_start().set_last_reconciled_turn(*turn_order);
  ReconcileStamp stamp;
  stamp.turn_order = turn_order;
  stamp.replaced_words = merge.stats.accepted_edits();
  host_.on_reconcile(stamp);
  logger().info(
      "Turn reconcile queued: turn={} seq={} text_chars={} command_positions={} words_only={} revised={} seam={} "
      "merge[{}]",
      turn_label(turn_order), emit_seq, text.size(), positions.size(), base::bool_text(words_only),
      base::bool_text(carried.turn_revised), seam_request ? seam_request->reason : std::string("-"),
      merge.stats.as_log_fields());
  TurnReconcileJob job;
  job.turn_order = turn_order;
  job.text = std::move(text);
  job.command_positions = std::move(positions);
  job.emit_seq = emit_seq;
  job.words_only = words_only;
  job.seam_request = std::move(seam_request);
  job.seal_when_unchanged = !reconcile_due;
  job.streamed_text = std::move(streamed);
  job.upstream_spellcheck = carried.upstream_spellcheck;
  host_.submit(std::move(job));
}

void TurnReconcileBuilder::seal_unrevised(std::optional<std::int64_t> turn_order) {
  if (!host_.turn_replace_enabled() || !turn_order) return;
  if (host_.turn_start().last_reconciled_turn() == turn_order) return;
  const std::int64_t emit_seq = host_.next_emit_seq();
  host_.turn_start().set_last_reconciled_turn(*turn_order);
  ReconcileStamp stamp;
  stamp.turn_order = turn_order;
  stamp.no_change = true;
  host_.on_reconcile(stamp);
  logger().info("Turn sealed without reconcile: turn={} seq={}", *turn_order, emit_seq);
  submit_seal(turn_order, emit_seq);
}

void TurnReconcileBuilder::submit_seal(std::optional<std::int64_t> turn_order, std::int64_t emit_seq) {
  TurnReconcileJob job;
  job.turn_order = turn_order;
  job.emit_seq = emit_seq;
  job.no_change = true;
  host_.submit(std::move(job));
}

}  // namespace corvane
