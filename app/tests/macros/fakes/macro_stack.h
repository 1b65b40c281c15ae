#pragma once
// The macro list's real parts over a given server and a real signed-in,
// account-scoped store: cache, repository and view model, as the
// repository's, the editor's and the screens' tests use them.
#include <optional>
#include <string>
#include <vector>

#include "app/core/failures/api_runner.h"
#include "app/core/failures/error_mapper.h"
#include "app/core/time/detached_tasks.h"
#include "app/macros/macro_view_model.h"
#include "app/store/records/clock.h"
#include "app/tests/core/fakes/recording_sink.h"
#include "app/tests/store/db/support/signed_in_store.h"
#include "base/json.h"

namespace app::test {

class FixedMacroClock final : public WallClock {
 public:
  TimePoint now() const override { return TimePoint::local(1'700'000'000'000'000); }
};

struct MacroStack {
  static constexpr std::int64_t kAccount = 41;

  explicit MacroStack(MacroRemote& server) : remote(server) { store.signIn(kAccount); }

  struct OpenedStore : SignedInStore {
    OpenedStore() { init(); }
  };
  OpenedStore store;
  UserScopedBox<MacroEntity> rows{store.store, store.secure, &store.recovery};
  RecordedLogging logging;
  ErrorMapper mapper{logging.service};
  ApiRunner runner{mapper, logging.service};
  FixedMacroClock clock;
  MacroLocalDS local{rows, logging.service, clock};
  MacroRemote& remote;
  MacroRepository repository{remote, runner, logging.service, [this] { return store.secure.accountId(); }, local,
                             Environment::local};
  DetachedTasks tasks;
  MacroViewModel viewModel{repository, logging.service, tasks};
};

// One macro object as the server sends it.
inline base::Json macroJson(std::int64_t id, const char* trigger, const char* text, const char* type,
                            std::optional<const char*> status, bool active = true) {
  base::Json m = {{"macro_id", id}, {"macro_name", trigger}, {"audio_trigger", trigger}, {"macro_text", text},
                  {"active", active}, {"link_id", id + 1000}, {"link_level", "user"}};
  if (type) m["trigger_type"] = type;
  if (status) m["dareduziv_status"] = *status;
  return m;
}

// "id:status" of each macro, in order.
inline std::string macroSummary(const std::vector<Macro>& macros) {
  std::string out;
  for (const Macro& m : macros) {
    if (!out.empty()) out += ' ';
    out += std::to_string(m->id) + ":" + (m->dareduzivStatus ? toUtf8(*m->dareduzivStatus) : "-");
  }
  return out;
}

}  // namespace app::test
