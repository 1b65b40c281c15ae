/*
 * Drives TextAutomation over datasources whose answers the tests choose, and checks what each
 * operation returns, what it logs and what it asks of its datasource. An operation such as
 * insertText yields a task; calling the task and passing it to runNow gives an Outcome, which
 * failureOf reduces to a message or an empty string. ScriptedDatasource returns set answers or
 * throws, and keeps the names of its calls. Two batch tests use LocalTextDatasource over a fake
 * host and field instead, so that the text left in the field can be measured. The logging recorder
 * has to exist before the automation that takes its service.
 */
#include "app/injection/automation/text_automation.h"

#include <array>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/injection/automation/text_automation_instances.h"
#include "app/injection/automation/text_errors.h"
#include "app/injection/datasources/local_text_datasource.h"
#include "app/tests/core/fakes/recording_sink.h"
#include "app/tests/injection/fakes/fake_ui_automation_host.h"
#include "app/tests/injection/fakes/task_runs.h"

namespace app {
namespace {

using test::FakeField;
using test::FakeUiAutomationHost;
using test::runNow;

// A datasource that answers every call with `answer` (or throws `error`)
// and records the calls by name.
class ScriptedDatasource final : public TextDatasource {
 public:
  // The name comes back from typeName; the log test expects the default one in the line "Using
  // datasource: ScriptedDatasource".
  explicit ScriptedDatasource(std::string name = "ScriptedDatasource") : name_(std::move(name)) {}

  std::string_view typeName() const override { return name_; }

  // False also stands for "nothing there": the calls with an optional reply then return none, and
  // setSelectionByText returns a result with selected set to false.
  bool answer = true;
  // Thrown inside the coroutine body, so it reaches the caller through the awaited task and not
  // from the plain call.
  std::exception_ptr error;
  // Key presses answer true this many times, then false.
  std::optional<int> pressesBeforeFalse;
  // Batches: none (KeyBatchUnsupported), else answered with batchAnswer.
  bool batches = true;
  // Combined with answer by a logical and, so either one being false makes the batch false. It has
  // no effect while batches is false, because the throw comes first.
  bool batchAnswer = true;
  // Names in call order, without arguments. A refused batch is in the list too, which the expected
  // counts in KeyBatches include.
  std::vector<std::string> calls;

  // The arguments are dropped here, so a test with this datasource can check that a call happened
  // but not what was passed.
  QCoro::Task<bool> simulateKeyPress(int, bool, bool, bool) override { return press(this); }
  QCoro::Task<bool> simulateKeyPressBatch(int, int, bool, bool, bool) override { return batch(this); }
  QCoro::Task<bool> setTabInterceptActive(bool) override { return boolCall(this, "setTabInterceptActive"); }
  QCoro::Task<bool> setMacroMode(bool) override { return boolCall(this, "setMacroMode"); }
  QCoro::Task<bool> tabNavigate(bool) override { return boolCall(this, "tabNavigate"); }
  QCoro::Task<std::optional<FocusedTextInfo>> getFocusedTextInfo(std::optional<std::int64_t>,
                                                                 std::optional<std::int64_t>, bool) override {
    return info(this, "getFocusedTextInfo");
  }
  QCoro::Task<bool> setSelection(std::int64_t, std::int64_t, std::optional<Text>) override {
    return boolCall(this, "setSelection");
  }
  QCoro::Task<SelectionByTextResult> setSelectionByText(SelectionByTextQuery) override { return byText(this); }
  QCoro::Task<std::optional<FocusedTextInfo>> selectNearestPlaceholder(bool, int, int, int) override {
    return info(this, "selectNearestPlaceholder");
  }
  QCoro::Task<std::optional<FocusedSelectionInfo>> getFocusedSelectionInfo() override { return selection(this); }
  QCoro::Task<bool> replaceSelection(Text) override { return boolCall(this, "replaceSelection"); }
  QCoro::Task<std::optional<FocusedTextRead>> readFocusedSnapshot(FocusedTextReadRequest) override {
    return snapshot(this);
  }
  QCoro::Task<bool> moveCaretTo(std::int64_t) override { return boolCall(this, "moveCaretTo"); }
  QCoro::Task<bool> collapseSelectionToEnd() override { return boolCall(this, "collapseSelectionToEnd"); }
  QCoro::Task<bool> applyShortPunctuationKeys(Text) override { return boolCall(this, "applyShortPunctuationKeys"); }
  QCoro::Task<bool> saveFocusedWindow() override { return boolCall(this, "saveFocusedWindow"); }
  QCoro::Task<bool> restoreFocusedWindow() override { return boolCall(this, "restoreFocusedWindow"); }
  QCoro::Task<bool> insertText(Text) override { return boolCall(this, "insertText"); }
  QCoro::Task<bool> setDareduzivMode(bool, bool, bool, bool, std::optional<int>) override {
    return boolCall(this, "setDareduzivMode");
  }
  QCoro::Task<std::optional<FormatAttributes>> getSelectionFormatAttributes() override { return format(this); }
  QCoro::Task<bool> sendKeys(Text) override { return boolCall(this, "sendKeys"); }

