// The dictionary screens' model without a window: its rows and counts, the
// home card's preview, the reveal of a found entry, the shell's quick
// search through the open page, and what outlives the page.
#include "app/macros/dictionary/personal_dictionary_page_model.h"

#include <gtest/gtest.h>

#include "app/macros/dictionary/dictionary_search_dialogs.h"
#include "app/shell/search/page_search_dialogs.h"
#include "app/tests/core/fakes/recording_sink.h"
#include "app/tests/macros/dictionary/dictionary_test_entries.h"
#include "app/tests/macros/dictionary/fake_dictionary_repository.h"
#include "app/tests/store/db/support/run_task.h"

namespace app {
namespace {

using test::entry;
using Entries = std::vector<PersonalDictionaryEntry>;

Entries sample() {
  return {entry({.id = 1, .heard = U"doctor smith", .correct = U"Dr. Smith"}),
          entry({.id = 2, .heard = U"dr smith", .correct = U"dr. smith"}),
          entry({.id = 3, .heard = U"dvt", .correct = U"DVT"}),
          entry({.id = 11, .heard = U"meto prolol", .correct = U"metoprolol", .source = "vocabulary_file_import"}),
          entry({.id = 12, .heard = U"metro prolol", .correct = U"metoprolol", .source = "vocabulary_file_import"}),
          entry({.id = 20, .heard = U"lasix", .correct = U"Lasix", .site = true}),
          entry({.id = 21, .heard = U"a b", .correct = U"ABC", .site = true, .source = "vocabulary_file_import"})};
}

class PersonalDictionaryPageModelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    repository.lists.push_back({sample()});
    dictionary = std::make_unique<PersonalDictionaryVM>(repository, detached, logging.service);
    ASSERT_TRUE(test::waitUntil([&] { return dictionary->state().loaded(); }));
    page = std::make_unique<PersonalDictionaryPageModel>(DictionaryPageDeps{
        .dictionary = *dictionary, .expanded = expanded, .reveal = reveal, .detached = detached,
        .logging = logging.service});
  }
  static std::vector<int> firstIds(const QVariantList& rows) {
    std::vector<int> out;
    for (const QVariant& row : rows) out.push_back(row.toMap().value("firstId").toInt());
    return out;
  }

  test::RecordedLogging logging;
  DetachedTasks detached;
  test::FakeDictionaryRepository repository;
  ExpandedDictionaryGroups expanded;
  DictionaryRevealRequest reveal;
  std::unique_ptr<PersonalDictionaryVM> dictionary;
  std::unique_ptr<PersonalDictionaryPageModel> page;
};

TEST_F(PersonalDictionaryPageModelTest, TheTablesCountGroupsAndTheHomeCardPreviewsFourRows) {
  page->open();
  EXPECT_EQ(page->personalCountText(), "3 entries");
  EXPECT_EQ(page->practiceCountText(), "2 entries");
  EXPECT_EQ(firstIds(page->personalRows()), (std::vector<int>{1, 3, 11}));
  EXPECT_EQ(firstIds(page->practiceRows()), (std::vector<int>{20, 21}));
  const QVariantMap group = page->personalRows()[2].toMap();
  EXPECT_TRUE(group.value("group").toBool());
  EXPECT_EQ(group.value("heardShown").toString(), "meto prolol +1");
  EXPECT_EQ(group.value("deleteGroupText").toString(), "Delete metoprolol and its 2 generated spellings?");
  // A single imported spelling is a group without "+".
  const QVariantMap single = page->practiceRows()[1].toMap();
  EXPECT_TRUE(single.value("group").toBool());
  EXPECT_FALSE(single.value("several").toBool());
  EXPECT_EQ(single.value("heardShown").toString(), "a b");

  EXPECT_EQ(page->rowCount(), 5);
  EXPECT_EQ(firstIds(page->previewRows()), (std::vector<int>{1, 3, 11, 20}));
}

