#pragma once
// What a macro is, read from its fields: where it comes from, its library
// status, the key its content compares by, and the dictation statuses that
// settle which of several macros answering to one trigger is used.
#include <optional>
#include <vector>

#include "app/store/records/macro_records.h"

namespace app {

// Trimmed, every run of white space one space, lower case.
Text normaliseMacroText(TextView text);
// From the sibling product: trigger type "GPT" or "REGEX".
bool isOrbiskMacro(const Macro& macro);
// Made here: trigger type "DAREDUZIV".
bool isDareduzivMacro(const Macro& macro);
// The placeholder map's "import_source" is a text not blank.
bool hasImportSource(const Macro& macro);
// Imported from somewhere other than "ehr".
bool isNonEhrImport(const Macro& macro);
MacroSource macroSourceOf(const Macro& macro);
std::optional<MacroLibraryStatus> libraryStatusOf(const Macro& macro);
// The original text when not blank, else the text, normalised.
Text macroContentKey(const Macro& macro);
Macro withDareduzivStatus(const Macro& macro, std::optional<Text> status);
// The macros in use: those marked "off_duplicate" left out, order kept.
std::vector<Macro> withoutOffDuplicates(const std::vector<Macro>& macros);

// The trigger as macros group by: the trimmed audio trigger, else the name,
// normalised; empty for a macro that groups with none.
Text macroGroupKey(const Macro& macro);
// The order inside a group: not a non-EHR import first, then "DAREDUZIV",
// then the newest id (imports: the oldest).
bool ranksBefore(const Macro& a, const Macro& b);

// The server's statuses applied: of a group's "on" macros the best ranked
// wins, and an "off_duplicate" copy of the winner is dropped.
std::vector<Macro> resolveServerStatuses(const std::vector<Macro>& macros);
// Statuses worked out here. With `conflicts` off, several active macros of
// one trigger all stay "on"; with it on, the best ranked is "on" and the
// others "off_duplicate" (or dropped when they copy the winner).
std::vector<Macro> resolveLocalStatuses(const std::vector<Macro>& macros, bool conflicts);

}  // namespace app
