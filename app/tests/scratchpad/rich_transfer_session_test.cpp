// The formatted write into a template field over a field reachable only
// by keys and the clipboard, on the fake clock: the formatted paste kept,
// rolled back when it loses a template field and followed by range edits,
// a read-back that does not match, a field the user changed meanwhile, when
// a copy counts, the user's clipboard given back once, and a later attempt
// that picks up a write whose read-back was lost; then the controller's
// formatted transfer over the same field.
#include "app/scratchpad/rich_transfer_session.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/core/time/bounded_wait.h"
#include "app/core/time/detached_tasks.h"
#include "app/dictation/engine_clock_scheduler.h"
#include "app/scratchpad/scratchpad_controller.h"
#include "app/scratchpad/scratchpad_native_bridge.h"
#include "app/tests/engine_link/fakes/fake_link.h"
#include "app/tests/scratchpad/fakes/fake_rich_field.h"
#include "app/tests/scratchpad/fakes/scripted_channel.h"
#include "app/tests/scratchpad/fakes/scripted_pad.h"
#include "app/tests/store/db/fakes/capturing_logger.h"
#include "uiruntime/tests/support/event_wait.h"

namespace app {
namespace {

using namespace std::chrono_literals;

// A note whose first ten characters are one template field, then a line
// break and the body.
const std::string kTemplate = R"rtf({\rtf1 {\txfielddef\txfieldflags3 FFFFFFFFFF}\par Chest clear. Heart regular.})rtf";
const Text kSource = U"FFFFFFFFFF\nChest clear. Heart regular.";
const Text kEdited = U"FFFFFFFFFF\nChest clear. Heart regular, no murmur.";
const Text kUsersClipboard = U"the user's own words";

class RichTransferSessionTest : public ::testing::Test {
 protected:
  void TearDown() override {
    active = false;
    // Past every step's 10 s bound, so no timer outlives the test.
    for (int k = 0; k < 200; ++k) advance(100ms);
  }
  void advance(std::chrono::milliseconds by) {
    clock.advance(by);
    uiruntime::testing::drainEvents();
  }
  void start(Text source = kSource, std::optional<std::string> rtf = kTemplate, bool sequenced = true) {
    field = std::make_unique<test::FakeRichField>(source, rtf.value_or(""));
    field->clipboard = kUsersClipboard;
    session = std::make_unique<RichTransferSession>(source, rtf, ops(sequenced));
  }
  RichTransferOps ops(bool sequenced) {
    RichTransferOps bound{
        .sendKey = [this](int key, bool ctrl, bool shift, int count) -> QCoro::Task<bool> {
          co_return active && field->press(key, ctrl, shift, count);
        },
        .delay = [this](std::chrono::milliseconds delay) { return sleepFor(scheduler, delay); },
        .now = [this] { return clock.monotonicNow(); },
        .isActive = [this] { return active; },
        .log = [this](const std::string& line) { log.push_back(line); },
        .writeRichText = [this](std::string rtf, Text text) -> QCoro::Task<bool> {
          if (richWriteTimesOut) throw ScratchpadCallTimeout("writeScratchpadRtf timed out");
          field->writeClipboard(std::move(text), std::move(rtf));
          co_return true;
        },
        .readRichText = [this]() -> QCoro::Task<std::optional<std::string>> {
          std::optional<std::string> read = field->clipboardRtf;
          co_return read;
        },
        .readClipboardFull = [this]() -> QCoro::Task<std::optional<Text>> { co_return field->readClipboard(); },
        .readClipboardFast = [this]() -> QCoro::Task<std::optional<Text>> { co_return field->readClipboard(); },
        .writeClipboard = [this](Text text) -> QCoro::Task<> {
          if (clipboardWritesFail) throw std::runtime_error("clipboard busy");
          field->writeClipboard(std::move(text));
          co_return;
        },
        .clipboardSequence = {}};
    if (sequenced) {
      bound.clipboardSequence = [this]() -> QCoro::Task<std::optional<std::int64_t>> {
        co_return std::optional<std::int64_t>(field->sequence);
      };
    }
    return bound;
  }
  // The attempt's outcome once it ended on the fake clock; none when it
  // had not after two minutes of it.
  std::optional<RichTransferOutcome> run(const Text& text) {
    auto outcome = std::make_shared<std::optional<RichTransferOutcome>>();
    auto watcher = session->run(text).then([outcome](RichTransferOutcome got) { *outcome = got; });
    for (int step = 0; step < 6000 && !*outcome; ++step) advance(20ms);
    return *outcome;
  }
  bool logged(const std::string& start) const {
    for (const std::string& line : log) {
      if (line.rfind(start, 0) == 0) return true;
    }
    return false;
  }
  bool loggedWith(const std::string& part) const {
    return std::any_of(log.begin(), log.end(), [&](const std::string& line) { return line.find(part) != std::string::npos; });
  }
  int userClipboardRestores() const {
    return static_cast<int>(std::count(field->clipboardWrites.begin(), field->clipboardWrites.end(), kUsersClipboard));
  }

