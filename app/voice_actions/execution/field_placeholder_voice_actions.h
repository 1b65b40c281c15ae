#pragma once
// The tracked macro of the placeholder service as the macro and placeholder
// voice actions use it: accepting what is left, and where the macro starts
// and ends in the field now, following the edits made since it was
// inserted.
#include "app/voice_actions/execution/voice_command_action_executor.h"

namespace app {

class FieldPlaceholderService;

class FieldPlaceholderVoiceActions final : public PlaceholderVoiceActions {
 public:
  FieldPlaceholderVoiceActions(FieldPlaceholderService& placeholders, const TextAutomation& automation)
      : placeholders_(placeholders), automation_(automation) {}

  QCoro::Task<Outcome<std::int64_t>> acceptAllRemainingPlaceholders() override;
  QCoro::Task<std::optional<std::int64_t>> resolveMacroStart(FocusedTextInfo read) override;
  QCoro::Task<std::optional<std::int64_t>> resolveMacroEnd(FocusedTextInfo read) override;

 private:
  QCoro::Task<std::optional<std::int64_t>> resolveEdge(FocusedTextInfo read, bool start);

  FieldPlaceholderService& placeholders_;
  const TextAutomation& automation_;
};

}  // namespace app
