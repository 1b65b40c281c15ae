#pragma once
// The home dictation panel's and the engine start-up page's view model for
// the screens' tests (context property "dareduzivPanel"), fed the states
// a test names.
#include <QObject>
#include <QQmlEngine>

#include <memory>
#include <QString>

#include "app/dictation/home_dareduziv_panel_model.h"

class DareduzivPanelFixture : public QObject {
  Q_OBJECT

 public:
  // A fresh model: idle, the engine not started, full width.
  Q_INVOKABLE QObject* newModel() {
    model_ = std::make_unique<app::HomeDareduzivPanelModel>();
    QQmlEngine::setObjectOwnership(model_.get(), QQmlEngine::CppOwnership);
    return model_.get();
  }
  Q_INVOKABLE void showStatus(const QString& status, bool upstreamReconnecting) {
    app::DareduzivState state;
    state.status = app::memberByName<app::DareduzivStatus>(status.toStdString()).value_or(app::DareduzivStatus::idle);
    state.sttUpstream = upstreamReconnecting ? app::SttUpstreamState::reconnecting : app::SttUpstreamState::connected;
    model_->show(state);
  }
  // An active dictation hearing `level`.
  Q_INVOKABLE void showLevel(double level) {
    app::DareduzivState state;
    state.status = app::DareduzivStatus::active;
    state.sttUpstream = app::SttUpstreamState::connected;
    state.audioLevel = level;
    model_->show(state);
  }
  // A dictation that ended in error with `message`.
  Q_INVOKABLE void showError(const QString& message) {
    app::DareduzivState state;
    state.status = app::DareduzivStatus::error;
    state.errorMessage = message.toStdString();
    model_->show(state);
  }
  Q_INVOKABLE void showEngineStatus(const QString& status) {
    model_->showEngineStatus(
        app::memberByName<app::EngineProcessStatus>(status.toStdString()).value_or(app::EngineProcessStatus::idle));
  }

 private:
  std::unique_ptr<app::HomeDareduzivPanelModel> model_;
};
