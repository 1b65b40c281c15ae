// The practice panels of the tours: the scratchpad practice's field,
// phrase and settle signals, and the Autofill practice's transcript and
// phases.
#include "app/onboarding/practice_area.h"

#include <memory>

#include <gtest/gtest.h>

#include "app/core/time/detached_tasks.h"
#include "app/onboarding/flow_practice.h"
#include "app/tests/core/fakes/fake_scheduler.h"
#include "app/tests/store/db/fakes/capturing_logger.h"
#include "uiruntime/tests/support/event_wait.h"

namespace app {
namespace {

using namespace std::chrono_literals;
using uiruntime::testing::drainEvents;
using uiruntime::testing::waitUntil;

// Case is ignored for each of these patterns, which is why HELLO in a test finds Hello in the
// text.
WalkthroughStep stepWithPattern(std::optional<Text> pattern) {
  return WalkthroughStep({.advancePattern = std::move(pattern), .advancePatternIgnoresCase = true});
}

// An empty piece changes nothing, and text ending in a line break takes the next piece without a
// space, which gives Hello, a line break and there. The signal is remembered per pattern: setting
// the same one again stays quiet even though the phrase was dictated once more, while a new
// pattern may fire.
TEST(ScratchpadPracticeTest, DictatedPiecesJoinAndThePhraseFiresOncePerPattern) {
  test::FakeScheduler scheduler;
  TourPracticeText practiceText;
  int phrases = 0;
  ScratchpadPractice panel(scheduler, practiceText, {}, [&phrases] { ++phrases; });
  panel.dictated(U"Hello");
  panel.dictated(U"");
  panel.setText(panel.text() + U"\n");
  panel.dictated(U"there");
  EXPECT_EQ(panel.text(), U"Hello\nthere");
  // A pattern matching text already there fires as the step changes.
  panel.setStep(stepWithPattern(Text(U"\\bHELLO\\b")));
  EXPECT_EQ(phrases, 1);
  panel.dictated(U"hello again");
  panel.setStep(stepWithPattern(Text(U"\\bHELLO\\b")));
  EXPECT_EQ(phrases, 1);
  panel.setStep(stepWithPattern(Text(U"again")));
  EXPECT_EQ(phrases, 2);
  // A pattern that does not compile matches nothing.
  panel.setStep(stepWithPattern(Text(U"(")));
  // The text now contains the very character of the broken pattern, so falling back to a plain
  // text search would fire here.
  panel.dictated(U"(");
  EXPECT_EQ(phrases, 2);
}

// Each commit joins the field's text as it would any text field.
TEST(ScratchpadPracticeTest, ACommitJoinsTheTextWithTheSpaceATextFieldGives) {
  struct Case {
    Text before;
    Text commit;
    Text joined;
  };
  // A space goes between the two unless the text is empty, already ends in a space or ends in an
  // opening bracket, or the commit begins with a comma, a full stop or a degree sign. So 72 and BP
  // 130/80 are parted, while 37 and the degree sign are not.
  const Case cases[] = {
      {U"", U"Heart rate", U"Heart rate"},
      {U"Heart rate 72", U"BP 130/80", U"Heart rate 72 BP 130/80"},
      {U"Heart rate 72", U", BP 130/80", U"Heart rate 72, BP 130/80"},
      {U"Heart rate 72", U".", U"Heart rate 72."},
      {U"Temp 37", U"\u00b0C", U"Temp 37\u00b0C"},
      {U"Heart rate 72 ", U"BP", U"Heart rate 72 BP"},
      {U"Plan (", U"recheck", U"Plan (recheck"},
  };
  for (const Case& c : cases) {
    test::FakeScheduler scheduler;
    TourPracticeText practiceText;
    ScratchpadPractice panel(scheduler, practiceText, {}, {});
    panel.setText(c.before);
    panel.dictated(c.commit);
    EXPECT_EQ(panel.text(), c.joined) << toUtf8(c.before) << " + " << toUtf8(c.commit);
    // The shared practice text has to follow the panel after every commit, as it is a separate
    // object others can read.
    EXPECT_EQ(practiceText.text(), c.joined);
  }
}

// Two words never start the wait. The third starts it and the fourth, 2 s later, starts it over:
// after 2 s more, 4 s have passed since the third word but only 2 s since the fourth, so nothing
// fires until one more second makes it 3 s.
TEST(ScratchpadPracticeTest, SpeechSettlesAfterThreeWordsAndFurtherTextRestartsTheWait) {
  test::FakeScheduler scheduler;
  TourPracticeText practiceText;
  int settled = 0;
  auto panel = std::make_unique<ScratchpadPractice>(scheduler, practiceText, [&settled] { ++settled; }, nullptr);
  panel->dictated(U"two words");
  scheduler.advance(5s);
  EXPECT_EQ(settled, 0);
  panel->dictated(U"three");
  scheduler.advance(2s);
  panel->dictated(U"four");
  scheduler.advance(2s);
  EXPECT_EQ(settled, 0);
  scheduler.advance(1s);
  EXPECT_EQ(settled, 1);
  // A panel gone before the wait ends says nothing.
  panel->dictated(U"five");
  // The fifth word has a wait running at this point, so destroying the panel must cancel it or the
  // callback would fire during the next advance.
  panel.reset();
  scheduler.advance(5s);
  EXPECT_EQ(settled, 1);
}

// The phrases themselves never become part of the text. The start phrase is found regardless of
// case, and speech after the stop phrase, in the same piece or a later one, is dropped.
TEST(FlowPracticeTranscriptTest, TheStartPhraseOpensTheTextAndTheStopPhraseEndsIt) {
  FlowPracticeTranscript transcript;
  transcript.append(U"Start autofill temp 98.6");
  EXPECT_TRUE(transcript.listening());
  EXPECT_EQ(transcript.text(), U"temp 98.6");

  // A start phrase split over two pieces is still found; before it only
  // the last 80 characters are kept.
  FlowPracticeTranscript split;
  // 100 characters go in and 80 remain, so speech without a start phrase cannot grow the buffer
  // without end, while enough is kept to find a phrase split over pieces.
  split.append(Text(100, U'a'));
  EXPECT_EQ(split.pending().size(), 80u);
  split.append(U"start");
  split.append(U"autofill");
  EXPECT_TRUE(split.listening());
  EXPECT_TRUE(split.text().empty());

  transcript.append(U"heart rate 80 stop autofill and more");
  EXPECT_TRUE(transcript.stopped());
  EXPECT_EQ(transcript.text(), U"temp 98.6 heart rate 80");
  transcript.append(U"ignored");
  EXPECT_EQ(transcript.text(), U"temp 98.6 heart rate 80");
  // The words counted are temp, 98.6, heart, rate and 80; the two phrases and the ignored pieces
  // add none.
  EXPECT_EQ(transcript.wordCount(), 5u);
}

// The callbacks append to one list, so the tests can check the order of the signals as well as
// whether they came.
class FlowPracticeBoardTest : public ::testing::Test {
 protected:
  std::shared_ptr<FlowPracticeBoard> board() {
    return std::make_shared<FlowPracticeBoard>(
        scheduler, tasks, mapper, logger,
        FlowPracticeCallbacks{.onListeningStarted = [this] { calls.emplace_back("listening"); },
                              .onSpeechSettled = [this] { calls.emplace_back("settled"); },
                              .onFinished = [this] { calls.emplace_back("finished"); }});
  }
  // The mapping finishes through the event loop and not the fake scheduler, so this waits in real
  // time, for at most 2 s.
  void waitFinished() {
    EXPECT_TRUE(waitUntil([&] { return !calls.empty() && calls.back() == "finished"; }, 2s));
  }
  // Values come in the form's own order, blood pressure, heart rate and temperature first,
  // whatever order they were spoken in.
  std::vector<Text> values(const FlowPracticeBoard& board) const {
    std::vector<Text> out;
    for (const PracticeField& field : board.practiceForm().fields()) out.push_back(field.value);
    return out;
  }

