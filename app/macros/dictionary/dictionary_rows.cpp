/*
 * Turns the flat list of entries into the rows a dictionary page shows, and searches and sorts
 * them. Entries with the same site flag and the same correct text, letter case aside, become one
 * row, built by groupDictionaryRows in a single pass and then frozen into shared values by
 * dictionaryRows or dictionaryTables. The first entry of a group gives the row its place, its
 * displays and its entry; later ones add spellings and ids. ASCII text takes a path without
 * temporary copies throughout, and must give the same answers as the Unicode functions.
 */
#include "app/macros/dictionary/dictionary_rows.h"

#include <algorithm>
#include <string_view>
#include <unordered_map>

#include "base/json.h"
#include "base/unicode.h"

namespace app {
namespace {

// Returns a reference into the entry, which has to outlive its use.
const Text& heardOf(const PersonalDictionaryEntry& entry) {
  return entry->misspelledTextCaseSensitive ? *entry->misspelledTextCaseSensitive : entry->misspelledText;
}
const Text& correctOf(const PersonalDictionaryEntry& entry) {
  return entry->correctTextCaseSensitive ? *entry->correctTextCaseSensitive : entry->correctText;
}

// The lower case of ASCII text is its letters' lower case, one for one, so
// these answer as `to_lower` would without making the lowered copy; other
// text goes through `to_lower` itself.
bool isAscii(TextView text) {
  return std::all_of(text.begin(), text.end(), [](char32_t c) { return c < 0x80; });
}
char32_t asciiLower(char32_t c) { return c >= U'A' && c <= U'Z' ? c + (U'a' - U'A') : c; }

// to_lower(text) holds `lowered` (a lower-cased query).
bool holdsLowered(TextView text, TextView lowered) {
  // The query must already be lower-cased; only the text is lowered here.
  if (!isAscii(text)) return base::unicode::to_lower(text).find(lowered) != Text::npos;
  if (lowered.size() > text.size()) return false;
  const auto at = std::search(text.begin(), text.end(), lowered.begin(), lowered.end(),
                              [](char32_t t, char32_t q) { return asciiLower(t) == q; });
  // In an empty text the search for an empty query returns the end, which would read as not found,
  // hence the second test.
  return at != text.end() || lowered.empty();
}

// to_lower(a) == to_lower(b).
bool equalLowered(TextView a, TextView b) {
  if (!isAscii(a) || !isAscii(b)) return base::unicode::to_lower(a) == base::unicode::to_lower(b);
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [](char32_t x, char32_t y) { return asciiLower(x) == asciiLower(y); });
}

// The metadata's "source" is `source`, compared as dictionarySource's text
// would be.
bool sourceIs(const PersonalDictionaryEntry& entry, std::string_view source) {
  if (!entry->correctTextMetadata) return false;
  const base::Json& metadata = entry->correctTextMetadata->get();
  const auto it = metadata.find("source");
  return it != metadata.end() && it->is_string() && it->get_ref<const std::string&>() == source;
}

}  // namespace

// The prefix keeps a site entry and a personal one apart even when their correct texts are equal:
// "Kelp" gives "site:KELP" or "personal:KELP". A missing site flag counts as personal. GroupKey
// below must follow the same rule.
Text dictionaryGroupKey(const PersonalDictionaryEntry& entry) {
  const TextView prefix = entry->isSiteSpecific.value_or(false) ? U"site:" : U"personal:";
  const Text& correct = entry->correctText;
  if (!isAscii(correct)) return Text(prefix) + base::unicode::to_upper(correct);
  // ASCII upper case letter for letter, as to_upper's, made in place.
  Text key;
  key.reserve(prefix.size() + correct.size());
  key += prefix;
  for (const char32_t c : correct) key += c >= U'a' && c <= U'z' ? c - (U'a' - U'A') : c;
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
  const TextView heard = base::unicode::strip(heardOf(entry));
  const TextView correct = base::unicode::strip(correctOf(entry));
  // When the two texts differ in letter case alone, the entry exists to set the case, so the
  // user's form wins over any enrichment: "iphone" to "iPhone" shows "iPhone". Equal texts do not
  // take this branch.
  if (heard != correct && equalLowered(heard, correct)) return Text(correct);
  if (enrichment && !(*enrichment)->sentenceStartDisplay.empty()) return (*enrichment)->sentenceStartDisplay;
  if (enrichment && !(*enrichment)->preferredDisplay.empty()) return (*enrichment)->preferredDisplay;
  // The last resort is the text as stored, with any outer spaces, unlike the stripped form
  // returned above.
  return correctOf(entry);
}

// An imported entry shows as a group even when it is alone; others need at least two spellings.
bool showsAsGroup(const DictionaryRowView& row) {
  return row->isImportedFromFile || row->generatedMisspellings.size() > 1;
}

