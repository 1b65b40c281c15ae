#include "app/macros/macro_library.h"

#include <algorithm>
#include <map>
#include <utility>

#include "app/macros/macro_facts.h"
#include "app/macros/macro_wire.h"
#include "base/regex.h"
#include "base/unicode.h"

namespace app {
namespace {

Text lowered(TextView text) { return base::unicode::to_lower(text); }

bool contains(TextView haystack, const Text& needle) { return lowered(haystack).find(needle) != Text::npos; }

}  // namespace

bool matchesMacroQuery(const Macro& macro, TextView query) {
  const Text q = lowered(base::unicode::strip(query));
  if (q.empty()) return true;
  return contains(spokenTrigger(macro), q) || contains(macro->name, q) || contains(macro->text, q);
}

int compareLibraryRows(const Macro& a, const Macro& b, const MacroLibraryState& state) {
  int order = 0;
  if (state->sortColumn == MacroLibrarySortColumn::source) {
    order = static_cast<int>(macroSourceOf(a)) - static_cast<int>(macroSourceOf(b));
  }
  if (order == 0) order = lowered(spokenTrigger(a)).compare(lowered(spokenTrigger(b)));
  if (order == 0) order = a->id < b->id ? -1 : a->id > b->id ? 1 : 0;
  order = order < 0 ? -1 : order > 0 ? 1 : 0;
  return state->sortDescending ? -order : order;
}

std::vector<Macro> filterAndSortMacros(const std::vector<Macro>& macros, const MacroLibraryState& state) {
  // The order of compareLibraryRows, with each row's keys worked out once
  // rather than in every comparison (the search runs per keystroke).
  struct Row {
    const Macro* macro;
    int source;
    Text trigger;
  };
  const Text query = lowered(base::unicode::strip(state->query));
  std::vector<Row> rows;
  for (const Macro& m : macros) {
    if (state->sourceFilter && *state->sourceFilter != macroSourceOf(m)) continue;
    if (state->statusFilter && libraryStatusOf(m) != state->statusFilter) continue;
    Text trigger = lowered(spokenTrigger(m));
    if (!query.empty() && trigger.find(query) == Text::npos && !contains(m->name, query) && !contains(m->text, query)) {
      continue;
    }
    rows.push_back({&m, static_cast<int>(macroSourceOf(m)), std::move(trigger)});
  }
  const bool bySource = state->sortColumn == MacroLibrarySortColumn::source;
  const bool descending = state->sortDescending;
  std::stable_sort(rows.begin(), rows.end(), [&](const Row& a, const Row& b) {
    int order = bySource ? a.source - b.source : 0;
    if (order == 0) order = a.trigger.compare(b.trigger);
    if (order == 0) order = (*a.macro)->id < (*b.macro)->id ? -1 : (*a.macro)->id > (*b.macro)->id ? 1 : 0;
    return descending ? order > 0 : order < 0;
  });
  std::vector<Macro> out;
  out.reserve(rows.size());
  for (const Row& row : rows) out.push_back(*row.macro);
  return out;
}

MacroLibraryPage paginateMacros(const std::vector<Macro>& macros, std::int64_t page) {
  MacroLibraryPage out;
  out.total = static_cast<std::int64_t>(macros.size());
  out.pageCount = std::max<std::int64_t>(1, (out.total + kMacroLibraryPageSize - 1) / kMacroLibraryPageSize);
  out.page = std::clamp<std::int64_t>(page, 0, out.pageCount - 1);
  const std::int64_t first = out.page * kMacroLibraryPageSize;
  const std::int64_t last = std::min(out.total, first + kMacroLibraryPageSize);
  for (std::int64_t i = first; i < last; ++i) out.items.push_back(macros[static_cast<std::size_t>(i)]);
  return out;
}

std::vector<MacroSource> availableSourceFilters(const std::vector<Macro>& macros) {
  std::vector<MacroSource> out;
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

std::vector<DuplicateMacroGroup> findDuplicateMacroGroups(const std::vector<Macro>& macros) {
  static const base::Regex punctuation(U"\\p{P}");
  std::vector<DuplicateMacroGroup> groups;
  std::map<Text, std::size_t> index;
  for (const Macro& m : macros) {
    if (!m->isActive || libraryStatusOf(m)) continue;
    if (m->audioTrigger.empty()) continue;
    const Text key = normaliseMacroText(punctuation.replace(lowered(m->audioTrigger), U" "));
    if (key.empty()) continue;
    const auto [it, added] = index.try_emplace(key, groups.size());
    if (added) groups.push_back({Text(base::unicode::strip(m->audioTrigger)), {}});
    groups[it->second].macros.push_back(m);
  }
  std::erase_if(groups, [](const DuplicateMacroGroup& g) { return g.macros.size() < 2; });
  return groups;
}

std::vector<Macro> voiceMacros(const std::vector<Macro>& macros) {
  std::vector<Macro> out;
  for (const Macro& m : macros) {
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
  std::stable_sort(out.begin(), out.end(), [](const Macro& a, const Macro& b) {
    return lowered(spokenTrigger(a)) < lowered(spokenTrigger(b));
  });
  return out;
}

HomeMacrosPage homeMacrosPage(const std::vector<Macro>& sorted, std::int64_t page) {
  HomeMacrosPage out;
  const auto n = static_cast<std::int64_t>(sorted.size());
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
  f.sortDescending = f.sortColumn == column ? !f.sortDescending : false;
  f.sortColumn = column;
  f.page = 0;
  return MacroLibraryState(std::move(f));
}

MacroLibraryState withPage(const MacroLibraryState& state, std::int64_t page) {
  MacroLibraryStateFields f = state.fields();
  f.page = page;
  return MacroLibraryState(std::move(f));
}

}  // namespace app