  test::FakeEngineClock clock;
  EngineClockScheduler scheduler{clock};
  bool active = true;
  bool richWriteTimesOut = false;
  bool clipboardWritesFail = false;
  std::vector<std::string> log;
  std::unique_ptr<test::FakeRichField> field;
  std::unique_ptr<RichTransferSession> session;
};

TEST_F(RichTransferSessionTest, TextEqualToTheFieldCompletesWithoutAKeyOrTheClipboard) {
  start();
  EXPECT_EQ(run(U"FFFFFFFFFF\r\nChest clear. Heart regular."), RichTransferOutcome::completed);
  EXPECT_TRUE(field->keys.empty());
  EXPECT_EQ(field->clipboardReads, 0);
  EXPECT_TRUE(field->clipboardWrites.empty());
}

TEST_F(RichTransferSessionTest, AFormattedPasteOfTheBodyIsKeptWhenTheFieldReadsBackWithItsFields) {
  start();
  EXPECT_EQ(run(kEdited), RichTransferOutcome::completed);
  EXPECT_EQ(field->text(), kEdited);
  EXPECT_TRUE(field->fieldsIntact());
  EXPECT_EQ(field->pastes(), 1);
  EXPECT_TRUE(logged("formatted paste matched=true fieldsKept=true"));
  EXPECT_TRUE(loggedWith("from=10 characters=49 strategy=body-paste"));
  EXPECT_EQ(session->sourceText(), kEdited);
  EXPECT_FALSE(session->pendingText());
  // Given back once, at the end, and kept no longer.
  EXPECT_EQ(userClipboardRestores(), 1);
  EXPECT_EQ(field->clipboard, kUsersClipboard);
  EXPECT_FALSE(session->keptClipboard());
}

TEST_F(RichTransferSessionTest, APasteThatLosesATemplateFieldIsRolledBackAndWrittenByRangeEdits) {
  start();
  field->richPastesLosingFields = 1;
  EXPECT_EQ(run(kEdited), RichTransferOutcome::completed);
  EXPECT_EQ(field->text(), kEdited);
  EXPECT_TRUE(field->fieldsIntact());
  EXPECT_TRUE(logged("formatted paste matched=true fieldsKept=false"));
  EXPECT_TRUE(logged("formatted paste rolled back to range edits"));
  EXPECT_TRUE(logged("write matched=true"));
  EXPECT_TRUE(session->formattedPasteSpent());
  EXPECT_EQ(userClipboardRestores(), 1);
  EXPECT_EQ(field->clipboard, kUsersClipboard);
}

TEST_F(RichTransferSessionTest, RangeEditsAloneWriteATemplateWithoutRichTextAndWidenAnInsertionAtTheStart) {
  start(U"Chest clear.", std::nullopt);
  EXPECT_EQ(run(U"Lungs: Chest clear."), RichTransferOutcome::completed);
  EXPECT_EQ(field->text(), U"Lungs: Chest clear.");
  EXPECT_TRUE(logged("write matched=true expected=19"));
  EXPECT_EQ(userClipboardRestores(), 1);
}

TEST_F(RichTransferSessionTest, AWriteThatDoesNotReadBackStopsWithThePasteUnconfirmed) {
  start();
  field->ignoresPastes = true;
  EXPECT_EQ(run(kEdited), RichTransferOutcome::pasteUnconfirmed);
  EXPECT_EQ(field->text(), kSource);
  EXPECT_TRUE(logged("formatted paste left the note unchanged; using range edits"));
  EXPECT_TRUE(logged("write matched=false"));
  // The read-back came, so nothing waits for it: the clipboard is back.
  EXPECT_EQ(session->sourceText(), kSource);
  EXPECT_TRUE(session->pendingText());
  EXPECT_EQ(userClipboardRestores(), 1);
}

TEST_F(RichTransferSessionTest, AFieldTheUserChangedIsRefusedWithoutWriting) {
  start();
  field->setText(U"FFFFFFFFFF\nChest clear. Heart regular. Typed by the user.");
  EXPECT_EQ(run(kEdited), RichTransferOutcome::sourceChanged);
  EXPECT_EQ(field->text(), U"FFFFFFFFFF\nChest clear. Heart regular. Typed by the user.");
  EXPECT_EQ(field->pastes(), 0);
  EXPECT_TRUE(logged("source matched=false"));
  EXPECT_EQ(userClipboardRestores(), 1);
}

TEST_F(RichTransferSessionTest, ACopyThatNeverArrivesIsAFieldNotRead) {
  start();
  field->copiesNothing = true;
  EXPECT_EQ(run(kEdited), RichTransferOutcome::focusUnavailable);
  EXPECT_EQ(field->pastes(), 0);
  EXPECT_EQ(userClipboardRestores(), 1);
}

TEST_F(RichTransferSessionTest, AStepThatTimesOutEndsTheAttemptAsTimedOutWithTheClipboardBack) {
  start();
  richWriteTimesOut = true;
  EXPECT_EQ(run(kEdited), RichTransferOutcome::timedOut);
  EXPECT_EQ(field->pastes(), 0);
  EXPECT_EQ(field->text(), kSource);
  EXPECT_EQ(userClipboardRestores(), 1);
}

TEST_F(RichTransferSessionTest, AClipboardThatCouldNotBeWrittenBackStaysKeptForLater) {
  start();
  clipboardWritesFail = true;
  EXPECT_EQ(run(kEdited), RichTransferOutcome::completed);
  EXPECT_TRUE(logged("could not restore the clipboard"));
  EXPECT_EQ(session->keptClipboard(), kUsersClipboard);
  EXPECT_EQ(session->takeKeptClipboard(), kUsersClipboard);
}

TEST_F(RichTransferSessionTest, ACopyCountsOnlyWhenTheClipboardShowsANewOne) {
  // With sequence numbers: what the clipboard held before, unchanged, is
  // never taken for the copy.
  start();
  field->copiesNothing = true;
  auto copied = std::make_shared<std::optional<std::optional<Text>>>();
  auto first = session->copySelection(std::nullopt, false, false).then([copied](std::optional<Text> got) {
    *copied = std::move(got);
  });
  for (int step = 0; step < 500 && !*copied; ++step) advance(20ms);
  ASSERT_TRUE(*copied);
  EXPECT_FALSE(**copied);

  // Without them the clipboard is emptied first and any text after it is
  // the copy, unless it is the text held before and that is refused.
  for (const bool rejectUnchanged : {false, true}) {
    SCOPED_TRACE(rejectUnchanged);
    start(U"Chest clear.", std::nullopt, false);
    field->clipboard = U"Chest clear.";
    field->press(walk_key::kA, true, false, 1);
    auto got = std::make_shared<std::optional<std::optional<Text>>>();
    auto copy = session->copySelection(std::nullopt, false, rejectUnchanged).then([got](std::optional<Text> text) {
      *got = std::move(text);
    });
    for (int step = 0; step < 500 && !*got; ++step) advance(20ms);
    ASSERT_TRUE(*got);
    EXPECT_EQ(field->clipboardWrites.front(), U"");
    EXPECT_EQ(**got, rejectUnchanged ? std::nullopt : std::optional<Text>(U"Chest clear."));
  }
}

TEST_F(RichTransferSessionTest, AStaleTransferStopsAtItsNextStep) {
  start();
  field->beforeCopy = [this] { active = false; };
  EXPECT_EQ(run(kEdited), RichTransferOutcome::interrupted);
  EXPECT_EQ(field->pastes(), 0);
}

TEST_F(RichTransferSessionTest, AWriteWhoseReadBackWasLostKeepsTheClipboardUntilALaterAttemptSeesIt) {
  start(U"Chest clear.", std::nullopt);
  // The paste lands, but no copy of the field arrives after it.
  field->beforeCopy = [this] { field->copiesNothing = field->pastes() > 0; };
  EXPECT_EQ(run(U"Chest clear, no wheeze."), RichTransferOutcome::pasteUnconfirmed);
  EXPECT_EQ(field->text(), U"Chest clear, no wheeze.");
  EXPECT_TRUE(session->restoreDeferred());
  EXPECT_TRUE(logged("clipboard restoration deferred until paste readback"));
  EXPECT_EQ(userClipboardRestores(), 0);
  EXPECT_EQ(session->keptClipboard(), kUsersClipboard);

  // The next Transfer: the field can be copied again and shows the write
  // landed; nothing is written twice.
  field->beforeCopy = nullptr;
  field->copiesNothing = false;
  const int pastesBefore = field->pastes();
  EXPECT_EQ(run(U"Chest clear, no wheeze."), RichTransferOutcome::completed);
  EXPECT_EQ(field->pastes(), pastesBefore);
  EXPECT_EQ(session->sourceText(), U"Chest clear, no wheeze.");
  EXPECT_EQ(userClipboardRestores(), 1);
  EXPECT_EQ(field->clipboard, kUsersClipboard);
}

TEST_F(RichTransferSessionTest, TheKeptClipboardIsHandedOverOnceWhenTheSessionIsDropped) {
  start(U"Chest clear.", std::nullopt);
  field->beforeCopy = [this] { field->copiesNothing = field->pastes() > 0; };
  EXPECT_EQ(run(U"Chest clear, no wheeze."), RichTransferOutcome::pasteUnconfirmed);
  EXPECT_EQ(session->takeKeptClipboard(), kUsersClipboard);
  EXPECT_FALSE(session->takeKeptClipboard());
}

// The controller's formatted write over the same field: its keys through
// the text automation, its clipboard through the desktop program's rich
// text calls and the toolkit's plain text.
class RichFieldKeys final : public TextAutomationSeam {
 public:
  explicit RichFieldKeys(test::FakeRichField& field) : field_(field) {}
  QCoro::Task<std::optional<FocusedTextInfo>> getFocusedTextInfo(std::optional<std::int64_t>,
                                                                 std::optional<std::int64_t>) override {
    return noRead();
  }
  QCoro::Task<Outcome<Unit>> insertText(Text) override { return refused(); }
  QCoro::Task<Outcome<Unit>> moveCaretTo(std::int64_t) override { return refused(); }
  QCoro::Task<Outcome<Unit>> simulateKeyPress(int key, bool ctrl, bool shift, bool alt) override {
    if (alt) return refused();
    field_.press(key, ctrl, shift, 1);
    return pressed();
  }
  QCoro::Task<Outcome<Unit>> simulateKeyPressBatch(int key, int count, bool shift, bool ctrl) override {
    field_.press(key, ctrl, shift, count);
    return pressed();
  }

