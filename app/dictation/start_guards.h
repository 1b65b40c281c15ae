#pragma once
// The pure parts of a start's refusals: which update decision blocks
// dictation (with the event it sends and the message it shows), and the
// short reason a failed start is filed under.
#include <optional>
#include <string>

#include "app/shell/home/dareduziv_state.h"
#include "app/store/records/time_point.h"
#include "app/store/records/update_records.h"
#include "base/json.h"

namespace app {

// "mic", "connect", "engine", "timeout" or "other".
std::string classifyStartFailure(const std::string& message);

struct UpdatePolicyBlock {
  StartBlock block;
  std::string message;
  // The name of the decision's reason code, for the log line.
  std::string reasonName;
  // The tracking event's payload, keys in order.
  base::Json eventPayload;
};

// None when the last successful decision lets dictation start. `staging`:
// the update flow is staging or has staged an update.
std::optional<UpdatePolicyBlock> updatePolicyBlock(const std::optional<UpdateDecisionState>& decision, bool staging,
                                                   const std::string& trigger, TimePoint now);

}  // namespace app
