#pragma once
// The macro library's lists: search, source and status filters, sorting
// and pages of 15; the filters worth offering; the macros voice matching
// may use; and the groups of macros that answer to one trigger while on.
#include <cstdint>
#include <optional>
#include <vector>

#include "app/store/records/macro_records.h"

namespace app {

inline constexpr std::int64_t kMacroLibraryPageSize = 15;

struct MacroLibraryPage {
  std::int64_t total = 0;
  // After clamping to the last page.
  std::int64_t page = 0;
  std::int64_t pageCount = 1;
  std::vector<Macro> items{};
};

struct DuplicateMacroGroup {
  // The first macro's trimmed audio trigger.
  Text name{};
  std::vector<Macro> macros{};
};

bool matchesMacroQuery(const Macro& macro, TextView query);
// Negative, zero or positive, as the state's column and direction order.
int compareLibraryRows(const Macro& a, const Macro& b, const MacroLibraryState& state);
std::vector<Macro> filterAndSortMacros(const std::vector<Macro>& macros, const MacroLibraryState& state);
MacroLibraryPage paginateMacros(const std::vector<Macro>& macros, std::int64_t page);
std::vector<MacroSource> availableSourceFilters(const std::vector<Macro>& macros);
std::vector<MacroLibraryStatus> availableStatusFilters(const std::vector<Macro>& macros);
std::vector<DuplicateMacroGroup> findDuplicateMacroGroups(const std::vector<Macro>& macros);
// The list without the macros turned off as duplicates.
std::vector<Macro> voiceMacros(const std::vector<Macro>& macros);
// The first usable macro (active, not turned off, not `excludedId`) that
// answers to `trigger` as macros group; a sibling product's macro whose
// trigger is the cleaned `editedName` is passed over (the macro a copy is
// being made of).
std::optional<Macro> findTriggerConflict(const std::vector<Macro>& macros, TextView trigger,
                                         std::optional<std::int64_t> excludedId,
                                         const std::optional<Text>& editedName);

// The home card's list: the voice list sorted by the lower-cased trigger,
// and its pages of 12 (1-based, at most 1000, the page clamped to the last).
inline constexpr std::int64_t kHomeMacrosPageSize = 12;
std::vector<Macro> homeMacros(const std::vector<Macro>& macros);
struct HomeMacrosPage {
  std::int64_t page = 1;
  std::int64_t pageCount = 1;
  std::vector<Macro> rows{};
};
HomeMacrosPage homeMacrosPage(const std::vector<Macro>& sorted, std::int64_t page);

// The library's actions: all but setPage go back to the first page.
MacroLibraryState withQuery(const MacroLibraryState& state, Text query);
MacroLibraryState toggleSort(const MacroLibraryState& state, MacroLibrarySortColumn column);
MacroLibraryState withPage(const MacroLibraryState& state, std::int64_t page);

}  // namespace app
