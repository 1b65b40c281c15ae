#pragma once
// The focus area's methods, by group, and the helpers other areas and the
// keyboard hook share: the chord reader of the field-navigation keys and
// the placeholder probe of the focused text.
#include <cstdint>
#include <optional>
#include <string_view>

#include "runner/text_automation/seams/seams.h"
#include "uiruntime/channel/channel_value.h"

namespace runner::text_automation {

class MethodTable;
struct AutomationContext;

// The keyboard modes, the focus watch and the in-app target flag.
void addModeMethods(MethodTable& table);
// The caret moves, the collapse and the format attributes.
void addCaretMethods(MethodTable& table);
// The foreground applications and their sampler.
void addForegroundAppMethods(MethodTable& table);

// The chord under `key`: a map whose `vkCode` is a 32-bit or 64-bit integer
// with a (low 32-bit) value of 1..255; `ctrl`, `shift`, `alt` are true only
// for a present bool true. Nullopt for anything else.
std::optional<KeyChord> ReadKeyChordArg(const uiruntime::ChannelMap* map, std::string_view key);

// Whether the text holds "{{" and "}}", or "[" and "]", anywhere and in any
// order.
bool HasPlaceholderMarkers(std::string_view text);
// The probe over the focused element's text, at most `max_chars`
// characters of it; false without a focused element or text, and for a
// password field.
bool FocusedTextHasPlaceholders(AutomationContext& context, std::uint32_t max_chars);

}  // namespace runner::text_automation
