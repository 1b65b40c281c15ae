#pragma once
// The macro library's lists: search, source and status filters, sorting
// and pages of 15; the filters worth offering; the macros voice matching
// may use; and the groups of macros that answer to one trigger while on.
#include <cstdint>
#include <optional>
#include <string>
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

std::vector<Macro> filterAndSortMacros(const std::vector<Macro>& macros, const MacroLibraryState& state);
MacroLibraryPage paginateMacros(const std::vector<Macro>& macros, std::int64_t page);

// The library's search and sort keys (lower-cased trigger, name and text,
// source, status), worked out once per list: a keystroke in the search
// field then filters, sorts and pages without lowering every macro's texts
// again. The order and the matches are filterAndSortMacros's.
class MacroLibraryIndex {
 public:
  MacroLibraryIndex() = default;
  explicit MacroLibraryIndex(const std::vector<Macro>& macros);

  // Positions in the indexed list of the macros the state shows, in its
  // order.
  std::vector<std::size_t> filterAndSort(const MacroLibraryState& state) const;

 private:
  struct Row {
    MacroSource source{};
    std::optional<MacroLibraryStatus> status{};
    std::int64_t id = 0;
    Text trigger{};
    Text name{};
    Text text{};
  };
  std::vector<Row> rows_;
};
// The page of `macros` (the indexed list) in `order`.
MacroLibraryPage paginateMacros(const std::vector<Macro>& macros, const std::vector<std::size_t>& order,
                                std::int64_t page);
std::vector<MacroSource> availableSourceFilters(const std::vector<Macro>& macros);
std::vector<MacroLibraryStatus> availableStatusFilters(const std::vector<Macro>& macros);
std::vector<DuplicateMacroGroup> findDuplicateMacroGroups(const std::vector<Macro>& macros);
// The "Some macros share a name" card's body for its groups (UTF-8; empty
// without groups): the one name and its count, or up to three names
// ("a" or "b"; "a", "b", and 2 more).
std::string duplicateMacroNamesMessage(const std::vector<DuplicateMacroGroup>& groups);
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
