// The scratchpad's channel calls: replies of every kind, the 9 s limit
// and which calls it fails, missing handlers, the clipboard retry, the
// destination's wire values and the foreground application's fallback.
#include "app/scratchpad/scratchpad_native_bridge.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "app/dictation/engine_clock_scheduler.h"
#include "app/tests/engine_link/fakes/fake_link.h"
#include "app/tests/scratchpad/fakes/scripted_channel.h"
#include "app/tests/store/db/fakes/capturing_logger.h"
#include "uiruntime/tests/support/event_wait.h"

namespace app {
namespace {

using test::CapturingLogger;
using test::LogEntry;
using uiruntime::ChannelList;
using uiruntime::ChannelMap;
using uiruntime::ChannelValue;
using uiruntime::MethodResult;

class ScratchpadNativeBridgeTest : public ::testing::Test {
 protected:
  void advance(std::chrono::milliseconds by) {
    clock.advance(by);
    uiruntime::testing::drainEvents();
  }
  std::vector<std::string> warnings() const {
    std::vector<std::string> out;
    for (const LogEntry& entry : logger.at(LogEntry::Level::warning)) out.push_back(entry.tag + ": " + entry.message);
    return out;
  }
  // The call's value, or "raised: <what>".
  template <class T>
  static QCoro::Task<std::string> outcome(QCoro::Task<T> task, std::function<std::string(const T&)> show) {
    try {
      const T value = co_await std::move(task);
      co_return show(value);
    } catch (const std::exception& error) {
      co_return std::string("raised: ") + error.what();
    }
  }
  static std::string showBool(const bool& value) { return value ? "true" : "false"; }

