/*
 * Turns each published state, engine status and width into stored view values, and signals only
 * when a value the view reads has changed. show() first updates the kept state, then announces,
 * then moves the visual. announce() compares the words for the kept state with those last said,
 * and the meter follows the visual.
 */
#include "app/dictation/home_dareduziv_panel_model.h"

namespace app {

void HomeDareduzivPanelModel::show(const DareduzivState& state) {
  // What the status area and the announcements read of it, and the level
  // for the waveform's meter; the rest (the transcript) is not kept.
  state_.status = state.status;
  state_.sttUpstream = state.sttUpstream;
  std::optional<std::string> news;
  // The notice is looked at before the error, so when one state brings both, the notice is said. A
  // notice that is cleared updates notice_ but is no news.
  if (state.noticeMessage != notice_) {
    notice_ = state.noticeMessage;
    if (notice_ && !notice_->empty()) news = notice_;
  }
  if (state_.errorMessage != state.errorMessage) {
    state_.errorMessage = state.errorMessage;
    if (!news && state_.errorMessage && !state_.errorMessage->empty()) news = state_.errorMessage;
  }
  announce(news);
  const DareduzivListeningUi visual = homeDareduzivVisualOf(state);
  const bool listening = homePanelListening(state);
  // Compares with the visual of the previous state, so it has to come before visual_ is
  // overwritten below. From ready to waveform the meter restarts; from waveform to waveform it
  // only takes the new level.
  const bool meterStarts = visual == DareduzivListeningUi::waveform && visual_ != DareduzivListeningUi::waveform;
  if (meterStarts) {
    meter_.start();
    emit levelsChanged();
  }
  if (visual == DareduzivListeningUi::waveform) meter_.levelChanged(state.audioLevel);
  // States that differ only in level or transcript stop here, so the view's bindings are not run
  // again for them.
  if (visual == visual_ && listening == listening_) return;
  visual_ = visual;
  listening_ = listening;
  emit dareduzivChanged();
}

void HomeDareduzivPanelModel::levelFrame() {
  if (visual_ == DareduzivListeningUi::waveform && meter_.frame()) emit levelsChanged();
}

QList<qreal> HomeDareduzivPanelModel::levels() const {
  QList<qreal> out;
  for (const double level : meter_.shown()) out.append(level);
  return out;
}

void HomeDareduzivPanelModel::showEngineStatus(EngineProcessStatus status) {
  std::optional<std::string> text = engineStartupText(status);
  if (text == startupText_) return;
  startupText_ = std::move(text);
  emit engineChanged();
}

void HomeDareduzivPanelModel::announce(const std::optional<std::string>& news) {
  std::string spoken = homePanelSpokenStatus(state_);
  const bool moved = spoken != spoken_;
  spoken_ = std::move(spoken);
  // An error the status area shows is said once, as its words.
  if (news && (*news != spoken_ || moved)) {
    emit announcement(QString::fromStdString(*news));
  } else if (moved) {
    emit announcement(QString::fromStdString(spoken_));
  }
}

void HomeDareduzivPanelModel::setWidth(double width) {
  const PanelLayout layout = panelLayout(width);
  if (layout.narrow == layout_.narrow && layout.height == layout_.height) return;
  layout_ = layout;
  emit layoutChanged();
}

}  // namespace app
