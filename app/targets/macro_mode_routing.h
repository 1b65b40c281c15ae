#pragma once
// Routing a macro-mode switch to the text target that owns the field: the
// "off" always reaches the datasource that received the "on", even when the
// focus moved to another target in between. Every transport failure is
// false, never an exception.
#include <cstdint>
#include <functional>

#include <qcoro/qcorotask.h>

#include "app/targets/bridge_call.h"

namespace app {

// The macro-mode part of a text datasource.
class MacroModeTarget {
 public:
  virtual ~MacroModeTarget() = default;
  virtual QCoro::Task<bool> setMacroMode(bool active) = 0;
};

class TextDatasourceRouter {
 public:
  using Current = std::function<MacroModeTarget*()>;
  explicit TextDatasourceRouter(Current current) : current_(std::move(current)) {}

  QCoro::Task<bool> setMacroMode(bool active);
  MacroModeTarget* macroModeDatasource() const { return macro_mode_datasource_; }

 private:
  Current current_;
  MacroModeTarget* macro_mode_datasource_ = nullptr;
};

// The desktop program's keyboard hook: "setMacroMode" {active} on
// "com.ovelin/ui_automation".
class LocalMacroMode : public MacroModeTarget {
 public:
  explicit LocalMacroMode(ChannelInvoke uiAutomation) : ui_automation_(std::move(uiAutomation)) {}
  QCoro::Task<bool> setMacroMode(bool active) override;

 private:
  ChannelInvoke ui_automation_;
};

// The generic remote-session datasource's part used here.
class RemoteSessionBridge {
 public:
  virtual ~RemoteSessionBridge() = default;
  // False when the bridge does not become ready.
  virtual QCoro::Task<bool> waitUntilReady() = 0;
  virtual QCoro::Task<std::optional<uiruntime::MethodResult>> invoke(std::string method,
                                                                     uiruntime::ChannelValue arguments) = 0;
};

class RemoteSessionDatasource : public MacroModeTarget {
 public:
  explicit RemoteSessionDatasource(RemoteSessionBridge& bridge) : bridge_(bridge) {}
  QCoro::Task<bool> setMacroMode(bool active) override;
  // "simulateKeyPress" {vkCode, ctrl, shift, alt, count} on
  // "com.ovelin/citrix" once the bridge is ready; true at once for a count
  // below 1.
  QCoro::Task<bool> simulateKeyPressBatch(std::int64_t keyCode, std::int64_t count, bool ctrl, bool shift, bool alt);

 private:
  RemoteSessionBridge& bridge_;
};

// Inside a remote session: macro mode goes to the MEDITECH datasource while
// a MEDITECH control has focus, else to the generic one; key batches always
// to the generic one, with Alt released.
class CitrixMacroRouting : public MacroModeTarget {
 public:
  CitrixMacroRouting(RemoteSessionDatasource& remote, MacroModeTarget& meditech) : remote_(remote), meditech_(meditech) {}
  QCoro::Task<bool> setMacroMode(bool active) override;
  QCoro::Task<bool> simulateKeyPressBatch(std::int64_t keyCode, std::int64_t count, bool ctrl, bool shift);
  void setMeditechFocused(bool focused) { meditech_focused_ = focused; }

 private:
  RemoteSessionDatasource& remote_;
  MacroModeTarget& meditech_;
  bool meditech_focused_ = false;
};

}  // namespace app
