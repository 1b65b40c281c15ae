// The mode methods: the keyboard hook's modes, the field-navigation chords,
// the focus watch and the in-app text target.
#include <string>

#include "base/utf.h"
#include "runner/log/native_log.h"
#include "runner/text_automation/automation_context.h"
#include "runner/text_automation/channel_arguments.h"
#include "runner/text_automation/editing_document.h"
#include "runner/text_automation/focus/focus_area.h"
#include "runner/text_automation/method_table.h"
#include "runner/text_automation/reads/focus_snapshot.h"

namespace runner::text_automation {

using uiruntime::ChannelMap;
using uiruntime::ChannelValue;
using uiruntime::MethodResult;

namespace {

constexpr const char* kMissingActive = "Missing 'active' argument";

const char* TrueFalse(bool value) { return value ? "true" : "false"; }

// The dictation chord's main key: absent (the armed key stays), an integer
// 1-255 that names a key of the keyboard, or anything else (refused). A
// kind and a code rather than nested optionals: g++ 12 at -O3 takes the
// inner one for uninitialised.
struct DictationKey {
  enum class Kind { absent, key, invalid } kind = Kind::absent;
  std::uint16_t code = 0;
};

DictationKey ReadDictationKey(const ChannelMap* args) {
  const ChannelValue* value = args->find("vkCode");
  if (value == nullptr) return {};
  std::int64_t code = 0;
  if (const auto* narrow = value->get<std::int32_t>()) {
    code = *narrow;
  } else if (const auto* wide = value->get<std::int64_t>()) {
    code = *wide;
  } else {
    return {DictationKey::Kind::invalid};
  }
  // Taken as given: a code that names no key is one the hook never sees
  // pressed.
  return {DictationKey::Kind::key, static_cast<std::uint16_t>(code)};
}

// A method that sets one hook mode from `active`, logs and refreshes the
// hook.
MethodFn HookFlagMethod(bool HookModes::*flag, const char* log_format, bool active_inactive) {
  return [flag, log_format, active_inactive](AutomationContext& context, const ChannelValue& argument) {
    const auto map = RequireMap(argument);
    if (const MethodResult* error = ArgumentError(map)) return *error;
    const auto active = RequireBool(std::get<const ChannelMap*>(map), "active", kMissingActive);
    if (const MethodResult* error = ArgumentError(active)) return *error;
    const bool value = std::get<bool>(active);
    HookModes modes = context.seams.hook_modes.modes();
    modes.*flag = value;
    context.seams.hook_modes.setModes(modes);
    context.log.NativeLogPrintf(log_format, active_inactive ? (value ? "active" : "inactive") : TrueFalse(value));
    context.seams.refresh_hook.refresh();
    return MethodResult::success(true);
  };
}

MethodResult setFieldNavigationKeys(AutomationContext& context, const ChannelValue& argument) {
  const auto map = RequireMap(argument);
  if (const MethodResult* error = ArgumentError(map)) return *error;
  const ChannelMap* args = std::get<const ChannelMap*>(map);
  const std::optional<KeyChord> next = ReadKeyChordArg(args, "next");
  const std::optional<KeyChord> previous = next ? ReadKeyChordArg(args, "previous") : std::nullopt;
  if (!next || !previous) return InvalidArgs("Expected 'next' and 'previous' chord maps with vkCode");
  HookModes modes = context.seams.hook_modes.modes();
  modes.next_field = *next;
  modes.previous_field = *previous;
  context.seams.hook_modes.setModes(modes);
  context.log.NativeLogPrintf(
      "[KeyboardHook] fieldNavigationKeys next=VK 0x%02X(c%d s%d a%d) previous=VK 0x%02X(c%d s%d a%d)",
      next->virtual_key, next->ctrl ? 1 : 0, next->shift ? 1 : 0, next->alt ? 1 : 0, previous->virtual_key,
      previous->ctrl ? 1 : 0, previous->shift ? 1 : 0, previous->alt ? 1 : 0);
  return MethodResult::success(true);
}

MethodResult setFocusWatchEnabled(AutomationContext& context, const ChannelValue& argument) {
  const auto map = RequireMap(argument);
  if (const MethodResult* error = ArgumentError(map)) return *error;
  const auto enabled = RequireBool(std::get<const ChannelMap*>(map), "enabled", "Missing 'enabled' argument");
  if (const MethodResult* error = ArgumentError(enabled)) return *error;
  if (context.set_focus_watch) context.set_focus_watch(std::get<bool>(enabled));
  return MethodResult::success(true);
}

MethodResult setInAppTextTargetActive(AutomationContext& context, const ChannelValue& argument) {
  const auto map = RequireMap(argument);
  if (const MethodResult* error = ArgumentError(map)) return *error;
  const auto active = RequireBool(std::get<const ChannelMap*>(map), "active", kMissingActive);
  if (const MethodResult* error = ArgumentError(active)) return *error;
  context.target.in_app_text_target_active = std::get<bool>(active);
  context.log.NativeLogPrintf("[FocusGuard] inAppTextTargetActive=%s", TrueFalse(std::get<bool>(active)));
  return MethodResult::success(true);
}

MethodResult setDareduzivMode(AutomationContext& context, const ChannelValue& argument) {
  const auto map = RequireMap(argument);
  if (const MethodResult* error = ArgumentError(map)) return *error;
  const ChannelMap* args = std::get<const ChannelMap*>(map);
  const auto active = RequireBool(args, "active", kMissingActive);
  if (const MethodResult* error = ArgumentError(active)) return *error;
  // Turned off, the key is not read.
  const DictationKey key = std::get<bool>(active) ? ReadDictationKey(args) : DictationKey{};
  if (key.kind == DictationKey::Kind::invalid) {
    return InvalidArgs("'vkCode' must be an integer");
  }
  HookModes modes = context.seams.hook_modes.modes();
  modes.dareduziv_key_active = std::get<bool>(active);
  if (modes.dareduziv_key_active) {
    if (key.kind == DictationKey::Kind::key) modes.dareduziv_vk = key.code;
    modes.dareduziv_ctrl = ReadFlag(args, "ctrl");
    modes.dareduziv_shift = ReadFlag(args, "shift");
    modes.dareduziv_alt = ReadFlag(args, "alt");
    context.log.NativeLogPrintf("[UIAutomation] Dareduziv mode ACTIVE: VK=0x%02X, Ctrl=%d, Shift=%d, Alt=%d",
                                modes.dareduziv_vk, modes.dareduziv_ctrl ? 1 : 0, modes.dareduziv_shift ? 1 : 0,
                                modes.dareduziv_alt ? 1 : 0);
  } else {
    modes.dareduziv_vk = 0;
    context.log.NativeLogPrintf("[UIAutomation] Dareduziv mode INACTIVE");
  }
  context.seams.hook_modes.setModes(modes);
  context.seams.refresh_hook.refresh();
  return MethodResult::success(true);
}

}  // namespace

std::optional<KeyChord> ReadKeyChordArg(const ChannelMap* map, std::string_view key) {
  const ChannelValue* value = map == nullptr ? nullptr : map->find(key);
  const ChannelMap* chord = value == nullptr ? nullptr : value->map();
  if (chord == nullptr) return std::nullopt;
  const ChannelValue* vk = chord->find("vkCode");
  if (vk == nullptr) return std::nullopt;
  std::uint32_t code = 0;
  if (const auto* narrow = vk->get<std::int32_t>()) {
    code = static_cast<std::uint32_t>(*narrow);
  } else if (const auto* wide = vk->get<std::int64_t>()) {
    code = static_cast<std::uint32_t>(static_cast<std::uint64_t>(*wide) & 0xFFFFFFFFu);
  } else {
    return std::nullopt;
  }
  if (code < 1 || code > 255) return std::nullopt;
  return KeyChord{static_cast<std::uint16_t>(code), ReadFlag(chord, "ctrl"), ReadFlag(chord, "shift"),
                  ReadFlag(chord, "alt")};
}

bool HasPlaceholderMarkers(std::string_view text) {
  const auto has = [&](std::string_view part) { return text.find(part) != std::string_view::npos; };
  return (has("{{") && has("}}")) || (has("[") && has("]"));
}

bool FocusedTextHasPlaceholders(AutomationContext& context, std::uint32_t max_chars) {
  const Element focused = FindFocusedElement(context, context.windows.activeWindow());
  if (!focused || IsPasswordField(context.accessibility, focused)) return false;
  const Element host = EditingDocument::EditingHostOf(context.accessibility, focused);
  const std::optional<EditingDocument> document = EditingDocument::Read(context.accessibility, host);
  if (!document) return false;
  const std::u32string& characters = document->characters();
  const std::size_t kept = std::min<std::size_t>(characters.size(), max_chars);
  return HasPlaceholderMarkers(base::u32_to_utf8(std::u32string_view(characters).substr(0, kept)));
}

void addModeMethods(MethodTable& table) {
  table.add("setMacroMode", HookFlagMethod(&HookModes::macro_mode, "[UIAutomation] Macro mode set to: %s", true));
  table.add("setTabInterceptActive",
            HookFlagMethod(&HookModes::tab_intercept_active, "[KeyboardHook] tabInterceptActive=%s", false));
  table.add("setFieldNavigationKeys", setFieldNavigationKeys);
  table.add("setFocusWatchEnabled", setFocusWatchEnabled);
  table.add("setTabNavigationReady",
            HookFlagMethod(&HookModes::tab_navigation_ready, "[KeyboardHook] tabNavigationReady=%s", false));
  table.add("setInAppTextTargetActive", setInAppTextTargetActive);
  table.add("setDareduzivMode", setDareduzivMode);
}

}  // namespace runner::text_automation
