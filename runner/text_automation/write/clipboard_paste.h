#pragma once
// The clipboard paste into the focused field: the text, its line breaks in
// the platform's form (LF), put on the clipboard in place of what the user
// had there; Ctrl+V; then a wait for the paste to land and the user's
// clipboard put back, every format of it, once the landing is seen (at most
// the landing wait later, or once a target slow to handle the keys has read
// the clipboard), never before, since the target reads the clipboard only
// when it handles the keys.
//
// The newline preservation fix widens a selection over the line break that
// follows it and pastes that break back, so that the break survives the
// paste; it is applied only once the widened selection reads back.
#include <cstdint>
#include <optional>
#include <string>

#include "runner/text_automation/automation_context.h"
#include "runner/text_automation/write/write_field.h"

namespace runner::text_automation {

enum class PasteVariant { Insertion, Replacement };

struct PasteRequest {
  PasteVariant variant = PasteVariant::Insertion;
  std::u32string text;
  const WriteField* field = nullptr;
  std::optional<WindowId> target;
  std::uint64_t operation_id = 0;
  AutomationClock::time_point deadline{};
  // The field's selection as the insertion read it before its strategies,
  // which the landing is checked against. A replacement reads it through
  // the selection check, which its break to preserve needs anyway; an
  // insertion makes that check only when it has a break to preserve.
  const FieldSelection* before = nullptr;
};

struct PasteOutcome {
  bool sent = false;       // Ctrl+V was sent
  bool reads_back = false; // the field's text could be read before the paste
  bool landed = false;     // the text was read back where the selection was
  bool restored = false;   // the user's clipboard was put back
};

PasteOutcome ClipboardPaste(AutomationContext& context, const PasteRequest& request);

inline constexpr int kVirtualKeyV = 0x56;
inline constexpr int kVirtualKeyLeft = 0x25;
inline constexpr int kVirtualKeyRight = 0x27;
inline constexpr int kVirtualKeyReturn = 0x0D;
inline constexpr int kVirtualKeyEscape = 0x1B;
inline constexpr int kVirtualKeyDelete = 0x2E;

}  // namespace runner::text_automation
