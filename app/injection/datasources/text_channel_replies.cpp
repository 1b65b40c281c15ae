#include "app/injection/datasources/text_channel_replies.h"

#include <stdexcept>
#include <string>
#include <string_view>

#include "app/store/enums/enum_table.h"

namespace app {

namespace {

using uiruntime::ChannelMap;
using uiruntime::ChannelValue;

const ChannelValue* entry(const ChannelMap& map, std::string_view key) { return map.find(key); }

// A field read's value (a text read's or a selection read's): absent or
// null is none, another kind than the key's fails the read.
const ChannelValue* fieldValue(const ChannelMap& map, std::string_view key) {
  const ChannelValue* value = entry(map, key);
  return value == nullptr || value->isNull() ? nullptr : value;
}

[[noreturn]] void wrongFieldKind(std::string_view key, std::string_view kind) {
  throw std::runtime_error("Focused field answer: \"" + std::string(key) + "\" is not " + std::string(kind));
}

std::optional<bool> boolAt(const ChannelMap& map, std::string_view key) {
  const ChannelValue* value = fieldValue(map, key);
  if (value == nullptr) return std::nullopt;
  if (const bool* flag = value->get<bool>()) return *flag;
  wrongFieldKind(key, "a bool");
}

std::optional<std::int64_t> intAt(const ChannelMap& map, std::string_view key) {
  const ChannelValue* value = fieldValue(map, key);
  if (value == nullptr) return std::nullopt;
  if (const auto* small = value->get<std::int32_t>()) return *small;
  if (const auto* large = value->get<std::int64_t>()) return *large;
  wrongFieldKind(key, "an integer");
}

std::optional<Text> textAt(const ChannelMap& map, std::string_view key) {
  const ChannelValue* value = fieldValue(map, key);
  if (value == nullptr) return std::nullopt;
  if (const std::string* text = value->string()) return toText(*text);
  wrongFieldKind(key, "a text");
}

// A selection-by-text answer's value: absent is none, another kind fails
// the read.
std::optional<bool> strictBoolAt(const ChannelMap& map, std::string_view key) {
  const ChannelValue* value = entry(map, key);
  if (value == nullptr) return std::nullopt;
  const bool* flag = value->get<bool>();
  if (flag == nullptr) throw std::runtime_error("Selection-by-text answer: \"" + std::string(key) + "\" is not a bool");
  return *flag;
}

const std::string* strictTextAt(const ChannelMap& map, std::string_view key) {
  const ChannelValue* value = entry(map, key);
  if (value == nullptr) return nullptr;
  const std::string* text = value->string();
  if (text == nullptr) throw std::runtime_error("Selection-by-text answer: \"" + std::string(key) + "\" is not a text");
  return text;
}

// Selection can be set and replaced, when the reply does not say, through
// the text pattern or a Win32 edit.
bool selectionDefault(bool textPattern, bool win32Edit) { return textPattern ? true : win32Edit; }

// The field and how the native side reaches it: what a text read and a
// selection read both carry.
template <class Fields>
void readSurface(const ChannelMap& reply, Fields& info) {
  info.focusKey = textAt(reply, "focusKey").value_or(Text());
  info.rootWindowHandle = intAt(reply, "rootWindowHandle");
  info.textPattern = boolAt(reply, "supportsTextPattern").value_or(false);
  info.valuePattern = boolAt(reply, "supportsValuePattern").value_or(false);
  info.win32Edit = boolAt(reply, "supportsWin32Edit").value_or(false);
  const bool selectable = selectionDefault(info.textPattern, info.win32Edit);
  info.canSetSelection = boolAt(reply, "canSetSelection").value_or(selectable);
  info.canReplaceSelection = boolAt(reply, "canReplaceSelection").value_or(selectable);
  info.isTextField = boolAt(reply, "isTextField").value_or(false);
  info.browserTextPattern = boolAt(reply, "isBrowserTextPatternSurface").value_or(false);
}

}  // namespace

FocusedTextInfo focusedTextInfoFromMap(const ChannelMap& reply) {
  FocusedTextInfoFields info{};
  info.text = textAt(reply, "text").value_or(Text());
  info.caret = intAt(reply, "caretPosition").value_or(0);
  info.selectionStart = intAt(reply, "selectionStart").value_or(0);
  info.selectionEnd = intAt(reply, "selectionEnd").value_or(0);
  readSurface(reply, info);
  info.nativeSelectedText = textAt(reply, "nativeSelectedText");
  info.windowed = boolAt(reply, "isTextWindowed").value_or(false);
  info.textSliceStartOffset = intAt(reply, "textSliceStartOffset").value_or(0);
  info.textWindowClippedStart = boolAt(reply, "textWindowClippedStart").value_or(false);
  info.textWindowClippedEnd = boolAt(reply, "textWindowClippedEnd").value_or(false);
  info.preciseOffsets = boolAt(reply, "hasPreciseSelectionOffsets").value_or(true);
  return FocusedTextInfo(std::move(info));
}

FocusedSelectionInfo focusedSelectionInfoFromMap(const ChannelMap& reply) {
  FocusedSelectionInfoFields info{};
  info.selectedText = textAt(reply, "nativeSelectedText").value_or(Text());
  readSurface(reply, info);
  return FocusedSelectionInfo(std::move(info));
}

SelectionByTextResult selectionByTextResultFromReply(const ChannelValue& reply) {
  if (const bool* legacy = reply.get<bool>()) {
    return SelectionByTextResult({.selected = *legacy,
                                  .strategy = *legacy ? SelectionByTextStrategy::unknown : SelectionByTextStrategy::none,
                                  .risky = *legacy,
                                  .detail = Text(*legacy ? U"legacy_bool_payload" : U"legacy_bool_failure")});
  }
  const ChannelMap* map = reply.map();
  if (map == nullptr) {
    return SelectionByTextResult({.selected = false,
                                  .strategy = SelectionByTextStrategy::none,
                                  .risky = true,
                                  .detail = Text(U"invalid_platform_payload")});
  }
  const std::string* strategyText = strictTextAt(*map, "strategy");
  const std::string* detail = strictTextAt(*map, "detail");
  return SelectionByTextResult({
      .selected = strictBoolAt(*map, "selected").value_or(false),
      .strategy = strategyText == nullptr
                      ? SelectionByTextStrategy::none
                      : decodeWire<SelectionByTextStrategy>(*strategyText).value_or(SelectionByTextStrategy::unknown),
      .windowAnchoredAttempted = strictBoolAt(*map, "windowAnchoredAttempted").value_or(false),
      .windowWidened = strictBoolAt(*map, "windowWidened").value_or(false),
      .offsetFallbackUsed = strictBoolAt(*map, "offsetFallbackUsed").value_or(false),
      .exactTextVerified = strictBoolAt(*map, "exactTextVerified").value_or(false),
      .markerAdjusted = strictBoolAt(*map, "markerAdjusted").value_or(false),
      .usedWin32Fallback = strictBoolAt(*map, "usedWin32Fallback").value_or(false),
      .risky = strictBoolAt(*map, "risky").value_or(false),
      .detail = detail != nullptr ? std::optional<Text>(toText(*detail)) : std::nullopt,
  });
}

FormatAttributes formatAttributesFromMap(const ChannelMap& reply) {
  FormatAttributes attributes;
  for (const auto& item : reply.entries()) {
    if (const std::string* key = item.key.string()) attributes.emplace(*key, item.value);
  }
  return attributes;
}

}  // namespace app