 private:
  static QCoro::Task<std::optional<FocusedTextInfo>> noRead() { co_return std::nullopt; }
  static QCoro::Task<Outcome<Unit>> refused() { co_return makeFailure<TextAutomationFailure>("No text field"); }
  static QCoro::Task<Outcome<Unit>> pressed() { co_return Outcome<Unit>(Unit{}); }
  test::FakeRichField& field_;
};

class ControllerRichTransferTest : public ::testing::Test {
 protected:
  void SetUp() override {
    field.clipboard = kUsersClipboard;
    for (const char* method : {"beginScratchpadTransfer", "restoreScratchpadEditor", "checkScratchpadTransfer",
                               "endScratchpadTransfer"}) {
      channel.answer(method, true);
    }
    channel.answer("scratchpadTransferTimedOut", false);
    pad.richOutcome = std::nullopt;
    controller.importState().templateText = U"Chest clear.";
  }
  void TearDown() override {
    // Past every step's 10 s bound, so no timer outlives the test.
    for (int k = 0; k < 200; ++k) advance(100ms);
  }
  void advance(std::chrono::milliseconds by) {
    clock.advance(by);
    uiruntime::testing::drainEvents();
  }
  std::optional<RichTransferOutcome> write(const Text& text) {
    auto outcome = std::make_shared<std::optional<RichTransferOutcome>>();
    auto watcher = controller.runFormattedTransfer(text, false).then([outcome](RichTransferOutcome got) {
      *outcome = got;
    });
    for (int step = 0; step < 6000 && !*outcome; ++step) advance(20ms);
    return *outcome;
  }
  // The desktop program's clipboard calls answered from the field; the
  // rest as the channel is scripted.
  ChannelInvoke invoke() {
    return [this](std::string method, uiruntime::ChannelValue arguments)
               -> QCoro::Task<std::optional<uiruntime::MethodResult>> {
      if (method == "writeScratchpadRtf") {
        const uiruntime::ChannelMap* map = arguments.map();
        const auto* bytes = map->find("rtf")->get<std::vector<std::uint8_t>>();
        field.writeClipboard(toText(*map->find("text")->string()), std::string(bytes->begin(), bytes->end()));
        co_return uiruntime::MethodResult::success(true);
      }
      if (method == "readScratchpadRtf") {
        const std::string rtf = field.clipboardRtf.value_or("");
        co_return uiruntime::MethodResult::success(std::vector<std::uint8_t>(rtf.begin(), rtf.end()));
      }
      if (method == "getScratchpadClipboardSequence") {
        if (sequencesAnswered == answeredSequences) co_await unansweredSequence.wait();
        ++sequencesAnswered;
        co_return uiruntime::MethodResult::success(field.sequence);
      }
      std::optional<uiruntime::MethodResult> scripted = co_await channel.invoke()(method, arguments);
      co_return scripted;
    };
  }
  // Copies of the field stop arriving once something was pasted.
  void loseReadBacksAfterThePaste() {
    field.beforeCopy = [this] { field.copiesNothing = field.pastes() > 0; };
  }

