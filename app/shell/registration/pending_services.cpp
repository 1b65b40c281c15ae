#include "app/shell/registration/pending_services.h"

#include "app/core/logging/logging_service.h"

namespace app {

QCoro::Task<Outcome<Unit>> NullPreferencesRepository::updatePreference(std::string name, base::Json,
                                                                      bool) {
  logging_.debug("No preference sync: the write of " + name + " was skipped", "PreferencesRepository");
  co_return Unit{};
}

}  // namespace app
