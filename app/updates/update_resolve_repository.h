#pragma once
// The backend's answer to "which version should this installation run":
// POST /v1/tarvik/app_updates/resolve with the installation's facts, the
// reply read strictly and turned into the app's UpdateDecision.
#include <qcoro/qcorotask.h>

#include <optional>
#include <string>

#include "app/core/failures/api_runner.h"
#include "app/core/http/http_client.h"
#include "app/store/records/update_records.h"
#include "base/json_fwd.h"

namespace app {

class LoggingService;

struct UpdateResolveInputs {
  std::string channel;
  std::string currentVersion;
  std::string installationUuid;
  bool isEnterpriseInstall = false;
  std::optional<bool> autoUpdateEnabled;
  // "NONE", "SERVICE" or "USER"; none without an install layout.
  std::optional<std::string> updaterMode;
  std::optional<std::string> updaterServiceVersion;
};

// "none", "optionalUpdate", "requiredUpdate", "managedUpdateRequired",
// "unknown": the action as the log names it.
std::string_view actionName(DesktopUpdateActionDto action);

DesktopUpdateResolveRequestDto resolveRequest(const UpdateResolveInputs& inputs);

// The reply object; throws std::runtime_error for one that is no object,
// lacks "action" or "reason_code" (or has either null), holds a field of the
// wrong kind or a "grace_deadline_at" that is no date. retry_after_seconds:
// a number truncated, 900 when absent or null.
DesktopUpdateResolveDecisionDto decodeResolveDecision(const base::Json& reply);

// The decision of a reply; a ValidationFailure for an update without its
// download address, digest or version. The retry time is the reply's.
Outcome<UpdateDecision> mapResolveDecision(const DesktopUpdateResolveDecisionDto& reply, LoggingService& logging);

class UpdateResolveRepository {
 public:
  UpdateResolveRepository(HttpClient& client, ApiRunner& runner, LoggingService& logging)
      : client_(client), runner_(runner), logging_(logging) {}
  virtual ~UpdateResolveRepository() = default;

  virtual QCoro::Task<Outcome<UpdateDecision>> resolve(UpdateResolveInputs inputs);

 private:
  QCoro::Task<DesktopUpdateResolveDecisionDto> post(DesktopUpdateResolveRequestDto request);

  HttpClient& client_;
  ApiRunner& runner_;
  LoggingService& logging_;
};

}  // namespace app