  // The clipboard sequence numbers the desktop program answers before it
  // stops answering them (-1: it always answers).
  int answeredSequences = -1;
  int sequencesAnswered = 0;
  test::ManualGate unansweredSequence;
  test::PadCalls calls;
  test::ScriptedPad pad{calls};
  test::ScriptedPadBuffer buffer{calls};
  test::ScriptedPadOverlay overlay{calls};
  test::FakeRichField field{U"Chest clear.", ""};
  test::FakeEngineClock clock;
  DetachedTasks detached;
  test::CapturingLogger logger;
  test::ScriptedScratchpadChannel channel;
  EngineClockScheduler scheduler{clock};
  ScratchpadNativeBridge bridge{invoke(), scheduler, logger};
  ScratchpadController controller{{pad,
                                   buffer,
                                   overlay,
                                   std::make_shared<RichFieldKeys>(field),
                                   clock,
                                   detached,
                                   logger,
                                   {},
                                   {.bridge = [this] { return &bridge; },
                                    .readClipboard = [this]() -> QCoro::Task<std::optional<Text>> {
                                      co_return field.readClipboard();
                                    },
                                    .writeClipboard = [this](Text text) -> QCoro::Task<> {
                                      field.writeClipboard(std::move(text));
                                      co_return;
                                    }}}};
};

TEST_F(ControllerRichTransferTest, AFailedWriteLeavesTheSessionAndTheNextTransferResumesFromTheField) {
  loseReadBacksAfterThePaste();
  EXPECT_EQ(write(U"Chest clear, no wheeze."), RichTransferOutcome::pasteUnconfirmed);
  ASSERT_NE(controller.richTransferSession(), nullptr);
  EXPECT_EQ(controller.richTransferSession()->pendingText(), U"Chest clear, no wheeze.");
  EXPECT_NE(field.clipboard, kUsersClipboard);
  EXPECT_EQ(channel.count("endScratchpadTransfer"), 1);

  field.beforeCopy = nullptr;
  field.copiesNothing = false;
  const int pastes = field.pastes();
  EXPECT_EQ(write(U"Chest clear, no wheeze."), RichTransferOutcome::completed);
  // The same session: the write it had not seen is seen now, not repeated.
  EXPECT_EQ(field.pastes(), pastes);
  EXPECT_EQ(field.text(), U"Chest clear, no wheeze.");
  EXPECT_EQ(field.clipboard, kUsersClipboard);
  // A later Transfer restores the editor against what the field was last
  // seen to hold.
  EXPECT_EQ(write(U"Chest clear, no wheeze. Heart regular."), RichTransferOutcome::completed);
  EXPECT_EQ(field.text(), U"Chest clear, no wheeze. Heart regular.");
  const auto& restores = channel.calls();
  const auto last = std::find_if(restores.rbegin(), restores.rend(),
                                 [](const auto& call) { return call.method == "restoreScratchpadEditor"; });
  ASSERT_NE(last, restores.rend());
  EXPECT_EQ(*last->arguments.map()->find("source")->string(), "Chest clear, no wheeze.");
}

TEST_F(ControllerRichTransferTest, AClipboardTheWriteStillKeepsIsGivenBackWhenTheRichStateIsDropped) {
  loseReadBacksAfterThePaste();
  EXPECT_EQ(write(U"Chest clear, no wheeze."), RichTransferOutcome::pasteUnconfirmed);
  EXPECT_NE(field.clipboard, kUsersClipboard);
  controller.clearRichTextState();
  advance(0ms);
  EXPECT_EQ(controller.richTransferSession(), nullptr);
  EXPECT_EQ(field.clipboard, kUsersClipboard);
  EXPECT_EQ(std::count(field.clipboardWrites.begin(), field.clipboardWrites.end(), kUsersClipboard), 1);
}

// A clipboard sequence number that stops coming ends the write as timed
// out at the step's bound, before anything is typed.
TEST_F(ControllerRichTransferTest, AClipboardSequenceThatStopsComingTimesTheWriteOut) {
  answeredSequences = 1;
  EXPECT_EQ(write(U"Chest clear, no wheeze."), RichTransferOutcome::timedOut);
  EXPECT_EQ(field.text(), U"Chest clear.");
  EXPECT_EQ(field.pastes(), 0);
  EXPECT_EQ(channel.count("endScratchpadTransfer"), 1);
  unansweredSequence.open();
}

// Not even the first number comes: past the bound the session goes by an
// emptied clipboard instead, and the write completes.
TEST_F(ControllerRichTransferTest, AClipboardSequenceThatNeverComesLeavesTheWriteToAnEmptiedClipboard) {
  answeredSequences = 0;
  EXPECT_EQ(write(U"Chest clear, no wheeze."), RichTransferOutcome::completed);
  EXPECT_EQ(field.text(), U"Chest clear, no wheeze.");
  EXPECT_EQ(sequencesAnswered, 0);
  unansweredSequence.open();
}

TEST_F(ControllerRichTransferTest, ABrokenGuardInterruptsTheWriteBeforeItTouchesTheField) {
  channel.script("checkScratchpadTransfer", {{uiruntime::MethodResult::success(false)}, nullptr});
  EXPECT_EQ(write(U"Chest clear, no wheeze."), RichTransferOutcome::interrupted);
  EXPECT_TRUE(controller.richTransferInterrupted());
  EXPECT_EQ(field.text(), U"Chest clear.");
  EXPECT_EQ(field.pastes(), 0);
  EXPECT_EQ(channel.count("endScratchpadTransfer"), 1);
}

}  // namespace
}  // namespace app