DictionaryEnrichmentMap dictionaryEnrichmentByEntryId(std::span<const DictionaryEnrichment> enrichments) {
  DictionaryEnrichmentMap out;
  out.reserve(enrichments.size());
  // With two enrichments for one entry, the later one stays.
  for (const DictionaryEnrichment& enrichment : enrichments) out.insert_or_assign(enrichment->entryId, enrichment);
  return out;
}

namespace {

// An entry's group as dictionaryGroupKey's text would compare it, without
// making that text: the site flag and the correct text, upper-cased as it
// is compared (letter for letter when both texts are ASCII, else through
// to_upper). It points into the entry, which outlives the grouping.
struct GroupKey {
  bool site = false;
  TextView correct;
};
char32_t asciiUpper(char32_t c) { return c >= U'a' && c <= U'z' ? c - (U'a' - U'A') : c; }
// Keys that compare equal must hash equal, also when one text is ASCII and the other is not but
// upper-cases to the same letters. That is why both branches mix upper-cased code points and
// neither hashes the raw text.
struct GroupKeyHash {
  std::size_t operator()(const GroupKey& key) const {
    // FNV-1a over the upper-case text's code points.
    std::size_t hash = key.site ? 1469598103934665603ULL : 1099511628211ULL;
    const auto mix = [&hash](char32_t c) {
      hash ^= static_cast<std::size_t>(c);
      hash *= 1099511628211ULL;
    };
    if (isAscii(key.correct)) {
      for (const char32_t c : key.correct) mix(asciiUpper(c));
    } else {
      for (const char32_t c : base::unicode::to_upper(key.correct)) mix(c);
    }
    return hash;
  }
};
struct GroupKeyEqual {
  bool operator()(const GroupKey& a, const GroupKey& b) const {
    if (a.site != b.site) return false;
    if (!isAscii(a.correct) || !isAscii(b.correct)) {
      return base::unicode::to_upper(a.correct) == base::unicode::to_upper(b.correct);
    }
    return std::equal(a.correct.begin(), a.correct.end(), b.correct.begin(), b.correct.end(),
                      [](char32_t x, char32_t y) { return asciiUpper(x) == asciiUpper(y); });
  }
};

// The rows' fields, grouped; frozen by the callers.
struct GroupedRows {
  std::vector<DictionaryRowViewFields> rows;
  std::vector<std::vector<Text>> generated;
  std::vector<std::vector<std::int64_t>> ids;

  // Moves the row's parts out, so each index may be frozen only once, and whatever is needed from
  // the row must be read before.
  DictionaryRowView freeze(std::size_t i) {
    // An empty list holds nothing to share.
    if (!generated[i].empty()) rows[i].generatedMisspellings = List<Text>(std::move(generated[i]));
    rows[i].entryIds = List<std::int64_t>(std::move(ids[i]));
    return DictionaryRowView(std::move(rows[i]));
  }
};

GroupedRows groupDictionaryRows(std::span<const PersonalDictionaryEntry> entries,
                                const DictionaryEnrichmentMap& enrichments) {
  // Rows are built as fields and frozen at the end, so that a group of n
  // entries costs n appends rather than n copies.
  GroupedRows out;
  out.rows.reserve(entries.size());
  out.generated.reserve(entries.size());
  out.ids.reserve(entries.size());
  // The rows by group, open addressing over the rows' positions (a slot
  // holds position + 1, 0 when free): no node to allocate per entry.
  std::size_t capacity = 16;
  while (capacity < 2 * entries.size()) capacity *= 2;
  // The capacity is a power of two, so masking with capacity - 1 replaces a division, and at least
  // twice the number of entries, so a free slot is there to end each probe. Twenty entries need 40
  // and get 64 slots.
  std::vector<std::size_t> table(capacity, 0);
  // Entry n holds the hash and key of row n. Comparing the stored hashes first spares most text
  // comparisons while probing.
  std::vector<std::pair<std::size_t, GroupKey>> keys;
  keys.reserve(entries.size());
  for (const PersonalDictionaryEntry& entry : entries) {
    const bool imported = sourceIs(entry, "vocabulary_file_import");
    const Text& heard = heardOf(entry);
    const GroupKey key{entry->isSiteSpecific.value_or(false), entry->correctText};
    const std::size_t hash = GroupKeyHash{}(key);
    std::size_t slot = hash & (capacity - 1);
    while (table[slot] != 0) {
      const auto& [rowHash, rowKey] = keys[table[slot] - 1];
      if (rowHash == hash && GroupKeyEqual{}(rowKey, key)) break;
      // On a clash the probe goes to the next slot and wraps from the last to the first.
      slot = (slot + 1) & (capacity - 1);
    }
    if (table[slot] == 0) {
      table[slot] = out.rows.size() + 1;
      keys.emplace_back(hash, key);
      // The enrichment is looked up for the group's first entry alone; those of later entries do
      // not change the row's display.
      const auto found = enrichments.find(entry->id);
      out.rows.push_back({.entry = entry,
                          .misspelledDisplay = heard,
                          .correctDisplay =
                              dictionaryCorrectDisplay(entry, found == enrichments.end() ? nullptr : &found->second),
                          .isLearned = sourceIs(entry, "passive_learning"),
                          .isSiteManaged = entry->isSiteSpecific.value_or(false),
                          .isImportedFromFile = imported});
      // An imported row lists its spelling from the start, while any other stays empty until a
      // second entry joins.
      out.generated.push_back(imported ? std::vector<Text>{heard} : std::vector<Text>{});
      out.ids.push_back({entry->id});
      continue;
    }
    const std::size_t row = table[slot] - 1;
    // Puts the first entry's spelling in ahead of the second's, so that spelling i belongs to id
    // i. With "teh" (id 1) and "hte" (id 2) for "the", the lists become teh, hte and 1, 2.
    // dictionarySearchMatch relies on this pairing.
    if (out.generated[row].empty()) out.generated[row].push_back(out.rows[row].misspelledDisplay);
    out.generated[row].push_back(heard);
    // One imported entry is enough to mark the whole row as imported, wherever it stands in the
    // group.
    out.rows[row].isImportedFromFile = out.rows[row].isImportedFromFile || imported;
    out.ids[row].push_back(entry->id);
  }
  return out;
}

}  // namespace