 private:
  // Records before it throws, so a call that ends in an exception still leaves its name in the
  // list.
  void enter(const char* call) {
    calls.emplace_back(call);
    if (error) std::rethrow_exception(error);
  }
  // The coroutine keeps the bare pointer to the call name, which stays valid because the callers
  // pass string literals. The datasource pointer does not keep its object alive, so the owner has
  // to outlast the task.
  static QCoro::Task<bool> boolCall(ScriptedDatasource* self, const char* call) {
    self->enter(call);
    co_return self->answer;
  }
  static QCoro::Task<bool> press(ScriptedDatasource* self) {
    self->enter("simulateKeyPress");
    // Without a set number, a press follows answer like the other calls.
    if (!self->pressesBeforeFalse) co_return self->answer;
    // Compares the old value, then lowers it. Starting from 1, the first press sees 1 and answers
    // true, the second sees 0 and answers false, and later ones stay false as the number goes
    // below zero.
    co_return (*self->pressesBeforeFalse)-- > 0;
  }
  static QCoro::Task<bool> batch(ScriptedDatasource* self) {
    self->enter("simulateKeyPressBatch");
    // A refusal is an exception and not false: false means the batch ran and failed, while this
    // exception lets the automation press key by key.
    if (!self->batches) throw KeyBatchUnsupported("no batches");
    co_return self->answer && self->batchAnswer;
  }
  static QCoro::Task<std::optional<FocusedTextInfo>> info(ScriptedDatasource* self, const char* call) {
    self->enter(call);
    if (!self->answer) co_return std::nullopt;
    // The text holds the word "private" so that the log test can search for it after a read.
    co_return FocusedTextInfo({.text = U"private words", .caret = 3});
  }
  static QCoro::Task<SelectionByTextResult> byText(ScriptedDatasource* self) {
    self->enter("setSelectionByText");
    // There is no empty reply here: a miss is a result whose selected is false.
    co_return SelectionByTextResult({.selected = self->answer});
  }
  static QCoro::Task<std::optional<FocusedSelectionInfo>> selection(ScriptedDatasource* self) {
    self->enter("getFocusedSelectionInfo");
    if (!self->answer) co_return std::nullopt;
    co_return FocusedSelectionInfo({.selectedText = U"private"});
  }
  static QCoro::Task<std::optional<FocusedTextRead>> snapshot(ScriptedDatasource* self) {
    self->enter("readFocusedSnapshot");
    if (!self->answer) co_return std::nullopt;
    co_return FocusedTextRead({.capability = FocusedTextCapabilityMode::textPattern});
  }
  static QCoro::Task<std::optional<FormatAttributes>> format(ScriptedDatasource* self) {
    self->enter("getSelectionFormatAttributes");
    // None whatever answer says, so setting error is the way to make this call fail.
    co_return std::nullopt;
  }

  std::string name_;
};

class TextAutomationTest : public ::testing::Test {
 protected:
  // Keeps the lines of one level from the "TextAutomation" logger, so records of other loggers
  // cannot disturb an exact comparison.
  std::vector<std::string> messages(LogLevel level) {
    std::vector<std::string> out;
    for (const auto& record : logs.records()) {
      if (record.level == level && record.loggerName == "TextAutomation") out.push_back(record.message);
    }
    return out;
  }
  // Searches the records of all levels and loggers, unlike messages, since leaked text would
  // matter wherever it was logged.
  bool anyLogContains(const std::string& text) {
    for (const auto& record : logs.records()) {
      if (record.message.find(text) != std::string::npos) return true;
    }
    return false;
  }

