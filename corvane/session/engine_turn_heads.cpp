/*
 * Decides how the first word of a turn is cased when the turn follows earlier text, and keeps that
 * verdict per turn. opens_turn_seam comes first: it settles the head on the spot or answers that
 * the model must judge it, and later steps take that answer as a flag. The verdict is then
 * recorded from the hop on the commit, or from a hop on a lone head with the words held back
 * behind it. The steps share the ledger and the commit, whose text and casing flag are changed in
 * place.
 */
#include "corvane/session/engine_turn_heads.h"

#include <string>
#include <utility>

#include "base/text_forms.h"
#include "base/unicode.h"
#include "base/utf.h"
#include "corvane/config/engine_log.h"
#include "corvane/preinject/format_outcome.h"
#include "corvane/preinject/pre_inject_decisions.h"
#include "corvane/records/text_provenance.h"
#include "corvane/text/text_tokens.h"
#include "corvane/turns/seam_words.h"
#include "corvane/turns/turn_seam_words.h"

namespace corvane {

namespace {
// Its lines quote the turn heads.
const base::log::Logger& logger() { return engine_log::text_logger(); }
}  // namespace

EngineTurnHeads::EngineTurnHeads(TurnHeadLedger& ledger, const TurnStart& start, std::function<bool()> verbatim)
    : ledger_(ledger), start_(start), verbatim_(std::move(verbatim)) {}

// Reads the flag at each call. An empty verbatim_ is tested before it is called, since calling an
// empty std::function throws.
bool EngineTurnHeads::turn_seam_may_apply(std::u32string_view turn_text) const {
  return turn_seam_may_apply(turn_text, verbatim_ && verbatim_());
}

bool EngineTurnHeads::turn_seam_may_apply(std::u32string_view turn_text, bool verbatim) const {
  if (verbatim) return false;
  return !classify_turn_seam(start_.prev_text(), turn_text).empty();
}

// More than a query: on a seam, a function-word head is rewritten and recorded here and the answer
// is false. The seam test must stay first, or such a head would be lowercased where no seam
// exists.
bool EngineTurnHeads::opens_turn_seam(InjectCommit& commit, bool verbatim) {
  if (!commit.carries_turn_head || !turn_seam_may_apply(commit.final_text, verbatim)) return false;
  return !settle_function_word_head(commit);
}

bool EngineTurnHeads::settle_function_word_head(InjectCommit& commit) {
  const std::u32string lowered = function_word_head(commit.final_text);
  if (lowered.empty()) return false;
  auto recased = recase_head(commit.final_text, {}, lowered);
  // The rewrite precedes record, which takes the head from commit.final_text and would otherwise
  // store the old casing.
  rewrite_commit_text(commit, std::move(recased.first), "function_word_head");
  commit.casing_owned_by_model = true;
  record(commit, {}, HEAD_SOURCE_FUNCTION_WORD);
  return true;
}

void EngineTurnHeads::record_hop_verdict(const InjectCommit& commit, std::u32string_view input_text,
                                         const InjectionContext& context, std::string_view mode,
                                         bool opens_turn_seam) {
  // A hop that skipped the casing question never saw the head.
  if (mode != MODE_PUNCTUATED || !commit.carries_turn_head) return;
  if (!casing_hop_requested(input_text, context, opens_turn_seam)) return;
  record(commit);
}

// With "However" as the commit and " we" held back, the result is "we"; with "However we" as the
// commit it is empty.
std::u32string EngineTurnHeads::lone_head_lookahead(const InjectCommit& commit, bool opens_turn_seam) {
  if (!opens_turn_seam || whitespace_words(commit.final_text).size() != 1) return {};
  return std::u32string(base::unicode::strip(commit.head_lookahead));
}

void EngineTurnHeads::decide_lone_head(InjectCommit& commit, std::u32string_view lookahead,
                                       const FormatOutcome& outcome) {
  const std::u32string head = first_word(commit.final_text);
  if (!outcome.is_model_formatted()) {
    logger().warning("pre-inject {} could not judge lone head {} with lookahead {} (status={} {}) \u2014 injecting "
                     "UNCHANGED",
                     outcome.backend, base::text_shape(head), base::text_shape(lookahead),
                     outcome.status, outcome.error_detail.empty() ? "-" : outcome.error_detail);
    return;
  }
  const std::u32string decided = first_word(outcome.text);
  // Only a change of case is accepted: "The" to "the" passes, "The" to "Then" does not. An empty
  // answer to a non-empty head fails here too.
  if (base::unicode::case_fold(decided) != base::unicode::case_fold(head)) {
    logger().warning("pre-inject lookahead hop rewrote head {} -> {} \u2014 keeping original",
                     base::text_shape(head), base::text_shape(decided));
    return;
  }
  if (decided != head) {
    auto recased = recase_head(commit.final_text, {}, decided);
    rewrite_commit_text(commit, std::move(recased.first), "lone_head_lookahead");
  }
  // Reached also when the model kept the casing as it was: no rewrite is needed then, but the
  // verdict still counts.
  commit.casing_owned_by_model = true;
  record(commit, lookahead);
}

void EngineTurnHeads::record(const InjectCommit& commit, std::u32string_view lookahead, std::string_view source) {
  if (!commit.turn_order || !commit.carries_turn_head) return;
  std::u32string head = first_word(commit.final_text);
  if (head.empty()) return;
  // The lookahead goes into the log line only; the ledger entry holds turn, head and source.
  const std::string suffix = lookahead.empty() ? std::string() : " lookahead=" + base::text_shape(lookahead);
  logger().info("Turn head decided: turn={} head={} by {} commit={}{}", *commit.turn_order, base::text_shape(head),
                source, commit.commit_id, suffix);
  ledger_.record({.turn_order = *commit.turn_order, .head = std::move(head), .source = std::string(source)});
}

void EngineTurnHeads::refresh(const InjectCommit& commit) {
  if (!commit.carries_turn_head) return;
  const std::optional<TurnHeadDecision> decision = ledger_.decision_for(commit.turn_order);
  std::u32string head = first_word(commit.final_text);
  // Without an earlier verdict there is nothing to carry over, so a respelling alone creates no
  // entry. If "teh" was decided and the commit now starts with "the", the entry becomes "the"
  // under its old source.
  if (!decision || head.empty() || head == decision->head) return;
  logger().info("Turn head respelled: turn={} {} -> {} (verdict kept) commit={}", decision->turn_order,
                base::text_shape(decision->head), base::text_shape(head), commit.commit_id);
  ledger_.record({.turn_order = decision->turn_order, .head = std::move(head), .source = decision->source});
}

}  // namespace corvane
