// The channel's frame: dispatch by name, the teardown answer, the argument
// readers every method uses, and the thread calls run on.
#include <gtest/gtest.h>

#include <QCoreApplication>

#include "runner/tests/text_automation/fakes/automation_fixture.h"
#include "runner/text_automation/automation_thread.h"
#include "runner/text_automation/channel_arguments.h"
#include "runner/text_automation/ui_automation_handler.h"
#include "uiruntime/channel/method_channel.h"
#include "uiruntime/tests/support/event_wait.h"

#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>

namespace runner::text_automation {
namespace {

using testing::AutomationFixture;
using uiruntime::ChannelMap;
using uiruntime::ChannelValue;
using uiruntime::MethodResult;

TEST(AutomationDispatch, UnknownNameIsNotImplementedAndStillLogged) {
  // The call's line is a line of the log itself, not of its debug trace.
  AutomationFixture fixture(false);
  EXPECT_TRUE(fixture.call("noSuchMethod").isNotImplemented());
  EXPECT_TRUE(fixture.captured.contains("[UIAutomation] Method called: noSuchMethod"));
  // Names are compared whole and case-sensitively.
  EXPECT_TRUE(fixture.call("InsertText", ChannelMap{{"text", "x"}}).isNotImplemented());
}

TEST(AutomationDispatch, WritingMethodsAnswerTeardownBeforeTheirArguments) {
  AutomationFixture fixture;
  fixture.teardown_active = true;
  for (const char* method : {"insertText", "applyShortPunctuationKeys", "replaceSelection"}) {
    SCOPED_TRACE(method);
    EXPECT_EQ(fixture.call(method, ChannelValue(12)), MethodResult::error("teardown", "Main window is tearing down"));
  }
  // The dropped text writes are in the log; the punctuation keys are not.
  EXPECT_TRUE(fixture.captured.contains("[UIAutomation] insertText: dropping — main window tearing down"));
  EXPECT_TRUE(fixture.captured.contains("[UIAutomation] replaceSelection: dropping — main window tearing down"));
  EXPECT_FALSE(fixture.captured.contains("applyShortPunctuationKeys: dropping"));
}

TEST(AutomationDispatch, TableHoldsEveryNameOnceInOrder) {
  std::set<std::string_view> seen(kAutomationMethodNames.begin(), kAutomationMethodNames.end());
  EXPECT_EQ(seen.size(), kAutomationMethodNames.size());
  EXPECT_EQ(MethodTable::indexOf("readScratchpadText"), 0u);
  EXPECT_EQ(MethodTable::indexOf("getFocusedTextInfo"), 17u);
  EXPECT_EQ(MethodTable::indexOf("collectForegroundAppSamples"), 47u);
}

TEST(AutomationDispatch, ScratchpadMethodsReachTheServiceWithTheirArguments) {
  AutomationFixture fixture;
  fixture.seams.scratchpad.answer("getScratchpadClipboardSequence", MethodResult::success(std::int64_t{7}));
  EXPECT_EQ(fixture.call("getScratchpadClipboardSequence"), MethodResult::success(std::int64_t{7}));
  fixture.seams.scratchpad.answer("restoreScratchpadEditor", MethodResult::success(true));
  EXPECT_EQ(fixture.call("restoreScratchpadEditor", ChannelMap{{"source", "hotkey"}}), MethodResult::success(true));
  EXPECT_EQ(fixture.seams.scratchpad.last_source, "hotkey");
  fixture.call("writeScratchpadRtf", ChannelMap{{"rtf", std::vector<std::uint8_t>{1, 2}}, {"text", std::int32_t{3}}});
  EXPECT_EQ(fixture.seams.scratchpad.last_rtf, (std::vector<std::uint8_t>{1, 2}));
  EXPECT_EQ(fixture.seams.scratchpad.last_text, "");
}

struct TextCase {
  const char* name;
  ChannelValue argument;
  TextRule rule;
  std::optional<std::string> text;
  const char* error;
};

TEST(AutomationArguments, RequiredTextAnswersInTheTablesForm) {
  const TextCase cases[] = {
      {"no map", ChannelValue(), TextRule::String, {}, "Expected map argument"},
      {"missing", ChannelMap{}, TextRule::String, {}, "Missing 'text' argument"},
      {"wrong kind", ChannelMap{{"text", std::int32_t{1}}}, TextRule::String, {}, "'text' must be a string"},
      {"empty string", ChannelMap{{"text", ""}}, TextRule::String, std::string(), nullptr},
      {"empty, non-empty rule", ChannelMap{{"text", ""}}, TextRule::NonEmptyString, {},
       "'text' must be a non-empty string"},
      {"wrong kind, non-empty rule", ChannelMap{{"text", true}}, TextRule::NonEmptyString, {},
       "'text' must be a non-empty string"},
      {"text", ChannelMap{{"text", "a b"}}, TextRule::NonEmptyString, std::string("a b"), nullptr},
  };
  for (const TextCase& row : cases) {
    SCOPED_TRACE(row.name);
    const auto map = RequireMap(row.argument);
    if (const MethodResult* error = ArgumentError(map)) {
      EXPECT_EQ(*error, MethodResult::error("INVALID_ARGS", row.error));
      continue;
    }
    const auto text = RequireText(std::get<const ChannelMap*>(map), row.rule);
    if (row.text) {
      ASSERT_EQ(ArgumentError(text), nullptr);
      EXPECT_EQ(std::get<std::string>(text), *row.text);
    } else {
      ASSERT_NE(ArgumentError(text), nullptr);
      EXPECT_EQ(*ArgumentError(text), MethodResult::error("INVALID_ARGS", row.error));
    }
  }
}

TEST(AutomationArguments, NumbersFlagsAndStringsReadByKind) {
  const ChannelMap map{{"i32", std::int32_t{-5}},
                       {"i64", std::int64_t{0x100000007}},
                       {"neg64", std::int64_t{-2}},
                       {"dbl", 3.0},
                       {"yes", true},
                       {"no", false},
                       {"str", "s"}};
  EXPECT_EQ(ReadWindowInt(&map, "i32", 9), -5);
  EXPECT_EQ(ReadWindowInt(&map, "i64", 9), 7);
  EXPECT_EQ(ReadWindowInt(&map, "neg64", 9), -2);
  EXPECT_EQ(ReadWindowInt(&map, "dbl", 9), 9);
  EXPECT_EQ(ReadWindowInt(&map, "absent", 9), 9);
  EXPECT_EQ(ReadInt32Only(&map, "i64", -1), -1);
  EXPECT_EQ(ReadInt32Only(&map, "i32", -1), -5);
  EXPECT_TRUE(ReadFlag(&map, "yes"));
  EXPECT_FALSE(ReadFlag(&map, "str"));
  EXPECT_FALSE(ReadFlag(&map, "absent"));
  EXPECT_TRUE(ReadForwardFlag(nullptr));
  const ChannelMap backward{{"forward", false}};
  const ChannelMap odd{{"forward", std::int32_t{0}}};
  EXPECT_FALSE(ReadForwardFlag(&backward));
  EXPECT_TRUE(ReadForwardFlag(&odd));
  EXPECT_EQ(ReadOptionalString(&map, "i32"), "");
  EXPECT_EQ(ReadPresentString(&map, "absent"), std::nullopt);
  EXPECT_EQ(ReadPresentString(&map, "str"), "s");
  EXPECT_EQ(*ArgumentError(RequireInt32(&map, "i64", "Missing 'position' argument")),
            MethodResult::error("INVALID_ARGS", "'i64' must be a 32-bit integer"));
  EXPECT_EQ(*ArgumentError(RequireBool(&map, "absent", "Missing 'active' argument")),
            MethodResult::error("INVALID_ARGS", "Missing 'active' argument"));
  EXPECT_EQ(ReadStringListArgument(ChannelMap{}), std::vector<std::string>{});
}

TEST(AutomationThreadTest, CallsRunOffTheGuiThreadInArrivalOrderAndAnswerThere) {
  AutomationFixture fixture;
  auto context = std::shared_ptr<AutomationContext>(&fixture.context, [](AutomationContext*) {});
  MethodTable table;
  std::vector<int> order;
  const std::thread::id gui = std::this_thread::get_id();
  std::atomic<bool> off_gui{true};
  table.add("sendKeys", [&](AutomationContext&, const ChannelValue& argument) {
    if (std::this_thread::get_id() == gui) off_gui = false;
    order.push_back(*argument.get<std::int32_t>());
    return MethodResult::success(true);
  });
  auto thread = std::make_shared<AutomationThread>(std::make_shared<PlainEventSource>());
  UiAutomationHandler handler(context, std::move(table), thread);
  uiruntime::Messenger messenger;
  uiruntime::MethodChannel host(messenger, uiruntime::MessengerSide::Host, "com.ovelin/ui_automation");
  host.setMethodCallHandler(handler.methodHandler());
  uiruntime::MethodChannel module(messenger, uiruntime::MessengerSide::Engine, "com.ovelin/ui_automation");
  std::vector<QCoro::Task<std::optional<MethodResult>>> calls;
  for (int i = 0; i < 5; ++i) calls.push_back(module.invoke("sendKeys", ChannelValue(i)));
  std::vector<std::optional<MethodResult>> answers;
  for (auto& call : calls) answers.push_back(uiruntime::testing::awaitTask(std::move(call)).value_or(std::nullopt));
  for (auto& answer : answers) EXPECT_EQ(answer, MethodResult::success(true));
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4}));
  EXPECT_TRUE(off_gui);
  handler.shutdown();
}

