#pragma once
// What one commit does while Flow owns the session: add to the dictation,
// stop Flow (keeping the words spoken before "stop flow"), cancel it, or
// nothing. Appending the text is SessionEventHandlers::appendTranscript.
#include <string_view>

#include "app/store/records/text.h"

namespace app {

enum class FlowCommitAction { append, stop, cancel, cancelWhileDraining, ignore };

struct FlowCommitDecision {
  FlowCommitAction action = FlowCommitAction::ignore;
  // What to append (append) or the words before the stop phrase (stop).
  Text text{};
  // Why the commit is ignored: "spoken after stop flow", "repeated start
  // flow" or "stop flow while draining".
  std::string_view ignoreReason{};
  // The commit held the stop phrase: later stop phrases of the session are
  // ignored.
  bool stopHeard = false;
};

// `draining`: the session's stop already began and will fill the fields.
FlowCommitDecision classifyFlowCommit(TextView text, bool stopAlreadyHeard, bool draining);

}  // namespace app
