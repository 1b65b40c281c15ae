/*
 * Forwards the macro and placeholder voice actions to the placeholder service and returns its
 * tasks unchanged, so failures and empty results reach the caller just as the service gave them.
 */
#include "app/voice_actions/execution/field_placeholder_voice_actions.h"

#include <utility>

#include "app/placeholders/placeholder_service.h"

namespace app {

QCoro::Task<Outcome<std::int64_t>> FieldPlaceholderVoiceActions::acceptAllRemainingPlaceholders() {
  return placeholders_.acceptAllRemainingPlaceholders();
}

QCoro::Task<std::optional<std::int64_t>> FieldPlaceholderVoiceActions::resolveMacroStart(FocusedTextInfo read) {
  return placeholders_.resolveMacroStart(std::move(read));
}

QCoro::Task<std::optional<std::int64_t>> FieldPlaceholderVoiceActions::resolveMacroEnd(FocusedTextInfo read) {
  return placeholders_.resolveMacroEnd(std::move(read));
}

}  // namespace app
