#include "app/overlay/overlay_app.h"

#include <QQmlEngine>
#include <QQmlError>
#include <QStandardPaths>

#include <chrono>
#include <memory>

#include "app/core/time/scheduler.h"
#include "app/overlay/view/overlay_control_handler.h"
#include "app/overlay/view/overlay_control_readers.h"
#include "app/overlay/view/overlay_state_service.h"
#include "app/shell/screens.h"
#include "base/failure.h"
#include "platform/env/environment.h"
#include "uiruntime/channel/method_channel.h"
#include "uiruntime/engine/engine.h"
#include "uiruntime/plugins/plugin_names.h"
#include "uiruntime/plugins/window_effects/window_effects.h"

namespace app {

namespace {

inline constexpr const char* kOverlayControlChannel = "com.lumora/overlay_control";

std::chrono::milliseconds monotonicNow() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch());
}

// What the overlay engine keeps for its lifetime; it ends with the engine's
// QML engine, its channel first.
class OverlayEngineRuntime final : public QObject {
 public:
  OverlayEngineRuntime(uiruntime::Engine& engine, QObject* parent)
      : QObject(parent),
        state(scheduler, monotonicNow),
        handler(state, {}),
        channel(std::make_unique<uiruntime::MethodChannel>(engine.messenger(), uiruntime::MessengerSide::Engine,
                                                           kOverlayControlChannel)) {
    channel->setMethodCallHandler([this](uiruntime::MethodCall call, uiruntime::MethodReply reply) {
      handler.handle(call);
      reply.send(uiruntime::MethodResult::success());
    });
  }
  ~OverlayEngineRuntime() override { channel.reset(); }

  QtScheduler scheduler;
  OverlayStateService state;
  OverlayControlHandler handler;
  std::unique_ptr<uiruntime::MethodChannel> channel;
};

void applyWindowEffect(uiruntime::Engine& engine) {
  try {
    auto effects = engine.plugins().find<uiruntime::WindowEffects>(uiruntime::plugin_names::kWindowEffects);
    if (!effects) return;
    effects->initialize();
    const std::optional<std::string> raw = platform::env::get("OVERLAY_EFFECT");
    const uiruntime::WindowEffect effect = readOverlayEffect(raw);
    overlayLog("[OverlayBootstrap] Window effect: " + std::string(uiruntime::wire_value(effect)) +
               " (raw=" + raw.value_or("") + ")");
    effects->set_effect(effect, overlayEffectBackground(effect));
    overlayLog("[OverlayBootstrap] Window effect set");
  } catch (...) {
    overlayLog("[OverlayBootstrap] Window effect init failed: " + base::failure_message(std::current_exception()));
  }
}

}  // namespace

void runOverlayApp(uiruntime::Engine& engine) {
  openOverlayLogFile(QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation).toStdString() + "/logs");
  overlayLog("[OverlayBootstrap] runOverlayApp() called - running as overlay engine");
  QObject::connect(&engine.qmlEngine(), &QQmlEngine::warnings, &engine.qmlEngine(), [](const QList<QQmlError>& list) {
    for (const QQmlError& error : list) overlayLog("[OverlayBootstrap] QML warning: " + error.toString().toStdString());
  });
  applyWindowEffect(engine);
  // The handler is registered before the first relayed call can arrive.
  new OverlayEngineRuntime(engine, &engine.qmlEngine());
  showScreenOrWarn(engine, Screen::OverlayPlaceholder);
  overlayLog("[OverlayBootstrap] OverlayEngineApp started");
}

void runTourCardApp(uiruntime::Engine& engine) { showScreenOrWarn(engine, Screen::TourCardPlaceholder); }

}  // namespace app
