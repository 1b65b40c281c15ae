#include "app/voice_actions/execution/field_placeholder_voice_actions.h"

#include "app/injection/automation/text_automation.h"
#include "app/placeholders/macro_range.h"
#include "app/placeholders/placeholder_service.h"

namespace app {

QCoro::Task<Outcome<std::int64_t>> FieldPlaceholderVoiceActions::acceptAllRemainingPlaceholders() {
  return placeholders_.acceptAllRemainingPlaceholders();
}

QCoro::Task<std::optional<std::int64_t>> FieldPlaceholderVoiceActions::resolveMacroStart(FocusedTextInfo read) {
  return resolveEdge(std::move(read), true);
}

QCoro::Task<std::optional<std::int64_t>> FieldPlaceholderVoiceActions::resolveMacroEnd(FocusedTextInfo read) {
  return resolveEdge(std::move(read), false);
}

QCoro::Task<std::optional<std::int64_t>> FieldPlaceholderVoiceActions::resolveEdge(FocusedTextInfo read, bool start) {
  const std::optional<PlaceholderSession> macro = placeholders_.trackedMacro();
  if (!macro || (*macro)->anchorOffset < 0) co_return std::nullopt;
  const std::optional<MacroRange> nominal = nominalMacroRange(*macro);
  if (!nominal) co_return std::nullopt;
  const auto covers = [&nominal](const FocusedTextInfo& r) {
    const std::int64_t base = r->sliceBase();
    const auto length = static_cast<std::int64_t>(r->text.size());
    return base <= nominal->start && nominal->end <= base + length;
  };
  // A window that cut the macro off is read again whole.
  if (!covers(read)) {
    const TextTask<std::optional<FocusedTextInfo>> whole = automation_.getFocusedTextInfo();
    const Outcome<std::optional<FocusedTextInfo>> again = co_await whole();
    if (again.ok() && again.value()) read = *again.value();
  }
  const std::int64_t base = read->sliceBase();
  const auto length = static_cast<std::int64_t>(read->text.size());
  const std::int64_t nominalEdge = start ? nominal->start : nominal->end;
  if (base <= nominal->start && nominal->start <= base + length) {
    const MacroRange located = locateMacroRange(*macro, read->text, base);
    co_return start ? located.start : located.end;
  }
  co_return nominalEdge;
}

}  // namespace app
