#pragma once
// Values, records and the small wrapper that the engine module keeps around
// the session orchestrator. Every operation that reads one of these values
// takes it from here.
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "corvane/postedit/post_edit_port_async.h"
#include "corvane/records/models.h"

namespace corvane {

// Time budget of a commit's spellcheck over the recognition socket.
inline constexpr double SPELLCHECK_BUDGET_S = 0.5;

// A pause-state change into one of these is reported to the live
// recognition client (all five states).
inline const std::set<PauseState> REPORTABLE_PAUSE_STATES = {
    PauseState::SPEAKING, PauseState::TRAILING, PauseState::SHORT_PAUSE, PauseState::SOFT_PAUSE,
    PauseState::HARD_PAUSE};
// The pause states token intake treats as a brief silence.
inline const std::set<PauseState> BRIEF_SILENCE_STATES = {PauseState::TRAILING, PauseState::SHORT_PAUSE};

// How long the stop keeps the local microphone open before its teardown.
inline constexpr double POST_STOP_MIC_KEEP_OPEN_S = 0.0;

// The held incomplete voice command: fresh-token extension, pending-
// transcript ceiling and polling interval.
inline constexpr std::int64_t DEZ_COMMAND_HOLD_FRESH_MS = 500;
inline constexpr std::int64_t DEZ_COMMAND_HOLD_PENDING_MAX_MS = 3000;
inline constexpr std::int64_t DEZ_COMMAND_HOLD_POLL_MS = 50;

// Arguments that complete a spoken "select" command on their own.
inline const std::set<std::string> SYNC_SELECT_FIXED_ARGS = {"previous sentence", "next sentence", "next word",
                                                             "that", "previous word"};

// A microphone status text that, trimmed and lower-cased, contains one of
// these is a lost device.
inline constexpr std::array<std::string_view, 5> DEVICE_LOST_PATTERNS = {
    "device unavailable", "unanticipated host error", "invalid device", "stream closed", "device not found"};
bool is_device_lost_status(std::string_view status);

// A post-editor that hands each result to a completion callback (the
// engine's post-edit statistics). A failure of the inner post-editor reaches
// the caller unchanged and skips the callback; a failure of the callback is
// logged ("on_post_edit_complete callback failed") and the result is still
// returned.
class StatTrackedPostEditor final : public PostEditPort {
 public:
  using OnComplete = std::function<void(const PostEditResult&)>;
  StatTrackedPostEditor(std::unique_ptr<PostEditPort> inner, OnComplete on_complete);

  boost::asio::awaitable<PostEditResult> post_edit(PostEditArguments arguments) override;

 private:
  std::unique_ptr<PostEditPort> inner_;
  OnComplete on_complete_;
};

}  // namespace corvane