// Counts the thread's waits; each lasts until the thread is woken.
class CountedEventSource final : public ThreadEventSource {
 public:
  void wait() override {
    waits_.fetch_add(1);
    plain_.wait();
  }
  void wake() override { plain_.wake(); }
  int waits() const { return waits_.load(); }

 private:
  PlainEventSource plain_;
  std::atomic<int> waits_{0};
};

TEST(AutomationThreadTest, AnIdleThreadSleepsUntilAJobOrTheStopWakesIt) {
  auto events = std::make_shared<CountedEventSource>();
  AutomationThread thread(events);
  thread.start();
  ASSERT_TRUE(uiruntime::testing::waitUntil([&] { return events->waits() == 1; }));
  std::atomic<bool> ran{false};
  thread.post([&] { ran = true; });
  ASSERT_TRUE(uiruntime::testing::waitUntil([&] { return ran.load() && events->waits() == 2; }));
  EXPECT_TRUE(thread.stop());
  // Once before the job and once after it: no wait ended by itself.
  EXPECT_EQ(events->waits(), 2);
}

// A latch the test opens; shared, since a thread left busy at teardown may
// still hold it after the test is over.
struct Latch {
  std::mutex mutex;
  std::condition_variable changed;
  bool entered = false;
  bool open = false;
  void enterAndWait() {
    std::unique_lock lock(mutex);
    entered = true;
    changed.notify_all();
    changed.wait(lock, [this] { return open; });
  }
  bool waitEntered() {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, std::chrono::seconds(30), [this] { return entered; });
  }
  void release() {
    std::lock_guard lock(mutex);
    open = true;
    changed.notify_all();
  }
};

