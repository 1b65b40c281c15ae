#include "runner/overlay/secondary_engine_window.h"

#include <QString>

#include "runner/log/native_log.h"
#include "runner/module/app_module.h"
#include "runner/module/host_plugins.h"

namespace runner {

SecondaryEngineKind OverlayEngineKind() {
  return {"overlay", uiruntime::EntryPointName::OverlayMain, {"--overlay"}, "com.lumora/overlay_control",
          "com.lumora/overlay_actions", "Dareduziv overlay"};
}

SecondaryEngineKind TourCardEngineKind() {
  return {"tour_card", uiruntime::EntryPointName::TourCardMain, {}, "com.lumora/tour_card_control",
          "com.lumora/tour_card_actions", ""};
}

std::unique_ptr<SecondaryEngineWindow> SecondaryEngineWindow::create(const SecondaryEngineKind& kind,
                                                                     const AppModule& module, const PixelRect& rect,
                                                                     bool show, NativeLog& log) {
  std::string error;
  const uiruntime::UiEntryPoint entry = module.entryPoint(kind.entry, error);
  if (entry == nullptr) {
    log.NativeLogPrintf("[Overlay] ERROR: %s", error.c_str());
    return nullptr;
  }
  std::unique_ptr<SecondaryEngineWindow> out(new SecondaryEngineWindow());
  out->window_ = std::make_unique<OverlayTopLevelWindow>();
  out->window_->setTitle(QString::fromUtf8(kind.window_title));
  out->window_->configure(rect, false);
  out->engine_ = std::make_unique<uiruntime::Engine>(
      uiruntime::Engine::Options{kind.engine_name, kind.arguments, out->window_.get()});
  registerHostPlugins(*out->engine_, kSecondaryEnginePlugins, hostPluginRegistrars([] {}));
  out->control_ = std::make_unique<uiruntime::MethodChannel>(out->engine_->messenger(),
                                                             uiruntime::MessengerSide::Host, kind.control_channel);
  out->actions_ = std::make_unique<uiruntime::MethodChannel>(out->engine_->messenger(),
                                                             uiruntime::MessengerSide::Host, kind.actions_channel);
  if (!out->engine_->run(entry)) {
    log.NativeLogPrintf("[Overlay] ERROR: the %s engine's entry point failed", kind.engine_name);
    return nullptr;
  }
  if (show) out->window_->showWithoutActivation();
  out->engine_->requestRedraw();
  return out;
}

SecondaryEngineWindow::~SecondaryEngineWindow() {
  control_.reset();
  actions_.reset();
  engine_.reset();
  window_.reset();
}

}  // namespace runner
