#pragma once
// Ending macro tracking from outside the placeholder service (the
// scratchpad, when it takes over a field): macro mode and Tab interception
// go off through the pad-buffer datasource, which forwards each switch to
// the datasource it was switched on through, while the service ends its
// own tracking; both halves run at once and the call ends when both have.
#include <functional>

#include <qcoro/qcorotask.h>

#include "app/store/records/text.h"

namespace app {

class FieldPlaceholderService;

// The two switches as the pad-buffer datasource forwards them: each
// answers whether the datasource that got it took it.
class MacroModeSwitches {
 public:
  virtual ~MacroModeSwitches() = default;
  virtual QCoro::Task<bool> setMacroMode(bool active) = 0;
  virtual QCoro::Task<bool> setTabInterceptActive(bool active) = 0;
};

class MacroModeControl {
 public:
  // Both read anew on every call; either may give none.
  MacroModeControl(std::function<FieldPlaceholderService*()> service, std::function<MacroModeSwitches*()> padBuffer)
      : service_(std::move(service)), padBuffer_(std::move(padBuffer)) {}

  QCoro::Task<> abandonMacroTracking(Text reason);

 private:
  std::function<FieldPlaceholderService*()> service_;
  std::function<MacroModeSwitches*()> padBuffer_;
};

}  // namespace app
