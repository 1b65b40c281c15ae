// The three entry points the host loads from libapp.so by name. Each runs in
// its own engine and never throws into the host.
#include <cstdio>
#include <exception>

#include "app/overlay/overlay_app.h"
#include "app/shell/boot.h"
#include "app/shell/controls/app_theme.h"
#include "uiruntime/engine/entry_point.h"

#define APP_ENTRY_POINT __attribute__((visibility("default")))

namespace {

template <class Start>
void runGuarded(const char* entry, uiruntime::Engine* engine, Start start) {
  if (engine == nullptr) return;
  try {
    // Whichever window comes first, before its screens import the controls.
    app::installAppControlStyle();
    start(*engine);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "[Main] %s failed: %s\n", entry, error.what());
  } catch (...) {
    std::fprintf(stderr, "[Main] %s failed\n", entry);
  }
}

}  // namespace

extern "C" {

APP_ENTRY_POINT uiruntime::UiEntryPointFunction app_main;
APP_ENTRY_POINT uiruntime::UiEntryPointFunction app_overlay_main;
APP_ENTRY_POINT uiruntime::UiEntryPointFunction app_tour_card_main;

void app_main(uiruntime::Engine* engine) { runGuarded("main", engine, app::runBoot); }

void app_overlay_main(uiruntime::Engine* engine) { runGuarded("overlayMain", engine, app::runOverlayApp); }

void app_tour_card_main(uiruntime::Engine* engine) { runGuarded("tourCardMain", engine, app::runTourCardApp); }

}  // extern "C"
