#pragma once
// The last step of a commit whose turn has come: post-processing against the
// text already typed, the list marker on the item's own line, the ledgers of
// what was typed (caret bridge, per-turn texts, the post-processor's tail)
// and the hand-over of the `inject.commit` frame.
//
// The post-processing, the list marker, the per-turn ledger and the frame
// hand-over are the commit's main path: their failures reach the caller,
// and the post-processor's tail then stays as it was. The caret steps and
// every turn-timing stamp are side ledgers: a failure there is logged at
// debug and the commit still goes out. Runs on the event loop.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "corvane/commit/commit_ports.h"
#include "corvane/commit/postprocess/commit_postprocessor.h"
#include "corvane/records/models.h"
#include "corvane/turns/injected_commits.h"

namespace corvane {

class CaretContextTrackerPort;
class ListStateTracker;
class TurnTimingTracker;

// `text` with the list marker `prefix` on the item's own line: after a
// trailing line break, after a leading (period and) run of line breaks, after
// the first run of line breaks inside the text (the item's leading blanks
// dropped), else in front. An empty prefix leaves the text alone.
std::u32string attach_list_prefix(std::u32string_view text, std::u32string_view prefix);
// `text` with each marker after the line break its command left, found by
// aligning `listed_text` (the text the breaks index) with `text`; the
// item's leading blanks go. When a break did not survive, only the last
// marker goes in, as attach_list_prefix puts it.
std::u32string place_list_markers(std::u32string_view text, std::u32string_view listed_text,
                                  const std::vector<ListMarker>& markers);

class CommitEmission final : public CommitEmitter {
 public:
  struct Setup {
    CommitPostProcessor* post_processor = nullptr;
    // The post-processing step; the post-processor's `process` when empty.
    std::function<std::optional<PostProcessResult>(InjectCommit&, std::int64_t buffer_age_ms)> process;
    ListStateTracker* list_tracker = nullptr;
    CaretContextTrackerPort* caret = nullptr;
    TurnInjectedTexts* turn_texts = nullptr;
    // The tracker that holds the commit's turn (the stopped session's for
    // its late commits); null when there is none.
    std::function<std::shared_ptr<TurnTimingTracker>(std::string_view commit_id)> turn_timing_for_commit;
    // Queues the frame: to the app, or held through its reconnect grace.
    std::function<void(const InjectCommit&)> send;
    std::function<double()> monotonic_s;
    // What the app leaves typed for a commit it carries out instead of
    // typing (a structural command); absent for text it types. Unset: every
    // commit is typed.
    std::function<std::optional<std::u32string>(std::u32string_view final_text)> carried_out_typed_text;
  };

  explicit CommitEmission(Setup setup);

  boost::asio::awaitable<bool> emit(InjectCommit commit, std::int64_t buffer_age_ms) override;

  // The whole step without the coroutine frame: true once the frame is
  // queued, false when post-processing suppressed the commit.
  bool inject_commit(InjectCommit& commit, std::int64_t buffer_age_ms);

 private:
  void stamp(std::string_view what, const std::function<void(TurnTimingTracker&)>& fn) const;

  Setup setup_;
};

}  // namespace corvane
