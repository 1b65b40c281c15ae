#include <cstdint>

#include "base/utf.h"
#include "runner/text_automation/channel_arguments.h"
#include "runner/text_automation/selection/placeholder_tokens.h"
#include "runner/text_automation/selection/selection_calls.h"

namespace runner::text_automation {
namespace {

using uiruntime::ChannelMap;
using uiruntime::ChannelValue;
using uiruntime::MethodResult;

}  // namespace

std::variant<SetSelectionRequest, MethodResult> DecodeSetSelection(const ChannelValue& argument) {
  ArgumentOr<const ChannelMap*> map = RequireMap(argument);
  if (const MethodResult* error = ArgumentError(map)) return *error;
  const ChannelMap* args = std::get<const ChannelMap*>(map);
  constexpr std::string_view kMissing = "Missing 'start' or 'end' argument";
  if (!args->find("start") || !args->find("end")) return InvalidArgs(std::string(kMissing));
  ArgumentOr<std::int32_t> start = RequireInt32(args, "start", kMissing);
  if (const MethodResult* error = ArgumentError(start)) return *error;
  ArgumentOr<std::int32_t> end = RequireInt32(args, "end", kMissing);
  if (const MethodResult* error = ArgumentError(end)) return *error;
  // Refused before anything else: the strategies would otherwise select
  // from the start to the end of the document.
  if (std::get<std::int32_t>(end) < std::get<std::int32_t>(start)) {
    return InvalidArgs("'end' must not be before 'start'");
  }
  SetSelectionRequest request{std::get<std::int32_t>(start), std::get<std::int32_t>(end), std::nullopt};
  if (std::optional<std::string> expected = ReadPresentString(args, "expectedText")) {
    request.expected_text = base::utf8_to_u32(*expected);
  }
  return request;
}

std::variant<SelectByTextRequest, MethodResult> DecodeSelectByText(const ChannelValue& argument) {
  ArgumentOr<const ChannelMap*> map = RequireMap(argument);
  if (const MethodResult* error = ArgumentError(map)) return *error;
  const ChannelMap* args = std::get<const ChannelMap*>(map);
  ArgumentOr<std::string> text = RequireText(args, TextRule::String);
  if (const MethodResult* error = ArgumentError(text)) return *error;
  SelectByTextRequest request;
  request.text = base::utf8_to_u32(std::get<std::string>(text));
  request.start = ReadInt32Only(args, "start", -1);
  request.window_before = ReadWindowInt(args, "windowBefore", 0);
  request.window_after = ReadWindowInt(args, "windowAfter", 0);
  request.target_start = ReadWindowInt(args, "targetStart", -1);
  request.target_end = ReadWindowInt(args, "targetEnd", -1);
  request.anchor_text = base::utf8_to_u32(ReadOptionalString(args, "anchorText"));
  request.anchor_ledger_start = ReadWindowInt(args, "anchorLedgerStart", -1);
  return request;
}

std::variant<NearestPlaceholderRequest, MethodResult> DecodeNearestPlaceholder(const ChannelValue& argument) {
  ArgumentOr<const ChannelMap*> map = RequireMap(argument);
  if (const MethodResult* error = ArgumentError(map)) return *error;
  const ChannelMap* args = std::get<const ChannelMap*>(map);
  NearestPlaceholderRequest request;
  request.forward = ReadForwardFlag(args);
  request.window_before = ClampPlaceholderWindow(ReadWindowInt(args, "windowBeforeChars", 0));
  request.window_after = ClampPlaceholderWindow(ReadWindowInt(args, "windowAfterChars", 0));
  request.max_passes = ClampPlaceholderPasses(ReadWindowInt(args, "maxPasses", 1));
  return request;
}

}  // namespace runner::text_automation