// The call came back, without an answer.
const std::optional<std::optional<MethodResult>> kNoAnswer(std::in_place, std::nullopt);

TEST(AutomationThreadTest, TeardownIsBoundedAndCallsNotAnsweredGetNoAnswer) {
  AutomationFixture fixture;
  auto context = std::shared_ptr<AutomationContext>(&fixture.context, [](AutomationContext*) {});
  auto latch = std::make_shared<Latch>();
  auto later_ran = std::make_shared<std::atomic<bool>>(false);
  MethodTable table;
  table.add("sendKeys", [latch](AutomationContext&, const ChannelValue&) {
    latch->enterAndWait();
    return MethodResult::success(true);
  });
  table.add("insertText", [later_ran](AutomationContext&, const ChannelValue&) {
    *later_ran = true;
    return MethodResult::success(true);
  });
  auto thread = std::make_shared<AutomationThread>(std::make_shared<PlainEventSource>());
  UiAutomationHandler handler(context, std::move(table), thread);
  uiruntime::Messenger messenger;
  uiruntime::MethodChannel host(messenger, uiruntime::MessengerSide::Host, "com.ovelin/ui_automation");
  host.setMethodCallHandler(handler.methodHandler());
  uiruntime::MethodChannel module(messenger, uiruntime::MessengerSide::Engine, "com.ovelin/ui_automation");
  auto busy = module.invoke("sendKeys");
  auto queued = module.invoke("insertText", ChannelMap{{"text", "x"}});
  uiruntime::testing::drainEvents();
  ASSERT_TRUE(latch->waitEntered());
  // The busy call holds the thread past the bound: teardown goes on.
  EXPECT_FALSE(thread->stop(std::chrono::milliseconds(20)));
  // The program's exit asks this: the busy thread still runs.
  EXPECT_TRUE(AutomationThread::anyLeftRunning());
  handler.shutdown();
  EXPECT_EQ(uiruntime::testing::awaitTask(std::move(busy)), kNoAnswer);
  EXPECT_EQ(uiruntime::testing::awaitTask(std::move(queued)),
            kNoAnswer);
  // Calls after teardown are not run either.
  EXPECT_EQ(uiruntime::testing::awaitTask(module.invoke("insertText", ChannelMap{{"text", "y"}})),
            kNoAnswer);
  latch->release();
  EXPECT_TRUE(uiruntime::testing::waitUntil([] { return !AutomationThread::anyLeftRunning(); }));
  EXPECT_FALSE(*later_ran);
}

}  // namespace
}  // namespace runner::text_automation

#include "runner/text_automation/text_log.h"

namespace runner::text_automation {
namespace {

TEST(TextLog, DescribesWithoutQuoting) {
  EXPECT_EQ(DescribeTextForLog(""), "\u20390 chars\u203a lead=none trail=none");
  EXPECT_EQ(DescribeTextForLog("\xC3\xA9tude 12.\n"), "\u203910 chars\u203a lead=other trail=newline");
  // Nothing that tells the words apart: two texts of one shape and ends are
  // described alike.
  EXPECT_EQ(DescribeTextForLog("abc"), DescribeTextForLog("abd"));
}

}  // namespace
}  // namespace runner::text_automation
