/*
 * Classifies macros by their fields and settles the statuses of those that answer to one trigger.
 * Both resolve functions take the same path: groupByTrigger splits the list by macroGroupKey,
 * ranked orders the candidates, and copiesWinner tells which others merely repeat the winner.
 * Macros without a key skip all this and come first in the result, unchanged. A new status
 * produces a new Macro, so the input list stays as it was.
 */
#include "app/macros/macro_facts.h"

#include <algorithm>
#include <map>
#include <utility>

#include "base/json.h"
#include "base/unicode.h"

namespace app {
namespace {

constexpr TextView kOn = U"on";
constexpr TextView kOffDuplicate = U"off_duplicate";
constexpr TextView kOffByUser = U"off_by_user";

// A value that is not a JSON string counts as no source, as does one that is blank after trimming.
std::optional<Text> importSourceOf(const Macro& macro) {
  if (!macro->placeholders) return std::nullopt;
  const base::Json& map = macro->placeholders->get();
  const auto it = map.find("import_source");
  if (it == map.end() || !it->is_string()) return std::nullopt;
  const Text source(base::unicode::strip(toText(it->get<std::string>())));
  if (source.empty()) return std::nullopt;
  return source;
}

bool hasStatus(const Macro& macro, TextView status) {
  return macro->dareduzivStatus && *macro->dareduzivStatus == status;
}

// A further macro of a group that merely repeats the winner.
bool copiesWinner(const Macro& macro, const Macro& winner, const Text& winnerKey) {
  // Under a "DAREDUZIV" winner, a "GPT" or "REGEX" macro counts as a copy whatever its content.
  return macroContentKey(macro) == winnerKey || (isDareduzivMacro(winner) && isOrbiskMacro(macro));
}

struct Grouped {
  std::vector<Macro> ungrouped;
  std::vector<std::vector<Macro>> groups;
};

// The map only finds a key's position in groups. Groups therefore keep the order in which their
// triggers first appear, and their members the input order.
Grouped groupByTrigger(const std::vector<Macro>& macros) {
  Grouped out;
  std::map<Text, std::size_t> index;
  for (const Macro& macro : macros) {
    Text key = macroGroupKey(macro);
    if (key.empty()) {
      out.ungrouped.push_back(macro);
      continue;
    }
    // groups.size() is the index the new group is about to get, so the group must be appended
    // right after a successful insert.
    const auto [it, added] = index.try_emplace(std::move(key), out.groups.size());
    if (added) out.groups.emplace_back();
    out.groups[it->second].push_back(macro);
  }
  return out;
}

std::vector<Macro> ranked(std::vector<Macro> macros) {
  // Stable, so macros that rank equal keep their input order.
  std::stable_sort(macros.begin(), macros.end(), ranksBefore);
  return macros;
}

}  // namespace

Text normaliseMacroText(TextView text) {
  Text collapsed;
  bool blank = false;
  for (const char32_t c : base::unicode::strip(text)) {
    if (base::unicode::is_whitespace(c)) {
      blank = true;
      continue;
    }
    // A run of white space is written as one space only when another character follows: "Chest \n
    // X-Ray" becomes "chest x-ray".
    if (blank) collapsed.push_back(U' ');
    blank = false;
    collapsed.push_back(c);
  }
  return base::unicode::to_lower(collapsed);
}

bool isOrbiskMacro(const Macro& macro) {
  return macro->triggerType && (*macro->triggerType == U"GPT" || *macro->triggerType == U"REGEX");
}

bool isDareduzivMacro(const Macro& macro) { return macro->triggerType && *macro->triggerType == U"DAREDUZIV"; }

bool hasImportSource(const Macro& macro) { return importSourceOf(macro).has_value(); }

bool isNonEhrImport(const Macro& macro) {
  const std::optional<Text> source = importSourceOf(macro);
  // The comparison is exact, so "EHR" counts as a non-EHR source. A macro without a source is no
  // import.
  return source && *source != U"ehr";
}

MacroSource macroSourceOf(const Macro& macro) {
  // Tested first: an imported macro is external even when its trigger type is "GPT" or "REGEX".
  if (hasImportSource(macro)) return MacroSource::external;
  return isOrbiskMacro(macro) ? MacroSource::orbisk : MacroSource::dareduziv;
}

std::optional<MacroLibraryStatus> libraryStatusOf(const Macro& macro) {
  if (hasStatus(macro, kOffDuplicate)) return MacroLibraryStatus::triggerConflict;
  if (hasStatus(macro, kOffByUser)) return MacroLibraryStatus::turnedOff;
  return std::nullopt;
}

Text macroContentKey(const Macro& macro) {
  const bool original = macro->originalText && !base::unicode::strip(*macro->originalText).empty();
  return normaliseMacroText(original ? *macro->originalText : macro->text);
}

std::vector<Macro> withoutOffDuplicates(const std::vector<Macro>& macros) {
  std::vector<Macro> out;
  for (const Macro& m : macros) {
    if (!hasStatus(m, kOffDuplicate)) out.push_back(m);
  }
  return out;
}

Macro withDareduzivStatus(const Macro& macro, std::optional<Text> status) {
  // An equal status returns the same record without building a new one; an empty status clears the
  // field.
  if (macro->dareduzivStatus == status) return macro;
  MacroFields f = macro.fields();
  f.dareduzivStatus = std::move(status);
  return Macro(std::move(f));
}

Text macroGroupKey(const Macro& macro) {
  const TextView trigger = base::unicode::strip(macro->audioTrigger);
  return normaliseMacroText(trigger.empty() ? TextView(macro->name) : trigger);
}

// Own macros 9 and 4, a "GPT" macro 20 and non-EHR imports 3 and 8 of one trigger type rank 9, 4,
// 20, 3, 8.
bool ranksBefore(const Macro& a, const Macro& b) {
  const bool importA = isNonEhrImport(a);
  const bool importB = isNonEhrImport(b);
  if (importA != importB) return importB;
  const bool ownA = isDareduzivMacro(a);
  const bool ownB = isDareduzivMacro(b);
  if (ownA != ownB) return ownA;
  // Both sides are equal in import state here, so testing a alone picks the id direction for the
  // pair.
  return importA ? a->id < b->id : a->id > b->id;
}

std::vector<Macro> resolveServerStatuses(const std::vector<Macro>& macros) {
  Grouped grouped = groupByTrigger(macros);
  std::vector<Macro> out = std::move(grouped.ungrouped);
  for (const std::vector<Macro>& group : grouped.groups) {
    std::vector<Macro> candidates;
    for (const Macro& m : group) {
      if (hasStatus(m, kOn)) candidates.push_back(m);
    }
    // Without an "on" macro there is no winner to compare with, so the group passes through whole,
    // its "off_duplicate" members included.
    if (candidates.empty()) {
      out.insert(out.end(), group.begin(), group.end());
      continue;
    }
    // Held by value, since the sorted vector is a temporary that is gone after this statement.
    const Macro winner = ranked(std::move(candidates)).front();
    const Text winnerKey = macroContentKey(winner);
    for (const Macro& m : group) {
      // Three conditions must meet before a macro is dropped. An "off_duplicate" with different
      // content stays and can be shown as a conflict, and a copy with another status stays too.
      if (m->id != winner->id && hasStatus(m, kOffDuplicate) && copiesWinner(m, winner, winnerKey)) continue;
      out.push_back(m);
    }
  }
  return out;
}

// Starts from isActive and ignores the statuses the macros came with: inactive ones become
// "off_by_user" and never compete for the trigger.
std::vector<Macro> resolveLocalStatuses(const std::vector<Macro>& macros, bool conflicts) {
  Grouped grouped = groupByTrigger(macros);
  std::vector<Macro> out = std::move(grouped.ungrouped);
  for (const std::vector<Macro>& group : grouped.groups) {
    std::vector<Macro> candidates;
    std::vector<Macro> inactive;
    for (const Macro& m : group) {
      if (m->isActive) candidates.push_back(m);
      else inactive.push_back(withDareduzivStatus(m, Text(kOffByUser)));
    }
    candidates = ranked(std::move(candidates));
    // A lone active macro takes this branch with either setting. With conflicts off, several
    // active ones go to the else branch, where copies are kept as well; a group with no active
    // macro finds nothing to do there.
    if (candidates.size() == 1 || (conflicts && !candidates.empty())) {
      const Macro& winner = candidates.front();
      const Text winnerKey = macroContentKey(winner);
      out.push_back(withDareduzivStatus(winner, Text(kOn)));
      for (std::size_t i = 1; i < candidates.size(); ++i) {
        if (copiesWinner(candidates[i], winner, winnerKey)) continue;
        out.push_back(withDareduzivStatus(candidates[i], Text(kOffDuplicate)));
      }
    } else {
      for (const Macro& m : candidates) out.push_back(withDareduzivStatus(m, Text(kOn)));
    }
    // Inactive macros follow the active ones of their group, so the result does not keep the input
    // order.
    out.insert(out.end(), inactive.begin(), inactive.end());
  }
  return out;
}

}  // namespace app
