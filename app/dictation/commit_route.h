#pragma once
// Where a commit (or a turn reconcile) goes, from the controller's state at
// the moment it is handled.
#include <optional>
#include <vector>

#include "app/store/enums/session_enums.h"

namespace app {

struct CommitRouteInputs {
  bool sessionRunning = false;
  // The fill owner of every stop still draining (none for a stop without
  // one).
  std::vector<std::optional<PostSessionFill>> stopFillOwners{};
  // The fill owner the latest stop is finishing, if any.
  std::optional<PostSessionFill> stopOwner{};
  // A contextual edit is on, or its instruction was carried to this press.
  bool contextualEditActive = false;
  bool flowActive = false;
};

CommitRoute decideCommitRoute(const CommitRouteInputs& inputs);

}  // namespace app
