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
  explicit FieldPlaceholderVoiceActions(FieldPlaceholderService& placeholders) : placeholders_(placeholders) {}

  QCoro::Task<Outcome<std::int64_t>> acceptAllRemainingPlaceholders() override;
  QCoro::Task<std::optional<std::int64_t>> resolveMacroStart(FocusedTextInfo read) override;
  QCoro::Task<std::optional<std::int64_t>> resolveMacroEnd(FocusedTextInfo read) override;

 private:
  FieldPlaceholderService& placeholders_;
};

}  // namespace app
