#include "app/store/records/macro_records.h"

#include "app/store/records/record_impl.h"
#include "base/unicode.h"

namespace app {

APP_RECORD_INSTANCE(CreateMacroResult);
APP_RECORD_INSTANCE(Macro);
APP_RECORD_INSTANCE(MacroEditorOutcomeCreated);
APP_RECORD_INSTANCE(MacroEditorOutcomeUpdated);
APP_RECORD_INSTANCE(MacroEditorOutcomeDeleted);
APP_RECORD_INSTANCE(MacroEditorOutcomeSavedAsDareduzivCopy);
APP_RECORD_INSTANCE(MacroPlaceholderDefinition);
APP_RECORD_INSTANCE(MacroLibraryState);

Text spokenTrigger(const Macro& macro) {
  const TextView trigger = base::unicode::strip(macro->audioTrigger);
  return trigger.empty() ? macro->name : Text(trigger);
}

const Text& macroBody(const Macro& macro) {
  return macro->originalText && !macro->originalText->empty() ? *macro->originalText : macro->text;
}

MacroLibraryState withSourceFilter(const MacroLibraryState& state, std::optional<MacroSource> filter) {
  MacroLibraryStateFields f = state.fields();
  f.sourceFilter = filter;
  f.page = 0;
  return MacroLibraryState(std::move(f));
}

MacroLibraryState withStatusFilter(const MacroLibraryState& state, std::optional<MacroLibraryStatus> filter) {
  MacroLibraryStateFields f = state.fields();
  f.statusFilter = filter;
  f.page = 0;
  return MacroLibraryState(std::move(f));
}

}  // namespace app
