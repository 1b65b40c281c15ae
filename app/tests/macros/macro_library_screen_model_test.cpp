// The library screen's model without a window: the list area's states and
// texts, the pager, the filters offered, and the actions' return to the
// first page.
#include "app/macros/macro_library_screen_model.h"

#include <QVariantMap>

#include <gtest/gtest.h>

#include "app/tests/macros/fakes/macro_stack.h"
#include "app/tests/macros/fakes/scripted_macro_remote.h"

namespace app::test {
namespace {

// Reduces the option maps to their labels, so one comparison covers wording, count and order. A
// map without the key would show up as an empty string.
QStringList labels(const QVariantList& options) {
  QStringList out;
  for (const QVariant& o : options) out.push_back(o.toMap().value(QStringLiteral("label")).toString());
  return out;
}

TEST(MacroLibraryScreenModel, Texts) {
  EXPECT_EQ(macroRecordsText(1), QStringLiteral("1 record"));
  EXPECT_EQ(macroRecordsText(0), QStringLiteral("0 records"));
  // The index passed in is zero-based and the text one-based, so index 1 reads as page 2.
  EXPECT_EQ(macroPageText(1, 5), QStringLiteral("Page 2/5"));
  // The failure's type picks the advice, and its own message, such as "expired", does not reach
  // the text. ValidationFailure gets the general wording.
  const struct {
    FailurePtr failure;
    const char* text;
  } errors[] = {
      {makeFailure<UnauthorizedFailure>("expired"), "Failed to load macros. Sign in again, then retry."},
      {makeFailure<NetworkFailure>("down"), "Failed to load macros. Check your connection, then retry."},
      {makeFailure<ServerFailure>("500"), "Failed to load macros. The server had a problem. Try again in a moment."},
      {makeFailure<ValidationFailure>("bad"), "Failed to load macros. Please try again."},
  };
  for (const auto& e : errors) EXPECT_EQ(macroLoadErrorText(*e.failure), QString::fromUtf8(e.text));
}

// Puts a scripted remote under a MacroStack: a test sets what the remote holds, runs a load or
// retry on the view model, and then reads the screen model's properties.
class LibraryModelTest : public ::testing::Test {
 protected:
  // Replaces what the remote holds but loads nothing, so a test must still run a load or retry
  // afterwards. Triggers start at "exam 101" so that the numbers used here all have three digits
  // and text order equals id order. Odd and even ids get different types, and id 3, when count
  // reaches it, is the duplicate that was turned off.
  void serve(int count) {
    base::Json list = base::Json::array();
    for (int i = 1; i <= count; ++i) {
      const std::string trigger = "exam " + std::to_string(100 + i);
      list.push_back(macroJson(i, trigger.c_str(), "line one\nline two", i % 2 ? "GPT" : "DAREDUZIV",
                               i == 3 ? std::optional<const char*>("off_duplicate") : "on"));
    }
    remote.sections = {{"S", list}};
  }

