#include "app/injection/datasources/local_text_datasource.h"

#include <array>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/injection/automation/text_automation.h"
#include "app/injection/automation/text_errors.h"
#include "app/injection/datasources/text_channel_replies.h"
#include "app/tests/core/fakes/recording_sink.h"
#include "app/tests/injection/fakes/fake_ui_automation_host.h"
#include "app/tests/injection/fakes/task_runs.h"

namespace app {
namespace {

using test::FakeField;
using test::FakeUiAutomationHost;
using test::Running;
using test::runNow;
using uiruntime::ChannelMap;
using uiruntime::ChannelValue;
using Surface = FakeUiAutomationHost::Surface;

ChannelValue i32(std::int32_t value) { return ChannelValue(value); }

class LocalTextDatasourceTest : public ::testing::Test {
 public:
  // The one call the action made: its method and arguments.
  FakeUiAutomationHost::Call onlyCall() {
    EXPECT_EQ(host.calls.size(), 1u);
    return host.calls.empty() ? FakeUiAutomationHost::Call{} : host.calls.back();
  }
  template <class T>
  std::string failureOf(const TextTask<T>& task) {
    const Outcome<T> outcome = runNow(task());
    return outcome.ok() ? std::string() : toUtf8(outcome.failure().message());
  }

  FakeField field{U"one two three"};
  FakeUiAutomationHost host{field};
  std::shared_ptr<LocalTextDatasource> local = std::make_shared<LocalTextDatasource>(host.invoke());
  test::RecordedLogging logs;
  TextAutomation automation{[this] { return std::static_pointer_cast<TextDatasource>(local); }, logs.service};
};

TEST_F(LocalTextDatasourceTest, ArgumentMaps) {
  struct Case {
    const char* name;
    std::function<void(LocalTextDatasource&)> act;
    std::string method;
    ChannelValue arguments;
  };
  const std::vector<Case> cases{
      {"key press", [](auto& d) { runNow(d.simulateKeyPress(13, true, false, true)); }, "simulateKeyPress",
       ChannelMap{{"vkCode", i32(13)}, {"ctrl", false}, {"shift", true}, {"alt", true}}},
      {"key batch never holds alt", [](auto& d) { runNow(d.simulateKeyPressBatch(8, 4, true, true, false)); },
       "simulateKeyPressBatch",
       ChannelMap{{"vkCode", i32(8)}, {"ctrl", true}, {"shift", false}, {"alt", false}, {"count", i32(4)}}},
      {"macro mode", [](auto& d) { runNow(d.setMacroMode(true)); }, "setMacroMode", ChannelMap{{"active", true}}},
      {"tab intercept", [](auto& d) { runNow(d.setTabInterceptActive(false)); }, "setTabInterceptActive",
       ChannelMap{{"active", false}}},
      {"read without window", [](auto& d) { runNow(d.getFocusedTextInfo(std::nullopt, std::nullopt, true)); },
       "getFocusedTextInfo", ChannelValue()},
      {"read with only the window before", [](auto& d) { runNow(d.getFocusedTextInfo(40, std::nullopt, false)); },
       "getFocusedTextInfo", ChannelValue()},
      {"caret window", [](auto& d) { runNow(d.getFocusedTextInfo(40, 50, false)); }, "getFocusedTextInfo",
       ChannelMap{{"windowBeforeChars", i32(40)}, {"windowAfterChars", i32(50)}}},
      {"caret window preferring the local one", [](auto& d) { runNow(d.getFocusedTextInfo(4, 5, true)); },
       "getFocusedTextInfo",
       ChannelMap{{"windowBeforeChars", i32(4)}, {"windowAfterChars", i32(5)}, {"preferLocalWindow", true}}},
      {"caret window request without sizes",
       [](auto& d) { runNow(d.readFocusedSnapshot(FocusedTextReadRequest({.kind = FocusedTextReadKind::caretWindow}))); },
       "getFocusedTextInfo", ChannelMap{{"windowBeforeChars", i32(0)}, {"windowAfterChars", i32(0)}}},
      {"target window with an empty anchor",
       [](auto& d) {
         runNow(d.readTargetWindow(targetWindowRequest(10, 12, {.anchorText = Text(), .anchorLedgerStart = 10})));
       },
       "getFocusedTextInfo",
       ChannelMap{{"windowBeforeChars", i32(255)},
                  {"windowAfterChars", i32(255)},
                  {"targetStart", i32(10)},
                  {"targetEnd", i32(12)}}},
      {"target window with an anchor but no start",
       [](auto& d) { runNow(d.readTargetWindow(targetWindowRequest(10, 12, {.anchorText = Text(U"two")}))); },
       "getFocusedTextInfo",
       ChannelMap{{"windowBeforeChars", i32(255)},
                  {"windowAfterChars", i32(255)},
                  {"targetStart", i32(10)},
                  {"targetEnd", i32(12)}}},
      {"target window with its anchor",
       [](auto& d) {
         runNow(d.readTargetWindow(
             targetWindowRequest(4, std::nullopt, {.anchorText = Text(U"two"), .anchorLedgerStart = 4})));
       },
       "getFocusedTextInfo",
       ChannelMap{{"windowBeforeChars", i32(256)},
                  {"windowAfterChars", i32(256)},
                  {"targetStart", i32(4)},
                  {"targetEnd", i32(4)},
                  {"anchorText", "two"},
                  {"anchorLedgerStart", i32(4)}}},
      {"selection", [](auto& d) { runNow(d.setSelection(1, 3, std::nullopt)); }, "setSelection",
       ChannelMap{{"start", i32(1)}, {"end", i32(3)}}},
      {"selection with its text", [](auto& d) { runNow(d.setSelection(0, 3, Text(U"one"))); }, "setSelection",
       ChannelMap{{"start", i32(0)}, {"end", i32(3)}, {"expectedText", "one"}}},
      {"offsets beyond 32 bits are clamped",
       [](auto& d) { runNow(d.setSelection(-(std::int64_t{1} << 40), std::int64_t{1} << 40, std::nullopt)); },
       "setSelection", ChannelMap{{"start", i32(INT32_MIN)}, {"end", i32(INT32_MAX)}}},
      {"select by text, bare", [](auto& d) { runNow(d.setSelectionByText({.text = U"two", .start = 4})); },
       "setSelectionByText", ChannelMap{{"text", "two"}, {"start", i32(4)}}},
      {"select by text, everything",
       [](auto& d) {
         runNow(d.setSelectionByText({.text = U"two",
                                      .start = 4,
                                      .windowBefore = 10,
                                      .windowAfter = 20,
                                      .targetStart = 4,
                                      .targetEnd = 7,
                                      .anchorLedgerStart = 2,
                                      .anchorText = Text(U"one")}));
       },
       "setSelectionByText",
       ChannelMap{{"text", "two"},
                  {"start", i32(4)},
                  {"windowBefore", i32(10)},
                  {"windowAfter", i32(20)},
                  {"anchorText", "one"},
                  {"anchorLedgerStart", i32(2)},
                  {"targetStart", i32(4)},
                  {"targetEnd", i32(7)}}},
      {"select by text, empty anchor",
       [](auto& d) { runNow(d.setSelectionByText({.text = U"two", .anchorText = Text()})); }, "setSelectionByText",
       ChannelMap{{"text", "two"}, {"start", i32(0)}}},
      {"placeholder", [](auto& d) { runNow(d.selectNearestPlaceholder(true, 2, 30, 40)); }, "selectNearestPlaceholder",
       ChannelMap{{"forward", true}, {"windowBeforeChars", i32(40)}, {"windowAfterChars", i32(30)}, {"maxPasses", i32(2)}}},
      {"selection info", [](auto& d) { runNow(d.getFocusedSelectionInfo()); }, "getFocusedSelectionInfo",
       ChannelValue()},
      {"insert", [](auto& d) { runNow(d.insertText(U"x")); }, "insertText", ChannelMap{{"text", "x"}}},
      {"send keys", [](auto& d) { runNow(d.sendKeys(U"x")); }, "sendKeys", ChannelMap{{"text", "x"}}},
      {"replace", [](auto& d) { runNow(d.replaceSelection(U"x")); }, "replaceSelection", ChannelMap{{"text", "x"}}},
      {"punctuation", [](auto& d) { runNow(d.applyShortPunctuationKeys(U"?!")); }, "applyShortPunctuationKeys",
       ChannelMap{{"text", "?!"}}},
      {"caret", [](auto& d) { runNow(d.moveCaretTo(7)); }, "moveCaretTo", ChannelMap{{"position", i32(7)}}},
      {"collapse", [](auto& d) { runNow(d.collapseSelectionToEnd()); }, "collapseSelectionToEnd", ChannelValue()},
      {"format", [](auto& d) { runNow(d.getSelectionFormatAttributes()); }, "getSelectionFormatAttributes",
       ChannelValue()},
      {"dictation mode without a key", [](auto& d) { runNow(d.setDareduzivMode(true, false, true, false, std::nullopt)); },
       "setDareduzivMode", ChannelMap{{"active", true}, {"ctrl", true}, {"shift", false}, {"alt", false}}},
      {"dictation mode with its key", [](auto& d) { runNow(d.setDareduzivMode(false, true, false, true, 0x7B)); },
       "setDareduzivMode",
       ChannelMap{{"active", false}, {"vkCode", i32(0x7B)}, {"ctrl", false}, {"shift", true}, {"alt", true}}},
      {"save window", [](auto& d) { runNow(d.saveFocusedWindow()); }, "saveFocusedWindow", ChannelValue()},
  };
  for (const auto& c : cases) {
    host.calls.clear();
    c.act(*local);
    const auto call = onlyCall();
    EXPECT_EQ(call.method, c.method) << c.name;
    EXPECT_EQ(call.arguments, c.arguments) << c.name;
  }
}

TEST_F(LocalTextDatasourceTest, CallsMadeWithoutTheChannel) {
  EXPECT_TRUE(runNow(local->simulateKeyPressBatch(8, 0, false, false, false)));
  EXPECT_FALSE(runNow(local->tabNavigate(true)));
  EXPECT_TRUE(host.calls.empty());
}

TEST_F(LocalTextDatasourceTest, TargetWindows) {
  struct Case {
    const char* name;
    Surface surface;
    std::int64_t start;
    std::int64_t end;
    std::vector<std::pair<std::int32_t, std::int32_t>> windows;
    bool widened;
  };
  const std::array cases{
      Case{"caret-sized range", Surface::textPattern, 5000, 5000, {{256, 256}}, false},
      Case{"a range of 1000", Surface::textPattern, 2000, 3000, {{128, 128}}, false},
      Case{"wider than the maximum", Surface::textPattern, 0, 9000, {{0, 0}}, false},
      Case{"a browser slice that never covers", Surface::browser, 5000, 5100,
           {{206, 206}, {462, 462}, {974, 974}, {1998, 1998}, {4046, 4046}}, true},
  };
  field.reset(Text(12000, U'x'), 5000);
  for (const auto& c : cases) {
    host.calls.clear();
    host.surface = c.surface;
    const auto read = runNow(local->readTargetWindow(targetWindowRequest(c.start, c.end)));
    ASSERT_TRUE(read.has_value()) << c.name;
    std::vector<std::pair<std::int32_t, std::int32_t>> windows;
    for (const auto& call : host.calls) {
      const ChannelMap* map = call.arguments.map();
      ASSERT_NE(map, nullptr) << c.name;
      windows.emplace_back(*map->find("windowBeforeChars")->get<std::int32_t>(),
                           *map->find("windowAfterChars")->get<std::int32_t>());
    }
    EXPECT_EQ(windows, c.windows) << c.name;
    EXPECT_EQ((*read)->widened, c.widened) << c.name;
    EXPECT_EQ((*read)->windowBeforeUsed, c.windows.back().first) << c.name;
    EXPECT_EQ((*read)->capability, FocusedTextCapabilityMode::textPattern) << c.name;
  }

  // A reply that is not windowed ends the read after one call.
  host.calls.clear();
  host.surface = Surface::textPattern;
  field.reset(U"short");
  const auto whole = runNow(local->readTargetWindow(targetWindowRequest(0, 9000)));
  ASSERT_TRUE(whole.has_value());
  EXPECT_EQ(host.calls.size(), 1u);
  EXPECT_FALSE((*whole)->widened);

  // Nonsense sizes and offsets are clamped, never wrapped round.
  host.calls.clear();
  const auto odd = runNow(local->readTargetWindow(targetWindowRequest(
      std::numeric_limits<std::int64_t>::max(), std::numeric_limits<std::int64_t>::min(),
      {.contextChars = -5, .minWindowChars = -1, .maxWindowChars = -100})));
  ASSERT_TRUE(odd.has_value());
  EXPECT_EQ(host.calls.size(), 1u);
}

TEST_F(LocalTextDatasourceTest, SnapshotsPerSurface) {
  struct Case {
    Surface surface;
    std::optional<FocusedTextCapabilityMode> capability;
    std::string_view surfaceKind;
  };
  const std::array cases{
      Case{Surface::textPattern, FocusedTextCapabilityMode::textPattern, "textPattern"},
      Case{Surface::browser, FocusedTextCapabilityMode::textPattern, "browser_textPattern"},
      Case{Surface::valuePattern, FocusedTextCapabilityMode::valuePatternFull, "valuePattern"},
      Case{Surface::none, std::nullopt, ""},
  };
  for (const auto& c : cases) {
    host.surface = c.surface;
    const auto caret = runNow(local->readFocusedSnapshot(
        FocusedTextReadRequest({.kind = FocusedTextReadKind::caretWindow, .windowBeforeChars = 4, .windowAfterChars = 4})));
    const auto selection =
        runNow(local->readFocusedSnapshot(FocusedTextReadRequest({.kind = FocusedTextReadKind::selectionOnly})));
    ASSERT_EQ(caret.has_value(), c.capability.has_value());
    ASSERT_EQ(selection.has_value(), c.capability.has_value());
    if (!c.capability) continue;
    EXPECT_EQ((*caret)->capability, *c.capability);
    EXPECT_EQ((*selection)->capability, *c.capability);
    EXPECT_FALSE((*selection)->info.has_value());
    ASSERT_TRUE((*caret)->info.has_value());
    EXPECT_EQ((*(*caret)->info)->surfaceKind(), c.surfaceKind);
    EXPECT_EQ((*(*caret)->info)->preciseOffsets, c.surface != Surface::browser);
    EXPECT_EQ((*caret)->windowAfterUsed, 4);
  }
}

TEST(TextChannelRepliesTest, MissingKeysTakeTheirDefaultsAndWrongKindsFailTheRead) {
  struct Case {
    const char* name;
    ChannelMap reply;
    Text text;
    std::int64_t caret;
    bool canSetSelection;
    bool preciseOffsets;
    std::optional<std::int64_t> root;
  };
  const std::array cases{
      Case{"empty", {}, U"", 0, false, true, std::nullopt},
      Case{"text pattern can select", {{"supportsTextPattern", true}}, U"", 0, true, true, std::nullopt},
      Case{"a Win32 edit can select", {{"supportsWin32Edit", true}}, U"", 0, true, true, std::nullopt},
      Case{"said outright", {{"supportsTextPattern", true}, {"canSetSelection", false}, {"canReplaceSelection", false}}, U"", 0, false, true,
           std::nullopt},
      Case{"null is absent", {{"text", nullptr}, {"caretPosition", nullptr}, {"supportsTextPattern", nullptr},
                              {"hasPreciseSelectionOffsets", nullptr}, {"rootWindowHandle", nullptr}},
           U"", 0, false, true, std::nullopt},
      Case{"64-bit values", {{"text", "a\xF0\x9F\x98\x80" "b"}, {"caretPosition", std::int64_t{2}},
                             {"rootWindowHandle", std::int64_t{1} << 40}, {"hasPreciseSelectionOffsets", false}},
           U"a\U0001F600b", 2, false, false, std::int64_t{1} << 40},
  };
  for (const auto& c : cases) {
    const FocusedTextInfo info = focusedTextInfoFromMap(c.reply);
    EXPECT_EQ(info->text, c.text) << c.name;
    EXPECT_EQ(info->caret, c.caret) << c.name;
    EXPECT_EQ(info->canSetSelection, c.canSetSelection) << c.name;
    EXPECT_EQ(info->canReplaceSelection, c.canSetSelection) << c.name;
    EXPECT_EQ(info->preciseOffsets, c.preciseOffsets) << c.name;
    EXPECT_EQ(info->rootWindowHandle, c.root) << c.name;
  }
  const FocusedSelectionInfo selection =
      focusedSelectionInfoFromMap(ChannelMap{{"nativeSelectedText", "ab"}, {"supportsWin32Edit", true}});
  EXPECT_EQ(selection->selectedText, U"ab");
  EXPECT_TRUE(selection->canSetSelection);

  // A value of another kind than its key's is no value to default over.
  const std::pair<const char*, ChannelMap> wrong[] = {
      {"a number as the text", {{"text", i32(5)}}},
      {"a text as the caret", {{"caretPosition", "7"}}},
      {"a number as a flag", {{"supportsTextPattern", i32(1)}}},
      {"a text as the precision", {{"hasPreciseSelectionOffsets", "no"}}},
      {"a fraction as the window", {{"rootWindowHandle", 1.5}}},
      {"a bool as the slice start", {{"textSliceStartOffset", true}}},
  };
  for (const auto& [name, reply] : wrong) EXPECT_ANY_THROW(focusedTextInfoFromMap(reply)) << name;
  EXPECT_ANY_THROW(focusedSelectionInfoFromMap(ChannelMap{{"nativeSelectedText", i32(2)}}));
  EXPECT_ANY_THROW(focusedSelectionInfoFromMap(ChannelMap{{"canSetSelection", "yes"}}));
}

TEST(TextChannelRepliesTest, SelectionByTextReplies) {
  struct Case {
    const char* name;
    ChannelValue reply;
    SelectionByTextResult result;
  };
  const std::array cases{
      Case{"map", ChannelMap{{"selected", true}, {"strategy", "browser_find_text"}, {"windowWidened", true},
                             {"detail", "ok"}},
           SelectionByTextResult({.selected = true,
                                  .strategy = SelectionByTextStrategy::browserFindText,
                                  .windowWidened = true,
                                  .detail = Text(U"ok")})},
      Case{"unknown strategy", ChannelMap{{"strategy", "telepathy"}},
           SelectionByTextResult({.strategy = SelectionByTextStrategy::unknown})},
      Case{"strategy none", ChannelMap{{"strategy", "none"}, {"risky", true}},
           SelectionByTextResult({.strategy = SelectionByTextStrategy::none, .risky = true})},
      Case{"legacy true", ChannelValue(true),
           SelectionByTextResult({.selected = true,
                                  .strategy = SelectionByTextStrategy::unknown,
                                  .risky = true,
                                  .detail = Text(U"legacy_bool_payload")})},
      Case{"legacy false", ChannelValue(false),
           SelectionByTextResult({.detail = Text(U"legacy_bool_failure")})},
      Case{"null", ChannelValue(),
           SelectionByTextResult({.risky = true, .detail = Text(U"invalid_platform_payload")})},
      Case{"a list", ChannelValue(uiruntime::ChannelList{ChannelValue(true)}),
           SelectionByTextResult({.risky = true, .detail = Text(U"invalid_platform_payload")})},
  };
  for (const auto& c : cases) EXPECT_EQ(selectionByTextResultFromReply(c.reply), c.result) << c.name;

  // A value of another kind than its key's fails the read.
  struct Mistyped {
    ChannelMap reply;
    const char* error;
  };
  const std::array mistyped{
      Mistyped{ChannelMap{{"strategy", i32(3)}}, "Selection-by-text answer: \"strategy\" is not a text"},
      Mistyped{ChannelMap{{"selected", "true"}}, "Selection-by-text answer: \"selected\" is not a bool"},
      Mistyped{ChannelMap{{"selected", true}, {"risky", i32(1)}}, "Selection-by-text answer: \"risky\" is not a bool"},
      Mistyped{ChannelMap{{"detail", true}}, "Selection-by-text answer: \"detail\" is not a text"},
  };
  for (const Mistyped& m : mistyped) {
    try {
      (void)selectionByTextResultFromReply(ChannelValue(m.reply));
      ADD_FAILURE() << m.error << ": read";
    } catch (const std::runtime_error& error) {
      EXPECT_STREQ(error.what(), m.error);
    }
  }
}

TEST_F(LocalTextDatasourceTest, RepliesThatAreNotMapsAreNone) {
  for (const ChannelValue& odd : {ChannelValue(), ChannelValue(true), ChannelValue("text"), ChannelValue(i32(3))}) {
    host.fail("getFocusedTextInfo", {.reply = odd});
    host.fail("getFocusedSelectionInfo", {.reply = odd});
    host.fail("getSelectionFormatAttributes", {.reply = odd});
    host.fail("insertText", {.reply = odd});
    EXPECT_FALSE(runNow(local->getFocusedTextInfo(std::nullopt, std::nullopt, false)).has_value());
    EXPECT_FALSE(runNow(local->getFocusedSelectionInfo()).has_value());
    EXPECT_FALSE(runNow(local->getSelectionFormatAttributes()).has_value());
    EXPECT_EQ(runNow(local->insertText(U"x")), odd == ChannelValue(true)) << describe(odd);
  }
}

// What a platform error of each kind of call becomes, through the
// repository.
TEST_F(LocalTextDatasourceTest, PlatformErrors) {
  struct Case {
    const char* name;
    std::string method;
    std::string code;
    ChannelValue details;
    std::function<std::string(LocalTextDatasourceTest&)> run;
    std::string failure;
    bool unverified;
  };
  const auto insert = [](LocalTextDatasourceTest& t) { return t.failureOf(t.automation.insertText(U"x")); };
  const auto replace = [](LocalTextDatasourceTest& t) { return t.failureOf(t.automation.replaceSelection(U"x")); };
  const std::string kUnverified = "The editor did not confirm the insertion. Check the document before retrying.";
  const std::vector<Case> cases{
      {"unverified insert", "insertText", "TEXT_WRITE_UNVERIFIED", {}, insert, kUnverified, true},
      {"busy insert", "insertText", "TEXT_OPERATION_BUSY", {}, insert, kUnverified, true},
      {"insert that may have changed", "insertText", "E", ChannelMap{{"mayHaveChanged", true}}, insert, kUnverified,
       true},
      {"mayHaveChanged of the wrong kind", "insertText", "E", ChannelMap{{"mayHaveChanged", "yes"}}, insert,
       "Failed to insert text: Exception: Insert text returned false", false},
      {"browser paste refused", "replaceSelection", "BROWSER_PASTE_FAILED", {}, replace,
       "Failed to replace selection: Exception: Replace selection returned false", false},
      {"unverified replace", "replaceSelection", "TEXT_WRITE_UNVERIFIED", {}, replace, kUnverified, true},
      {"unverified punctuation", "applyShortPunctuationKeys", "TEXT_WRITE_UNVERIFIED", {},
       [](LocalTextDatasourceTest& t) { return t.failureOf(t.automation.applyShortPunctuationKeys(U".")); },
       kUnverified, true},
      {"unverified send keys", "sendKeys", "TEXT_WRITE_UNVERIFIED", {},
       [](LocalTextDatasourceTest& t) { return t.failureOf(t.automation.sendKeys(U"x")); }, kUnverified, true},
      {"selection passes every error up", "setSelection", "BROWSER_SELECT_FAILED", {},
       [](LocalTextDatasourceTest& t) { return t.failureOf(t.automation.setSelection(1, 2)); },
       "Failed to set selection: PlatformError(BROWSER_SELECT_FAILED, refused)", false},
      {"unverified select by text", "setSelectionByText", "TEXT_WRITE_UNVERIFIED", {},
       [](LocalTextDatasourceTest& t) { return t.failureOf(t.automation.setSelectionByText({.text = U"two"})); },
       kUnverified, true},
      {"caret refusal is false", "moveCaretTo", "BROWSER_MOVE_CARET_FAILED", {},
       [](LocalTextDatasourceTest& t) { return t.failureOf(t.automation.moveCaretTo(2)); },
       "Failed to move caret: Exception: Move caret returned false", false},
      {"unverified caret move is only false", "moveCaretTo", "TEXT_WRITE_UNVERIFIED", {},
       [](LocalTextDatasourceTest& t) { return t.failureOf(t.automation.moveCaretTo(2)); },
       "Failed to move caret: Exception: Move caret returned false", false},
      {"a read is none", "getFocusedTextInfo", "E", {},
       [](LocalTextDatasourceTest& t) { return t.failureOf(t.automation.getFocusedTextInfo()); }, "", false},
      // No field found because the accessibility bus is gone: not an empty
      // desktop.
      {"a read without the accessibility bus fails", "getFocusedTextInfo", "ACCESSIBILITY_UNREACHABLE", {},
       [](LocalTextDatasourceTest& t) { return t.failureOf(t.automation.getFocusedTextInfo()); },
       "Failed to get focused text: PlatformError(ACCESSIBILITY_UNREACHABLE, refused)", false},
  };
  for (const auto& c : cases) {
    host.platformError(c.method, c.code, "refused", c.details);
    EXPECT_EQ(c.run(*this), c.failure) << c.name;
  }

  host.platformError("insertText", "TEXT_WRITE_UNVERIFIED");
  const auto unverified = runNow(automation.insertText(U"x")());
  ASSERT_FALSE(unverified.ok());
  EXPECT_EQ(unverified.failure().code(), "text_write_unverified");
  EXPECT_EQ(unverified.failurePtr(), textWriteUnverifiedFailure()) << "one constant value";
  host.platformError("replaceSelection", "BROWSER_PASTE_FAILED");
  const auto refused = runNow(automation.replaceSelection(U"x")());
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.failure().code(), "unknown");

