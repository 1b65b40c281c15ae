// The overlay's level meter repainting for a new amplitude: the overlay
// engine as the desktop program runs it (its entry point, its screen from
// libapp.so in a window of its own, offscreen, software renderer), recording,
// and each iteration one amplitude (alternating 0.3 and 0.8, so that every
// one changes the bars) up to the window's next frameSwapped. Two starts:
// a relayed "updateAmplitude" on the overlay's control channel; and an
// "audio.amplitude" frame that a loopback fake engine writes to the engine
// link, through the real dictation controller in an active session, the
// overlay controller and the main side's overlay engine, the desktop
// program's relay and the control channel. Target: p99 under 16 ms.
#include <chrono>
#include <list>
#include <memory>
#include <optional>

#include <QCoreApplication>
#include <QHostAddress>
#include <QQuickItem>
#include <QQuickWindow>
#include <QWebSocket>
#include <QWebSocketServer>
#include <benchmark/benchmark.h>
#include <qcoro/qcorotask.h>

#include "app/core/logging/logging_service.h"
#include "app/core/preferences/local_preferences.h"
#include "app/core/time/scheduler.h"
#include "app/dictation/dareduziv_session_controller.h"
#include "app/engine_link/corvane_client.h"
#include "app/overlay/overlay_ctrl.h"
#include "app/overlay/overlay_dictation_seams.h"
#include "app/overlay/overlay_host_link.h"
#include "app/overlay/signed_out_notice.h"
#include "app/tests/dictation/fakes/scripted_controller_rig.h"
#include "base/json.h"
#include "bench/support/latency_samples.h"
#include "runner/overlay/overlay_host_channel.h"
#include "runner/overlay/overlay_relay.h"
#include "uiruntime/channel/method_channel.h"
#include "uiruntime/engine/engine.h"
#include "uiruntime/engine/entry_point.h"

extern "C" uiruntime::UiEntryPointFunction app_overlay_main;

namespace {

// Runs the event loop until `done` or 5 s passed; false on the bound.
template <class Done>
bool pumpUntil(Done done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  }
  return true;
}

// The overlay engine as the desktop program runs it, in a window of its own,
// with the program's end of its control channel; its frames counted.
class OverlayInItsWindow {
 public:
  OverlayInItsWindow() {
    window_.resize(420, 360);
    window_.show();
    QObject::connect(&window_, &QQuickWindow::frameSwapped, &window_, [this] { ++frames; });
  }
  // False (the benchmark skipped) when the engine did not start.
  bool start(benchmark::State& state) {
    if (!engine_.run(&app_overlay_main) || engine_.screen() == nullptr) {
      state.SkipWithError("the overlay engine did not start");
      return false;
    }
    control.emplace(engine_.messenger(), uiruntime::MessengerSide::Host, "com.lumora/overlay_control");
    return true;
  }
  QQuickItem* screen() const { return engine_.screen(); }

  // Each iteration: one amplitude sent, alternating 0.3 and 0.8, timed up to
  // the window's next frame.
  template <class Send>
  void timeAmplitudesToFrames(benchmark::State& state, Send send) {
    corvane::bench::LatencySamples ms(corvane::bench::LatencyUnit::millis);
    bool high = false;
    for (auto _ : state) {
      high = !high;
      const int before = frames;
      const auto start = std::chrono::steady_clock::now();
      send(high ? 0.8 : 0.3);
      if (!pumpUntil([&] { return frames > before; })) {
        state.SkipWithError("no frame followed an amplitude");
        return;
      }
      ms.add_since(start);
      // The meter animates for 100 ms after a change, drawing all the
      // while: the next amplitude comes once it is still, so that its frame
      // is its own.
      const auto settle = std::chrono::steady_clock::now() + std::chrono::milliseconds(120);
      pumpUntil([&] { return std::chrono::steady_clock::now() > settle; });
    }
    ms.report(state);
  }

 private:
  QQuickWindow window_;
  uiruntime::Engine engine_{uiruntime::Engine::Options{"overlay", {"--overlay"}, &window_}};

