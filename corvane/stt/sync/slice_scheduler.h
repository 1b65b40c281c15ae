#pragma once
// Why a sync slice closes, and the fan-in of the session's close triggers
// (stop, maximum age, pauses) onto one callback. Voice activity never commits
// text here: it only yields a close reason.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace corvane {

enum class PauseState;

// Listed weakest first; close_rank gives the order the close timer uses.
enum class CloseReason { pcm_silence, soft_pause, vad_resume, hard_pause, max_slice, stop };

// "pcm_silence", "soft_pause", "vad_resume", "hard_pause", "max_slice", "stop".
std::string_view wire_value(CloseReason reason);

// 1 (pcm_silence) to 5 (stop); soft_pause and vad_resume share 2. No reason
// ranks 0.
int close_rank(std::optional<CloseReason> reason);

// The pause mode as given: trimmed and lowered; "hard", "soft", or none.
std::optional<std::string> normalise_pause_mode(std::string_view mode);

class SyncSliceScheduler {
 public:
  using OnClose = std::function<void(CloseReason)>;

  struct Settings {
    bool vad_enabled = true;
    std::string vad_pause = "soft";  // anything but "hard"/"soft" becomes "hard"
    std::int64_t max_slice_ms = 20000;  // raised to at least 1000
  };

  SyncSliceScheduler(OnClose on_close, const Settings& settings);
  explicit SyncSliceScheduler(OnClose on_close) : SyncSliceScheduler(std::move(on_close), Settings{}) {}

  bool vad_enabled() const { return vad_enabled_; }
  const std::string& vad_pause() const { return vad_pause_; }
  std::int64_t max_slice_ms() const { return max_slice_ms_; }

  // Absent values leave their setting; a pause mode other than "hard" or
  // "soft" is ignored. Never closes.
  void apply(std::optional<bool> vad_enabled, std::optional<std::string_view> vad_pause,
             std::optional<std::int64_t> max_slice_ms);

  // Hard pause -> "hard_pause" (while enabled); soft pause -> "soft_pause"
  // in "soft" mode only; other states never close.
  void note_pause(PauseState state);
  // "max_slice" at or above the maximum, on every such report.
  void note_audio_ms(std::int64_t elapsed_ms);
  void note_stop();

  static constexpr std::int64_t kMinMaxSliceMs = 1000;

 private:
  OnClose on_close_;
  bool vad_enabled_ = true;
  std::string vad_pause_ = "hard";
  std::int64_t max_slice_ms_ = 20000;
};

}  // namespace corvane