TEST_F(PersonalDictionaryPageModelTest, ARevealEditsASingleEntryExpandsAGroupAndOpensItsSpelling) {
  page->open();
  const struct {
    const char* name;
    int entryId;
    bool site;
    int anchor;
    bool dialog;
    const char* spelling;
    int editing;
    const char32_t* expandedKey;
  } cases[] = {
      {"single personal", 3, false, 3, false, "", 3, nullptr},
      {"grouped spelling", 12, false, 11, true, "metro prolol", -1, U"personal:METOPROLOL"},
      {"practice group", 21, true, 21, false, "", -1, U"site:ABC"},
      {"practice single", 20, true, 20, false, "", -1, nullptr},
      // An id no row holds scrolls nowhere but still starts its edit,
      // which the next change of the list clears.
      {"unknown personal", 99, false, 99, false, "", 99, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    page->cancelEditing();
    const std::size_t expandedBefore = expanded.keys().size();
    const QVariantMap plan = page->revealEntry(c.entryId, c.site);
    EXPECT_EQ(plan.value("anchorId").toInt(), c.anchor);
    EXPECT_EQ(plan.value("spellingDialog").toBool(), c.dialog);
    if (c.dialog) {
      EXPECT_EQ(plan.value("spelling").toString(), c.spelling);
      EXPECT_EQ(plan.value("otherSpellings").toInt(), 1);
    }
    EXPECT_EQ(page->editingEntryId(), c.editing);
    if (c.expandedKey) EXPECT_TRUE(expanded.holds(c.expandedKey));
    else EXPECT_EQ(expanded.keys().size(), expandedBefore);
  }
}

TEST_F(PersonalDictionaryPageModelTest, TheShellsQuickSearchIsShownByTheOpenPage) {
  PageSearchDialogs dialogs;
  dialogs.setDictionary([this] { return showDictionaryQuickSearch(*page); });
  // No page open: nothing to show it, no choice.
  EXPECT_EQ(test::runTask(dialogs.showDictionarySearch("Search personal dictionary")), std::nullopt);

  page->open();
  int requested = 0;
  QObject::connect(page.get(), &PersonalDictionaryPageModel::searchDialogRequested, [&] { ++requested; });
  std::optional<std::optional<DictionarySearchChoice>> answer;
  auto run = [&]() -> QCoro::Task<> {
    auto shown = dialogs.showDictionarySearch("Search personal dictionary");
    answer = co_await std::move(shown);
  };
  QCoro::Task<> first = run();
  ASSERT_EQ(requested, 1);
  EXPECT_FALSE(answer);
  page->finishSearchDialog(true, 12, false);
  ASSERT_TRUE(answer);
  EXPECT_EQ(*answer, (DictionarySearchChoice{12, false}));

  // The page closing while the dialog is up answers none.
  answer.reset();
  QCoro::Task<> second = run();
  page->close();
  ASSERT_TRUE(answer);
  EXPECT_EQ(*answer, std::nullopt);
}

TEST_F(PersonalDictionaryPageModelTest, ARevealRequestWaitsForThePageAndIsTakenOnce) {
  std::vector<std::pair<int, bool>> revealed;
  QObject::connect(page.get(), &PersonalDictionaryPageModel::revealRequested,
                   [&](int entryId, bool site) { revealed.emplace_back(entryId, site); });
  reveal.request({12, false});
  EXPECT_TRUE(revealed.empty());
  page->open();
  EXPECT_EQ(revealed, (std::vector<std::pair<int, bool>>{{12, false}}));
  EXPECT_FALSE(reveal.pending());
  reveal.request({20, true});
  EXPECT_EQ(revealed, (std::vector<std::pair<int, bool>>{{12, false}, {20, true}}));
  EXPECT_FALSE(reveal.pending());
}

TEST_F(PersonalDictionaryPageModelTest, AnEditOutlivesThePageAndErrorsReachOnlyAnOpenPage) {
  page->open();
  page->setPersonalQuery(QStringLiteral(" smith"));
  page->close();
  EXPECT_FALSE(page->screenHeld()) << "the page's state outlived it without an edit";
  page->open();
  EXPECT_EQ(page->personalQuery(), "");
  page->startEditing(3);
  page->close();
  EXPECT_TRUE(page->screenHeld());
  page->open();
  EXPECT_EQ(page->editingEntryId(), 3);

  std::vector<QString> notices;
  std::vector<bool> saved;
  QObject::connect(page.get(), &PersonalDictionaryPageModel::errorNotice,
                   [&](const QString& message) { notices.push_back(message); });
  QObject::connect(page.get(), &PersonalDictionaryPageModel::saveFinished, [&](bool ok) { saved.push_back(ok); });
  repository.updates.push_back({Outcome<PersonalDictionaryEntry>(makeFailure<ServerFailure>("Server error"))});
  page->saveEntry(3, QStringLiteral("dvt"), QStringLiteral("DVT"));
  ASSERT_TRUE(test::waitUntil([&] { return saved.size() == 1; }));
  EXPECT_FALSE(saved[0]);
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0], "Server error");
  EXPECT_EQ(page->editingEntryId(), 3) << "a failed save keeps the row in editing";

  auto gate = std::make_shared<test::ManualGate>();
  repository.updates.push_back({Outcome<PersonalDictionaryEntry>(makeFailure<ServerFailure>("Later")), gate});
  page->saveEntry(3, QStringLiteral("dvt"), QStringLiteral("DVT"));
  page->close();
  gate->open();
  ASSERT_TRUE(test::waitUntil([&] { return saved.size() == 2; }));
  EXPECT_EQ(notices.size(), 1u) << "a closed page was told";
}

}  // namespace
}  // namespace app
