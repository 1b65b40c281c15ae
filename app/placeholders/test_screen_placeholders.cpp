/*
 * Forwards the button presses to the placeholder service, reducing an inserted macro to its
 * placeholder count and wrapping a listener subscription in a handle.
 */
#include "app/placeholders/test_screen_placeholders.h"

#include <utility>

#include "app/placeholders/placeholder_service.h"

namespace app {

QCoro::Task<Outcome<std::int64_t>> ServiceTestScreenPlaceholders::insertMacro(Text macroTemplate) {
  auto inserting = service_.insertMacro(std::move(macroTemplate));
  const Outcome<PlaceholderSession> inserted = co_await std::move(inserting);
  // A failure is passed on as it came; the count is read only from a successful outcome.
  if (!inserted.ok()) co_return inserted.failurePtr();
  co_return static_cast<std::int64_t>(inserted.value()->placeholders.size());
}

QCoro::Task<Outcome<Unit>> ServiceTestScreenPlaceholders::next() { return service_.next(); }

QCoro::Task<Outcome<Unit>> ServiceTestScreenPlaceholders::previous() { return service_.previous(); }

QCoro::Task<Outcome<Unit>> ServiceTestScreenPlaceholders::runFillEdit() { return service_.runFillEdit(); }

QCoro::Task<Outcome<Unit>> ServiceTestScreenPlaceholders::clearMacro() { return service_.clearMacro(); }

std::shared_ptr<void> ServiceTestScreenPlaceholders::trackedMacroChanges(
    std::function<void(std::optional<PlaceholderSession>)> listener) {
  // The service pointer is captured instead of `this`, so the handle may outlive this object but
  // not the service.
  FieldPlaceholderService* service = &service_;
  const uiruntime::ListenerId id = service_.onTrackedMacroChanged(
      [listener = std::move(listener)](const std::optional<PlaceholderSession>& macro) { listener(macro); });
  // The deleter runs when the last copy of the handle goes, even though the pointer it holds is
  // null.
  return std::shared_ptr<void>(nullptr, [service, id](void*) { service->cancelTrackedMacroListener(id); });
}

}  // namespace app
