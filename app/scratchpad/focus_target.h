#pragma once
// Whether the focused element is the field a dictation session started
// with. A focus key is the desktop program's description of the focused
// element: items separated by "|", among them "type:" with the control
// type number (document 50030, edit 50004), "class:" and, last, "name:".
// A target identity leaves the name out, so that a field whose label
// changes stays the same target. Pure.
#include <cstdint>
#include <optional>
#include <string>

#include "app/store/records/focused_text_records.h"
#include "app/store/records/text.h"

namespace app {

inline constexpr std::int64_t kDocumentControlType = 50030;
inline constexpr std::int64_t kEditControlType = 50004;

struct FocusTargetDecision {
  bool hasTarget = false;
  std::optional<Text> anchor;
  std::optional<Text> focusKey;
  bool operator==(const FocusTargetDecision&) const = default;
};

bool isMeditechFocusKey(TextView key);
// The number after "type:"; none when the item is missing or not a number.
std::optional<std::int64_t> focusKeyControlType(TextView key);
// The "class:" item trimmed; empty when missing.
Text focusKeyClassName(TextView key);
// The key up to its first "|name:".
Text withoutNameItem(TextView key);
// A browser page itself rather than a field in it.
bool isBareDocument(const FocusedSelectionInfo& element);
Text focusTargetKey(const FocusedSelectionInfo& element);
// An editable text field that is not a bare document: what can take the
// dictation's words.
bool isCandidateField(const FocusedSelectionInfo& element);
// With the pad closed, an editable text field that is not a bare document
// is a candidate: the first one becomes the anchor, and the target is
// there while the candidate is the anchor.
FocusTargetDecision decideFocusTarget(const std::optional<Text>& anchor,
                                      const std::optional<FocusedSelectionInfo>& element, bool padOpen);
// A focus watcher's classification before a controller gives it its own.
bool defaultFocusClassify(const std::optional<FocusedSelectionInfo>& element);

}  // namespace app
