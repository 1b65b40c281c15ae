#pragma once
// Global hotkeys where the desktop offers no system-wide key grab to this
// program (no X display: Wayland lets no program grab keys for itself):
// every registration is refused with PluginError, as a taken combination
// is, so that a caller says so in its own words; the first refusal is
// logged, the later ones would only repeat it. Unregistering is harmless.
#include <QtGlobal>

#include "uiruntime/plugins/hotkeys/global_hotkeys.h"
#include "uiruntime/plugins/plugin_error.h"

namespace uiruntime {

class NullGlobalHotkeys final : public GlobalHotkeys {
 public:
  static constexpr const char* kRefusal = "System-wide hotkeys are not available on this desktop";

  void register_hotkey(const Hotkey& hotkey, HotkeyHandler, HotkeyHandler) override {
    if (!logged_) {
      logged_ = true;
      qInfo("[GlobalHotkeys] %s not registered: no system-wide hotkeys here (later ones are not logged)",
            qPrintable(hotkey.identifier));
    }
    throw PluginError(kRefusal);
  }
  void unregister(const QString&) override {}
  void unregister_all() override {}

 private:
  bool logged_ = false;
};

}  // namespace uiruntime