  // Members are initialized in declaration order, and automation takes logs.service in its
  // initializer, so logs has to stay above it.
  test::RecordedLogging logs;
  std::shared_ptr<ScriptedDatasource> datasource = std::make_shared<ScriptedDatasource>();
  // The provider reads the datasource member when it is called, so a test that replaced the
  // pointer would be followed by the same automation.
  TextAutomation automation{[this] { return std::static_pointer_cast<TextDatasource>(datasource); }, logs.service};
};

// The message of a task's failure; empty when it succeeded.
template <class T>
std::string failureOf(const TextTask<T>& task) {
  // Calls the task, so each use of failureOf runs the operation once against the datasource.
  const Outcome<T> outcome = runNow(task());
  return outcome.ok() ? std::string() : toUtf8(outcome.failure().message());
}

// For these operations a false reply becomes a failure. The message joins the operation's line
// with the reason, as in "Failed to move caret" plus ": Exception: Move caret returned false",
// while the severe log line has the first part alone.
TEST_F(TextAutomationTest, AFalseReplyFailsTheOperationsThatPromiseAnEffect) {
  struct Case {
    const char* name;
    // The automation is a parameter, so the rows can be built before answer is switched to false;
    // nothing runs until the loop calls them.
    std::function<std::string(const TextAutomation&)> run;
    std::string failure;
    std::string errorLine;
  };
  const std::array cases{
      Case{"key press", [](const TextAutomation& a) { return failureOf(a.simulateKeyPress(8)); },
           "Failed to simulate key press: Exception: Simulate key press returned false",
           "Failed to simulate key press"},
      Case{"macro mode", [](const TextAutomation& a) { return failureOf(a.setMacroMode(true)); },
           "Failed to set macro mode: Exception: Set macro mode returned false", "Failed to set macro mode"},
      Case{"selection", [](const TextAutomation& a) { return failureOf(a.setSelection(1, 2)); },
           "Failed to set selection: Exception: Set selection returned false", "Failed to set selection"},
      Case{"replace", [](const TextAutomation& a) { return failureOf(a.replaceSelection(U"x")); },
           "Failed to replace selection: Exception: Replace selection returned false",
           "Failed to replace selection"},
      Case{"caret", [](const TextAutomation& a) { return failureOf(a.moveCaretTo(4)); },
           "Failed to move caret: Exception: Move caret returned false", "Failed to move caret"},
      Case{"collapse", [](const TextAutomation& a) { return failureOf(a.collapseSelectionToEnd()); },
           "Failed to collapse selection to end: Exception: Collapse selection to end returned false",
           "Failed to collapse selection to end"},
      Case{"punctuation", [](const TextAutomation& a) { return failureOf(a.applyShortPunctuationKeys(U".")); },
           "Failed applyShortPunctuationKeys: Exception: applyShortPunctuationKeys returned false",
           "Failed applyShortPunctuationKeys"},
      Case{"insert", [](const TextAutomation& a) { return failureOf(a.insertText(U"x")); },
           "Failed to insert text: Exception: Insert text returned false", "Failed to insert text"},
      Case{"dictation mode", [](const TextAutomation& a) { return failureOf(a.setDareduzivMode(true)); },
           "Failed to set dictation mode: Exception: Set dictation mode returned false",
           "Failed to set dictation mode"},
      Case{"send keys", [](const TextAutomation& a) { return failureOf(a.sendKeys(U"x")); },
           "Failed to send keys: Exception: Send keys returned false", "Failed to send keys"},
  };
  datasource->answer = false;
  for (const auto& c : cases) {
    // Without this the severe lines would pile up, and the second row would compare two lines with
    // its one.
    logs.records().clear();
    EXPECT_EQ(c.run(automation), c.failure) << c.name;
    // Comparing the whole list also shows that the failure is logged once, not at several levels
    // of the call.
    EXPECT_EQ(messages(LogLevel::severe), std::vector<std::string>{c.errorLine}) << c.name;
  }
}

// The counterpart of the test above: with the same false answer these operations succeed. Where
// the reply carries meaning, false or none is handed to the caller as the value.
TEST_F(TextAutomationTest, RepliesThatAreNoFailure) {
  datasource->answer = false;
  // The first pair of parentheses builds the task and the second runs it. Just the success is
  // checked, as this operation's false reply is not passed on as a failure.
  EXPECT_TRUE(runNow(automation.setTabInterceptActive(true)()).ok());
  const auto tab = runNow(automation.tabNavigate(true)());
  ASSERT_TRUE(tab.ok());
  EXPECT_FALSE(tab.value());
  const auto saved = runNow(automation.saveFocusedWindow()());
  ASSERT_TRUE(saved.ok());
  EXPECT_FALSE(saved.value());
  const auto read = runNow(automation.getFocusedTextInfo()());
  ASSERT_TRUE(read.ok());
  EXPECT_FALSE(read.value().has_value()) << "nothing readable is none, not a failure";
  const auto byText = runNow(automation.setSelectionByText({.text = U"abc"})());
  ASSERT_TRUE(byText.ok());
  // The failed search is reported inside the result, so a caller has to look at selected and not
  // just at ok().
  EXPECT_FALSE(byText.value()->selected);
  EXPECT_TRUE(messages(LogLevel::severe).empty());
}

// A thrown runtime_error gives its own text after the operation's prefix, without the "Exception:
// " that the false replies carry.
TEST_F(TextAutomationTest, ThrownErrorsBecomeFailuresWithTheirMappersLine) {
  datasource->error = std::make_exception_ptr(std::runtime_error("bridge gone"));
  EXPECT_EQ(failureOf(automation.getFocusedTextInfo()), "Failed to get focused text: bridge gone");
  EXPECT_EQ(failureOf(automation.readFocusedSnapshot(targetWindowRequest(1, 2))),
            "Failed to read focused snapshot: bridge gone");
  EXPECT_EQ(failureOf(automation.getSelectionFormatAttributes()), "Failed to read format attributes: bridge gone");
  // The three failures above have left records; the exact comparisons below need those of the next
  // call alone.
  logs.records().clear();
  // The failure and its log line differ in wording here ("tab intercept" and "tab intercept
  // active"), and the line is a warning instead of a severe one. Changing one text does not change
  // the other.
  EXPECT_EQ(failureOf(automation.setTabInterceptActive(true)), "Failed to set tab intercept: bridge gone");
  EXPECT_EQ(messages(LogLevel::warning), std::vector<std::string>{"Failed to set tab intercept active: bridge gone"});
  EXPECT_TRUE(messages(LogLevel::severe).empty());
}

// A task is a description that can be run again: building it touches no datasource, and two runs
// of one object give two insertText calls.
TEST_F(TextAutomationTest, ATaskDoesNothingUntilCalledAndRepeatsOnEveryCall) {
  const TextTask<Unit> insert = automation.insertText(U"abc");
  EXPECT_TRUE(datasource->calls.empty());
  EXPECT_TRUE(runNow(insert()).ok());
  EXPECT_TRUE(runNow(insert()).ok());
  EXPECT_EQ(datasource->calls, (std::vector<std::string>{"insertText", "insertText"}));
}

// Text typed or read by the user must not reach the logs. Both directions are covered, since the
// inserts and searches send the word "private" and the reads return it.
TEST_F(TextAutomationTest, LogLinesCarryLengthsNeverText) {
  runNow(automation.insertText(U"private words")());
  runNow(automation.getFocusedTextInfo()());
  runNow(automation.setSelectionByText({.text = U"private"})());
  runNow(automation.getFocusedSelectionInfo()());
  const auto debug = messages(LogLevel::fine);
  // "private words" has 13 characters with its space, and "private" has 7.
  EXPECT_NE(std::find(debug.begin(), debug.end(), "Inserting text (13 chars)"), debug.end());
  EXPECT_NE(std::find(debug.begin(), debug.end(), "Setting selection by text: 7 chars"), debug.end());
  EXPECT_NE(std::find(debug.begin(), debug.end(), "Using datasource: ScriptedDatasource"), debug.end());
  // Runs after all four operations, so their replies are covered as well as their arguments.
  EXPECT_FALSE(anyLogContains("private"));
  // A request can be logged through toString, so its anchor too has to appear as a length and a
  // start, here 7 characters from 4.
  const std::string request =
      targetWindowRequest(1, 2, {.anchorText = Text(U"private"), .anchorLedgerStart = 4}).toString();
  EXPECT_NE(request.find("anchor: 7 chars@4"), std::string::npos) << request;
  EXPECT_EQ(request.find("private"), std::string::npos) << request;
}

// A batch is first tried as one call. Just the KeyBatchUnsupported refusal leads to single
// presses; a batch that answered false may have pressed some keys, and pressing again would repeat
// them.
TEST_F(TextAutomationTest, KeyBatches) {
  struct Case {
    const char* name;
    int count;
    bool batches;
    std::optional<int> pressesBeforeFalse;
    std::string failure;
    // Counts the batch attempt along with the presses: three presses without batch support make 1
    // + 3 = 4 calls.
    std::size_t calls;
    bool batchAnswer = true;
  };
  // The step in the fallback message is the index of the failing press from zero, which equals the
  // presses that worked. With one good press out of three it reads 1/3, after three calls: the
  // refused batch, the good press and the failed one. Counts of zero and below succeed without
  // reaching the datasource.
  const std::array cases{
      Case{"nothing to press", 0, true, std::nullopt, "", 0},
      Case{"a negative count", -3, true, std::nullopt, "", 0},
      Case{"one batch call", 3, true, std::nullopt, "", 1},
      Case{"press by press", 3, false, std::nullopt, "", 4},
      Case{"a batch that failed is not pressed again", 3, true, std::nullopt,
           "Failed to simulate key press batch: Exception: Simulate key press batch returned false", 1, false},
      Case{"the second press fails", 3, false, 1,
           "Failed to simulate key press batch: Exception: Per-press fallback failed at step 1/3 for vk=8", 3},
      Case{"the first press fails", 2, false, 0,
           "Failed to simulate key press batch: Exception: Per-press fallback failed at step 0/2 for vk=8", 2},
  };
  for (const auto& c : cases) {
    datasource->calls.clear();
    datasource->batches = c.batches;
    datasource->batchAnswer = c.batchAnswer;
    // Has to be set for each row, because the presses count it down.
    datasource->pressesBeforeFalse = c.pressesBeforeFalse;
    EXPECT_EQ(failureOf(automation.simulateKeyPressBatch(8, c.count, false)), c.failure) << c.name;
    EXPECT_EQ(datasource->calls.size(), c.calls) << c.name;
  }
}

// The per-press fallback must keep the datasource it began with. Asking the provider before each
// press would send the second and third Backspace to the field that has just taken the focus.
TEST(TextAutomationBatchTest, ATargetChangeMidBatchDoesNotPressInTheOtherField) {
  test::RecordedLogging logs;
  FakeField first(U"alpha");
  FakeField second(U"bravo");
  FakeUiAutomationHost firstHost(first);
  FakeUiAutomationHost secondHost(second);
  // The batch has to be refused, or there would be no separate presses between which the target
  // could change.
  firstHost.batchUnsupported = true;
  auto firstTarget = std::make_shared<LocalTextDatasource>(firstHost.invoke());
  auto secondTarget = std::make_shared<LocalTextDatasource>(secondHost.invoke());
  // The provider below captures this variable by reference, so assigning to it is what moves the
  // target.
  std::shared_ptr<TextDatasource> current = firstTarget;
  // The focus moves to the other field while the first press lands.
  firstHost.fail("simulateKeyPress", {.after = [&](FakeField&) { current = secondTarget; }});
  const TextAutomation automation([&] { return current; }, logs.service);

  ASSERT_EQ(failureOf(automation.simulateKeyPressBatch(0x08, 3, false)), "");
  // Three Backspaces take "pha" from "alpha", so all of them went to the first field.
  EXPECT_EQ(first.utf8(), "al");
  EXPECT_EQ(second.utf8(), "bravo") << "no press of the batch reached the field that took the focus";
  EXPECT_TRUE(secondHost.calls.empty());
}

// Backspace batches into the desktop program's field: every key of a batch
// longer than one call's limit is pressed, and a batch that failed part-way
// is a failure whose presses are not made again one by one.
TEST(TextAutomationBatchTest, ABackspaceBatchDeletesExactlyWhatItAsksOrFails) {
  struct Case {
    const char* name;
    int count;
    // Presses that land before the failure, counted over the whole batch and not per call: 260 of
    // 300 lets the first call pass and stops the second.
    std::optional<int> failsAfter;
    std::string failure;
    std::size_t left;
    int batchCalls;
  };
  // The field starts with 400 characters, so what is left gives the presses made: 400 - 120 = 280,
  // 400 - 300 = 100, 400 - 2 = 398 and 400 - 260 = 140.
  const std::array cases{
      Case{"within one call", 120, std::nullopt, "", 280, 1},
      Case{"past one call's limit", 300, std::nullopt, "", 100, 2},
      Case{"failed part-way", 5, 2,
           "Failed to simulate key press batch: Exception: Simulate key press batch returned false", 398, 1},
      Case{"failed in the second call", 300, 260,
           "Failed to simulate key press batch: Exception: Simulate key press batch returned false", 140, 2},
  };
  for (const Case& c : cases) {
    // Field, host and logs are new for each row, since the row shortens the text and the host
    // counts its batch calls.
    test::RecordedLogging logs;
    // Longer than the largest batch, so a surplus press would show; on an emptied field it would
    // go unseen.
    FakeField field(std::u32string(400, U'x'));
    FakeUiAutomationHost host(field);
    host.batchFailsAfter = c.failsAfter;
    // The lambda owns the datasource, so it lives as long as the automation's provider.
    const TextAutomation automation(
        [target = std::make_shared<LocalTextDatasource>(host.invoke())] { return target; }, logs.service);
    EXPECT_EQ(failureOf(automation.simulateKeyPressBatch(0x08, c.count, false)), c.failure) << c.name;
    EXPECT_EQ(field.text().size(), c.left) << c.name;
    EXPECT_EQ(host.batchCalls, c.batchCalls) << c.name;
    // Holds for the failed rows too: the keys that already landed are not pressed a second time.
    EXPECT_TRUE(host.callsOf("simulateKeyPress").empty()) << c.name;
  }
}

// Compares the three ways to build an automation: one that chooses its target by a flag, one bound
// to the pad and one bound to the given target.
TEST(TextAutomationInstancesTest, TheTargetFollowingInstanceAsksEveryCall) {
  test::RecordedLogging logs;
  auto pad = std::make_shared<ScriptedDatasource>("PadBuffer");
  auto target = std::make_shared<ScriptedDatasource>("Target");
  bool padIsTarget = true;
  const TextAutomation following = targetFollowingTextAutomation([&] { return padIsTarget; }, pad,
                                                                 [&] { return target; }, logs.service);
  const TextAutomation padBound = padBoundTextAutomation(pad, logs.service);
  const TextAutomation appWide = appWideTextAutomation(target, logs.service);
  // Built while the pad is the target and run twice. The second run goes to the other target, so
  // the choice is made when the task runs and not when it is built.
  const TextTask<Unit> insert = following.insertText(U"x");
  runNow(insert());
  padIsTarget = false;
  runNow(insert());
  // The flag is false by now, yet this insert goes to the pad, because the pad-bound instance does
  // not ask it.
  runNow(padBound.insertText(U"y")());
  runNow(appWide.moveCaretTo(1)());
  // One insert comes from the first run of the following instance, the other from the pad-bound
  // one.
  EXPECT_EQ(pad->calls, (std::vector<std::string>{"insertText", "insertText"}));
  EXPECT_EQ(target->calls, (std::vector<std::string>{"insertText", "moveCaretTo"}));
}

// A provider may return null. The operation then ends as an ordinary failure with its usual prefix
// instead of dereferencing the pointer.
TEST(TextAutomationProviderTest, NoDatasourceIsAFailure) {
  test::RecordedLogging logs;
  const TextAutomation automation([] { return std::shared_ptr<TextDatasource>(); }, logs.service);
  EXPECT_EQ(failureOf(automation.moveCaretTo(1)), "Failed to move caret: No text datasource");
}

}  // namespace
}  // namespace app
