#pragma once
// The dispatch scheduler and the direct commit over the engine's own pending
// buffer manager and boundary detector. The scheduler sees the buffer and
// the detector only through PendingView and BoundaryQueries, and the direct
// commit sees them through CommitSource; these adapters are those views of
// the real objects, so the timers run unchanged over the engine and over
// test stand-ins.
//
// The manager's buffer stamps are taken on its injected monotonic clock,
// and the scheduler compares them with readings of its own clock: the two
// must be the same clock.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "corvane/commands/list_tracker.h"
#include "corvane/intake/boundary_config.h"
#include "corvane/intake/commit_boundary.h"
#include "corvane/intake/direct_commit.h"
#include "corvane/intake/dispatch_scheduler.h"
#include "corvane/intake/pending_buffer_manager.h"
#include "corvane/records/models.h"

namespace corvane {

// The scheduler's timings and counts as the boundary configuration holds
// them now.
DispatchSettings dispatch_settings_from(const BoundaryConfig& config);

// The detector's predicates; the settings are read from its shared
// configuration at every call, so a field written in place is seen at the
// scheduler's next step.
class DetectorBoundaryQueries final : public BoundaryQueries {
 public:
  // `detector` must outlive the adapter.
  explicit DetectorBoundaryQueries(const CommitBoundaryDetector& detector) : detector_(detector) {}

  DispatchSettings settings() const override;
  bool matches_complete_command(std::u32string_view text) const override;
  bool is_any_hold_active_for(std::u32string_view text) const override;
  bool is_command_hold_active_for(std::u32string_view text) const override;
  bool is_unit_hold_active_for(std::u32string_view text) const override;
  bool matches_command_prefix(std::u32string_view text) const override;
  bool should_defer_dispatch_for_fragment(std::u32string_view text) const override;
  bool has_unclosed_brackets(std::u32string_view text) const override;
  bool can_stream_commit_on_word_count(std::int64_t approx_word_count,
                                       std::u32string_view pending_text) const override;
  bool is_soft_punct_eligible(std::u32string_view formatted_text, std::int64_t approx_word_count, bool is_speaking,
                              std::u32string_view raw_text) const override;

 private:
  const CommitBoundaryDetector& detector_;
};

// The manager's buffer as the timers read it, with the manager's own
// monotonic stamps: every append, reset and seed through the manager moves
// them, so nobody has to note the changes separately.
class ManagerPendingView final : public PendingView {
 public:
  // `manager` must outlive the view.
  explicit ManagerPendingView(const PendingBufferManager& manager) : manager_(manager) {}

  std::u32string raw_text() const override;
  // Unset while the buffer holds no formatted text.
  std::optional<std::u32string> regex_text() const override;
  std::int64_t approx_word_count() const override;
  std::int64_t opened_mono_ms() const override { return manager_.opened_mono_ms(); }
  std::int64_t last_append_mono_ms() const override { return manager_.last_append_mono_ms(); }
  bool last_append_was_continuation() const override;
  bool eligible_boundary() const override;
  std::optional<BoundaryKind> last_boundary_kind() const override;
  std::u32string format_plain(std::u32string_view text, std::string_view source) const override;

 private:
  const PendingBufferManager& manager_;
};

// A direct commit's reads and writes of the manager and the detector. The
// commit carries the buffer's session id; its emit sequence is left at 0
// for the commit path to allocate.
// Where the list commands a buffer staged are carried out when it is
// committed: the live list tracker, and the text before the caret that an
// idle tracker is seeded from ahead of a "next". Without a tracker the
// staged commands stay in the buffer.
struct CommitListStaging {
  ListStateTracker* tracker = nullptr;
  std::function<std::u32string()> text_before = {};
};

class ManagerCommitSource final : public CommitSource {
 public:
  // Both must outlive the source, and so must the staging's tracker.
  ManagerCommitSource(PendingBufferManager& manager, CommitBoundaryDetector& detector)
      : manager_(manager), detector_(detector) {}
  ManagerCommitSource(PendingBufferManager& manager, CommitBoundaryDetector& detector, CommitListStaging lists)
      : manager_(manager), detector_(detector), lists_(std::move(lists)) {}

  std::u32string pending_raw_text() const override;
  bool pending_at_turn_end() const override;
  InjectCommit build_commit(std::optional<BoundaryKind> kind) override;
  void reset_buffer_and_holds() override;
  std::pair<std::u32string, std::u32string> split_at_last_punctuation(std::u32string_view text) const override;
  std::pair<std::u32string, std::u32string> split_at_word_boundary(std::u32string_view text) const override;
  void prepare_split_commit(std::u32string_view head) override;
  void seed_held_back(std::u32string_view held_back, bool ends_turn) override;
  // Nothing for a blank tail; otherwise the detector marks the tail as a
  // command starter when its last words begin a command.
  void restamp_starter_hold_for_held_back(std::u32string_view held_back) override;

 private:
  // Applies the staged list commands in spoken order, then empties them and
  // marks the buffer as command-produced (also when none parsed). With
  // several commands, each one's marker at its line break.
  std::vector<ListMarker> apply_staged_list_actions();

  PendingBufferManager& manager_;
  CommitBoundaryDetector& detector_;
  CommitListStaging lists_;
};

}  // namespace corvane
