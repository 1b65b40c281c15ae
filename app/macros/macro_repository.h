#pragma once
// The one place where macros cross the network: the sectioned reply made
// one list with a dictation status for every macro, the usable ones cached
// for a fast start, and every operation a task whose result is a failure or
// a value.
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

#include "app/core/failures/api_runner.h"
#include "app/macros/macro_api.h"
#include "app/macros/macro_local_ds.h"
#include "app/store/enums/shell_enums.h"

namespace app {

class LoggingService;

// The template new macros are filed under; there is none while no account
// is signed in.
struct MacroConfig {
  std::int64_t templateId = 0;
  Text sectionReferenceId = U"subjective";
  bool operator==(const MacroConfig&) const = default;
};
MacroConfig macroConfigFor(Environment environment);

class MacroRepository {
 public:
  MacroRepository(MacroRemote& remote, ApiRunner& runner, LoggingService& logging,
                  std::function<std::optional<std::int64_t>()> accountId, MacroLocalDS& local,
                  Environment environment)
      : remote_(remote), runner_(runner), logging_(logging), accountId_(std::move(accountId)), local_(local),
        environment_(environment) {}

  // Every macro of the account, statuses resolved; the usable ones are
  // cached. A cache that cannot be written does not fail the load.
  QCoro::Task<Outcome<std::vector<Macro>>> getMacros();
  // The cache, every group of one trigger given one "on" winner.
  QCoro::Task<Outcome<std::vector<Macro>>> getCachedMacros();
  // The arguments are read before the first suspension.
  QCoro::Task<Outcome<CreateMacroResult>> createMacro(const Text& examName, const Text& name,
                                                      const std::optional<JsonMap>& placeholders, const Text& text,
                                                      const Text& textType);
  QCoro::Task<Outcome<Unit>> updateMacro(const Text& audioTrigger, std::int64_t macroId, const Text& macroName,
                                         const std::optional<JsonMap>& placeholders, const Text& text,
                                         const Text& textType);
  QCoro::Task<Outcome<Unit>> deleteMacro(std::int64_t linkId);
  QCoro::Task<Outcome<std::int64_t>> createDareduzivCopy(const Text& audioTrigger, std::int64_t macroId,
                                                        const std::optional<JsonMap>& placeholders, const Text& text,
                                                        const Text& textType);
  QCoro::Task<Outcome<ConvertedMacro>> convertTextToMacro(const Text& text);

  // The sectioned reply as one list, a macro filed twice kept once (the
  // first); throws on a reply of the wrong shape.
  static std::vector<Macro> flattenSections(const base::Json& reply, std::size_t& total, std::size_t& sections);

 private:
  // None, after the warning, while signed out.
  std::optional<MacroConfig> config();

  MacroRemote& remote_;
  ApiRunner& runner_;
  LoggingService& logging_;
  std::function<std::optional<std::int64_t>()> accountId_;
  MacroLocalDS& local_;
  Environment environment_;
};

}  // namespace app