  host.platformError("setSelectionByText", "BROWSER_SELECT_FAILED");
  EXPECT_EQ(runNow(local->setSelectionByText({.text = U"two"})), platformErrorSelectionResult());
}

TEST_F(LocalTextDatasourceTest, CallsWithoutAUsableAnswerAreFailures) {
  host.fail("moveCaretTo", {.noHandler = true});
  EXPECT_EQ(failureOf(automation.moveCaretTo(1)),
            "Failed to move caret: No handler for moveCaretTo on com.ovelin/ui_automation");
  host.fail("getFocusedTextInfo", {.codecError = true});
  EXPECT_EQ(failureOf(automation.getFocusedTextInfo()), "Failed to get focused text: Message corrupted");
  host.fail("getFocusedTextInfo", {.reply = ChannelMap{{"text", "ab"}, {"caretPosition", "1"}}});
  EXPECT_EQ(failureOf(automation.getFocusedTextInfo()),
            "Failed to get focused text: Focused field answer: \"caretPosition\" is not an integer");
  host.fail("insertText", {.codecError = true});
  EXPECT_EQ(failureOf(automation.insertText(U"x")), "Failed to insert text: Message corrupted");

  const auto unanswered = std::make_shared<LocalTextDatasource>(
      [](std::string, ChannelValue) -> QCoro::Task<std::optional<uiruntime::MethodResult>> { co_return std::nullopt; });
  const TextAutomation gone([&] { return unanswered; }, logs.service);
  EXPECT_EQ(failureOf(gone.setMacroMode(true)),
            "Failed to set macro mode: No answer to setMacroMode on com.ovelin/ui_automation");
}

TEST_F(LocalTextDatasourceTest, AHeldCallAnswersWhenItsHostDoes) {
  test::ManualGate delay;
  field.placeCaret(13);
  host.fail("insertText", {.gate = &delay});
  Running<Outcome<Unit>> insert(automation.insertText(U" four")());
  EXPECT_FALSE(insert.done());
  EXPECT_EQ(field.utf8(), "one two three");
  delay.open();
  ASSERT_TRUE(insert.done());
  EXPECT_TRUE(insert.result().ok());
  EXPECT_EQ(field.utf8(), "one two three four");

  // A host that never answers leaves the task pending; nothing else waits
  // for it.
  test::ManualGate hang;
  host.fail("getFocusedTextInfo", {.gate = &hang});
  Running<Outcome<std::optional<FocusedTextInfo>>> read(automation.getFocusedTextInfo()());
  EXPECT_TRUE(runNow(local->moveCaretTo(0)));
  EXPECT_FALSE(read.done());
  hang.open();
  EXPECT_TRUE(read.done());
}

TEST_F(LocalTextDatasourceTest, EveryReadAsksTheHostAfresh) {
  field.placeCaret(3);
  host.fail("getFocusedTextInfo", {.after = [](FakeField& f) { f.placeCaret(7); }});
  const auto first = runNow(local->getFocusedTextInfo(std::nullopt, std::nullopt, false));
  const auto second = runNow(local->getFocusedTextInfo(std::nullopt, std::nullopt, false));
  ASSERT_TRUE(first && second);
  EXPECT_EQ((*first)->caret, 3);
  EXPECT_EQ((*second)->caret, 7) << "the caret the user moved between the calls";

  // A stale answer from the host is passed on as it came.
  field.typeAtCaret(U"!");
  host.fail("getFocusedTextInfo", {.stale = true});
  const auto stale = runNow(local->getFocusedTextInfo(std::nullopt, std::nullopt, false));
  ASSERT_TRUE(stale);
  EXPECT_EQ((*stale)->text, U"one two three");
}

TEST_F(LocalTextDatasourceTest, TextTravelsWholeAndOffsetsCountCodePoints) {
  struct Case {
    const char* name;
    Text text;
  };
  const std::array cases{
      Case{"beyond the BMP", U"\U0001F600\U0001D11E"},
      Case{"combining marks", U"e\u0301a\u0308"},
      Case{"CR LF", U"a\r\nb"},
      Case{"line separator", U"a\u2028b"},
      Case{"invisible characters", U"\u200B\uFEFF\u200D"},
      Case{"pattern characters stay text", U".*(a|b)+\\1$"},
  };
  for (const auto& c : cases) {
    field.reset(U"x");
    ASSERT_TRUE(runNow(local->insertText(c.text))) << c.name;
    const auto read = runNow(local->getFocusedTextInfo(std::nullopt, std::nullopt, false));
    ASSERT_TRUE(read) << c.name;
    EXPECT_EQ((*read)->text, U"x" + c.text) << c.name;
    EXPECT_EQ((*read)->caret, static_cast<std::int64_t>(1 + c.text.size())) << c.name;
    EXPECT_EQ((*read)->textBeforeCaret(), U"x" + c.text) << c.name;
  }
}

}  // namespace
}  // namespace app
