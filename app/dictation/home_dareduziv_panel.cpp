/*
 * Derives everything the panel shows and says from the dictation state. homeDareduzivVisualOf
 * picks the visual, and both the listening flag and the spoken status start from it, so picture
 * and words cannot disagree. The start-up text depends on the engine process status alone.
 */
#include "app/dictation/home_dareduziv_panel.h"

namespace app {

DareduzivListeningUi homeDareduzivVisualOf(const DareduzivState& state) {
  if (state.status == DareduzivStatus::connecting) return DareduzivListeningUi::waveform;
  if (state.status == DareduzivStatus::active) {
    // The recognition link counts only here: a state that is still connecting keeps the waveform
    // even when sttUpstream says reconnecting.
    return state.sttUpstream == SttUpstreamState::reconnecting ? DareduzivListeningUi::degraded
                                                               : DareduzivListeningUi::waveform;
  }
  return DareduzivListeningUi::ready;
}

bool homePanelListening(const DareduzivState& state) {
  return homeDareduzivVisualOf(state) != DareduzivListeningUi::ready || isRecording(state.status);
}

std::optional<std::string> engineStartupText(EngineProcessStatus status) {
  switch (status) {
    case EngineProcessStatus::idle:
    case EngineProcessStatus::starting:
      return "Starting dictation engine…";
    case EngineProcessStatus::crashed:
      return "Restarting dictation engine…";
    case EngineProcessStatus::running:
    case EngineProcessStatus::stopped:
    case EngineProcessStatus::notFound:
      return std::nullopt;
  }
  // Reached only by a value outside the enumerators; the switch has no default, so a compiler can
  // point out a newly added status.
  return std::nullopt;
}

std::string homePanelSpokenStatus(const DareduzivState& state) {
  switch (homeDareduzivVisualOf(state)) {
    case DareduzivListeningUi::waveform: return "Recording";
    case DareduzivListeningUi::degraded: return "Degraded connection";
    case DareduzivListeningUi::ready: break;
  }
  return std::string(kReadyToDictate);
}

}  // namespace app
