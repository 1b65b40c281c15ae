#include "app/macros/macro_view_model.h"

#include <exception>

#include "app/shell/registration/pending_services.h"
#include "base/failure.h"

namespace app {

void MacroViewModel::show(MacroListValue value) {
  value_ = std::move(value);
  changes_.notify();
}

QCoro::Task<> MacroViewModel::refresh() {
  show({});
  const std::shared_ptr<bool> alive = alive_;
  std::optional<Outcome<std::vector<Macro>>> fetched;
  FailurePtr raised;
  try {
    fetched.emplace(co_await repository_.fetchMacros());
  } catch (...) {
    raised = makeFailure<UnknownFailure>(base::failure_message(std::current_exception()));
  }
  if (!*alive) co_return;
  if (raised) {
    show({.loading = false, .macros = std::nullopt, .failure = raised});
  } else if (!fetched->ok()) {
    show({.loading = false, .macros = std::nullopt, .failure = fetched->failurePtr()});
  } else {
    show({.loading = false, .macros = fetched->value(), .failure = nullptr});
  }
}

}  // namespace app
