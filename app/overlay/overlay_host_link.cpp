/*
 * Builds the overlay engine together with its end of the host channel and hands both out as one
 * shared object. Engine calls leave through the two invokers in its deps, while forwarded calls
 * come in through the handler that the engine registers on the channel. Without a messenger the
 * engine is still built, but its calls get no answer and its handler is dropped.
 */
#include "app/overlay/overlay_host_link.h"

#include <QGuiApplication>
#include <QWindow>

#include <memory>
#include <optional>

#include "uiruntime/channel/method_channel.h"

namespace app {

namespace {

// The engine with its end of the host channel. The channel is there before
// the engine installs its handler, and it goes first: its handler calls
// into the engine.
struct HostedOverlayEngine {
  HostedOverlayEngine(uiruntime::Messenger* messenger, Scheduler& scheduler, LocalPreferences& preferences,
                      AppLogger& logger)
      : channel(openChannel(messenger)),
        engine(OverlayEngineDeps{
            .host = invokeOn(messenger, kNativeOverlayHostChannel),
            .screenInfo = invokeOn(messenger, kScreenInfoChannel),
            .registerHandler = [this](uiruntime::MethodHandler handler) { install(std::move(handler)); },
            .scheduler = scheduler,
            .now =
                [] {
                  // The steady clock keeps a change of the system time from stretching or cutting
                  // the notice's remaining time.
                  return std::chrono::duration_cast<std::chrono::milliseconds>(
                      std::chrono::steady_clock::now().time_since_epoch());
                },
            .devicePixelRatio = firstViewRatio,
            .preferences = preferences,
            .logger = logger}) {}

  static std::unique_ptr<uiruntime::MethodChannel> openChannel(uiruntime::Messenger* messenger) {
    if (messenger == nullptr) return nullptr;
    return std::make_unique<uiruntime::MethodChannel>(*messenger, uiruntime::MessengerSide::Engine,
                                                      kNativeOverlayHostChannel);
  }

  static ChannelInvoke invokeOn(uiruntime::Messenger* messenger, const char* name) {
    if (messenger != nullptr) return channelInvoke(*messenger, name);
    // An empty optional stands for a call that got no answer, as opposed to an error result.
    return [](std::string method, uiruntime::ChannelValue arguments)
               -> QCoro::Task<std::optional<uiruntime::MethodResult>> {
      static_cast<void>(method);
      static_cast<void>(arguments);
      co_return std::nullopt;
    };
  }

  static double firstViewRatio() {
    // Read anew on each call, so a ratio of 1.0 before any window exists can become 1.5 once one
    // does.
    const QWindowList windows = QGuiApplication::topLevelWindows();
    return windows.isEmpty() ? 1.0 : windows.first()->devicePixelRatio();
  }

  void install(uiruntime::MethodHandler handler) {
    if (channel) channel->setMethodCallHandler(std::move(handler));
  }

  // Members are destroyed in reverse order, which would end the engine first; the explicit reset
  // closes the channel while the engine is still whole.
  ~HostedOverlayEngine() { channel.reset(); }
  HostedOverlayEngine(const HostedOverlayEngine&) = delete;
  HostedOverlayEngine& operator=(const HostedOverlayEngine&) = delete;

  std::unique_ptr<uiruntime::MethodChannel> channel;
  DesktopOverlayEngine engine;
};

}  // namespace

std::shared_ptr<DesktopOverlayEngine> hostOverlayEngine(uiruntime::Messenger* messenger, Scheduler& scheduler,
                                                        LocalPreferences& preferences, AppLogger& logger) {
  auto held = std::make_shared<HostedOverlayEngine>(messenger, scheduler, preferences, logger);
  // The pointer leads to the engine but shares ownership of the whole holder, so the channel lives
  // until the last copy is gone.
  return std::shared_ptr<DesktopOverlayEngine>(held, &held->engine);
}

}  // namespace app
