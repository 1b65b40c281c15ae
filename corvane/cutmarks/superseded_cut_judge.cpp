/*
 * Keeps stopped takes in a list until their statistics are out, and judges a late final against
 * the tally of the take it came from. A take is added by `take_stopped`, looked up by client
 * address in `judge_final` and dropped by `take_finalized`, so a final judged after the drop is no
 * longer counted into that tally.
 */
#include "corvane/cutmarks/superseded_cut_judge.h"

#include <algorithm>
#include <utility>

#include "corvane/cutmarks/cut_mark_placement.h"
#include "corvane/cutmarks/turn_cut_judgement.h"

namespace corvane {
namespace {

constexpr const char* kOwner = "superseded cut judge";

}  // namespace

// The trial placement on the bare text decides whether provenance is created at all: without a
// mark index the commit stays untouched. Otherwise the formatted text starts as a copy of the
// final text, because `apply_trailing_mark` refuses a commit in which the two differ.
std::string apply_trailing_mark_to_recognizer_text(InjectCommit& commit, std::u32string_view mark) {
  if (commit.formatted) return apply_trailing_mark(commit, mark);
  const TrailingMarkPlacement placement = place_cut_mark(commit.final_text, {}, mark);
  if (!placement.mark_index) return placement.action;
  commit.formatted = FormattedText{commit.final_text, {}, {}};
  return apply_trailing_mark(commit, mark);
}

void SupersededCutJudge::take_stopped(std::shared_ptr<const void> stt_client, std::shared_ptr<CutMarkTally> tally) {
  require_loop(kOwner, "take_stopped");
  draining_.push_back(DrainingTake{std::move(stt_client), std::move(tally)});
}

void SupersededCutJudge::take_finalized(const void* stt_client) {
  require_loop(kOwner, "take_finalized");
  std::erase_if(draining_, [&](const DrainingTake& take) { return take.stt_client.get() == stt_client; });
}

void SupersededCutJudge::judge_final(InjectCommit& commit, const SttToken& token, const void* stt_client) {
  require_loop(kOwner, "judge_final");
  if (!commit.at_turn_end || !token.turn_audio || !token.turn_audio->cut_ms()) return;
  const std::shared_ptr<CutMarkTally> tally = tally_of(stt_client);
  judge_turn_cut(commit, *token.turn_audio, token.turn_order, *tally, apply_trailing_mark_to_recognizer_text);
}

// Never gives null, so the caller can dereference it. With a throwaway tally the commit is still
// judged and may get its mark; just the counts are lost.
std::shared_ptr<CutMarkTally> SupersededCutJudge::tally_of(const void* stt_client) const {
  if (stt_client != nullptr) {
    const auto it = std::find_if(draining_.begin(), draining_.end(),
                                 [&](const DrainingTake& take) { return take.stt_client.get() == stt_client; });
    if (it != draining_.end() && it->tally) return it->tally;
  }
  return std::make_shared<CutMarkTally>();
}

}  // namespace corvane
