#pragma once
// What the engine does with the voice-activity pipeline's events: a change
// of the derived pause state and a speech onset. Every state reaches the turn
// timing and the recognition client; in sync-slice mode the slice client and
// the interface hear it; with provider endpointing only the interface; in
// local pause-dispatch mode a changed state is recorded on the session and
// re-arms the commit timers, so a soft or hard pause commits the pending
// buffer after its delay. Runs on the engine's loop.
#include <cstdint>

#include "corvane/intake/dispatch_scheduler.h"
#include "corvane/records/models.h"

namespace corvane {

// The services the pause events reach besides the timers. A service that is
// absent (no recognition client, a client without the report, no loop yet)
// is a no-op behind this interface.
class PauseEventServices {
 public:
  virtual ~PauseEventServices() = default;
  virtual void turn_timing_on_pause(PauseState state, std::int64_t ts_ms, std::int64_t silence_ms) = 0;
  virtual void report_vad_pause(PauseState state) = 0;
  virtual void report_speech_started() = 0;
  // The sync-slice client's slice closer.
  virtual void sync_slice_on_vad_pause(PauseState state) = 0;
  // Submits the `audio.pause` event to the loop without waiting for it.
  virtual void emit_audio_pause(const VadState& vad_state) = 0;
};

struct CommitModeFlags {
  bool sync_slice_stt = false;
  bool dez_endpointing = false;
};

void on_speech_onset(PauseEventServices& services);

// Errors of a service are not caught: they reach the pipeline, and the steps
// after the failing one do not run.
void on_pause_state_change(PauseState new_state, const VadState& vad_state, CommitModeFlags modes, Session& session,
                           PauseEventServices& services, DispatchScheduler& scheduler);

}  // namespace corvane
