/*
 * Works on macro lists without changing a macro. An index lowers each macro's texts once and
 * answers a state with positions into the list it was built from; paginateMacros reads the macros
 * back through those positions, so both need the same list in the same order. Duplicate groups and
 * trigger conflicts pass over macros that are off or carry a library status. The state functions
 * copy the fields, change the copy and wrap it in a new state.
 */
#include "app/macros/macro_library.h"

#include <algorithm>
#include <map>
#include <utility>

#include "app/macros/macro_facts.h"
#include "app/macros/macro_wire.h"
#include "app/store/records/text.h"
#include "base/regex.h"
#include "base/unicode.h"

namespace app {
namespace {

Text lowered(TextView text) { return base::unicode::to_lower(text); }

}  // namespace

// Row i describes macros[i]. filterAndSort returns row numbers as list positions, so no macro may
// be skipped or moved here.
MacroLibraryIndex::MacroLibraryIndex(const std::vector<Macro>& macros) {
  rows_.reserve(macros.size());
  for (const Macro& m : macros) {
    rows_.push_back({.source = macroSourceOf(m),
                     .status = libraryStatusOf(m),
                     .id = m->id,
                     .trigger = lowered(spokenTrigger(m)),
                     .name = lowered(m->name),
                     .text = lowered(m->text)});
  }
}

std::vector<std::size_t> MacroLibraryIndex::filterAndSort(const MacroLibraryState& state) const {
  // Stripped as well as lower-cased, so a query of spaces alone becomes empty and filters nothing
  // out.
  const Text query = lowered(base::unicode::strip(state->query));
  std::vector<std::size_t> out;
  for (std::size_t i = 0; i < rows_.size(); ++i) {
    const Row& row = rows_[i];
    if (state->sourceFilter && *state->sourceFilter != row.source) continue;
    // Both sides are optionals: a row without a status differs from any set filter and is left
    // out.
    if (state->statusFilter && row.status != state->statusFilter) continue;
    if (!query.empty() && row.trigger.find(query) == Text::npos && row.name.find(query) == Text::npos &&
        row.text.find(query) == Text::npos) {
      continue;
    }
    out.push_back(i);
  }
  // A query matches a macro whose trigger, name or text holds it, all
  // lower-cased; the base order is the lower-cased triggers by code units,
  // after the source's place when sorting by source, then the id.
  const bool bySource = state->sortColumn == MacroLibrarySortColumn::source;
  const bool descending = state->sortDescending;
  std::stable_sort(out.begin(), out.end(), [&](std::size_t x, std::size_t y) {
    const Row& a = rows_[x];
    const Row& b = rows_[y];
    // The source's place is its enum value, so reordering MacroSource would change this sort.
    int order = bySource ? static_cast<int>(a.source) - static_cast<int>(b.source) : 0;
    if (order == 0) order = a.trigger.compare(b.trigger);
    // Compared rather than subtracted, because a difference of 64-bit ids may not fit in the int.
    if (order == 0) order = a.id < b.id ? -1 : a.id > b.id ? 1 : 0;
    // Descending turns round every key, the id too: ids 3 and 7 with one trigger come out as 7, 3.
    // Negating the ascending test instead would make equal rows each come before the other, which
    // std::stable_sort does not allow.
    return descending ? order > 0 : order < 0;
  });
  return out;
}

std::vector<Macro> filterAndSortMacros(const std::vector<Macro>& macros, const MacroLibraryState& state) {
  std::vector<Macro> out;
  for (const std::size_t i : MacroLibraryIndex(macros).filterAndSort(state)) out.push_back(macros[i]);
  return out;
}

// Pages count from 0 here, and the total is the number of positions in `order`, so it counts the
// matches and not the whole list.
MacroLibraryPage paginateMacros(const std::vector<Macro>& macros, const std::vector<std::size_t>& order,
                                std::int64_t page) {
  MacroLibraryPage out;
  out.total = static_cast<std::int64_t>(order.size());
  // Rounds up: 31 matches give (31 + 14) / 15 = 3 pages. No matches give 0, raised to 1 so that
  // the clamp below has a valid range.
  out.pageCount = std::max<std::int64_t>(1, (out.total + kMacroLibraryPageSize - 1) / kMacroLibraryPageSize);
  out.page = std::clamp<std::int64_t>(page, 0, out.pageCount - 1);
  const std::int64_t first = out.page * kMacroLibraryPageSize;
  // With 31 matches, page 2 runs from 30 to 31 and holds one macro.
  const std::int64_t last = std::min(out.total, first + kMacroLibraryPageSize);
  for (std::int64_t i = first; i < last; ++i) out.items.push_back(macros[order[static_cast<std::size_t>(i)]]);
  return out;
}

MacroLibraryPage paginateMacros(const std::vector<Macro>& macros, std::int64_t page) {
  std::vector<std::size_t> order(macros.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  return paginateMacros(macros, order, page);
}

std::vector<MacroSource> availableSourceFilters(const std::vector<Macro>& macros) {
  std::vector<MacroSource> out;
  // The order written here is the order of the choices, whatever the order of the macros.
  for (const MacroSource source : {MacroSource::orbisk, MacroSource::dareduziv, MacroSource::external}) {
    if (std::any_of(macros.begin(), macros.end(), [&](const Macro& m) { return macroSourceOf(m) == source; })) {
      out.push_back(source);
    }
  }
  return out;
}

std::vector<MacroLibraryStatus> availableStatusFilters(const std::vector<Macro>& macros) {
  std::vector<MacroLibraryStatus> out;
  for (const MacroLibraryStatus status : {MacroLibraryStatus::triggerConflict, MacroLibraryStatus::turnedOff}) {
    if (std::any_of(macros.begin(), macros.end(), [&](const Macro& m) { return libraryStatusOf(m) == status; })) {
      out.push_back(status);
    }
  }
  return out;
}

// Groups stand in the order of their first macros, and macros within a group keep the list's
// order.
std::vector<DuplicateMacroGroup> findDuplicateMacroGroups(const std::vector<Macro>& macros) {
  static const base::Regex punctuation(U"\\p{P}");
  std::vector<DuplicateMacroGroup> groups;
  // Maps a key to a position in `groups`; a pointer would dangle once the vector grows.
  std::map<Text, std::size_t> index;
  for (const Macro& m : macros) {
    if (!m->isActive || libraryStatusOf(m)) continue;
    if (m->audioTrigger.empty()) continue;
    // Punctuation turns into a space instead of vanishing, so "Follow-up" and "follow up" reach
    // the normalising step as the same text.
    const Text key = normaliseMacroText(punctuation.replace(lowered(m->audioTrigger), U" "));
    // Without this, triggers that normalise to nothing would all be grouped under one empty key.
    if (key.empty()) continue;
    // The size before the push is the position the new group will get; for a known key the stored
    // position stays.
    const auto [it, added] = index.try_emplace(key, groups.size());
    if (added) groups.push_back({Text(base::unicode::strip(m->audioTrigger)), {}});
    groups[it->second].macros.push_back(m);
  }
  // Single macros go only after the loop, since removing groups earlier would shift the positions
  // held in `index`.
  std::erase_if(groups, [](const DuplicateMacroGroup& g) { return g.macros.size() < 2; });
  return groups;
}

std::string duplicateMacroNamesMessage(const std::vector<DuplicateMacroGroup>& groups) {
  static constexpr std::string_view kRename = "Rename the copies so each has its own name.";
  if (groups.empty()) return {};
  std::string out = "Saying ";
  if (groups.size() == 1) {
    out += inQuotes(TextView(groups.front().name));
    out += " inserts only one of the ";
    out += std::to_string(groups.front().macros.size());
    out += " macros with that name. ";
    out += kRename;
    return out;
  }
  const std::size_t quoted = std::min<std::size_t>(groups.size(), 3);
  for (std::size_t i = 0; i < quoted; ++i) {
    // Two groups read "a" or "b", three read "a", "b" or "c". With five, commas alone join the
    // three quoted names and ", and 2 more" follows.
    if (i > 0) out += groups.size() > quoted || i + 1 < quoted ? ", " : " or ";
    out += inQuotes(TextView(groups[i].name));
  }
  if (groups.size() > quoted) {
    out += ", and ";
    out += std::to_string(groups.size() - quoted);
    out += " more";
  }
  out += " inserts only one macro for each name. ";
  out += kRename;
  return out;
}

std::vector<Macro> voiceMacros(const std::vector<Macro>& macros) {
  std::vector<Macro> out;
  for (const Macro& m : macros) {
    // A macro without a status differs from triggerConflict and stays, and so does one whose
    // status is turnedOff.
    if (libraryStatusOf(m) != MacroLibraryStatus::triggerConflict) out.push_back(m);
  }
  return out;
}

std::optional<Macro> findTriggerConflict(const std::vector<Macro>& macros, TextView trigger,
                                         std::optional<std::int64_t> excludedId,
                                         const std::optional<Text>& editedName) {
  const Text wanted = normaliseMacroText(trigger);
  if (wanted.empty()) return std::nullopt;
  const std::optional<Text> cleaned = editedName ? cleanMacroName(editedName) : std::nullopt;
  // Without a cleaned name this stays empty and exempts nothing, as `wanted` is known not to be
  // empty by now.
  const Text exempt = cleaned ? normaliseMacroText(*cleaned) : Text();
  for (const Macro& m : macros) {
    if ((excludedId && m->id == *excludedId) || !m->isActive || libraryStatusOf(m)) continue;
    if (macroGroupKey(m) != wanted) continue;
    if (isOrbiskMacro(m) && wanted == exempt) continue;
    return m;
  }
  return std::nullopt;
}

std::vector<Macro> homeMacros(const std::vector<Macro>& macros) {
  std::vector<Macro> out = voiceMacros(macros);
  // Macros whose lower-cased triggers are equal keep their order in the list; there is no
  // tie-break by id as in the library.
  std::stable_sort(out.begin(), out.end(), [](const Macro& a, const Macro& b) {
    return lowered(spokenTrigger(a)) < lowered(spokenTrigger(b));
  });
  return out;
}

HomeMacrosPage homeMacrosPage(const std::vector<Macro>& sorted, std::int64_t page) {
  HomeMacrosPage out;
  const auto n = static_cast<std::int64_t>(sorted.size());
  // 25 macros give (25 + 11) / 12 = 3 pages, the last starting at position 24 with one row; an
  // empty list still has page 1.
  out.pageCount = std::clamp<std::int64_t>((n + kHomeMacrosPageSize - 1) / kHomeMacrosPageSize, 1, 1000);
  out.page = std::clamp<std::int64_t>(page, 1, out.pageCount);
  const std::int64_t first = (out.page - 1) * kHomeMacrosPageSize;
  for (std::int64_t i = first; i < std::min(n, first + kHomeMacrosPageSize); ++i) {
    out.rows.push_back(sorted[static_cast<std::size_t>(i)]);
  }
  return out;
}

MacroLibraryState withQuery(const MacroLibraryState& state, Text query) {
  MacroLibraryStateFields f = state.fields();
  f.query = std::move(query);
  f.page = 0;
  return MacroLibraryState(std::move(f));
}

MacroLibraryState toggleSort(const MacroLibraryState& state, MacroLibrarySortColumn column) {
  MacroLibraryStateFields f = state.fields();
  // Must run before sortColumn is overwritten, or each call would look like a repeat on the same
  // column. A repeat flips the direction; a new column starts ascending.
  f.sortDescending = f.sortColumn == column ? !f.sortDescending : false;
  f.sortColumn = column;
  f.page = 0;
  return MacroLibraryState(std::move(f));
}

// Stores the page unclamped; paginateMacros fits it to the list each time a page is made.
MacroLibraryState withPage(const MacroLibraryState& state, std::int64_t page) {
  MacroLibraryStateFields f = state.fields();
  f.page = page;
  return MacroLibraryState(std::move(f));
}

}  // namespace app
