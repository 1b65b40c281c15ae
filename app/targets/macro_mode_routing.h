#pragma once
// Routing the macro-mode and Tab-interception switches to the text
// datasource that owns the field: each switch remembers where its "on"
// went, so that the "off" reaches that datasource even when the focus moved
// to another target in between (macro mode turned on in a MEDITECH field
// and off after another program came to the front goes to the MEDITECH
// bridge, not to the desktop's keyboard hook, and the extension stops
// taking Tab). One memory per switch.
//
// The memory does not keep a datasource alive: one whose owner let it go
// is forgotten, and the switch goes to the current one.
//
// Also the generic remote-session datasource's macro mode and batched key
// presses. Every transport failure is false, never an exception.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <qcoro/qcorotask.h>

#include "app/injection/automation/text_datasource.h"
#include "app/targets/bridge_call.h"

namespace app {

enum class ArmedSwitch { macroMode, tabIntercept };

class TextDatasourceRouter {
 public:
  // The datasource current at the moment of asking; null: none.
  using Current = std::function<std::shared_ptr<TextDatasource>()>;
  explicit TextDatasourceRouter(Current current) : current_(std::move(current)) {}

  QCoro::Task<bool> setMacroMode(bool active);
  QCoro::Task<bool> setTabInterceptActive(bool active);
  // On: to the remembered datasource, else the current one, which is
  // remembered. Off: to the remembered one, else the current one, and the
  // memory is cleared. The answer of the datasource that got the switch;
  // false when there is none.
  QCoro::Task<bool> routeToArmedDatasource(ArmedSwitch which, bool active);

 private:
  Current current_;
  std::weak_ptr<TextDatasource> macroModeDatasource_;
  std::weak_ptr<TextDatasource> tabInterceptDatasource_;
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

class RemoteSessionDatasource {
 public:
  explicit RemoteSessionDatasource(RemoteSessionBridge& bridge) : bridge_(bridge) {}
  // "setMacroMode" {active} on "com.ovelin/citrix" once the bridge is
  // ready.
  QCoro::Task<bool> setMacroMode(bool active);
  // "simulateKeyPress" {vkCode, ctrl, shift, alt, count} on
  // "com.ovelin/citrix" once the bridge is ready; true at once for a count
  // below 1.
  QCoro::Task<bool> simulateKeyPressBatch(std::int64_t keyCode, std::int64_t count, bool ctrl, bool shift, bool alt);

 private:
  RemoteSessionBridge& bridge_;
};

}  // namespace app
