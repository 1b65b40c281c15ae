/*
 * Checks the plain functions behind the macro library and the home card, without a view model or
 * remote. A MacroLibraryState holds page, sort, filters and query; the action functions return a
 * changed state, filterAndSortMacros applies it to a list, and paginateMacros cuts out one page.
 * Other tests cover which macros take part in voice matching, which ones share a spoken name, and
 * how the message about shared names is worded. Expected lists are written as ids in order, so one
 * string checks both selection and sorting.
 */
#include "app/macros/macro_library.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/json.h"

namespace app {
namespace {

// Name and spoken trigger are the same text, and the body is that text after "body ", so a search
// for "body ab" can match only through the body.
Macro macroOf(std::int64_t id, Text trigger, std::optional<Text> type = Text(U"DAREDUZIV"),
              std::optional<Text> status = std::nullopt, bool active = true) {
  return Macro({.id = id, .name = trigger, .text = U"body " + trigger, .audioTrigger = trigger, .isActive = active,
                .triggerType = std::move(type), .dareduzivStatus = std::move(status)});
}

// Joins the ids with single spaces and keeps the list's order; an empty list gives an empty
// string.
std::string ids(const std::vector<Macro>& macros) {
  std::string out;
  for (const Macro& m : macros) out += (out.empty() ? "" : " ") + std::to_string(m->id);
  return out;
}

TEST(MacroLibraryTest, PagesOfFifteenClampedToTheLast) {
  std::vector<Macro> many;
  for (int i = 0; i < 31; ++i) many.push_back(macroOf(i, U"m"));
  struct Case {
    std::size_t count;
    std::int64_t asked;
    std::int64_t page, pageCount;
    std::size_t items;
  };
  // Asked pages are zero-based and clamped: 31 macros make pages of 15, 15 and 1, so asking for
  // page 5 gives page 2 with one item. An empty list still has one page.
  for (const Case& c : {Case{31, 0, 0, 3, 15}, Case{31, 5, 2, 3, 1}, Case{0, 0, 0, 1, 0}, Case{15, 1, 0, 1, 15},
                        Case{16, 1, 1, 2, 1}}) {
    const MacroLibraryPage page =
        paginateMacros(std::vector<Macro>(many.begin(), many.begin() + static_cast<long>(c.count)), c.asked);
    EXPECT_EQ(page.page, c.page) << c.count << " asked " << c.asked;
    EXPECT_EQ(page.pageCount, c.pageCount) << c.count;
    EXPECT_EQ(page.items.size(), c.items) << c.count << " asked " << c.asked;
  }
  // Ids equal positions in this list, so page 2 starts at 2 * 15 = 30.
  EXPECT_EQ(paginateMacros(many, 2).items.front()->id, 30);
}

TEST(MacroLibraryTest, SortingFilteringAndSearch) {
  Macro imported = macroOf(6, U"zeta", Text(U"GPT"));
  // The fields are copied out, changed and built into a new Macro. The import_source entry makes
  // this one count as external although its type is GPT.
  MacroFields f = imported.fields();
  f.placeholders = JsonMap(base::Json{{"import_source", "fhir"}});
  imported = Macro(std::move(f));
  // Macro 4 stands before macro 3 with the same trigger, so the expected order shows that ties go
  // by id and not by list position.
  const std::vector<Macro> list = {macroOf(1, U"Knee"), macroOf(2, U"abdomen"), macroOf(4, U"knee"),
                                   macroOf(3, U"knee"), macroOf(5, U"Hip", Text(U"GPT"), Text(U"off_duplicate")),
                                   imported, macroOf(7, U"Old", Text(U"REGEX"), Text(U"off_by_user"), false)};
  struct Case {
    const char* what;
    MacroLibraryState state;
    std::string expected;
  };
  const MacroLibraryState initial;
  const std::vector<Case> cases = {
      {"by trigger, case-blind, ties by id", initial, "2 5 1 3 4 7 6"},
      {"descending reverses the tie-break too", toggleSort(initial, MacroLibrarySortColumn::trigger), "6 7 4 3 1 5 2"},
      {"by source: Orbisk, Dareduziv, External", toggleSort(initial, MacroLibrarySortColumn::source), "5 7 2 1 3 4 6"},
      {"source filter", withSourceFilter(initial, MacroSource::external), "6"},
      {"status filter", withStatusFilter(initial, MacroLibraryStatus::turnedOff), "7"},
      {"search in trigger, name or text", withQuery(initial, U"  KNEE "), "1 3 4"},
      {"search in the body", withQuery(initial, U"body ab"), "2"},
  };
  for (const Case& c : cases) EXPECT_EQ(ids(filterAndSortMacros(list, c.state)), c.expected) << c.what;

  EXPECT_EQ(availableSourceFilters(list), (std::vector{MacroSource::orbisk, MacroSource::dareduziv, MacroSource::external}));
  EXPECT_EQ(availableStatusFilters(list), (std::vector{MacroLibraryStatus::triggerConflict, MacroLibraryStatus::turnedOff}));
  const std::vector<Macro> plain = {macroOf(1, U"a")};
  EXPECT_EQ(availableSourceFilters(plain), std::vector{MacroSource::dareduziv});
  EXPECT_TRUE(availableStatusFilters(plain).empty()) << "no status filter when no macro has one";
  // The list's own order is kept. Macro 7 stays although it is inactive, because only the
  // off_duplicate status removes a macro here.
  EXPECT_EQ(ids(voiceMacros(list)), "1 2 4 3 6 7") << "only the duplicates turned off leave voice matching";
}

TEST(MacroLibraryTest, ActionsAndTheirPage) {
  // The state takes page 3 as given, since it knows no list; clamping happens when a list is cut
  // into pages.
  const MacroLibraryState onPage3 = withPage(MacroLibraryState(), 3);
  EXPECT_EQ(onPage3->page, 3);
  EXPECT_EQ(withQuery(onPage3, U"k")->page, 0);
  EXPECT_EQ(toggleSort(onPage3, MacroLibrarySortColumn::source)->page, 0);
  const MacroLibraryState bySourceDown =
      toggleSort(toggleSort(MacroLibraryState(), MacroLibrarySortColumn::source), MacroLibrarySortColumn::source);
  EXPECT_TRUE(bySourceDown->sortDescending);
  // Toggling the current column flips its direction, while moving to another column starts
  // ascending again.
  EXPECT_FALSE(toggleSort(bySourceDown, MacroLibrarySortColumn::trigger)->sortDescending);
}

TEST(MacroLibraryTest, DuplicateGroupsOfMacrosThatAreOn) {
  // Names are compared without regard to case, outer or repeated spaces, or the final period, so 1
  // and 2 match. Macro 4 is off as a duplicate and 5 is inactive, which leaves "hip" with one
  // macro. The two "..." macros form no group although their names are identical.
  const std::vector<Macro> list = {macroOf(1, U" Knee exam. "), macroOf(2, U"knee   exam"), macroOf(3, U"hip"),
                                   macroOf(4, U"knee exam", Text(U"GPT"), Text(U"off_duplicate")),
                                   macroOf(5, U"hip", Text(U"GPT"), std::nullopt, false), macroOf(6, U"..."),
                                   macroOf(7, U"...")};
  const std::vector<DuplicateMacroGroup> groups = findDuplicateMacroGroups(list);
  ASSERT_EQ(groups.size(), 1u);
  // The group shows its first macro's spelling, trimmed but with the period kept.
  EXPECT_EQ(groups[0].name, U"Knee exam.");
  EXPECT_EQ(ids(groups[0].macros), "1 2");
}

TEST(MacroLibraryTest, TheSharedNamesCardsBody) {
  // Builds groups from name and size pairs. The id runs on across groups, so no two macros share
  // one.
  const auto groupsOf = [](std::vector<std::pair<const char32_t*, int>> named) {
    std::vector<DuplicateMacroGroup> groups;
    std::int64_t id = 0;
    for (const auto& [name, count] : named) {
      DuplicateMacroGroup g{Text(name), {}};
      for (int i = 0; i < count; ++i) g.macros.push_back(macroOf(++id, Text(name)));
      groups.push_back(std::move(g));
    }
    return groups;
  };
  const std::string rename = "Rename the copies so each has its own name.";
  const std::string each = " inserts only one macro for each name. " + rename;
  struct Row {
    std::vector<std::pair<const char32_t*, int>> groups;
    std::string body;
  };
  // A single group states its size, while several groups are listed by name. At most three names
  // are spelled out and the rest are counted: five groups give three names "and 2 more".
  const std::vector<Row> rows = {
      {{}, ""},
      {{{U"Knee exam", 3}}, "Saying \"Knee exam\" inserts only one of the 3 macros with that name. " + rename},
      {{{U"a", 2}, {U"b", 2}}, "Saying \"a\" or \"b\"" + each},
      {{{U"a", 2}, {U"b", 2}, {U"c", 2}}, "Saying \"a\", \"b\" or \"c\"" + each},
      {{{U"a", 2}, {U"b", 2}, {U"c", 2}, {U"d", 2}}, "Saying \"a\", \"b\", \"c\", and 1 more" + each},
      {{{U"a", 2}, {U"b", 2}, {U"c", 2}, {U"d", 2}, {U"e", 2}}, "Saying \"a\", \"b\", \"c\", and 2 more" + each},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(duplicateMacroNamesMessage(groupsOf(row.groups)), row.body) << row.groups.size() << " groups";
  }
}

TEST(HomeMacrosTest, SortedWithoutDuplicatesInPagesOfTwelve) {
  // Macro 4 would sort first by its trigger "a", so its absence shows that the turned-off
  // duplicate was dropped.
  const std::vector<Macro> sorted = homeMacros({macroOf(1, U"Knee exam"), macroOf(2, U"abdomen"),
                                                macroOf(3, U"ankle"), macroOf(4, U"a", Text(U"GPT"), Text(U"off_duplicate"))});
  EXPECT_EQ(ids(sorted), "2 3 1");
  std::vector<Macro> many;
  for (int i = 0; i < 30; ++i) many.push_back(macroOf(i, U"m"));
  struct Case {
    std::size_t count;
    std::int64_t asked;
    std::int64_t page, pageCount;
    std::size_t rows;
  };
  // Home pages count from 1, and a page past the end falls back to the last: 10 macros asked for
  // page 3 give page 1 with all 10 rows. Counts must not exceed the 30 macros built above, or the
  // end iterator would run past the vector.
  for (const Case& c : {Case{25, 1, 1, 3, 12}, Case{25, 3, 3, 3, 1}, Case{12, 1, 1, 1, 12}, Case{10, 3, 1, 1, 10},
                        Case{0, 1, 1, 1, 0}}) {
    const HomeMacrosPage page =
        homeMacrosPage(std::vector<Macro>(many.begin(), many.begin() + static_cast<long>(c.count)), c.asked);
    EXPECT_EQ(page.page, c.page) << c.count << " asked " << c.asked;
    EXPECT_EQ(page.pageCount, c.pageCount) << c.count;
    EXPECT_EQ(page.rows.size(), c.rows) << c.count << " asked " << c.asked;
  }
}

}  // namespace
}  // namespace app
