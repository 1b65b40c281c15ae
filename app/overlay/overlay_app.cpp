/*
 * Starts two engines, the overlay and the tour card, and holds what they need while they run. Each
 * bootstrap creates one runtime object parented to the engine's QML engine, which therefore owns
 * and deletes it. The runtime's constructor registers the control channel's handler, and only
 * afterwards does the bootstrap show the screen and give it its model. Calls then travel from the
 * control channel through a handler into the state or model behind the screen, while messages back
 * go out over the matching actions channel. Members are declared in dependency order, because
 * later ones are built from references to earlier ones.
 */
#include "app/overlay/overlay_app.h"

#include <QPointer>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QQmlError>
#include <QStandardPaths>

#include <QQuickItem>
#include <QVariant>

#include <chrono>
#include <memory>
#include <random>

#include "app/core/time/bounded_wait.h"
#include "app/core/time/scheduler.h"
#include "app/engine_link/one_shot.h"
#include "app/overlay/tour/tour_card_model.h"
#include "app/overlay/view/overlay_control_handler.h"
#include "app/overlay/view/overlay_placement_coordinator.h"
#include "app/overlay/view/overlay_control_readers.h"
#include "app/overlay/view/overlay_screen_model.h"
#include "app/overlay/view/overlay_state_service.h"
#include "app/shell/screens.h"
#include "app/targets/bridge_call.h"
#include "platform/env/environment.h"
#include "uiruntime/channel/method_channel.h"
#include "uiruntime/engine/engine.h"
#include "uiruntime/plugins/plugin_names.h"
#include "uiruntime/plugins/window_effects/window_effects.h"

namespace app {

namespace {

inline constexpr const char* kOverlayControlChannel = "com.lumora/overlay_control";
inline constexpr const char* kOverlayActionsChannel = "com.lumora/overlay_actions";

// Reads the steady clock, so intervals measured by the state service are not disturbed when the
// system time is changed. The value has no calendar meaning; only differences between two readings
// do.
std::chrono::milliseconds monotonicNow() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch());
}

// What the overlay engine keeps for its lifetime; it ends with the engine's
// QML engine, its channel first.
class OverlayEngineRuntime final : public QObject {
 public:
  // Wires the parts together through callbacks that capture `this`, so the object must stay at one
  // address, which its QObject base ensures by forbidding copies. State changes and inset changes
  // both end in the coordinator, which reads the current view and insets back from the state.
  OverlayEngineRuntime(uiruntime::Engine& engine, QObject* parent)
      : QObject(parent),
        state(scheduler, monotonicNow),
        coordinator(PlacementCoordinatorDeps{
            .scheduler = scheduler,
            .actions = channelInvoke(engine.messenger(), kOverlayActionsChannel),
            .currentView = [this] { return state.view(); },
            .insets = [this] { return state.contentInsets(); },
            .windowSize = windowSizeOf(engine.window()),
            .nextFrame = nextFrameOf(engine.window()),
            .log = [](const std::string& line) { overlayLog(line); },
            .movingBetweenViews = [this](bool moving) {
              // The root is null until runOverlayApp has shown the screen, and becomes null again
              // if the item is destroyed, so a move reported at such a time is dropped.
              if (root != nullptr) root->setProperty("movingBetweenViews", moving);
            },
        }),
        handler(state, {.replace = [this](std::optional<OverlayPlacement> pill,
                                          std::optional<OverlayPlacement> pad) {
                                          // The pad's placement is kept in two places: the screen
                                          // model takes it as well as the coordinator. The commit
                                          // callback below keeps the same pairing, but passes on a
                                          // placement only when the committed view is the
                                          // scratchpad.
                                          screenModel.setPadPlacement(pad);
                                          coordinator.setPlacements(pill, pad);
                                        },
                        .commit = [this](OverlayView view, const OverlayPlacement& placement) {
                          if (view == OverlayView::scratchpad) screenModel.setPadPlacement(placement);
                          coordinator.commit(view, placement);
                        }}),
        channel(std::make_unique<uiruntime::MethodChannel>(engine.messenger(), uiruntime::MessengerSide::Engine,
                                                           kOverlayControlChannel)) {
    state.setActions(channelInvoke(engine.messenger(), kOverlayActionsChannel));
    state.listen([this] { coordinator.onStateChanged(); });
    state.listenInsets([this] { coordinator.onInsetsChanged(); });
    state.setOnFastPillReturn([this] { coordinator.markFastPillReturn(); });
    // The reply is sent once the handler has returned and carries no result, so the sender learns
    // that the call was taken but not what came of it.
    channel->setMethodCallHandler([this](uiruntime::MethodCall call, uiruntime::MethodReply reply) {
      handler.handle(call);
      reply.send(uiruntime::MethodResult::success());
    });
  }
  ~OverlayEngineRuntime() override {
    // With the channel gone first, no control call can reach the handler while the members it uses
    // are being destroyed. The Qt message hook goes next, while the error handlers it refers to
    // still exist.
    channel.reset();
    qtMessages.reset();
  }

