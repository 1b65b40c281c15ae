#pragma once
// Global hotkeys where the desktop offers no system-wide key grab to this
// program (no form for it yet): every registration is logged and refused
// with PluginError, as a taken combination is, so that a caller says so in
// its own words; unregistering is harmless.
#include <QtGlobal>

#include "uiruntime/plugins/hotkeys/global_hotkeys.h"
#include "uiruntime/plugins/plugin_error.h"

namespace uiruntime {

class NullGlobalHotkeys final : public GlobalHotkeys {
 public:
  static constexpr const char* kRefusal = "System-wide hotkeys are not available on this desktop";

  void register_hotkey(const Hotkey& hotkey, HotkeyHandler, HotkeyHandler) override {
    qInfo("[GlobalHotkeys] %s not registered: no system-wide hotkeys here", qPrintable(hotkey.identifier));
    throw PluginError(kRefusal);
  }
  void unregister(const QString&) override {}
  void unregister_all() override {}
};

}  // namespace uiruntime
