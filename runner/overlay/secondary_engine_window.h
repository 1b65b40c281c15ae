#pragma once
// A second or third UI engine of the module in a window of the overlay's
// treatment: "overlay" (app_overlay_main with ["--overlay"]) or
// "tour_card" (app_tour_card_main), with only the secondary engines'
// plug-ins and the two channels of its kind on its messenger.
#include <memory>
#include <string>

#include "runner/overlay/overlay_top_level_window.h"
#include "uiruntime/channel/method_channel.h"
#include "uiruntime/engine/engine.h"
#include "uiruntime/engine/entry_point.h"

namespace runner {

class AppModule;
class NativeLog;

struct SecondaryEngineKind {
  const char* engine_name;
  uiruntime::EntryPointName entry;
  std::vector<std::string> arguments;
  const char* control_channel;
  const char* actions_channel;
  // The window's title, which names it on the accessibility bus; the
  // window manager shows it nowhere (a frameless tool window).
  const char* window_title;
};

// The overlay's and the tour card's.
SecondaryEngineKind OverlayEngineKind();
SecondaryEngineKind TourCardEngineKind();

class SecondaryEngineWindow {
 public:
  // Creates the window, placed at `rect` (physical pixels) and shown without
  // activation when `show` is set, and runs the engine in it; null (with a
  // line in the log) when the module lacks the entry point or it fails.
  static std::unique_ptr<SecondaryEngineWindow> create(const SecondaryEngineKind& kind, const AppModule& module,
                                                       const PixelRect& rect, bool show, NativeLog& log);
  ~SecondaryEngineWindow();
  SecondaryEngineWindow(const SecondaryEngineWindow&) = delete;
  SecondaryEngineWindow& operator=(const SecondaryEngineWindow&) = delete;

  OverlayTopLevelWindow& window() { return *window_; }
  uiruntime::Engine& engine() { return *engine_; }
  const uiruntime::MethodChannel& control() const { return *control_; }
  uiruntime::MethodChannel& actions() { return *actions_; }

 private:
  SecondaryEngineWindow() = default;

  std::unique_ptr<OverlayTopLevelWindow> window_;
  std::unique_ptr<uiruntime::Engine> engine_;
  std::unique_ptr<uiruntime::MethodChannel> control_;
  std::unique_ptr<uiruntime::MethodChannel> actions_;
};

}  // namespace runner