  // Gives a reader of the window's size in physical pixels, or none when the window is gone or has
  // no area yet. A 400 by 120 window at a device pixel ratio of 1.5 reads as 600 by 180.
  static std::function<std::optional<std::pair<double, double>>()> windowSizeOf(QQuickWindow* window) {
    QPointer<QQuickWindow> held(window);
    return [held]() -> std::optional<std::pair<double, double>> {
      if (held == nullptr || held->width() <= 0 || held->height() <= 0) return std::nullopt;
      const double ratio = held->devicePixelRatio();
      return std::make_pair(held->width() * ratio, held->height() * ratio);
    };
  }

  // The end of the window's next frame; at once without a window.
  static std::function<QCoro::Task<>()> nextFrameOf(QQuickWindow* window) {
    // The returned function may outlive the window; the QPointer turns null in that case instead
    // of dangling.
    QPointer<QQuickWindow> held(window);
    return [held]() -> QCoro::Task<> {
      if (held == nullptr) co_return;
      OneShot<bool> swapped;
      // The slot has to disconnect itself, but the connection handle exists only after connect
      // returns. Sharing it through a pointer lets the slot read the handle that is assigned
      // afterwards.
      auto connection = std::make_shared<QMetaObject::Connection>();
      *connection = QObject::connect(held.data(), &QQuickWindow::frameSwapped, held.data(), [swapped, connection] {
        QObject::disconnect(*connection);
        swapped.set(true);
      });
      // An idle window draws no frames, so one is requested here; otherwise the wait could last
      // until something else caused a repaint.
      held->update();
      auto waiter = swapped.wait();
      co_await waiter;
    };
  }

  // Gives numbers from 0.0 up to but not including 1.0. The generator sits behind a shared pointer
  // so that copies of the function continue one sequence rather than each repeating it.
  static LevelMeterModel::Random uniformRandom() {
    auto generator = std::make_shared<std::mt19937>(std::random_device()());
    return [generator] { return std::uniform_real_distribution<double>(0.0, 1.0)(*generator); };
  }

  ErrorHandlerSet errorHandlers;
  std::unique_ptr<QtToolkitMessages> qtMessages;
  QtScheduler scheduler;
  OverlayStateService state;
  OverlayScreenModel screenModel{{.state = state,
                                  .log = [](const std::string& line) { overlayLog(line); },
                                  .random = uniformRandom()}};
  // Set only after the screen is shown, and not owned here.
  QPointer<QQuickItem> root;
  OverlayPlacementCoordinator coordinator;
  OverlayControlHandler handler;
  std::unique_ptr<uiruntime::MethodChannel> channel;
};

// Does nothing when the engine has no window effects plugin. The OVERLAY_EFFECT environment
// variable is passed on as read.
void applyWindowEffect(uiruntime::Engine& engine) {
  auto effects = engine.plugins().find<uiruntime::WindowEffects>(uiruntime::plugin_names::kWindowEffects);
  if (effects) applyOverlayWindowEffect(*effects, platform::env::get("OVERLAY_EFFECT"));
}

}  // namespace

// The log file is opened before anything else so that the lines written during start reach it. The
// error hooks are in place before the screen is built, so QML warnings raised while it loads are
// caught too.
void runOverlayApp(uiruntime::Engine& engine) {
  openOverlayLogFile(QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation).toStdString() + "/logs");
  overlayLog("[OverlayBootstrap] runOverlayApp() called - running as overlay engine");
  // The handler is registered before the first relayed call can arrive.
  auto* runtime = new OverlayEngineRuntime(engine, &engine.qmlEngine());
  installOverlayErrorHooks(runtime->errorHandlers, [](const std::string& line) { overlayLog(line); });
  runtime->qtMessages = std::make_unique<QtToolkitMessages>(runtime->errorHandlers);
  // One hook serves both the state service and the screen model, so failures escaping their
  // background work end in the same error handlers.
  const DetachedTasks::FailureHook escaped = platformFailureHook(runtime->errorHandlers);
  runtime->state.setFailureHook(escaped);
  runtime->screenModel.setFailureHook(escaped);
  // The overlay's QML warnings reach its hooks only, not Qt's output too.
  engine.qmlEngine().setOutputWarningsToStandardError(false);
  ErrorHandlerSet* hooks = &runtime->errorHandlers;
  // Using the runtime as the connection's context drops the connection when the runtime is
  // destroyed, which keeps the raw `hooks` pointer from being used after its target is gone.
  QObject::connect(&engine.qmlEngine(), &QQmlEngine::warnings, runtime, [hooks](const QList<QQmlError>& list) {
    for (const QQmlError& error : list) {
      if (hooks->toolkit) hooks->toolkit({.error = error.toString().toStdString(), .stackTrace = std::nullopt});
    }
  });
  applyWindowEffect(engine);
  runtime->root = showOverlayScreen(engine, screenUrl(Screen::OverlayEngineApp), screenUrl(Screen::OverlayErrorScreen),
                                    &runtime->screenModel);
  overlayLog("[OverlayBootstrap] OverlayEngineApp started");
}

