#pragma once
// The signed-in account's macros as cached in the local store, for a fast
// start before the server answers. Dictation statuses are not cached.
#include <cstdint>
#include <vector>

#include <qcoro/qcorotask.h>

#include "app/core/failures/failures.h"
#include "app/store/db/entities.h"
#include "app/store/db/user_scoped_box.h"
#include "app/store/records/macro_records.h"

namespace app {

class LoggingService;
class WallClock;

class MacroLocalDS {
 public:
  MacroLocalDS(UserScopedBox<MacroEntity>& box, LoggingService& logging, const WallClock& clock)
      : box_(box), logging_(logging), clock_(clock) {}

  // The account's rows replaced by these macros in one transaction; the
  // failure "Failed to cache macros: <error>", the old rows kept.
  QCoro::Task<Outcome<Unit>> cacheMacros(const std::vector<Macro>& macros);
  // The failure "Failed to get cached macros: <error>".
  QCoro::Task<Outcome<std::vector<Macro>>> getCachedMacros();
  // Every account's rows, how many; throws what the store threw. The
  // shell clears them at the start and at every change of account, and
  // logs the outcome (MainAppShell::clearMacroCache).
  std::int64_t clearAll();

 private:
  UserScopedBox<MacroEntity>& box_;
  LoggingService& logging_;
  const WallClock& clock_;
};

MacroEntity macroEntityOf(const Macro& macro, TimePoint syncedAt);
// A placeholders text that is not a JSON object gives no placeholders.
Macro macroFromCachedRow(const MacroEntity& row);

}  // namespace app
