#pragma once
// The dictionary's table rows: entries sharing a group key (site or
// personal, and the correct text in upper case) make one row, whose
// displays are those of its first entry; the filter the search fields use.
#include <cstdint>
#include <unordered_map>
#include <optional>
#include <span>
#include <vector>

#include "app/store/records/dictionary_records.h"

namespace app {

Text dictionaryGroupKey(const PersonalDictionaryEntry& entry);
// The metadata's "source", when there is one and it is a text.
std::optional<Text> dictionarySource(const PersonalDictionaryEntry& entry);
// The correct form a row shows: a casing-only entry ('ct' to 'CT') shows
// its own correct text whatever the enrichment says.
Text dictionaryCorrectDisplay(const PersonalDictionaryEntry& entry, const DictionaryEnrichment* enrichment);
bool showsAsGroup(const DictionaryRowView& row);

// Looked up by entry id only.
using DictionaryEnrichmentMap = std::unordered_map<std::int64_t, DictionaryEnrichment>;
// A later enrichment of the same entry replaces an earlier one.
DictionaryEnrichmentMap dictionaryEnrichmentByEntryId(std::span<const DictionaryEnrichment> enrichments);

std::vector<DictionaryRowView> dictionaryRows(std::span<const PersonalDictionaryEntry> entries,
                                              const DictionaryEnrichmentMap& enrichments);
// The rows of both tables, the practice's (site-managed) and the user's
// own, each in dictionaryRows's order, every row made once.
struct DictionaryTables {
  std::vector<DictionaryRowView> personal;
  std::vector<DictionaryRowView> practice;
};
DictionaryTables dictionaryTables(std::span<const PersonalDictionaryEntry> entries,
                                  const DictionaryEnrichmentMap& enrichments);
// Rows whose texts hold the query (lower-cased, not trimmed), as pointers
// into `rows` (a keystroke copies none of them); an empty query keeps
// every row.
std::vector<const DictionaryRowView*> matchingDictionaryRows(std::span<const DictionaryRowView> rows, TextView query);

// The quick search's match in a row: the first generated spelling that
// holds the query (lower-cased), else the row's first entry and heard
// display.
struct DictionarySearchMatch {
  std::int64_t entryId = 0;
  Text matchedText;
  bool operator==(const DictionarySearchMatch&) const = default;
};
DictionarySearchMatch dictionarySearchMatch(const DictionaryRowView& row, TextView query);

// Newest first by updatedAt, else createdAt; an entry with neither sorts
// after every entry that has one. Equal times keep their order.
void sortDictionaryEntries(std::vector<PersonalDictionaryEntry>& entries);

}  // namespace app
