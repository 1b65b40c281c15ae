#include "corvane/session/engine_cut_marks.h"

#include <exception>
#include <utility>

#include "base/failure.h"
#include "corvane/cutmarks/turn_cut_judgement.h"

namespace corvane {
namespace {

std::string turn_label(std::optional<std::int64_t> turn_order) {
  return turn_order ? std::to_string(*turn_order) : std::string("None");
}

}  // namespace

EngineCutMarks::EngineCutMarks(const audio::SpeechTimeline& timeline, LoopBound::LoopCheck on_loop,
                               TrailingMarkApplier apply_mark)
    : coordinator_(timeline, std::move(apply_mark)) {
  coordinator_.set_loop_check(on_loop);
  judge_.set_loop_check(std::move(on_loop));
}

void EngineCutMarks::press_started() { coordinator_.reset(); }

// Not caught: a failure ends the token's handling (the token intake's
// steps are unguarded).
void EngineCutMarks::observe_token(const SttToken& token) { coordinator_.observe_token(token); }

void EngineCutMarks::turn_sealed() { coordinator_.turn_sealed(); }

void EngineCutMarks::before_commit(InjectCommit& commit) {
  try {
    // On a copy: a coordinator that raises half-way would leave the text
    // and its positions disagreeing.
    InjectCommit judged = commit;
    coordinator_.before_commit(judged);
    commit = std::move(judged);
  } catch (...) {
    cut_mark_logger().debug("cut-mark coordination failed for commit={}\n{}", commit.commit_id,
                            base::describe_failure(std::current_exception()));
  }
}

void EngineCutMarks::judge_superseded_final(InjectCommit& commit, const SttToken& token, const void* stt_client) {
  try {
    judge_.judge_final(commit, token, stt_client);
  } catch (...) {
    cut_mark_logger().debug("superseded cut-mark judgement failed for commit={}\n{}", commit.commit_id,
                            base::describe_failure(std::current_exception()));
  }
}

CutMarkPressStats EngineCutMarks::take_stopped(std::shared_ptr<const void> stt_client,
                                               std::shared_ptr<const SeamMarkCounts> seam_mark_prepended) {
  CutMarkPressStats block{coordinator_.tally(), std::move(seam_mark_prepended)};
  if (stt_client) judge_.take_stopped(std::move(stt_client), coordinator_.tally());
  return block;
}

void EngineCutMarks::take_finalized(const void* stt_client) { judge_.take_finalized(stt_client); }

std::optional<char32_t> EngineCutMarks::turn_trailing_mark(std::optional<std::int64_t> turn_order) {
  // Not caught: a failed lookup fails the reconcile decision that asked.
  const std::optional<std::u32string> mark = coordinator_.turn_trailing_mark(turn_order);
  if (mark && mark->size() == 1) return mark->front();
  return std::nullopt;
}

bool EngineCutMarks::owes_trailing_mark(std::optional<std::int64_t> turn_order) {
  // Not caught, like the mark's own lookup: it fails the reconcile decision.
  return coordinator_.owes_trailing_mark(turn_order);
}

std::pair<std::u32string, std::set<std::int64_t>> EngineCutMarks::reconcile_trailing_mark(
    std::optional<std::int64_t> turn_order, std::u32string text, std::set<std::int64_t> positions) {
  try {
    return coordinator_.reconcile_trailing_mark(turn_order, text, positions);
  } catch (...) {
    cut_mark_logger().debug("cut-mark reconcile placement failed for turn={}\n{}", turn_label(turn_order),
                            base::describe_failure(std::current_exception()));
  }
  return {std::move(text), std::move(positions)};
}

}  // namespace corvane
