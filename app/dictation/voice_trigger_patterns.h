#pragma once
// The spoken triggers found in a commit's text: "start flow" and its
// variants, "start assistant" with the instruction after it, and the Flow
// phrases cleaned out of text that goes into a Flow box.
#include <optional>
#include <utility>

#include "app/store/records/text.h"

namespace app {

bool containsStartFlowTrigger(TextView text);
bool containsAssistantTrigger(TextView text);

// The text up to and including the first start-flow trigger (the injection
// recognises the trigger words there as the Flow command), and the rest
// without leading punctuation and trimmed; none without a trigger.
std::optional<std::pair<Text, Text>> splitAtStartFlow(TextView text);

// The instruction a "start assistant" commit carries: the text after the
// last assistant trigger without its lead of punctuation, dashes and
// white space, trimmed; with no trigger in the text but the command
// recognised, what follows an "assistant" / "update" word left at the
// start; otherwise empty.
Text assistantInstruction(TextView text, bool commandRecognised);

// The text spoken before the first assistant trigger, without trailing
// white space (all of the text when there is no trigger).
Text textBeforeAssistantTrigger(TextView text);

// Text meant for a Flow box with the Flow and field-navigation phrases
// taken out, white space collapsed and trimmed, and leading punctuation
// removed.
Text cleanFlowDareduziv(TextView text);

// The text with every start-flow phrase replaced by a space, white space
// collapsed and trimmed.
Text withoutStartFlowPhrases(TextView text);

}  // namespace app
