#pragma once
// The engine's cut-mark coordination: one coordinator over the
// voice-activity pipeline's speech timeline, reset at every press start,
// and one judge of superseded takes' late finals. The token path, the
// commit path, the turn reconcile and the stop call it on the loop; each
// entry is guarded, so a failure here never stops a commit, a reconcile or
// a stop (it is logged at debug level and the text goes on as it stands;
// a commit takes the coordinator's changes only when it ran through).
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>

#include "corvane/audio/speech_timeline.h"
#include "corvane/cutmarks/cut_mark_coordinator.h"
#include "corvane/cutmarks/superseded_cut_judge.h"
#include "corvane/session/turn_reconcile_builder.h"

namespace corvane {

class EngineCutMarks final : public TurnCutMarks {
 public:
  // `timeline` must outlive this; `apply_mark` gives a turn-end commit the
  // shadow's mark.
  EngineCutMarks(const audio::SpeechTimeline& timeline, LoopBound::LoopCheck on_loop,
                 TrailingMarkApplier apply_mark = apply_trailing_mark);

  // A press start: the coordinator forgets the last press and counts into
  // a new tally.
  void press_started();
  void observe_token(const SttToken& token);
  void turn_sealed();
  void before_commit(InjectCommit& commit);
  void judge_superseded_final(InjectCommit& commit, const SttToken& token, const void* stt_client);

  // The first phase of a stop: the press's block over the live tally and
  // the post-processor's live seam-mark counts; the stopped take drains
  // with its client until `take_finalized`.
  CutMarkPressStats take_stopped(std::shared_ptr<const void> stt_client,
                                 std::shared_ptr<const SeamMarkCounts> seam_mark_prepended);
  void take_finalized(const void* stt_client);

  // TurnCutMarks
  std::optional<char32_t> turn_trailing_mark(std::optional<std::int64_t> turn_order) override;
  std::pair<std::u32string, std::set<std::int64_t>> reconcile_trailing_mark(
      std::optional<std::int64_t> turn_order, std::u32string text, std::set<std::int64_t> positions) override;
  bool owes_trailing_mark(std::optional<std::int64_t> turn_order) override;

  CutMarkCoordinator& coordinator() { return coordinator_; }
  SupersededCutJudge& judge() { return judge_; }

 private:
  CutMarkCoordinator coordinator_;
  SupersededCutJudge judge_;
};

}  // namespace corvane
