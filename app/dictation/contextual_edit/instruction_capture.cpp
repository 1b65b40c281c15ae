#include "app/dictation/contextual_edit/instruction_capture.h"

#include "app/dictation/voice_trigger_patterns.h"
#include "base/regex.h"
#include "base/unicode.h"

namespace app {
namespace {

using base::Regex;
using base::RegexFlags;

const Regex& activationWithLead() {
  static const Regex pattern(
      U"(?:^|\\s+)(?:start[.,;:!?\\-\u2013\u2014\\s]+(?:assistant|assistance)|smart[.,;:!?\\-\u2013\u2014\\s]+"
      U"(?:update))\\b[.,;:!?]*",
      RegexFlags::case_insensitive);
  return pattern;
}

const Regex& applyEditPhrase() {
  static const Regex pattern(U"\\b(?:apply[-\u2013\u2014\\s]+(?:edits?)|done[-\u2013\u2014\\s]+(?:editing))\\b",
                             RegexFlags::case_insensitive);
  return pattern;
}

const Regex& trailingJoiners() {
  static const Regex pattern(U"[\\s,;:\\-\u2013\u2014]+$");
  return pattern;
}

const Regex& whitespaceRun() {
  static const Regex pattern(U"\\s+");
  return pattern;
}

Text spaced(const Regex& pattern, TextView text) {
  return pattern.replace(text, [](const base::Match&) { return Text(U" "); });
}

}  // namespace

std::optional<Text> textBeforeApplyEdit(TextView text) {
  const auto phrase = applyEditPhrase().search(text);
  if (!phrase) return std::nullopt;
  const Text before = trailingJoiners().replace(text.substr(0, phrase->start()), U"");
  return Text(base::unicode::strip(before));
}

CapturedInstruction captureInstruction(TextView commitText) {
  CapturedInstruction captured;
  Text text(commitText);
  if (containsAssistantTrigger(text)) {
    text = Text(base::unicode::strip(spaced(whitespaceRun(), spaced(activationWithLead(), text))));
    if (text.empty()) {
      captured.onlyActivation = true;
      return captured;
    }
    captured.strippedActivation = true;
  }
  if (auto before = textBeforeApplyEdit(text)) {
    captured.applyEdit = true;
    text = *std::move(before);
  }
  captured.text = std::move(text);
  return captured;
}

}  // namespace app