 public:
  int frames = 0;
  // After the engine, so that it goes before the engine's messenger.
  std::optional<uiruntime::MethodChannel> control;
};

void BM_AmplitudeToNextFrame(benchmark::State& state) {
  OverlayInItsWindow overlay;
  if (!overlay.start(state)) return;
  std::list<QCoro::Task<std::optional<uiruntime::MethodResult>>> calls;
  calls.push_back(overlay.control->invoke("setRecordingState", uiruntime::ChannelMap{{"recording", true}}));
  if (!pumpUntil([&] { return overlay.frames > 0; })) {
    state.SkipWithError("the overlay drew no frame");
    return;
  }
  overlay.timeAmplitudesToFrames(state, [&](double amplitude) {
    calls.push_back(overlay.control->invoke("updateAmplitude", uiruntime::ChannelMap{{"amplitude", amplitude}}));
    while (calls.size() > 8) calls.pop_front();
  });
}
BENCHMARK(BM_AmplitudeToNextFrame)->Unit(benchmark::kMillisecond)->Iterations(200)->UseRealTime();

// A loopback engine: it answers every request with success, opens the
// saved microphone for a session, and writes the amplitudes it is given.
class AmplitudeEngine {
 public:
  AmplitudeEngine() : server_("bench", QWebSocketServer::NonSecureMode) {
    server_.listen(QHostAddress::LocalHost, 0);
    QObject::connect(&server_, &QWebSocketServer::newConnection, &server_, [this] {
      socket_ = server_.nextPendingConnection();
      QObject::connect(socket_, &QWebSocket::textMessageReceived, socket_, [this](const QString& text) {
        const base::Json request = base::Json::parse(text.toStdString());
        if (!request.is_object() || !request.contains("request_id")) return;
        const std::string type = request.value("type", "");
        base::Json reply = {{"type", type + ".response"}, {"request_id", request["request_id"]}, {"success", true}};
        if (type == "session.start") {
          reply["session_id"] = "s1";
          reply["opened_device"] = {{"device_id", "7"}, {"device_name", "USB Headset"}, {"windows_endpoint_id", "{usb}"}};
        }
        socket_->sendTextMessage(QString::fromStdString(reply.dump()));
      });
    });
  }
  int port() const { return server_.serverPort(); }
  void amplitude(double rms) {
    const base::Json frame = {{"type", "audio.amplitude"}, {"payload", {{"rms", rms}, {"peak", rms}}}};
    socket_->sendTextMessage(QString::fromStdString(frame.dump()));
    socket_->flush();
  }

 private:
  QWebSocketServer server_;
  QWebSocket* socket_ = nullptr;
};

// The module's log, kept nowhere.
class DiscardingSink final : public app::LogSink {
 public:
  void publish(const app::LogRecord&) override {}
};
struct QuietLogging {
  QuietLogging() : facility([] { return std::chrono::system_clock::now(); }), service(facility) {
    facility.attach(sink);
  }
  std::shared_ptr<DiscardingSink> sink = std::make_shared<DiscardingSink>();
  app::LogFacility facility;
  app::LoggingService service;
};

// The desktop program's overlay windows: the overlay engine's window is the
// benchmark's own, there from the start.
class BenchOverlayWindows final : public runner::OverlayWindowCalls {
 public:
  uiruntime::MethodResult handleWindowCall(const uiruntime::MethodCall&) override {
    return uiruntime::MethodResult::success();
  }
  void UpdateOverlayWindowRegion() override {}
  void setPadPanelShown(bool) override {}
};

