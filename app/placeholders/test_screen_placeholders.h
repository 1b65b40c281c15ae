#pragma once
// The developer test screen's placeholder buttons over the one placeholder
// service: insert (the macro's text, no definitions; the screen shows the
// number of placeholders), the coordinated next, previous and fill edits,
// clear, and the tracked macro as it changes.
#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "app/injection/devscreen/text_automation_test_screen.h"

namespace app {

class FieldPlaceholderService;

class ServiceTestScreenPlaceholders final : public TestScreenPlaceholders {
 public:
  explicit ServiceTestScreenPlaceholders(FieldPlaceholderService& service) : service_(service) {}

  QCoro::Task<Outcome<std::int64_t>> insertMacro(Text macroTemplate) override;
  QCoro::Task<Outcome<Unit>> next() override;
  QCoro::Task<Outcome<Unit>> previous() override;
  QCoro::Task<Outcome<Unit>> runFillEdit() override;
  QCoro::Task<Outcome<Unit>> clearMacro() override;
  // The listener is dropped with the handle.
  std::shared_ptr<void> trackedMacroChanges(std::function<void(std::optional<PlaceholderSession>)> listener) override;

 private:
  FieldPlaceholderService& service_;
};

}  // namespace app
