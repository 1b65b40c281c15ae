#include "corvane/stt/sync/slice_scheduler.h"

#include <algorithm>
#include <array>
#include <utility>

#include "base/ascii.h"
#include "corvane/config/config.h"
#include "corvane/records/models.h"

namespace corvane {

namespace {

struct ReasonRow {
  CloseReason reason;
  std::string_view wire;
  int rank;
};

constexpr std::array<ReasonRow, 6> kReasons{{
    {CloseReason::pcm_silence, "pcm_silence", 1},
    {CloseReason::soft_pause, "soft_pause", 2},
    {CloseReason::vad_resume, "vad_resume", 2},
    {CloseReason::hard_pause, "hard_pause", 3},
    {CloseReason::max_slice, "max_slice", 4},
    {CloseReason::stop, "stop", 5},
}};

const ReasonRow& row_of(CloseReason reason) {
  return *std::find_if(kReasons.begin(), kReasons.end(), [reason](const ReasonRow& r) { return r.reason == reason; });
}

}  // namespace

std::string_view wire_value(CloseReason reason) { return row_of(reason).wire; }

int close_rank(std::optional<CloseReason> reason) { return reason ? row_of(*reason).rank : 0; }

std::optional<std::string> normalise_pause_mode(std::string_view mode) {
  std::string lowered = base::ascii_lower(strip_whitespace(mode));
  if (lowered == "hard" || lowered == "soft") return lowered;
  return std::nullopt;
}

SyncSliceScheduler::SyncSliceScheduler(OnClose on_close, const Settings& settings)
    : on_close_(std::move(on_close)),
      vad_enabled_(settings.vad_enabled),
      vad_pause_(normalise_pause_mode(settings.vad_pause).value_or("hard")),
      max_slice_ms_(std::max(kMinMaxSliceMs, settings.max_slice_ms)) {}

void SyncSliceScheduler::apply(std::optional<bool> vad_enabled, std::optional<std::string_view> vad_pause,
                               std::optional<std::int64_t> max_slice_ms) {
  if (vad_enabled) vad_enabled_ = *vad_enabled;
  if (vad_pause) {
    if (auto mode = normalise_pause_mode(*vad_pause)) vad_pause_ = *mode;
  }
  if (max_slice_ms) max_slice_ms_ = std::max(kMinMaxSliceMs, *max_slice_ms);
}

void SyncSliceScheduler::note_pause(PauseState state) {
  if (!vad_enabled_) return;
  if (state == PauseState::HARD_PAUSE) {
    on_close_(CloseReason::hard_pause);
  } else if (state == PauseState::SOFT_PAUSE && vad_pause_ == "soft") {
    on_close_(CloseReason::soft_pause);
  }
}

void SyncSliceScheduler::note_audio_ms(std::int64_t elapsed_ms) {
  if (elapsed_ms >= max_slice_ms_) on_close_(CloseReason::max_slice);
}

void SyncSliceScheduler::note_stop() { on_close_(CloseReason::stop); }

}  // namespace corvane
