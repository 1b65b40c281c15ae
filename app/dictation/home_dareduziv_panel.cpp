#include "app/dictation/home_dareduziv_panel.h"

#include "app/engine_link/connect_errors.h"

namespace app {

DareduzivListeningUi homeDareduzivVisualOf(const DareduzivState& state) {
  if (state.status == DareduzivStatus::connecting) return DareduzivListeningUi::waveform;
  if (state.status == DareduzivStatus::active) {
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
  return std::nullopt;
}

HomePanelStatus homePanelStatus(const DareduzivState& state, std::optional<EngineProcessStatus> engine) {
  if (homeDareduzivVisualOf(state) != DareduzivListeningUi::ready) return {};
  if (state.status == DareduzivStatus::error && state.errorMessage && !state.errorMessage->empty()) {
    return {*state.errorMessage, true};
  }
  if (engine && *engine != EngineProcessStatus::running) {
    if (std::optional<std::string> starting = engineStartupText(*engine)) return {*std::move(starting), false};
    return {std::string(kEngineNotRunningText), true};
  }
  return {"Ready to dictate", false};
}

std::string homePanelSpokenStatus(const DareduzivState& state, std::optional<EngineProcessStatus> engine) {
  switch (homeDareduzivVisualOf(state)) {
    case DareduzivListeningUi::waveform: return "Recording";
    case DareduzivListeningUi::degraded: return "Degraded connection";
    case DareduzivListeningUi::ready: break;
  }
  return homePanelStatus(state, engine).text;
}

}  // namespace app
