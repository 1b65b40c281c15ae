// The tour-card engine's model: the card read from "setTourCard" with its
// defaults, the answer only once the card is drawn, the content height's
// rules, the 5 px drag and the actions sent back.
#include "app/overlay/tour/tour_card_model.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/tests/core/fakes/manual_gate.h"
#include "uiruntime/tests/support/event_wait.h"

namespace app {
namespace {

using uiruntime::ChannelList;
using uiruntime::ChannelMap;
using uiruntime::ChannelValue;

// Outgoing calls are recorded in sent as the method and its described arguments, so a case
// compares plain strings. The handler's second argument is a task that waits on frame, which lets
// a case hold back the moment the card counts as drawn.
struct TourCardModelTest : ::testing::Test {
  std::vector<std::string> sent;
  std::vector<std::string> warnings;
  // Read at the time of a call, so a case can switch failures on midway. A failed call still
  // appears in sent, because it is recorded before the answer is chosen.
  bool failing = false;
  TourCardWindowModel model{{.actions = [this](std::string method, ChannelValue arguments)
                                 -> QCoro::Task<std::optional<uiruntime::MethodResult>> {
                               sent.push_back(method + " " + uiruntime::describe(arguments));
                               if (failing) co_return uiruntime::MethodResult::error("Unavailable", "no host");
                               co_return uiruntime::MethodResult::success();
                             },
                             .warn = [this](const std::string& line) { warnings.push_back(line); }}};
  test::ManualGate frame;
  TourCardControlHandler handler{model, [this]() -> QCoro::Task<> {
                                   auto drawn = frame.wait();
                                   co_await drawn;
                                 }};

