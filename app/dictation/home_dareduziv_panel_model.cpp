#include "app/dictation/home_dareduziv_panel_model.h"

namespace app {

void HomeDareduzivPanelModel::show(const DareduzivState& state) {
  const DareduzivListeningUi visual = homeDareduzivVisualOf(state);
  const bool listening = homePanelListening(state);
  if (visual == visual_ && listening == listening_) return;
  visual_ = visual;
  listening_ = listening;
  emit dareduzivChanged();
}

void HomeDareduzivPanelModel::showEngineStatus(EngineProcessStatus status) {
  std::optional<std::string> text = engineStartupText(status);
  if (text == startupText_) return;
  startupText_ = std::move(text);
  emit engineChanged();
}

void HomeDareduzivPanelModel::setWidth(double width) {
  const PanelLayout layout = panelLayout(width);
  if (layout.narrow == layout_.narrow && layout.height == layout_.height) return;
  layout_ = layout;
  emit layoutChanged();
}

}  // namespace app
