#include "app/scratchpad/focus_target.h"

#include "base/regex.h"
#include "base/unicode.h"

namespace app {

namespace {

const base::Regex& controlTypePattern() {
  static const base::Regex pattern(U"(?:^|\\|)type:(\\d+)(?:\\||$)");
  return pattern;
}

const base::Regex& classPattern() {
  static const base::Regex pattern(U"(?:^|\\|)class:([^|]*)");
  return pattern;
}

}  // namespace

bool isMeditechFocusKey(TextView key) { return key.starts_with(U"meditech:"); }

std::optional<std::int64_t> focusKeyControlType(TextView key) {
  const std::optional<base::Match> match = controlTypePattern().search(key);
  if (!match) return std::nullopt;
  const TextView digits = match->str(1);
  if (digits.size() > 15) return std::nullopt;
  std::int64_t value = 0;
  for (const char32_t c : digits) value = value * 10 + (c - U'0');
  return value;
}

Text focusKeyClassName(TextView key) {
  const std::optional<base::Match> match = classPattern().search(key);
  if (!match) return {};
  return Text(base::unicode::strip(match->str(1)));
}

Text withoutNameItem(TextView key) { return Text(key.substr(0, key.find(U"|name:"))); }

bool isBareDocument(const FocusedSelectionInfo& element) {
  return element->browserTextPattern && focusKeyControlType(element->focusKey) == kDocumentControlType &&
         focusKeyClassName(element->focusKey).empty();
}

Text focusTargetKey(const FocusedSelectionInfo& element) {
  Text key;
  if (element->browserTextPattern) {
    key = U"browser:";
    key += withoutNameItem(element->focusKey);
  } else if (element->rootWindowHandle && *element->rootWindowHandle != 0) {
    key = U"window:";
    key += toText(std::to_string(*element->rootWindowHandle));
  } else if (isMeditechFocusKey(element->focusKey)) {
    key = U"element:meditech";
  } else {
    key = U"element:";
    key += withoutNameItem(element->focusKey);
  }
  return key;
}

bool isCandidateField(const FocusedSelectionInfo& element) {
  const FocusedSelectionInfoFields& e = element.fields();
  const bool editable = e.canReplaceSelection || e.valuePattern || e.win32Edit;
  return e.isTextField && editable && !isBareDocument(element);
}

FocusTargetDecision decideFocusTarget(const std::optional<Text>& anchor,
                                      const std::optional<FocusedSelectionInfo>& element, bool padOpen) {
  FocusTargetDecision decision{false, anchor, std::nullopt};
  if (!element) return decision;
  decision.focusKey = (*element)->focusKey;
  if (padOpen || !isCandidateField(*element)) return decision;
  const Text key = focusTargetKey(*element);
  if (!decision.anchor) decision.anchor = key;
  decision.hasTarget = key == *decision.anchor;
  return decision;
}

bool defaultFocusClassify(const std::optional<FocusedSelectionInfo>& element) {
  if (!element || !(*element)->isTextField) return false;
  if ((*element)->canReplaceSelection || (*element)->valuePattern) return true;
  return (*element)->win32Edit;
}

}  // namespace app
