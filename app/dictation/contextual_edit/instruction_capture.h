#pragma once
// The instruction of a contextual edit, taken from the commits of its
// session: a repeated "start assistant" is dropped, and "apply edit" (or
// "done editing") ends the instruction and asks for the edit at once.
#include <optional>

#include "app/store/records/text.h"

namespace app {

struct CapturedInstruction {
  // The words to add to the instruction (may be empty).
  Text text{};
  // The commit was only a repeated "start assistant".
  bool onlyActivation = false;
  // The commit held a repeated "start assistant" that was stripped.
  bool strippedActivation = false;
  bool applyEdit = false;
};

CapturedInstruction captureInstruction(TextView commitText);

// The text before an "apply edit" phrase without the punctuation and
// dashes before the phrase; none without the phrase.
std::optional<Text> textBeforeApplyEdit(TextView text);

}  // namespace app
