/*
 * Turns the machine's policy, asked for on each call, into an allowed or denied answer and logs
 * every denial. fold() lets a caller branch on that answer without handling the variant.
 */
#include "app/updates/update_authorizer.h"

#include <stdexcept>
#include <string>

#include "app/core/logging/logging_service.h"

namespace app {

UpdateAuthorization UpdateAuthorizer::authorize(UpdateOperation operation) const {
  const std::string name(memberName(operation));
  const Outcome<UpdatePolicy> policy = policy_.read();
  if (!policy.ok()) {
    LogDetails details;
    details.error = std::make_exception_ptr(std::runtime_error(toUtf8(policy.failure().message())));
    logging_.warning("Update policy resolution failed; allowing " + name + ".", "UpdateAuthorization",
                     std::move(details));
    return UpdateAuthorizationAllowed();
  }
  // Tested before the setting is honoured, so an enterprise install is denied even with automatic
  // updates on; the log line then mentions the ignored setting.
  if (policy.value()->isEnterpriseInstall) {
    std::string line = "Enterprise install identity denied OTA operation: " + name;
    if (policy.value()->autoUpdateEnabled) line += " (EnableAutoUpdate ignored)";
    logging_.info(line + ".", "UpdateAuthorization");
    return UpdateAuthorizationDenied();
  }
  if (policy.value()->autoUpdateEnabled) return UpdateAuthorizationAllowed();
  logging_.info("Managed update policy denied operation: " + name + ".", "UpdateAuthorization");
  return UpdateAuthorizationDenied();
}

bool isAllowed(const UpdateAuthorization& authorization) {
  return std::holds_alternative<UpdateAuthorizationAllowed>(authorization);
}

bool fold(const UpdateAuthorization& authorization, const std::function<bool()>& onAllowed,
          const std::function<void(const Text&)>& onDenied) {
  if (isAllowed(authorization)) return onAllowed();
  // std::get throws when another alternative is held, so a third kind of answer would need its own
  // branch before this line.
  onDenied(std::get<UpdateAuthorizationDenied>(authorization)->denialMessage.value());
  return false;
}

}  // namespace app
