#pragma once
// The diagnostic probe's fixed reads of a field, each turned into one map
// shape so that the whole document, a window around the caret, the text of
// the embedded children and the field's own value can be set side by side;
// the bracketed-placeholder scan every map carries; and the probe's
// selection of a range by document offsets with its read-back.
//
// The document of an element is its editing document (embedded children
// replaced, U+200B not counted); offsets and lengths are its characters, as
// everywhere in the text automation. A password field's text is never read:
// its reads are "available" and fail.
#include <cstdint>
#include <string>
#include <vector>

#include "runner/text_automation/accessibility.h"
#include "uiruntime/channel/channel_value.h"

namespace runner::text_automation {

struct AutomationContext;

struct PatternRead {
  bool available = false;
  bool succeeded = false;
  std::u32string text;
  std::string error;
  bool selection_present = false;
  int selection_start = -1;
  int selection_end = -1;
  std::string selection_error;
};

// [start, end) from the "[" to just past the "]".
struct BracketPlaceholder {
  int start = 0;
  int end = 0;
  std::string content;  // UTF-8, the text between the brackets
  bool operator==(const BracketPlaceholder&) const = default;
};

struct ChildText {
  int control_type = 0;
  std::string class_name;
  std::u32string text;
};

struct SelectRangeResult {
  bool ok = false;
  int actual_start = -1;
  int actual_end = -1;
  std::string error;
  // The failing call's result code; the accessibility calls give none.
  std::string hresult;
  int requested_start = -1;
  int requested_end = -1;
  // How far the two endpoints went (the end clamped to the document, the
  // start to the end).
  int moved_start = 0;
  int moved_end = 0;
};

// The whole document with its selection (a caret as an empty one).
PatternRead ReadTextPattern(Accessibility& accessibility, const Element& element);
// The element's own editable text; no selection.
PatternRead ReadValuePattern(Accessibility& accessibility, const Element& element);
// `before` characters ahead of the selection start to `after` past it; the
// selection fields hold the caret's place inside the window.
PatternRead ReadCaretWindow(Accessibility& accessibility, const Element& element, int before, int after);
// The concatenated documents of the embedded children, one ChildText each.
PatternRead ReadTextChildren(Accessibility& accessibility, const Element& element, std::vector<ChildText>& children);
// -1 without a readable document.
int DocumentTextLength(Accessibility& accessibility, const Element& element);
bool HasReadableText(Accessibility& accessibility, const Element& element);

// Brackets do not nest: "[a[b]" is one placeholder holding "a[b"; a "["
// with no "]" after it ends the scan.
std::vector<BracketPlaceholder> ScanPlaceholders(std::u32string_view text);

uiruntime::ChannelMap PatternReadToMap(const PatternRead& read);

// Selects [start, end) of the element's document and reads the selection
// back.
SelectRangeResult SelectRangeViaUia(AutomationContext& context, const Element& element, int start, int end);
uiruntime::ChannelMap SelectResultToMap(const SelectRangeResult& result);

// The class attribute, the control type and its name of an element; empty
// or 0 when unreadable.
std::string ElementClassName(Accessibility& accessibility, const Element& element);
int ElementControlType(Accessibility& accessibility, const Element& element);

inline constexpr int kCodeUnitLimit = 96;

}  // namespace runner::text_automation