  test::ScriptedScratchpadChannel channel;
  test::FakeEngineClock clock;
  EngineClockScheduler scheduler{clock};
  CapturingLogger logger;
  ScratchpadNativeBridge bridge{channel.invoke(), scheduler, logger};
};

TEST_F(ScratchpadNativeBridgeTest, ABooleanCallIsFalseForEveryReplyButTrue) {
  struct Row {
    const char* name;
    std::optional<MethodResult> reply;  // none: not served
    bool result;
    std::vector<std::string> warnings;
  };
  const Row rows[] = {
      {"true", MethodResult::success(true), true, {}},
      {"false", MethodResult::success(false), false, {}},
      {"none", MethodResult::success(), false, {}},
      {"not a boolean", MethodResult::success(1), false, {}},
      {"platform error", MethodResult::error("E", "boom"), false, {"ScratchpadFocus: checkScratchpadTransfer failed"}},
      {"missing handler", std::nullopt, false, {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    logger.clear();
    test::ScriptedScratchpadChannel own;
    if (row.reply) own.script("checkScratchpadTransfer", {{*row.reply}, nullptr});
    ScratchpadNativeBridge served(own.invoke(), scheduler, logger);
    EXPECT_EQ(uiruntime::testing::awaitTask(served.invoke(scratchpad_method::kCheckTransfer)), row.result);
    EXPECT_EQ(warnings(), row.warnings);
  }
}

TEST_F(ScratchpadNativeBridgeTest, ATimeOutIsRaisedExceptForTheCallsATransferCanDoWithout) {
  test::ManualGate never;
  channel.hang("beginScratchpadTransfer", never);
  channel.hang("rememberScratchpadEditor", never);
  channel.hang("endScratchpadDestinationTracking", never);
  auto begin = outcome<bool>(bridge.invoke(scratchpad_method::kBeginTransfer), showBool);
  auto remember = outcome<bool>(bridge.invoke(scratchpad_method::kRememberEditor), showBool);
  auto end = outcome<bool>(bridge.invoke(scratchpad_method::kEndDestinationTracking), showBool);
  std::optional<std::string> began;
  std::optional<std::string> remembered;
  std::optional<std::string> ended;
  auto a = begin.then([&](std::string v) { began = v; });
  auto b = remember.then([&](std::string v) { remembered = v; });
  auto c = end.then([&](std::string v) { ended = v; });
  advance(std::chrono::milliseconds(8999));
  EXPECT_FALSE(began);
  advance(std::chrono::milliseconds(1));
  EXPECT_EQ(began, "raised: beginScratchpadTransfer timed out");
  EXPECT_EQ(remembered, "false");
  EXPECT_EQ(ended, "false");
  EXPECT_EQ(warnings(), (std::vector<std::string>{"ScratchpadFocus: beginScratchpadTransfer timed out",
                                                  "ScratchpadFocus: rememberScratchpadEditor timed out",
                                                  "ScratchpadFocus: endScratchpadDestinationTracking timed out"}));
  never.open();
  uiruntime::testing::drainEvents();

  // Without a handler both are false, and nothing is logged.
  logger.clear();
  test::ScriptedScratchpadChannel unserved;
  ScratchpadNativeBridge plain(unserved.invoke(), scheduler, logger);
  EXPECT_EQ(uiruntime::testing::awaitTask(plain.invoke(scratchpad_method::kBeginTransfer)), false);
  EXPECT_EQ(uiruntime::testing::awaitTask(plain.invoke(scratchpad_method::kRememberEditor)), false);
  EXPECT_TRUE(logger.entries().empty());
}

// The clipboard reads a transfer goes by: a time-out is raised, not taken
// for an empty clipboard.
TEST_F(ScratchpadNativeBridgeTest, AClipboardReadThatTimesOutIsRaised) {
  test::ManualGate never;
  for (const char* method : {"readScratchpadRtf", "describeScratchpadClipboard", "readScratchpadText"}) {
    channel.hang(method, never);
  }
  const auto shown = [](const auto&) { return std::string("answered"); };
  std::vector<std::string> ends;
  const auto keep = [&ends](std::string end) { ends.push_back(std::move(end)); };
  auto rtf = outcome<std::optional<std::string>>(bridge.readRtf(), shown).then(keep);
  auto formats = outcome<std::vector<ClipboardFormat>>(bridge.describeClipboard(), shown).then(keep);
  bool served = false;
  auto text = outcome<std::optional<Text>>(bridge.readFieldText(false, &served), shown).then(keep);
  advance(ScratchpadNativeBridge::kCallLimit - std::chrono::milliseconds(1));
  EXPECT_TRUE(ends.empty());
  advance(std::chrono::milliseconds(1));
  EXPECT_EQ(ends, (std::vector<std::string>{"raised: readScratchpadRtf timed out",
                                            "raised: describeScratchpadClipboard timed out",
                                            "raised: readScratchpadText timed out"}));
  EXPECT_TRUE(served);
  EXPECT_EQ(warnings(), (std::vector<std::string>{"ScratchpadFocus: readScratchpadRtf timed out",
                                                  "ScratchpadFocus: describeScratchpadClipboard timed out",
                                                  "ScratchpadFocus: readScratchpadText timed out"}));
  never.open();
  uiruntime::testing::drainEvents();
}

TEST_F(ScratchpadNativeBridgeTest, TheDestinationIsUnavailableOutsideItsWireValues) {
  struct Row {
    const char* name;
    std::optional<MethodResult> reply;
    ScratchpadDestination destination;
  };
  const Row rows[] = {
      {"0", MethodResult::success(0), ScratchpadDestination::unchosen},
      {"1", MethodResult::success(std::int64_t{1}), ScratchpadDestination::current},
      {"2", MethodResult::success(2), ScratchpadDestination::changed},
      {"3", MethodResult::success(3), ScratchpadDestination::unavailable},
      {"7", MethodResult::success(7), ScratchpadDestination::unavailable},
      {"-1", MethodResult::success(-1), ScratchpadDestination::unavailable},
      {"none", MethodResult::success(), ScratchpadDestination::unavailable},
      {"a string", MethodResult::success("2"), ScratchpadDestination::unavailable},
      {"platform error", MethodResult::error("E", "x"), ScratchpadDestination::unavailable},
      {"missing handler", std::nullopt, ScratchpadDestination::unavailable},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    test::ScriptedScratchpadChannel own;
    if (row.reply) own.script("scratchpadTransferDestination", {{*row.reply}, nullptr});
    ScratchpadNativeBridge served(own.invoke(), scheduler, logger);
    EXPECT_EQ(uiruntime::testing::awaitTask(served.queryTransferDestination()), row.destination);
  }
  test::ManualGate never;
  channel.hang("scratchpadTransferDestination", never);
  std::optional<ScratchpadDestination> late;
  auto waiting = bridge.queryTransferDestination().then([&](ScratchpadDestination d) { late = d; });
  advance(ScratchpadNativeBridge::kCallLimit);
  EXPECT_EQ(late, ScratchpadDestination::unavailable);
  EXPECT_EQ(warnings().back(), "ScratchpadFocus: scratchpadTransferDestination timed out");
  never.open();
  uiruntime::testing::drainEvents();
}

TEST_F(ScratchpadNativeBridgeTest, ClipboardCalls) {
  channel.answer("getScratchpadClipboardSequence", std::int64_t{41});
  EXPECT_EQ(uiruntime::testing::awaitTask(bridge.clipboardSequence()), std::optional<std::int64_t>(41));
  channel.fail("getScratchpadClipboardSequence", "clipboard-busy", "busy");
  EXPECT_EQ(uiruntime::testing::awaitTask(outcome<std::optional<std::int64_t>>(
                bridge.clipboardSequence(), [](const auto&) { return std::string("value"); })),
            "raised: busy");

  // RTF goes out as bytes beside the text, and comes back as bytes.
  channel.answer("writeScratchpadRtf", ChannelValue());
  EXPECT_EQ(uiruntime::testing::awaitTask(bridge.writeRtf("{\\rtf1 caf\\'e9}", U"caf\u00E9")), true);
  const ChannelMap* sent = channel.calls().back().arguments.map();
  ASSERT_NE(sent, nullptr);
  const std::string rtf = "{\\rtf1 caf\\'e9}";
  EXPECT_EQ(*sent->find("rtf"), ChannelValue(std::vector<std::uint8_t>(rtf.begin(), rtf.end())));
  EXPECT_EQ(*sent->find("text"), ChannelValue(std::string("caf\xc3\xa9")));
  channel.answer("readScratchpadRtf", std::vector<std::uint8_t>{'{', 0xe9, '}'});
  EXPECT_EQ(uiruntime::testing::awaitTask(bridge.readRtf()), std::optional<std::string>(std::string("{\xe9}")));
  channel.answer("readScratchpadRtf", std::vector<std::uint8_t>{});
  EXPECT_FALSE(uiruntime::testing::awaitTask(bridge.readRtf()).value().has_value());
  // A large document comes back whole; a busy clipboard is raised, so that
  // the clipboard retry around the read sees it.
  channel.answer("readScratchpadRtf", std::vector<std::uint8_t>((std::size_t{16} << 20) + 1, '{'));
  EXPECT_EQ(uiruntime::testing::awaitTask(bridge.readRtf()).value()->size(), (std::size_t{16} << 20) + 1);
  channel.fail("readScratchpadRtf", "clipboard-busy", "busy");
  EXPECT_EQ(uiruntime::testing::awaitTask(outcome<std::optional<std::string>>(
                bridge.readRtf(), [](const auto&) { return std::string("value"); })),
            "raised: busy");

  // The plain text as the desktop program reads it; a busy clipboard is
  // raised too.
  channel.answer("readScratchpadTextFast", std::string("plan"));
  EXPECT_EQ(uiruntime::testing::awaitTask(bridge.readFieldText(true)), std::optional<Text>(U"plan"));
  channel.fail("readScratchpadText", "Clipboard error", "Clipboard is busy");
  EXPECT_EQ(uiruntime::testing::awaitTask(outcome<std::optional<Text>>(
                bridge.readFieldText(false), [](const auto&) { return std::string("value"); })),
            "raised: Clipboard is busy");

  channel.answer("describeScratchpadClipboard",
                 ChannelList{ChannelMap{{"id", 49312}, {"name", "Rich Text Format"}}, ChannelMap{{"id", 13.7}, {"name", ""}},
                             ChannelMap{{"id", "x"}, {"name", "skipped"}}, ChannelValue(5)});
  EXPECT_EQ(labelClipboardFormats(uiruntime::testing::awaitTask(bridge.describeClipboard()).value()),
            "Rich Text Format, format 13");
}

TEST_F(ScratchpadNativeBridgeTest, ABusyClipboardIsTriedAgainUpToTwentyMoreTimes) {
  int attempts = 0;
  const auto failing = [&](int failures) {
    return [&attempts, failures]() -> QCoro::Task<> {
      ++attempts;
      if (attempts <= failures) throw ScratchpadPlatformError("ClipboardLocked", "locked");
      co_return;
    };
  };
  std::optional<std::string> result;
  auto run = [&](std::function<QCoro::Task<>()> step) {
    result.reset();
    attempts = 0;
    std::function<QCoro::Task<std::string>()> wrapped = [this, step]() -> QCoro::Task<std::string> {
      try {
        co_await bridge.withClipboardRetry(step);
        co_return std::string("done");
      } catch (const std::exception& error) {
        co_return std::string("raised: ") + error.what();
      }
    };
    return wrapped().then([&](std::string v) { result = v; });
  };
  auto three = run(failing(3));
  for (int k = 0; k < 3; ++k) advance(ScratchpadNativeBridge::kClipboardRetryDelay);
  EXPECT_EQ(result, "done");
  EXPECT_EQ(attempts, 4);

  auto always = run(failing(100));
  for (int k = 0; k < 25; ++k) advance(ScratchpadNativeBridge::kClipboardRetryDelay);
  EXPECT_EQ(result, "raised: locked");
  EXPECT_EQ(attempts, 21);

  auto other = run([&]() -> QCoro::Task<> {
    ++attempts;
    throw ScratchpadPlatformError("AccessDenied", "denied");
    co_return;
  });
  uiruntime::testing::drainEvents();
  EXPECT_EQ(result, "raised: denied");
  EXPECT_EQ(attempts, 1);
}

TEST_F(ScratchpadNativeBridgeTest, TheForegroundApplicationFallsBackToTheAnchoredOne) {
  struct Row {
    const char* name;
    std::optional<MethodResult> foreground;
    std::optional<MethodResult> anchored;
    std::optional<std::string> result;
  };
  const Row rows[] = {
      {"usable", MethodResult::success("chrome"), MethodResult::success("other"), "chrome"},
      {"unknown in any case", MethodResult::success(" UnKnown "), MethodResult::success("epic"), "epic"},
      {"empty", MethodResult::success(""), MethodResult::success("epic"), "epic"},
      {"our own program", MethodResult::success("Ovelin_Dareduziv"), MethodResult::success("epic"), "epic"},
      {"none", MethodResult::success(), MethodResult::success("epic"), "epic"},
      {"both unusable", MethodResult::success("unknown"), MethodResult::success(" "), std::nullopt},
      {"an error", MethodResult::error("E", "x"), std::nullopt, std::nullopt},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    test::ScriptedScratchpadChannel own;
    if (row.foreground) own.script("getForegroundAppExe", {{*row.foreground}, nullptr});
    if (row.anchored) own.script("getAnchoredForegroundAppExe", {{*row.anchored}, nullptr});
    ScratchpadNativeBridge served(own.invoke(), scheduler, logger);
    EXPECT_EQ(uiruntime::testing::awaitTask(served.readForegroundAppExe()).value(), row.result);
  }
}

TEST_F(ScratchpadNativeBridgeTest, TheUnservedChannelLogsEachMethodOnce) {
  ScratchpadNativeBridge unserved(unservedScratchpadChannel(logger), scheduler, logger);
  EXPECT_EQ(uiruntime::testing::awaitTask(unserved.invoke(scratchpad_method::kBeginTransfer)), false);
  EXPECT_EQ(uiruntime::testing::awaitTask(unserved.invoke(scratchpad_method::kBeginTransfer)), false);
  EXPECT_EQ(uiruntime::testing::awaitTask(unserved.queryTransferDestination()), ScratchpadDestination::unavailable);
  EXPECT_EQ(logger.messages(), (std::vector<std::string>{
                                   "beginScratchpadTransfer: no desktop program serves the scratchpad's calls",
                                   "scratchpadTransferDestination: no desktop program serves the scratchpad's calls"}));
}

}  // namespace
}  // namespace app
