#pragma once
// The view model of the home dictation panel and the engine start-up page:
// what they show, from the published dictation state, the engine process's
// status and the panel's width.
#include <optional>
#include <string>
#include <utility>

#include <QList>
#include <QObject>
#include <QString>

#include "app/dictation/dareduziv_level_meter.h"
#include "app/dictation/home_dareduziv_panel.h"
#include "app/shell/home/panel_models.h"

namespace app {

class HomeDareduzivPanelModel : public QObject {
  Q_OBJECT
  // "ready", "waveform" or "degraded".
  Q_PROPERTY(QString visual READ visual NOTIFY dareduzivChanged)
  Q_PROPERTY(bool listening READ listening NOTIFY dareduzivChanged)
  Q_PROPERTY(bool narrow READ narrow NOTIFY layoutChanged)
  Q_PROPERTY(int panelHeight READ panelHeight NOTIFY layoutChanged)
  Q_PROPERTY(int chipGap READ chipGap NOTIFY layoutChanged)
  Q_PROPERTY(QString startupText READ startupText NOTIFY engineChanged)
  Q_PROPERTY(bool engineStarting READ engineStarting NOTIFY engineChanged)
  // The waveform's sixteen bar heights, 0.04 to 1.0; they follow the
  // dictation's level while the waveform shows.
  Q_PROPERTY(QList<qreal> levels READ levels NOTIFY levelsChanged)

 public:
  explicit HomeDareduzivPanelModel(QObject* parent = nullptr)
      : HomeDareduzivPanelModel(uniformLevelJitter(), parent) {}
  HomeDareduzivPanelModel(DareduzivLevelMeter::Random jitter, QObject* parent = nullptr)
      : QObject(parent), meter_(std::move(jitter)) {}

  void show(const DareduzivState& state);
  // Until the first engine status arrives (no engine process of the
  // module's own followed) the start-up page shows nothing.
  void showEngineStatus(EngineProcessStatus status);
  // The panel's laid-out width.
  Q_INVOKABLE void setWidth(double width);
  // A frame drawn while the waveform shows: the bars move on.
  Q_INVOKABLE void levelFrame();
  QList<qreal> levels() const;

  QString visual() const { return QString::fromUtf8(memberName(visual_).data(), int(memberName(visual_).size())); }
  bool listening() const { return listening_; }
  bool narrow() const { return layout_.narrow; }
  int panelHeight() const { return layout_.height; }
  int chipGap() const { return layout_.chipGap; }
  QString startupText() const { return QString::fromStdString(startupText_.value_or(std::string())); }
  bool engineStarting() const { return startupText_.has_value(); }

 signals:
  void dareduzivChanged();
  void layoutChanged();
  void engineChanged();
  void levelsChanged();
  // What changed of what the panel and the strips above the home page
  // show, in the words a screen reader is to say while the user looks at
  // another program: the status area's new words, or, when the same change
  // brought them, the notice of a session that ended by itself or a new
  // error.
  void announcement(const QString& words);

 private:
  // Says what the last change brought: `news` (a new notice or error) or
  // else the status area's new words.
  void announce(const std::optional<std::string>& news);

  DareduzivListeningUi visual_ = DareduzivListeningUi::ready;
  bool listening_ = false;
  PanelLayout layout_ = panelLayout(PanelLayout::kBreakpoint);
  std::optional<std::string> startupText_;
  // The status, upstream state and error of the last state shown.
  DareduzivState state_;
  // The status area's words last said, and the notice of the last state.
  std::string spoken_ = homePanelSpokenStatus(DareduzivState());
  std::optional<std::string> notice_;
  DareduzivLevelMeter meter_;
};

}  // namespace app
