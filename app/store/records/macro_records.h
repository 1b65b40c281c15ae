#pragma once
// Macros: the library, the editor and the server's replies.
#include <cstdint>
#include <optional>
#include <tuple>
#include <variant>

#include "app/store/enums/macro_enums.h"
#include "app/store/records/record.h"

namespace app {

// The reply to creating a macro.
struct CreateMacroResultFields {
  std::int64_t macroId = 0;
  std::int64_t macroTemplateAccountId = 0;
};
APP_RECORD(CreateMacroResult, macroId, macroTemplateAccountId);

// One macro of the user's library.
struct MacroFields {
  std::int64_t id = 0;
  Text name{};
  // The macro's body.
  Text text{};
  // The body's kind, for example "DYNAMIC_TEXT".
  Text textType = U"STATIC_TEXT";
  // The spoken phrase that inserts the macro.
  Text audioTrigger{};
  bool isReadOnly = false;
  bool isActive = true;
  // The placeholder definitions of the body.
  std::optional<JsonMap> placeholders{};
  // The body before local changes.
  std::optional<Text> originalText{};
  std::optional<std::int64_t> linkId{};
  std::optional<Text> linkLevel{};
  // The macro takes the place of a macro from the sibling product.
  bool replacesOrbiskMacro = false;
  std::optional<Text> triggerType{};
  // "on", "off_by_user" or "off_duplicate".
  std::optional<Text> dareduzivStatus{};
};
APP_RECORD(Macro, id, name, text, textType, audioTrigger, isReadOnly, isActive, placeholders, originalText, linkId,
           linkLevel, replacesOrbiskMacro, triggerType, dareduzivStatus);

// The phrase that triggers the macro: its audio trigger trimmed, or its
// name when that is empty.
Text spokenTrigger(const Macro& macro);
// What the macro inserts: its original text when that is not empty, else
// its text.
const Text& macroBody(const Macro& macro);

// The result of closing the macro editor.
struct MacroEditorOutcomeCreatedFields {};
APP_RECORD_NAMED(MacroEditorOutcomeCreated, "MacroEditorOutcome.created");
struct MacroEditorOutcomeUpdatedFields {};
APP_RECORD_NAMED(MacroEditorOutcomeUpdated, "MacroEditorOutcome.updated");
struct MacroEditorOutcomeDeletedFields {};
APP_RECORD_NAMED(MacroEditorOutcomeDeleted, "MacroEditorOutcome.deleted");
struct MacroEditorOutcomeSavedAsDareduzivCopyFields {
  // The id of the dictation copy that the edit was saved as.
  std::int64_t macroId = 0;
};
APP_RECORD_NAMED(MacroEditorOutcomeSavedAsDareduzivCopy, "MacroEditorOutcome.savedAsDareduzivCopy", macroId);
using MacroEditorOutcome = std::variant<MacroEditorOutcomeCreated, MacroEditorOutcomeUpdated,
                                        MacroEditorOutcomeDeleted, MacroEditorOutcomeSavedAsDareduzivCopy>;

// One placeholder as the macro editor's placeholder dialog defines it. It
// prints as its type name; equality leaves out its span, so a definition
// that only moved within the body compares equal.
struct MacroPlaceholderDefinitionFields {
  static constexpr bool kTypeNameOnly = true;
  Text id{};
  Text name{};
  // The label shown for it; empty when none.
  Text label{};
  PlaceholderType kind = PlaceholderType::text;
  Text defaultValue{};
  List<Text> options{};
  Text description{};
  bool isRequired = false;
  // Its span in the macro body.
  std::optional<std::int64_t> spanStart{};
  std::optional<std::int64_t> spanEnd{};

  auto equalityKey() const { return std::tie(id, name, label, kind, defaultValue, options, description, isRequired); }
};
APP_RECORD(MacroPlaceholderDefinition, id, name, label, kind, defaultValue, options, description, isRequired, spanStart,
           spanEnd);

// The library screen's filters and paging.
struct MacroLibraryStateFields {
  Text query{};
  std::optional<MacroSource> sourceFilter{};
  std::optional<MacroLibraryStatus> statusFilter{};
  MacroLibrarySortColumn sortColumn = MacroLibrarySortColumn::trigger;
  bool sortDescending = false;
  // Zero-based.
  std::int64_t page = 0;
};
APP_RECORD(MacroLibraryState, query, sourceFilter, statusFilter, sortColumn, sortDescending, page);

// Setting either filter returns to the first page.
MacroLibraryState withSourceFilter(const MacroLibraryState& state, std::optional<MacroSource> filter);
MacroLibraryState withStatusFilter(const MacroLibraryState& state, std::optional<MacroLibraryStatus> filter);

}  // namespace app
