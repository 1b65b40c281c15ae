#include <cstdint>

#include "base/utf.h"
#include "runner/text_automation/selection/placeholder_tokens.h"
#include "runner/text_automation/selection/selection_calls.h"
#include "uiruntime/channel/channel_args.h"

namespace runner::text_automation {
namespace {

using uiruntime::ChannelMap;
using uiruntime::ChannelValue;
using uiruntime::MethodResult;

MethodResult invalidArgs(const char* message) { return MethodResult::error("INVALID_ARGS", message); }

// A 32-bit integer, or a 64-bit one of which the low 32 bits are taken;
// anything else gives the fallback.
int readWindowInt(const ChannelMap* map, std::string_view key, int fallback) {
  const ChannelValue* value = map ? map->find(key) : nullptr;
  if (!value) return fallback;
  if (const std::int32_t* v = value->get<std::int32_t>()) return *v;
  if (const std::int64_t* v = value->get<std::int64_t>()) return static_cast<std::int32_t>(static_cast<std::uint32_t>(*v));
  return fallback;
}

}  // namespace

std::variant<SetSelectionRequest, MethodResult> DecodeSetSelection(const ChannelValue& argument) {
  const ChannelMap* map = uiruntime::ArgumentMap(argument);
  if (!map) return invalidArgs("Expected map argument");
  const ChannelValue* start = map->find("start");
  const ChannelValue* end = map->find("end");
  if (!start || !end) return invalidArgs("Missing 'start' or 'end' argument");
  const std::int32_t* start_value = start->get<std::int32_t>();
  const std::int32_t* end_value = end->get<std::int32_t>();
  if (!start_value || !end_value) return invalidArgs("'start' and 'end' must be 32-bit integers");
  // Refused before anything else: the strategies would otherwise select to
  // the end of the document.
  if (*end_value < *start_value) return invalidArgs("'end' must not be before 'start'");
  SetSelectionRequest request{*start_value, *end_value, std::nullopt};
  if (const ChannelValue* expected = map->find("expectedText")) {
    if (const std::string* text = expected->string()) request.expected_text = base::utf8_to_u32(*text);
  }
  return request;
}

std::variant<SelectByTextRequest, MethodResult> DecodeSelectByText(const ChannelValue& argument) {
  const ChannelMap* map = uiruntime::ArgumentMap(argument);
  if (!map) return invalidArgs("Expected map argument");
  const ChannelValue* text = map->find("text");
  if (!text) return invalidArgs("Missing 'text' argument");
  if (!text->string()) return invalidArgs("'text' must be a string");
  SelectByTextRequest request;
  request.text = base::utf8_to_u32(*text->string());
  if (const ChannelValue* start = map->find("start")) {
    if (const std::int32_t* value = start->get<std::int32_t>()) request.start = *value;
  }
  request.window_before = readWindowInt(map, "windowBefore", 0);
  request.window_after = readWindowInt(map, "windowAfter", 0);
  request.target_start = readWindowInt(map, "targetStart", -1);
  request.target_end = readWindowInt(map, "targetEnd", -1);
  request.anchor_text = base::utf8_to_u32(uiruntime::ReadMapString(map, "anchorText"));
  request.anchor_ledger_start = readWindowInt(map, "anchorLedgerStart", -1);
  return request;
}

std::variant<NearestPlaceholderRequest, MethodResult> DecodeNearestPlaceholder(const ChannelValue& argument) {
  const ChannelMap* map = uiruntime::ArgumentMap(argument);
  if (!map) return invalidArgs("Expected map argument");
  NearestPlaceholderRequest request;
  const ChannelValue* forward = map->find("forward");
  request.forward = !(forward && forward->get<bool>() && !*forward->get<bool>());
  request.window_before = ClampPlaceholderWindow(readWindowInt(map, "windowBeforeChars", 0));
  request.window_after = ClampPlaceholderWindow(readWindowInt(map, "windowAfterChars", 0));
  request.max_passes = ClampPlaceholderPasses(readWindowInt(map, "maxPasses", 1));
  return request;
}

}  // namespace runner::text_automation