void BM_EngineLinkAmplitudeToNextFrame(benchmark::State& state) {
  // The overlay engine in its window, and the desktop program's relay from
  // the main engine's host channel to its control channel.
  OverlayInItsWindow overlay;
  if (!overlay.start(state)) return;
  runner::OverlayHostState hostState;
  hostState.control = &*overlay.control;
  uiruntime::Messenger main;
  runner::OverlayHostChannel host(main, hostState);
  BenchOverlayWindows windows;
  host.setWindowCalls(&windows);

  // The main side: its overlay engine and controller, and the dictation
  // controller over the engine link to the loopback engine.
  QuietLogging logging;
  app::LoggingService& logger = logging.service;
  app::QtScheduler scheduler;
  app::FileLocalPreferences preferences{std::filesystem::path()};
  const std::shared_ptr<app::DesktopOverlayEngine> overlayEngine =
      app::hostOverlayEngine(&main, scheduler, preferences, logger);
  app::DesktopOverlayCtrl overlayCtrl(app::OverlayCtrlDeps{
      .engine = *overlayEngine,
      .scheduler = scheduler,
      .now =
          [] {
            return std::chrono::duration_cast<std::chrono::milliseconds>(
                std::chrono::steady_clock::now().time_since_epoch());
          },
      .mainWindowMinimized = [] { return false; },
      .mainWindowFocused = [] { return true; },
      .logger = logger});
  app::SignedOutNotice signedOut(app::SignedOutNoticeDeps{.overlay = &overlayCtrl, .showWarning = {}, .logging = logger});
  app::OverlayDictationSeam seam(overlayCtrl, signedOut);
  AmplitudeEngine engine;
  app::QtEngineClock clock;
  app::QtLinkSocketFactory sockets;
  app::CorvaneClient client(clock, sockets, logger);
  client.onEngineProcessState(app::EngineProcessState({.status = app::EngineProcessStatus::starting,
                                                       .restartCount = 0,
                                                       .pid = std::nullopt,
                                                       .errorMessage = std::nullopt,
                                                       .wsPort = engine.port()}));
  app::test::ScriptedDictationFeatures features;
  features.audio.saved = app::test::micPreference(U"{usb}", app::Text(U"USB Headset"));
  features.audio.devices = {app::LocalInputDevice({.id = U"{usb}", .label = U"USB Headset"})};
  app::test::ScriptedEngineMicrophones mics;
  mics.devices = {app::test::engineAudioDevice(U"7", U"USB Headset", U"Windows WASAPI", U"{usb}")};
  app::DareduzivSessionController controller(app::DareduzivControllerDeps{
      .client = client,
      .clock = clock,
      .detached = features.detached,
      .uuids = features.uuids,
      .logger = logger,
      .services = {seam, features.scratchpad, features.injection, features.postEdit, features.relay,
                   features.meditech, features.settings, features.telemetry, features.end},
      .audioSettings = features.audio,
      .deviceMonitor = features.monitor,
      .engineMicrophones = mics});
  bool connected = false;
  auto connecting = client.connect();
  connecting.then([&](app::Outcome<app::Unit> result) { connected = result.ok(); });
  if (!pumpUntil([&] { return connected; })) {
    state.SkipWithError("the loopback engine did not accept the link");
    return;
  }
  auto starting = controller.start({.trigger = "hotkey", .showOverlay = true});
  QQuickItem* recordingPill = overlay.screen()->findChild<QQuickItem*>("pillRecording");
  if (recordingPill == nullptr) {
    state.SkipWithError("the overlay has no recording pill");
    return;
  }
  if (!pumpUntil([&] {
        return controller.state().status == app::DareduzivStatus::active && overlayCtrl.visible() &&
               recordingPill->isVisible();
      })) {
    state.SkipWithError("the session did not start with the recording pill");
    return;
  }
  // Whatever the start drew (the pill's turn to its colour) is over first.
  const auto still = std::chrono::steady_clock::now() + std::chrono::milliseconds(400);
  pumpUntil([&] { return std::chrono::steady_clock::now() > still; });

  overlay.timeAmplitudesToFrames(state, [&](double amplitude) { engine.amplitude(amplitude); });
}
BENCHMARK(BM_EngineLinkAmplitudeToNextFrame)->Unit(benchmark::kMillisecond)->Iterations(200)->UseRealTime();

}  // namespace
