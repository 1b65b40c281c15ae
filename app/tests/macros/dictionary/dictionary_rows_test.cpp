#include "app/macros/dictionary/dictionary_rows.h"

#include <gtest/gtest.h>

#include "app/macros/dictionary/dictionary_state_holders.h"
#include "app/tests/macros/dictionary/dictionary_test_entries.h"

namespace app {
namespace {

using test::entry;

std::vector<Text> texts(const List<Text>& list) { return {list.begin(), list.end()}; }
std::vector<std::int64_t> ids(const List<std::int64_t>& list) { return {list.begin(), list.end()}; }

TEST(DictionaryRowsTest, EntriesGroupByScopeAndUpperCaseCorrectText) {
  const std::vector<PersonalDictionaryEntry> entries{
      entry({.id = 1, .heard = U"doctor smith", .correct = U"Dr. Smith"}),
      entry({.id = 2, .heard = U"dr smith", .correct = U"dr. smith"}),
      entry({.id = 3, .heard = U"doctor smith", .correct = U"Dr. Smith", .site = true}),
      entry({.id = 4, .heard = U"see tee", .correct = U"CT", .source = "vocabulary_file_import"}),
      entry({.id = 5, .heard = U"tylenol", .correct = U"Tylenol", .source = "passive_learning"}),
      entry({.id = 6, .heard = U"em are eye", .correct = U"MRI", .source = "vocabulary_file_import"}),
      entry({.id = 7, .heard = U"emm ar eye", .correct = U"mri", .heardCase = U"Emm ar eye"}),
  };
  const std::vector<DictionaryRowView> rows = dictionaryRows(entries, {});
  ASSERT_EQ(rows.size(), 5u);
  EXPECT_EQ(ids(rows[0]->entryIds), (std::vector<std::int64_t>{1, 2}));
  EXPECT_EQ(texts(rows[0]->generatedMisspellings), (std::vector<Text>{U"doctor smith", U"dr smith"}));
  EXPECT_EQ(rows[0]->correctDisplay, U"Dr. Smith");
  EXPECT_TRUE(showsAsGroup(rows[0]));
  EXPECT_TRUE(rows[1]->isSiteManaged);
  EXPECT_FALSE(showsAsGroup(rows[1]));
  // One imported spelling is a group; a typed single entry is not.
  EXPECT_TRUE(rows[2]->isImportedFromFile);
  EXPECT_EQ(texts(rows[2]->generatedMisspellings), (std::vector<Text>{U"see tee"}));
  EXPECT_TRUE(showsAsGroup(rows[2]));
  EXPECT_TRUE(rows[3]->isLearned);
  EXPECT_FALSE(showsAsGroup(rows[3]));
  // A typed spelling joining an imported group keeps the list in id order,
  // shown with its case-sensitive form.
  EXPECT_EQ(texts(rows[4]->generatedMisspellings), (std::vector<Text>{U"em are eye", U"Emm ar eye"}));
  EXPECT_EQ(ids(rows[4]->entryIds), (std::vector<std::int64_t>{6, 7}));
  // The two tables: the rows of each scope in the same order.
  const DictionaryTables tables = dictionaryTables(entries, {});
  ASSERT_EQ(tables.practice.size(), 1u);
  EXPECT_EQ(tables.practice[0]->entry->id, 3);
  std::vector<std::int64_t> personal;
  for (const DictionaryRowView& row : tables.personal) personal.push_back(row->entry->id);
  EXPECT_EQ(personal, (std::vector<std::int64_t>{1, 4, 5, 6}));

  // Beyond ASCII the upper case decides as well ("ödem" and "Ödem", "ß"
  // and "SS"); the scope still keeps rows apart.
  const std::vector<PersonalDictionaryEntry> wide{
      entry({.id = 1, .heard = U"oedem", .correct = U"Ödem"}), entry({.id = 2, .heard = U"odem", .correct = U"ödem"}),
      entry({.id = 3, .heard = U"masse", .correct = U"Maße"}), entry({.id = 4, .heard = U"masse", .correct = U"MASSE"}),
      entry({.id = 5, .heard = U"oedem", .correct = U"Ödem", .site = true})};
  const std::vector<DictionaryRowView> wideRows = dictionaryRows(wide, {});
  ASSERT_EQ(wideRows.size(), 3u);
  EXPECT_EQ(ids(wideRows[0]->entryIds), (std::vector<std::int64_t>{1, 2}));
  EXPECT_EQ(ids(wideRows[1]->entryIds), (std::vector<std::int64_t>{3, 4}));
  EXPECT_EQ(ids(wideRows[2]->entryIds), (std::vector<std::int64_t>{5}));
}

TEST(DictionaryRowsTest, CorrectDisplayFollowsCasingThenEnrichment) {
  const auto enrichment = [](Text preferred, Text sentenceStart) {
    return DictionaryEnrichment({.entryId = 1, .preferredDisplay = std::move(preferred),
                                 .sentenceStartDisplay = std::move(sentenceStart)});
  };
  const DictionaryEnrichment ctOther = enrichment(U"Ct", U"");
  const DictionaryEnrichment both = enrichment(U"tylenol", U"Tylenol");
  const DictionaryEnrichment preferredOnly = enrichment(U"TYLENOL", U"");
  const struct {
    PersonalDictionaryEntry entry;
    const DictionaryEnrichment* enrichment;
    Text expected;
  } cases[] = {
      {entry({.heard = U"ct", .correct = U"ct", .heardCase = U"ct", .correctCase = U"CT"}), &ctOther, U"CT"},
      {entry({.heard = U"tylenal", .correct = U"tylenol"}), &both, U"Tylenol"},
      {entry({.heard = U"tylenal", .correct = U"tylenol"}), &preferredOnly, U"TYLENOL"},
      {entry({.heard = U"tylenal", .correct = U"tylenol", .correctCase = U"Tylenol"}), nullptr, U"Tylenol"},
      {entry({.heard = U"tylenal", .correct = U" tylenol "}), nullptr, U" tylenol "},
  };
  for (const auto& c : cases) EXPECT_EQ(dictionaryCorrectDisplay(c.entry, c.enrichment), c.expected);
}

TEST(DictionaryRowsTest, SortIsNewestFirstAndStableWithUntimedEntriesLast) {
  std::vector<PersonalDictionaryEntry> entries{entry({.id = 1}), entry({.id = 2, .updatedMicros = 10}),
                                               entry({.id = 3}), entry({.id = 4, .updatedMicros = 20}),
                                               entry({.id = 5, .updatedMicros = 10})};
  sortDictionaryEntries(entries);
  std::vector<std::int64_t> order;
  for (const auto& e : entries) order.push_back(e->id);
  EXPECT_EQ(order, (std::vector<std::int64_t>{4, 2, 5, 1, 3}));
}

TEST(DictionaryRowsTest, FilterMatchesLowerCaseSubstringsAsGiven) {
  const std::vector<DictionaryRowView> rows = dictionaryRows(
      std::vector<PersonalDictionaryEntry>{entry({.id = 1, .heard = U"doctor smith", .correct = U"Dr. Smith"}),
                                           entry({.id = 2, .heard = U"dr jones", .correct = U"Dr. Jones"}),
                                           entry({.id = 3, .heard = U"ex ray", .correct = U"X-ray"}),
                                           entry({.id = 4, .heard = U"x  ray", .correct = U"X-ray"}),
                                           entry({.id = 5, .heard = U"oedem", .correct = U"Ödem"})},
      {});
  const struct {
    Text query;
    std::vector<std::int64_t> firstIds;
  } cases[] = {{U"", {1, 2, 3, 5}},       {U"SMITH", {1}},    {U"dr.", {1, 2}},
               {U" smith", {1}},          {U"  smith", {}},   {U"  ray", {3}},
               {U"nothing", {}},          {U"ÖD", {5}},       {U"ödem", {5}}};
  for (const auto& c : cases) {
    std::vector<std::int64_t> got;
    for (const DictionaryRowView* row : matchingDictionaryRows(rows, c.query)) got.push_back((*row)->entry->id);
    EXPECT_EQ(got, c.firstIds) << toUtf8(c.query);
  }
}

TEST(DictionaryRowsTest, ARevealFindsTheRowHoldingAnyOfItsIdsAndAnUnknownIdNone) {
  const std::vector<DictionaryRowView> rows = dictionaryRows(
      std::vector<PersonalDictionaryEntry>{entry({.id = 1, .correct = U"A"}), entry({.id = 2, .correct = U"B"}),
                                           entry({.id = 3, .heard = U"bee", .correct = U"b"})},
      {});
  EXPECT_EQ(dictionaryRowHolding(rows, 3), 1u);
  EXPECT_EQ(dictionaryRowHolding(rows, 1), 0u);
  EXPECT_EQ(dictionaryRowHolding(rows, 99), std::nullopt);
}

TEST(DictionaryRowsTest, TheQuickSearchMatchIsTheFirstSpellingHoldingTheQuery) {
  const std::vector<DictionaryRowView> rows = dictionaryRows(
      std::vector<PersonalDictionaryEntry>{
          entry({.id = 11, .heard = U"meto prolol", .correct = U"metoprolol", .source = "vocabulary_file_import"}),
          entry({.id = 12, .heard = U"Metro Prolol", .correct = U"metoprolol", .source = "vocabulary_file_import"}),
          entry({.id = 5, .heard = U"dvt", .correct = U"DVT", .heardCase = U"D.V.T."})},
      {});
  ASSERT_EQ(rows.size(), 2u);
  const struct {
    std::size_t row;
    Text query;
    DictionarySearchMatch match;
  } cases[] = {{0, U"metro", {12, U"Metro Prolol"}},
               {0, U"PROLOL", {11, U"meto prolol"}},
               // The correct text matched, no spelling: the row's first entry.
               {0, U"metoprolol", {11, U"meto prolol"}},
               {0, U"", {11, U"meto prolol"}},
               {1, U"dvt", {5, U"D.V.T."}}};
  for (const auto& c : cases) EXPECT_EQ(dictionarySearchMatch(rows[c.row], c.query), c.match) << toUtf8(c.query);
}

TEST(DictionaryStateHoldersTest, GroupsToggleAndExpandPublishOnlyChanges) {
  ExpandedDictionaryGroups groups;
  int published = 0;
  groups.listen([&](const auto&) { ++published; });
  groups.toggle(U"personal:CT");
  groups.expand(U"personal:CT");
  EXPECT_EQ(published, 1);
  EXPECT_TRUE(groups.holds(U"personal:CT"));
  groups.toggle(U"personal:CT");
  EXPECT_FALSE(groups.holds(U"personal:CT"));
  groups.expand(U"site:CT");
  EXPECT_EQ(published, 3);

  DictionaryRevealRequest reveal;
  EXPECT_FALSE(reveal.take());
  reveal.request({.entryId = 4, .isSiteManaged = true});
  EXPECT_EQ(reveal.take(), (DictionaryReveal{.entryId = 4, .isSiteManaged = true}));
  EXPECT_FALSE(reveal.pending());
}

}  // namespace
}  // namespace app