  test::FakeScheduler scheduler;
  DetachedTasks tasks;
  test::CapturingLogger logger;
  // Built with the logger, so it has to be declared after it.
  FlowPracticeMapper mapper{nullptr, practiceVitals, logger};
  std::vector<std::string> calls;
};

// The spoken 146 over 88 becomes 146/88. No value was spoken for the fourth field, so it stays
// empty and the log says 3 of 4.
TEST_F(FlowPracticeBoardTest, SpokenStartAndStopMapTheVitalsOntoTheForm) {
  auto practice = board();
  practice->onDictated(U"Start autofill temp 98.6");
  EXPECT_EQ(practice->phase(), FlowPracticePhase::listening);
  EXPECT_EQ(calls, (std::vector<std::string>{"listening"}));
  practice->onDictated(U"heart rate 124, BP 146 over 88 stop autofill");
  waitFinished();
  EXPECT_EQ(practice->phase(), FlowPracticePhase::filled);
  EXPECT_EQ(values(*practice), (std::vector<Text>{U"146/88", U"124", U"98.6", U""}));
  EXPECT_EQ(logger.messages().back(), "Practice Flow filled 3 of 4 fields");
  // Text after the stop, and the hotkey once filled, change nothing.
  practice->onDictated(U"pulse 60");
  practice->handleFlowHotkey();
  EXPECT_EQ(values(*practice)[1], U"124");
  EXPECT_EQ(practice->phase(), FlowPracticePhase::filled);
  // The stop phrase ends listening before the settle wait runs out, so a finished practice never
  // reports settled speech.
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "settled"), 0);
}

// The first press listens with no start phrase and the next one stops and maps. BP 120 is two
// words, too few to settle even after 10 s; over 80 makes four, and 3 s later the signal comes.
TEST_F(FlowPracticeBoardTest, TheHotkeyStartsWithoutAPhraseAndShortSpeechNeverSettles) {
  auto practice = board();
  practice->handleFlowHotkey();
  EXPECT_EQ(practice->phase(), FlowPracticePhase::listening);
  practice->onDictated(U"BP 120");
  scheduler.advance(10s);
  EXPECT_EQ(calls, (std::vector<std::string>{"listening"}));
  practice->onDictated(U"over 80");
  scheduler.advance(3s);
  EXPECT_EQ(calls, (std::vector<std::string>{"listening", "settled"}));
  // The button while listening only repeats the signal.
  practice->toggleDareduziv();
  EXPECT_EQ(calls.back(), "listening");
  // Cleared speech maps nothing: every field empty, still filled.
  practice->clearSpeech();
  practice->handleFlowHotkey();
  waitFinished();
  EXPECT_EQ(practice->phase(), FlowPracticePhase::filled);
  EXPECT_EQ(values(*practice), (std::vector<Text>(4)));
  EXPECT_EQ(logger.messages().back(), "Practice Flow filled 0 of 4 fields");
}

// Start flow works as a start phrase as well. The four words after it are enough to start the
// settle wait, so dispose has to cancel it even though the test still holds the board.
TEST_F(FlowPracticeBoardTest, APanelGoneBeforeItsSpeechSettledSaysNothing) {
  auto practice = board();
  practice->onDictated(U"start flow temp 98.6 pulse 70");
  practice->dispose();
  scheduler.advance(5s);
  EXPECT_EQ(calls, (std::vector<std::string>{"listening"}));
}

}  // namespace
}  // namespace app