  // Must stay above the stack, which is built from it: members are constructed in declaration
  // order and destroyed in reverse.
  ScriptedMacroRemote remote;
  MacroStack stack{remote};
};

TEST_F(LibraryModelTest, ListAreaAndPager) {
  serve(16);
  MacroLibraryScreenModel model(stack.viewModel);
  EXPECT_TRUE(model.loading()) << "before the first list";
  ASSERT_TRUE(runTask(stack.viewModel.loadCacheFirst()).ok());
  EXPECT_FALSE(model.loading());
  EXPECT_EQ(model.rows().size(), 15);
  EXPECT_EQ(model.recordsText(), QStringLiteral("16 records"));
  EXPECT_EQ(model.pageText(), QStringLiteral("Page 1/2"));
  const QVariantMap first = model.rows().front().toMap();
  // The served body has a line break, which the row's one-line content shows as a space.
  EXPECT_EQ(first.value(QStringLiteral("content")).toString(), QStringLiteral("line one line two"));
  // Rows start out sorted by trigger, so index 2 is id 3, the one served as off_duplicate.
  const QVariantMap conflict = model.rows()[2].toMap();
  EXPECT_EQ(conflict.value(QStringLiteral("statusLabel")).toString(), QStringLiteral("Trigger conflict"));
  EXPECT_TRUE(conflict.value(QStringLiteral("conflict")).toBool());
  EXPECT_TRUE(conflict.value(QStringLiteral("muted")).toBool());
  EXPECT_EQ(labels(model.sourceOptions()), (QStringList{"All sources", "Orbisk", "Dareduziv"}));
  EXPECT_EQ(labels(model.statusOptions()), (QStringList{"All statuses", "Trigger conflict"}));

  // Pages are zero-based here: 16 macros fill pages 0 and 1, and the second holds 16 - 15 = 1 row.
  model.setPage(5);
  EXPECT_EQ(model.page(), 1) << "clamped to the last page";
  EXPECT_EQ(model.rows().size(), 1);
  model.setQuery(QStringLiteral("exam 11"));
  EXPECT_EQ(model.page(), 0) << "a search goes back to the first page";
  // The query matches "exam 110" to "exam 116", which makes seven.
  EXPECT_EQ(model.recordsText(), QStringLiteral("7 records"));
  model.setSourceFilter(static_cast<int>(MacroSource::dareduziv));
  EXPECT_EQ(model.sourceButtonText(), QStringLiteral("Source: Dareduziv"));
  model.setQuery(QStringLiteral("nothing like it"));
  EXPECT_EQ(model.emptyText(), QStringLiteral("No matches. Try a different search or filter."));
  // The filter is passed as an int so that -1 can stand for no source filter.
  model.setSourceFilter(-1);
  EXPECT_EQ(model.sourceButtonText(), QStringLiteral("Source: All"));

  // Trigger is already the sort column, so a single toggle makes it descending, and with the query
  // cleared "exam 116" comes first.
  model.toggleSort(QStringLiteral("trigger"));
  model.setQuery({});
  EXPECT_TRUE(model.sortDescending());
  EXPECT_EQ(model.rows().front().toMap().value(QStringLiteral("id")).toLongLong(), 16);
}

TEST_F(LibraryModelTest, NoMacrosAndAFailedLoad) {
  MacroLibraryScreenModel model(stack.viewModel);
  serve(0);
  ASSERT_TRUE(runTask(stack.viewModel.loadCacheFirst()).ok());
  model.setQuery(QStringLiteral("knee"));
  EXPECT_EQ(model.emptyText(), QStringLiteral("No macros yet.")) << "even with a search typed";

  remote.failFetch = true;
  runTask(stack.viewModel.retry());
  EXPECT_EQ(model.errorText(), QStringLiteral("Failed to load macros. Please try again."));
  EXPECT_TRUE(model.emptyText().isEmpty());
  remote.failFetch = false;
  serve(2);
  // A held fetch waits at its gate, which keeps the retry unfinished while the loading state is
  // checked. The gate has to be waited for before gates[0] can be opened.
  remote.holdFetches = true;
  model.retry();
  EXPECT_TRUE(model.loading()) << "the retry shows its progress";
  EXPECT_TRUE(model.errorText().isEmpty());
  ASSERT_TRUE(waitUntil([&] { return remote.gates.size() == 1; }));
  remote.gates[0]->open();
  ASSERT_TRUE(waitUntil([&] { return !model.loading(); }));
  EXPECT_TRUE(model.errorText().isEmpty());
  EXPECT_EQ(model.recordsText(), QStringLiteral("0 records")) << "the search for knee still stands";
}

TEST_F(LibraryModelTest, HomeCardPages) {
  HomeMacrosCardModel card(stack.viewModel);
  EXPECT_TRUE(card.loading());
  serve(25);
  ASSERT_TRUE(runTask(stack.viewModel.loadCacheFirst()).ok());
  EXPECT_EQ(card.countText(), QStringLiteral("24 macros")) << "the one turned off as a duplicate does not count";
  EXPECT_EQ(card.pageText(), QStringLiteral("Page 1/2"));
  // The card counts pages from 1, unlike the library model: page 2 holds macros 13 to 24.
  card.setPage(2);
  EXPECT_EQ(card.rows().size(), 12);

  base::Json list = base::Json::array();
  for (const char* trigger : {"Knee exam", "abdomen", "ankle"}) list.push_back(macroJson(static_cast<std::int64_t>(list.size()) + 1, trigger, "x", "GPT", "on"));
  remote.sections = {{"S", list}};
  runTask(stack.viewModel.retry());
  EXPECT_EQ(card.pageText(), QStringLiteral("Page 1/1")) << "the list shrank under the page shown";
  QStringList triggers;
  for (const QVariant& row : card.rows()) triggers.push_back(row.toMap().value(QStringLiteral("trigger")).toString());
  // Sorting ignores case; by character code the capital K would put "Knee exam" first.
  EXPECT_EQ(triggers, (QStringList{"abdomen", "ankle", "Knee exam"}));

  remote.sections = {{"S", base::Json::array()}};
  runTask(stack.viewModel.retry());
  EXPECT_TRUE(card.empty()) << "the guided setup";
  remote.failFetch = true;
  stack.viewModel.reset();
  runTask(stack.viewModel.retry());
  // The card has its own wording for the failure that the library screen reports as "Failed to
  // load macros. Please try again."
  EXPECT_EQ(card.errorText(), QStringLiteral("Macros could not be loaded. Try again in a moment."));
}

}  // namespace
}  // namespace app::test