std::vector<DictionaryRowView> dictionaryRows(std::span<const PersonalDictionaryEntry> entries,
                                              const DictionaryEnrichmentMap& enrichments) {
  GroupedRows grouped = groupDictionaryRows(entries, enrichments);
  std::vector<DictionaryRowView> out;
  out.reserve(grouped.rows.size());
  for (std::size_t i = 0; i < grouped.rows.size(); ++i) out.push_back(grouped.freeze(i));
  return out;
}

DictionaryTables dictionaryTables(std::span<const PersonalDictionaryEntry> entries,
                                  const DictionaryEnrichmentMap& enrichments) {
  GroupedRows grouped = groupDictionaryRows(entries, enrichments);
  DictionaryTables out;
  // Counted beforehand so that both tables reserve exactly what they will hold. Within each table
  // the rows keep the order of their first entries.
  const auto practice = static_cast<std::size_t>(
      std::count_if(grouped.rows.begin(), grouped.rows.end(), [](const auto& row) { return row.isSiteManaged; }));
  out.practice.reserve(practice);
  out.personal.reserve(grouped.rows.size() - practice);
  for (std::size_t i = 0; i < grouped.rows.size(); ++i) {
    (grouped.rows[i].isSiteManaged ? out.practice : out.personal).push_back(grouped.freeze(i));
  }
  return out;
}

// The result points into the given rows and is valid only while they stay in place. An empty query
// keeps them all.
std::vector<const DictionaryRowView*> matchingDictionaryRows(std::span<const DictionaryRowView> rows, TextView query) {
  std::vector<const DictionaryRowView*> out;
  out.reserve(rows.size());
  if (query.empty()) {
    for (const DictionaryRowView& row : rows) out.push_back(&row);
    return out;
  }
  const Text q = base::unicode::to_lower(query);
  const auto holds = [&q](TextView text) { return holdsLowered(text, q); };
  for (const DictionaryRowView& row : rows) {
    // Both the stored texts and the displays are searched, since an enrichment or a case-sensitive
    // form can make them differ.
    bool keep = holds(row->entry->misspelledText) || holds(row->entry->correctText) || holds(row->misspelledDisplay) ||
                holds(row->correctDisplay);
    for (const Text& spelling : row->generatedMisspellings) keep = keep || holds(spelling);
    if (keep) out.push_back(&row);
  }
  return out;
}

DictionarySearchMatch dictionarySearchMatch(const DictionaryRowView& row, TextView query) {
  if (!query.empty()) {
    const Text q = base::unicode::to_lower(query);
    const auto spellings = row->generatedMisspellings.view();
    const auto ids = row->entryIds.view();
    // Finds which entry of a grouped row the query hit, taking the first matching spelling. A row
    // without listed spellings, or one matched through its correct text, falls through to its
    // first entry.
    for (std::size_t i = 0; i < spellings.size() && i < ids.size(); ++i) {
      if (holdsLowered(spellings[i], q)) return {ids[i], spellings[i]};
    }
  }
  return {row->entry->id, row->misspelledDisplay};
}

void sortDictionaryEntries(std::vector<PersonalDictionaryEntry>& entries) {
  const auto stamp = [](const PersonalDictionaryEntry& e) {
    // The creation time stands in for an entry that was never updated. With neither, the stamp is
    // 0, which places the entry after those dated later than the epoch.
    const std::optional<TimePoint>& t = e->updatedAt ? e->updatedAt : e->createdAt;
    return t ? t->microsecondsSinceEpoch() : std::int64_t{0};
  };
  // Newest first; the stable sort leaves entries with equal stamps in the order they came in.
  std::stable_sort(entries.begin(), entries.end(),
                   [&](const PersonalDictionaryEntry& a, const PersonalDictionaryEntry& b) {
                     return stamp(a) > stamp(b);
                   });
}

}  // namespace app
