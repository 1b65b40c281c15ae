/*
 * Passes every pause state to turn timing and the recognition client, then lets the commit mode
 * decide the rest; only the local mode touches `session.pause_state` and the scheduler's timers.
 */
#include "corvane/intake/pause_events.h"

namespace corvane {

void on_speech_onset(PauseEventServices& services) { services.report_speech_started(); }

void on_pause_state_change(PauseState new_state, const VadState& vad_state, CommitModeFlags modes, Session& session,
                           PauseEventServices& services, DispatchScheduler& scheduler) {
  services.turn_timing_on_pause(new_state, vad_state.ts_ms, vad_state.silence_duration_ms);
  // Every pause state is reported upstream.
  services.report_vad_pause(new_state);

  // Tested first, so this mode wins when both flags are set.
  if (modes.sync_slice_stt) {
    services.sync_slice_on_vad_pause(new_state);
    services.emit_audio_pause(vad_state);
    return;
  }
  // With provider endpointing the provider's end of turn commits; the pause
  // states only feed the interface.
  if (modes.dez_endpointing) {
    services.emit_audio_pause(vad_state);
    return;
  }

  // A repeated state stops here; otherwise the cancels below would drop the pending pause dispatch
  // and start its delay again.
  if (new_state == session.pause_state) return;
  session.pause_state = new_state;
  services.emit_audio_pause(vad_state);
  // Going from SOFT_PAUSE to HARD_PAUSE drops the soft dispatch before the hard one is armed; any
  // other new state only cancels.
  scheduler.cancel_pause_dispatch();
  scheduler.cancel_soft_punct_dispatch();
  scheduler.cancel_command_continuation_dispatch();
  if (new_state == PauseState::SOFT_PAUSE) {
    scheduler.schedule_pause_dispatch(PauseState::SOFT_PAUSE, BoundaryKind::SOFT_PAUSE);
  } else if (new_state == PauseState::HARD_PAUSE) {
    scheduler.schedule_pause_dispatch(PauseState::HARD_PAUSE, BoundaryKind::HARD_PAUSE);
  }
}

}  // namespace corvane
