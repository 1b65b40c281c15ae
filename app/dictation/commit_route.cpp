#include "app/dictation/commit_route.h"

#include <algorithm>

namespace app {

CommitRoute decideCommitRoute(const CommitRouteInputs& in) {
  if (!in.sessionRunning) {
    if (in.stopFillOwners.empty()) return CommitRoute::dropNotAccepting;
    const bool someFillOwner = std::any_of(in.stopFillOwners.begin(), in.stopFillOwners.end(),
                                           [](const auto& owner) { return owner.has_value(); });
    // A stop's fill already took the session's text: a commit after it
    // would be typed on its own.
    if (!in.stopOwner && someFillOwner) return CommitRoute::dropFillTookText;
  }
  if (in.contextualEditActive || in.stopOwner == PostSessionFill::contextualEdit) return CommitRoute::contextualEdit;
  if (in.flowActive || in.stopOwner == PostSessionFill::flow) return CommitRoute::flow;
  return CommitRoute::inject;
}

}  // namespace app
