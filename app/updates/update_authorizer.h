#pragma once
// Whether the machine's policy lets the app check for, download or install
// an update on its own. A managed (enterprise) install never does; a
// consumer install does unless "EnableAutoUpdate" is 0; a policy that
// cannot be read never blocks updates.
#include <functional>
#include <string_view>

#include "app/store/enums/update_enums.h"
#include "app/store/records/update_flow_records.h"
#include "app/updates/update_policy_reader.h"

namespace app {

class UpdateAuthorizer {
 public:
  UpdateAuthorizer(const UpdatePolicyReader& policy, LoggingService& logging) : policy_(policy), logging_(logging) {}
  UpdateAuthorization authorize(UpdateOperation operation) const;
  // The policy the answers come from.
  const UpdatePolicyReader& policy() const { return policy_; }

 private:
  const UpdatePolicyReader& policy_;
  LoggingService& logging_;
};

bool isAllowed(const UpdateAuthorization& authorization);
// onAllowed's result when allowed; onDenied with the message, then false,
// when denied.
bool fold(const UpdateAuthorization& authorization, const std::function<bool()>& onAllowed,
          const std::function<void(const Text&)>& onDenied);

}  // namespace app
