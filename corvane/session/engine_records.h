#pragma once
// Values, records and the small wrapper that the engine module keeps around
// the session orchestrator. Every operation that reads one of these values
// takes it from here.
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "corvane/postedit/post_edit_port_async.h"
#include "corvane/records/models.h"

namespace corvane {

// The other module values live with their one reader: the spellcheck
// budget (`kSpellcheckBudgetS`, commit_spellcheck.h), the command hold's
// times (`CommandHold::kFreshMs`, `kPendingMaxMs`, `kPollMs`), the fixed
// "select" arguments (sync_slice_holds.cpp), the brief-silence states
// (token_decisions.cpp) and the stop's microphone keep-open time
// (`Corvane::POST_STOP_MIC_KEEP_OPEN_S`); every pause state is reported to
// the recognition client (pause_events.cpp).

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
