#include "app/placeholders/macro_mode_control.h"

#include <optional>
#include <utility>

#include "app/placeholders/placeholder_service.h"

namespace app {

namespace {

// Both switches started together and awaited together.
QCoro::Task<> switchOff(MacroModeSwitches* switches) {
  if (switches == nullptr) co_return;
  auto mode = switches->setMacroMode(false);
  auto intercept = switches->setTabInterceptActive(false);
  // Neither answer changes what follows: the switch is off or was never
  // on where it went.
  [[maybe_unused]] const bool modeOff = co_await mode;
  [[maybe_unused]] const bool interceptOff = co_await intercept;
}

QCoro::Task<> serviceAbandon(FieldPlaceholderService* service, Text reason) {
  if (service == nullptr) co_return;
  co_await service->abandonMacroTracking(std::move(reason));
}

}  // namespace

QCoro::Task<> MacroModeControl::abandonMacroTracking(Text reason) {
  auto pad = switchOff(padBuffer_());
  auto own = serviceAbandon(service_(), std::move(reason));
  co_await pad;
  co_await own;
}

}  // namespace app
