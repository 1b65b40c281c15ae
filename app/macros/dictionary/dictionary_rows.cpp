#include "app/macros/dictionary/dictionary_rows.h"

#include <algorithm>
#include <unordered_map>

#include "base/json.h"
#include "base/unicode.h"

namespace app {
namespace {

const Text& heardOf(const PersonalDictionaryEntry& entry) {
  return entry->misspelledTextCaseSensitive ? *entry->misspelledTextCaseSensitive : entry->misspelledText;
}
const Text& correctOf(const PersonalDictionaryEntry& entry) {
  return entry->correctTextCaseSensitive ? *entry->correctTextCaseSensitive : entry->correctText;
}

}  // namespace

Text dictionaryGroupKey(const PersonalDictionaryEntry& entry) {
  Text key = entry->isSiteSpecific.value_or(false) ? U"site:" : U"personal:";
  key += base::unicode::to_upper(entry->correctText);
  return key;
}

std::optional<Text> dictionarySource(const PersonalDictionaryEntry& entry) {
  if (!entry->correctTextMetadata) return std::nullopt;
  const base::Json& metadata = entry->correctTextMetadata->get();
  const auto it = metadata.find("source");
  if (it == metadata.end() || !it->is_string()) return std::nullopt;
  return toText(it->get_ref<const std::string&>());
}

Text dictionaryCorrectDisplay(const PersonalDictionaryEntry& entry, const DictionaryEnrichment* enrichment) {
  const Text heard(base::unicode::strip(heardOf(entry)));
  const Text correct(base::unicode::strip(correctOf(entry)));
  if (heard != correct && base::unicode::to_lower(heard) == base::unicode::to_lower(correct)) return correct;
  if (enrichment && !(*enrichment)->sentenceStartDisplay.empty()) return (*enrichment)->sentenceStartDisplay;
  if (enrichment && !(*enrichment)->preferredDisplay.empty()) return (*enrichment)->preferredDisplay;
  return correctOf(entry);
}

bool showsAsGroup(const DictionaryRowView& row) {
  return row->isImportedFromFile || row->generatedMisspellings.size() > 1;
}

DictionaryEnrichmentMap dictionaryEnrichmentByEntryId(std::span<const DictionaryEnrichment> enrichments) {
  DictionaryEnrichmentMap out;
  for (const DictionaryEnrichment& enrichment : enrichments) out.insert_or_assign(enrichment->entryId, enrichment);
  return out;
}

std::vector<DictionaryRowView> dictionaryRows(std::span<const PersonalDictionaryEntry> entries,
                                              const DictionaryEnrichmentMap& enrichments) {
  // Rows are built as fields and frozen at the end, so that a group of n
  // entries costs n appends rather than n copies.
  std::vector<DictionaryRowViewFields> rows;
  std::vector<std::vector<Text>> generated;
  std::vector<std::vector<std::int64_t>> ids;
  std::unordered_map<Text, std::size_t> positions;
  for (const PersonalDictionaryEntry& entry : entries) {
    const std::optional<Text> source = dictionarySource(entry);
    const bool imported = source == U"vocabulary_file_import";
    const Text& heard = heardOf(entry);
    const auto [at, isNew] = positions.try_emplace(dictionaryGroupKey(entry), rows.size());
    if (isNew) {
      const auto found = enrichments.find(entry->id);
      rows.push_back({.entry = entry,
                      .misspelledDisplay = heard,
                      .correctDisplay =
                          dictionaryCorrectDisplay(entry, found == enrichments.end() ? nullptr : &found->second),
                      .isLearned = source == U"passive_learning",
                      .isSiteManaged = entry->isSiteSpecific.value_or(false),
                      .isImportedFromFile = imported});
      generated.push_back(imported ? std::vector<Text>{heard} : std::vector<Text>{});
      ids.push_back({entry->id});
      continue;
    }
    const std::size_t row = at->second;
    if (generated[row].empty()) generated[row].push_back(rows[row].misspelledDisplay);
    generated[row].push_back(heard);
    rows[row].isImportedFromFile = rows[row].isImportedFromFile || imported;
    ids[row].push_back(entry->id);
  }
  std::vector<DictionaryRowView> out;
  out.reserve(rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    rows[i].generatedMisspellings = List<Text>(std::move(generated[i]));
    rows[i].entryIds = List<std::int64_t>(std::move(ids[i]));
    out.emplace_back(std::move(rows[i]));
  }
  return out;
}

std::vector<DictionaryRowView> dictionaryRowsOf(std::span<const DictionaryRowView> rows, bool siteManaged) {
  std::vector<DictionaryRowView> out;
  for (const DictionaryRowView& row : rows) {
    if (row->isSiteManaged == siteManaged) out.push_back(row);
  }
  return out;
}

std::vector<DictionaryRowView> filterDictionaryRows(std::span<const DictionaryRowView> rows, TextView query) {
  if (query.empty()) return {rows.begin(), rows.end()};
  const Text q = base::unicode::to_lower(query);
  const auto holds = [&q](TextView text) { return base::unicode::to_lower(text).find(q) != Text::npos; };
  std::vector<DictionaryRowView> out;
  for (const DictionaryRowView& row : rows) {
    bool keep = holds(row->entry->misspelledText) || holds(row->entry->correctText) || holds(row->misspelledDisplay) ||
                holds(row->correctDisplay);
    for (const Text& spelling : row->generatedMisspellings) keep = keep || holds(spelling);
    if (keep) out.push_back(row);
  }
  return out;
}

DictionarySearchMatch dictionarySearchMatch(const DictionaryRowView& row, TextView query) {
  if (!query.empty()) {
    const Text q = base::unicode::to_lower(query);
    const auto spellings = row->generatedMisspellings.view();
    const auto ids = row->entryIds.view();
    for (std::size_t i = 0; i < spellings.size() && i < ids.size(); ++i) {
      if (base::unicode::to_lower(spellings[i]).find(q) != Text::npos) return {ids[i], spellings[i]};
    }
  }
  return {row->entry->id, row->misspelledDisplay};
}

void sortDictionaryEntries(std::vector<PersonalDictionaryEntry>& entries) {
  const auto stamp = [](const PersonalDictionaryEntry& e) {
    const std::optional<TimePoint>& t = e->updatedAt ? e->updatedAt : e->createdAt;
    return t ? t->microsecondsSinceEpoch() : std::int64_t{0};
  };
  std::stable_sort(entries.begin(), entries.end(),
                   [&](const PersonalDictionaryEntry& a, const PersonalDictionaryEntry& b) {
                     return stamp(a) > stamp(b);
                   });
}

}  // namespace app