  void setCard(ChannelMap card) {
    // The gate opens before the call: handle does not answer until the wait for drawing ends, and
    // awaitTask would otherwise wait for an answer that cannot come.
    frame.open();
    // A failed ASSERT leaves only this helper, so a case that must stop with it wraps the call in
    // ASSERT_NO_FATAL_FAILURE.
    ASSERT_TRUE(uiruntime::testing::awaitTask(handler.handle({"setTourCard", ChannelValue(std::move(card))})));
  }
};

TEST(TourCardParse, FieldsTakeTheirDefaultsAndBadValuesGoToNone) {
  const std::optional<RecordingBarTourCard> plain = parseTourCard(ChannelMap{{"title", "Hold to talk"}});
  ASSERT_TRUE(plain);
  EXPECT_EQ((*plain)->title, U"Hold to talk");
  EXPECT_TRUE((*plain)->ctaEnabled);
  EXPECT_FALSE((*plain)->partIndex);
  EXPECT_EQ((*plain)->partCount, 0);
  EXPECT_FALSE((*plain)->banner);

  // From body to showsPrevious each value is of the wrong type or negative: 3 reads as an empty
  // body, -1 as no part index and -4 as a count of 0. ctaEnabled is true when absent but false for
  // "yes", so a bad value is not treated as a missing one. The last three are well formed and must
  // still come through.
  const std::optional<RecordingBarTourCard> odd = parseTourCard(
      ChannelMap{{"title", "T"}, {"body", 3}, {"partIndex", -1}, {"partCount", -4}, {"ctaEnabled", "yes"},
                 {"showsPrevious", 1}, {"showMacroMark", true}, {"banner", true}, {"subtext", "s"}});
  ASSERT_TRUE(odd);
  EXPECT_EQ((*odd)->body, U"");
  EXPECT_FALSE((*odd)->partIndex);
  EXPECT_EQ((*odd)->partCount, 0);
  EXPECT_FALSE((*odd)->ctaEnabled);
  EXPECT_FALSE((*odd)->showsPrevious);
  EXPECT_TRUE((*odd)->showMacroMark);
  EXPECT_TRUE((*odd)->banner);
  EXPECT_EQ((*odd)->subtext, U"s");

  // A whole number sent as a double is accepted: 2.0 gives part index 2.
  const std::optional<RecordingBarTourCard> parts = parseTourCard(ChannelMap{{"title", "T"}, {"partIndex", 2.0}, {"partCount", 5}});
  ASSERT_TRUE(parts);
  EXPECT_EQ((*parts)->partIndex, 2);
  EXPECT_EQ((*parts)->partCount, 5);

  // The title decides whether there is a card at all: an empty or missing one gives none even with
  // a body, and so do arguments that are a list instead of a map.
  EXPECT_FALSE(parseTourCard(ChannelMap{{"title", ""}, {"body", "b"}}));
  EXPECT_FALSE(parseTourCard(ChannelMap{{"body", "b"}}));
  EXPECT_FALSE(parseTourCard(ChannelValue(ChannelList{})));
}

TEST_F(TourCardModelTest, TheCardIsAnsweredOnlyOnceItIsDrawnAndOtherCallsHaveNoResult) {
  std::optional<uiruntime::MethodResult> answer;
  // The model takes the card before the handler waits for the frame, so title and generation can
  // be read at once while the answer is still open.
  auto watcher = handler.handle({"setTourCard", ChannelMap{{"title", "One"}, {"cardGeneration", 7}}})
                     .then([&answer](uiruntime::MethodResult result) { answer = result; });
  EXPECT_EQ(model.title(), "One");
  EXPECT_EQ(model.generation(), 7);
  // Runs the queued events first, so that an answer sent too early would have arrived before the
  // check.
  uiruntime::testing::drainEvents();
  EXPECT_FALSE(answer);
  frame.open();
  ASSERT_TRUE(uiruntime::testing::waitUntil([&] { return answer.has_value(); }));
  EXPECT_TRUE(answer->isSuccess());
  const std::optional<uiruntime::MethodResult> other =
      uiruntime::testing::awaitTask(handler.handle({"somethingElse", ChannelValue()}));
  ASSERT_TRUE(other);
  EXPECT_EQ(*other, uiruntime::MethodResult::success());
  EXPECT_EQ(model.title(), "One");
}

TEST_F(TourCardModelTest, TheContentHeightIsReportedPerCardAndNotForSmallChangesOrBanners) {
  setCard(ChannelMap{{"title", "One"}, {"cardGeneration", 3}});
  // With the second flag false nothing goes out, although a card is set and the height is
  // positive.
  model.reportContent(true, false, 200, 0);
  EXPECT_TRUE(sent.empty());
  // With 10 as the last argument, 200.2 is reported as 235, 200.6 is too close to that to be sent,
  // and 201.4 goes out as 236.
  model.reportContent(true, true, 200.2, 10);
  model.reportContent(true, true, 200.6, 10);
  model.reportContent(true, true, 201.4, 10);
  // The generation goes back as the 32-bit integer it came as, the only
  // integer the desktop program reads as a number.
  EXPECT_EQ(sent, (std::vector<std::string>{"tourCardContentHeight {\"height\": 235, \"cardGeneration\": 3}",
                                            "tourCardContentHeight {\"height\": 236, \"cardGeneration\": 3}"}));
  // A new card forgets the height: the same one goes again.
  setCard(ChannelMap{{"title", "Two"}});
  model.reportContent(true, true, 201.4, 10);
  // This card came without a generation: the key is left out, neither null nor the 3 of the card
  // before.
  EXPECT_EQ(sent.back(), "tourCardContentHeight {\"height\": 236}");
  // Three reports that must stay silent follow: one with the first flag false, one for a banner,
  // and one after an empty title has taken the card away. The count therefore stays at 3.
  model.reportContent(false, true, 300, 0);
  setCard(ChannelMap{{"title", "Banner"}, {"banner", true}});
  model.reportContent(true, true, 90, 0);
  setCard(ChannelMap{{"title", ""}});
  EXPECT_FALSE(model.hasCard());
  model.reportContent(true, true, 90, 0);
  EXPECT_EQ(sent.size(), 3u);
  // An undelivered height stays remembered.
  setCard(ChannelMap{{"title", "Three"}});
  failing = true;
  model.reportContent(true, true, 100.5, -1);
  uiruntime::testing::drainEvents();
  // The failed report of 100.5 was the fourth entry; 100.9 is close enough to it to add neither a
  // retry nor a second warning.
  model.reportContent(true, true, 100.9, -1);
  EXPECT_EQ(sent.size(), 4u);
  // The warning carries the error's code and not its message, "no host".
  EXPECT_EQ(warnings, (std::vector<std::string>{"Tour card height was not delivered: Unavailable"}));
}

TEST_F(TourCardModelTest, AFivePixelMoveStartsOneDragAndTheActionsGoBack) {
  setCard(ChannelMap{{"title", "One"}});
  model.pointerDown(10, 10);
  // 14 is 4 px from the press at 10 and starts nothing. 16 is 6 px from the press, though only 2
  // from the last point, and starts the drag; 30 belongs to the same press and adds no second one.
  model.pointerMove(14, 10);
  EXPECT_TRUE(sent.empty());
  model.pointerMove(16, 10);
  model.pointerMove(30, 10);
  model.pointerUp();
  EXPECT_EQ(sent, (std::vector<std::string>{"startDrag null"}));
  model.primary();
  model.previous();
  model.secondary();
  // Set just before dismiss, so the three actions above it leave no warning.
  failing = true;
  model.dismiss();
  uiruntime::testing::drainEvents();
  EXPECT_EQ(sent, (std::vector<std::string>{"startDrag null", "tourCardPrimary null", "tourCardPrevious null",
                                            "tourCardSecondary null", "tourCardDismiss null"}));
  EXPECT_EQ(warnings, (std::vector<std::string>{"Tour card action tourCardDismiss was not delivered: Unavailable"}));
}

// The subtext as the card draws it: the phrases between two asterisks
// bold, the asterisks gone, everything else escaped.
TEST_F(TourCardModelTest, TheSubtextsBoldRunsAreDrawnBoldAndTheRestAsTyped) {
  // A bold run has to close on its own line: across a newline the asterisks are drawn as typed and
  // only the break is converted. Escaping applies inside a run too, so a tag typed between
  // asterisks shows as bold text and does not act as markup.
  const struct {
    const char* subtext;
    const char* drawn;
  } rows[] = {
      {R"(You may also press **"Record"** on your dictation mic, or use hotkey **(Ctrl + Shift + D)**.)",
       "You may also press <b>&quot;Record&quot;</b> on your dictation mic, or use hotkey <b>(Ctrl + Shift + D)</b>."},
      {"Say: **120/80**, **Next field**.", "Say: <b>120/80</b>, <b>Next field</b>."},
      {"An unmatched **pair stays", "An unmatched **pair stays"},
      {"No run **across\na** break", "No run **across<br/>a** break"},
      {"<i>not markup</i> & **<b>**", "&lt;i&gt;not markup&lt;/i&gt; &amp; <b>&lt;b&gt;</b>"},
      {"", ""},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.subtext);
    const QString subtext = QString::fromUtf8(row.subtext);
    ASSERT_NO_FATAL_FAILURE(setCard(ChannelMap{{"title", "T"}, {"subtext", subtext.toStdString()}}));
    EXPECT_EQ(model.subtext(), subtext) << "the card keeps its text as sent";
    EXPECT_EQ(model.subtextHtml(), QString::fromUtf8(row.drawn));
  }
}

}  // namespace
}  // namespace app