void installOverlayErrorHooks(ErrorHandlerSet& handlers, std::function<void(const std::string&)> log) {
  handlers.presentDefault = [](const ErrorDetails&) {};
  installErrorHandlers(handlers, [log = std::move(log)](std::string_view label, const ErrorDetails& details) {
    log("[OverlayBootstrap] " + std::string(label) + ": " + details.error);
    // An error without a stack still writes this second line, with nothing after "Stack: ", so the
    // log keeps two lines per error.
    log("[OverlayBootstrap] Stack: " + details.stackTrace.value_or(""));
  });
}

// Tries the wanted screen first and falls back to the error screen only when that gives no item.
// The error screen gets a `description` instead of a `model`.
QQuickItem* showOverlayScreen(uiruntime::Engine& engine, const QUrl& screen, const QUrl& errorScreen, QObject* model) {
  QString error;
  if (QQuickItem* root = engine.showScreen(screen, &error)) {
    root->setProperty("model", QVariant::fromValue(model));
    return root;
  }
  overlayLog("[OverlayBootstrap] [OverlayErrorScreen] " + error.toStdString());
  QString unused;
  QQuickItem* shown = engine.showScreen(errorScreen, &unused);
  if (shown != nullptr) shown->setProperty("description", error);
  return shown;
}

namespace {

inline constexpr const char* kTourCardControlChannel = "com.lumora/tour_card_control";
inline constexpr const char* kTourCardActionsChannel = "com.lumora/tour_card_actions";

// What the tour-card engine keeps for its lifetime; it ends with the
// engine's QML engine, its channel first.
class TourCardRuntime final : public QObject {
 public:
  // Unlike the overlay's handler, this one answers with the handler's own result, and only after a
  // coroutine has finished, since handling may wait for a frame.
  TourCardRuntime(uiruntime::Engine& engine, QObject* parent)
      : QObject(parent),
        model({.actions = channelInvoke(engine.messenger(), kTourCardActionsChannel),
               .warn = [](const std::string& line) { qWarning("[TourCardWindow] %s", line.c_str()); }}),
        handler(model, afterFrameOf(engine.window())),
        channel(std::make_unique<uiruntime::MethodChannel>(engine.messenger(), uiruntime::MessengerSide::Engine,
                                                           kTourCardControlChannel)) {
    channel->setMethodCallHandler([this](uiruntime::MethodCall call, uiruntime::MethodReply reply) {
      // The reply must outlast this callback, so it is shared with the task that sends it later.
      auto held = std::make_shared<uiruntime::MethodReply>(std::move(reply));
      tasks.spawn([this, call = std::move(call), held]() -> QCoro::Task<> {
        QCoro::Task<uiruntime::MethodResult> handling = handler.handle(call);
        const uiruntime::MethodResult result = co_await std::move(handling);
        held->send(result);
      });
    });
  }
  ~TourCardRuntime() override { channel.reset(); }

  // The end of the window's next frame, or 150 ms without one.
  std::function<QCoro::Task<>()> afterFrameOf(QQuickWindow* window) {
    return [this, nextFrame = OverlayEngineRuntime::nextFrameOf(window)]() -> QCoro::Task<> {
      const BoundedResult bounded = co_await awaitWithin(nextFrame, scheduler, TourCardControlHandler::kReplyLimit);
      // A drawn frame and an expired limit are treated alike: the handler goes on in both cases,
      // so a window that draws nothing cannot hold back the reply for good.
      static_cast<void>(bounded);
    };
  }

  QtScheduler scheduler;
  DetachedTasks tasks;
  TourCardWindowModel model;
  TourCardControlHandler handler;
  std::unique_ptr<uiruntime::MethodChannel> channel;
};

}  // namespace

// Control calls are accepted before the card is shown. If the card cannot be built, the runtime
// still lives on with the QML engine and keeps answering them.
void runTourCardApp(uiruntime::Engine& engine) {
  auto* runtime = new TourCardRuntime(engine, &engine.qmlEngine());
  try {
    auto effects = engine.plugins().find<uiruntime::WindowEffects>(uiruntime::plugin_names::kWindowEffects);
    if (effects) {
      effects->initialize();
      effects->set_effect(uiruntime::WindowEffect::transparent, QColor(Qt::transparent));
    }
  } catch (...) {
    // The card shows without the effect.
  }
  QString error;
  QQuickItem* root = engine.showScreen(screenUrl(Screen::TourCardApp), &error);
  if (root == nullptr) {
    qWarning("[TourCardWindow] %s cannot be shown: %s", qPrintable(screenUrl(Screen::TourCardApp).toString()),
             qPrintable(error));
    return;
  }
  // The cast stores the model as a plain QObject pointer, the same type showOverlayScreen hands to
  // its screen.
  root->setProperty("model", QVariant::fromValue(static_cast<QObject*>(&runtime->model)));
}

}  // namespace app
