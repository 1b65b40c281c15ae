#include "app/placeholders/placeholder_service.h"

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <QObject>

#include "app/injection/automation/text_automation.h"
#include "app/injection/datasources/local_text_datasource.h"
#include "app/injection/ledger/recent_edit_ledger.h"
#include "app/placeholders/edit_coordinator.h"
#include "app/dictation/dareduziv_work_queue.h"
#include "app/placeholders/macro_mode_control.h"
#include "app/placeholders/tab_nav.h"
#include "app/store/records/clock.h"
#include "app/tests/core/fakes/fake_scheduler.h"
#include "app/tests/core/fakes/recording_sink.h"
#include "app/tests/dictation/fakes/field_fakes.h"
#include "app/tests/injection/fakes/fake_ui_automation_host.h"
#include "app/tests/injection/fakes/task_runs.h"
#include "app/tests/placeholders/placeholder_service_rig.h"
#include "base/json.h"
#include "uiruntime/channel/channel_args.h"

namespace app::test {
namespace {

using namespace std::chrono_literals;
using uiruntime::ChannelMap;
using uiruntime::ChannelValue;

struct InsertRow {
  const char* name;
  const char* before;
  std::int64_t caret;
  const char* macro;
  const char* after;
  std::int64_t anchor;
  const char* selected;
};

class MacroInsertion : public ServiceRig, public ::testing::WithParamInterface<InsertRow> {};

TEST_P(MacroInsertion, TypesTheMacroTracksItAndSelectsItsFirstPlaceholder) {
  const InsertRow& row = GetParam();
  field.reset(toText(row.before), row.caret);
  const PlaceholderSession macro = insert(row.macro, R"({"side": {"enum": ["left", "right"]}})");
  EXPECT_EQ(field.utf8(), row.after);
  EXPECT_EQ(macro->anchorOffset, row.anchor);
  EXPECT_EQ(macro->revision, 1);
  EXPECT_EQ(selected(), row.selected);
  ASSERT_TRUE(service.trackedMacro().has_value());
  EXPECT_TRUE(service.tabInterceptActive());
  EXPECT_EQ(interceptSwitches(), (std::vector<bool>{true}));
  // The marker was selected by its own text, no offsets needed.
  const auto selections = host.callsOf("setSelectionByText");
  ASSERT_EQ(selections.size(), 1u);
  EXPECT_EQ(uiruntime::ReadMapString(uiruntime::ArgumentMap(selections[0].arguments), "text"), row.selected);
  EXPECT_TRUE(host.callsOf("setSelection").empty());
  // The ledger knows the write with each placeholder protected.
  const auto windows = ledger.windowsSnapshot();
  ASSERT_EQ(windows.size(), 1u);
  EXPECT_EQ(windows[0]->source, RecentEditSource::macroInsert);
  EXPECT_EQ(windows[0]->start, row.caret);
  ASSERT_EQ(windows[0]->protectedSpans.size(), macro->placeholders.size());
  const auto& span = windows[0]->protectedSpans[0];
  EXPECT_EQ(toUtf8(windows[0]->afterText.substr(static_cast<std::size_t>(span->start),
                                                static_cast<std::size_t>(span->end - span->start))),
            row.selected);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, MacroInsertion,
    ::testing::Values(InsertRow{"AfterAWord", "Knee", 4, "Side: {{side}}", "Knee Side: {{[left or right]}}", 5,
                                "{{[left or right]}}"},
                      InsertRow{"AfterASpace", "Knee ", 5, "{{grade}} pain", "Knee {{grade}} pain", 5, "{{grade}}"},
                      InsertRow{"InAnEmptyField", "", 0, "{{a}} and {{b}}", "{{a}} and {{b}}", 0, "{{a}}"},
                      InsertRow{"LineBreakMacroAfterAWord", "Plan", 4, "A: {{a}}\nB: {{b}}", "Plan\nA: {{a}}\nB: {{b}}",
                                5, "{{a}}"},
                      InsertRow{"MidText", "ab cd", 2, "{{x}}", "ab {{x}} cd", 3, "{{x}}"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ServiceRig, AMacroWithoutPlaceholdersIsTypedAndItsTrackingEndsAtOnce) {
  field.reset(U"Note:", 5);
  const PlaceholderSession macro = insert("all normal");
  EXPECT_EQ(field.utf8(), "Note: all normal");
  EXPECT_EQ(macro->activeIndex, -1);
  EXPECT_FALSE(service.trackedMacro().has_value());
  ASSERT_EQ(published.size(), 2u);
  EXPECT_FALSE(published[1].has_value());
  EXPECT_FALSE(service.tabInterceptActive());
}

TEST_F(ServiceRig, AFailedTypingTracksNothing) {
  field.reset(U"Knee", 4);
  host.platformError("insertText", "INSERT_FAILED", "no field");
  const Outcome<PlaceholderSession> inserted = finish(service.insertMacro(U"{{a}}"));
  EXPECT_FALSE(inserted.ok());
  EXPECT_FALSE(service.trackedMacro().has_value());
  EXPECT_TRUE(host.callsOf("setMacroMode").empty());
  EXPECT_TRUE(ledger.windowsSnapshot().empty());
}

// Without a read of the field after typing, selecting the expected span
// blind would let the next dictation overwrite whatever lies there: here
// the user typed in front of the macro meanwhile, and the span would hold
// their "zz".
TEST_F(ServiceRig, WithoutAReadTheFirstPlaceholderIsNotSelectedBlind) {
  field.reset(U"Knee", 4);
  host.fail("insertText", FakeUiAutomationHost::Fault{.after = [](FakeField& f) { f.replace(0, 0, U"zz"); }});
  host.fail("getFocusedTextInfo", {});
  host.platformError("getFocusedTextInfo", "NO_FOCUS", "no element");
  insert("{{side}} pain");
  ASSERT_TRUE(field.utf8().starts_with("zzKnee"));
  EXPECT_TRUE(host.callsOf("setSelection").empty());
  EXPECT_EQ(field.selectionStart(), field.selectionEnd());
  EXPECT_EQ(issues, (std::vector<MacroIssue>{MacroIssue::fieldNotSelected}));
  EXPECT_FALSE(service.lastSelection().has_value());
}

// When the token cannot be selected and checked, the last try selects its
// span only while the span still holds the token: here the user typed in
// front of the macro meanwhile, and a span selected blind would hand their
// "zz" to the next dictation to overwrite.
TEST_F(ServiceRig, AFailedTokenSelectionNeverSelectsTheSpanBlind) {
  field.reset(U"", 0);
  host.falseReply("setSelectionByText");
  host.platformError("setSelection", "SNAP", "block-boundary snap");
  host.fail("getFocusedTextInfo", {});
  host.fail("getFocusedTextInfo", {});
  host.fail("getFocusedTextInfo", FakeUiAutomationHost::Fault{.after = [](FakeField& f) { f.replace(0, 0, U"zz"); }});
  insert("{{a}} x");
  EXPECT_EQ(field.utf8(), "zz{{a}} x");
  EXPECT_EQ(field.selectionStart(), field.selectionEnd());
  EXPECT_EQ(issues, (std::vector<MacroIssue>{MacroIssue::fieldNotSelected}));
  EXPECT_FALSE(service.lastSelection().has_value());
}

// A read of the field as an editor that has not shown the macro yet
// answers it: the text before the insertion.
ChannelValue readBeforeTheMacro(const char* text, const std::string& focusKey) {
  const auto caret = static_cast<std::int32_t>(toText(text).size());
  return ChannelValue(ChannelMap{{"text", ChannelValue(text)},
                                 {"caretPosition", ChannelValue(caret)},
                                 {"selectionStart", ChannelValue(caret)},
                                 {"selectionEnd", ChannelValue(caret)},
                                 {"focusKey", ChannelValue(focusKey)},
                                 {"isTextField", ChannelValue(true)},
                                 {"supportsTextPattern", ChannelValue(true)}});
}

// An editor that shows the typed macro late is read again, 150 ms apart,
// up to four times: the placeholder is selected once the text is there;
// when it never comes, the warning says why and the issue is textMissing.
TEST_F(ServiceRig, AMacroTheEditorShowsLateIsReadAgainUntilItsPlaceholderShows) {
  struct Row {
    const char* name;
    int lateReads;
    const char* landedLine;
  };
  for (const Row& row : {Row{"shown at the third re-read", 3, "Macro text landed after 3 re-read(s) (field_length=13)"},
                         Row{"never shown", 5, nullptr}}) {
    SCOPED_TRACE(row.name);
    issues.clear();
    field.reset(U"", 0);
    host.calls.clear();
    host.fail("insertText", FakeUiAutomationHost::Fault{.after = [this, &row](FakeField&) {
                for (int i = 0; i < row.lateReads; ++i) {
                  host.fail("getFocusedTextInfo", FakeUiAutomationHost::Fault{.reply = readBeforeTheMacro("", host.focusKey)});
                }
              }});
    insert("Knee {{side}}");
    const std::vector<std::string> infos = logging.messages("Placeholder", LogLevel::info);
    if (row.landedLine) {
      EXPECT_NE(std::find(infos.begin(), infos.end(), row.landedLine), infos.end());
      EXPECT_EQ(selected(), "{{side}}");
      EXPECT_TRUE(issues.empty());
      continue;
    }
    EXPECT_NE(std::find(infos.begin(), infos.end(), "Macro text still not visible after 4 re-reads"), infos.end());
    EXPECT_EQ(issues, (std::vector<MacroIssue>{MacroIssue::textMissing}));
    const auto warning = std::find_if(logging.records().begin(), logging.records().end(), [](const LogRecord& record) {
      return record.message == "No placeholders found after macro insertion";
    });
    ASSERT_NE(warning, logging.records().end());
    ASSERT_TRUE(warning->object);
    EXPECT_EQ(warning->object->code, "macro_placeholder_not_found");
    EXPECT_EQ(warning->object->context, (LogData{{"datasource", "uia"}, {"reason", "write_truncated"}}));
    EXPECT_EQ(warning->object->data, (LogValues{{"macro_length", std::int64_t{13}},
                                                {"insertion_offset", std::int64_t{0}},
                                                {"field_length", std::int64_t{0}},
                                                {"placeholder_count", std::int64_t{1}}}));
  }
}

// "Macro end" puts the caret after the macro's last character: trailing
// line breaks and zero-width characters are stepped back over (never
// before the macro's start), a window that misses the end is read again
// anchored on the macro, and with no read reaching it the nominal end
// stands, with a warning.
TEST_F(ServiceRig, TheMacrosEndLeavesOutItsTrailingBreaksAndFollowsTheField) {
  struct Row {
    const char* name;
    const char* macro;
    std::int64_t end;
  };
  for (const Row& row : {Row{"plain", "Knee {{a}} ok", 16}, Row{"two line breaks", "Knee {{a}}\n\n", 13},
                         Row{"a zero-width space and a break", "Knee {{a}}\u200B\r\n", 13}}) {
    SCOPED_TRACE(row.name);
    field.reset(U"Hx\n", 3);
    insert(row.macro);
    const FocusedTextInfo read = readNow();
    EXPECT_EQ(finish(service.resolveMacroEnd(read)).value_or(-1), row.end);
    EXPECT_EQ(finish(service.resolveMacroStart(read)).value_or(-1), 3);
  }

  // A window that stops short of the end is read again round the macro.
  field.reset(U"Hx\n", 3);
  insert("Knee {{a}}\n\n");
  const FocusedTextInfo head = windowedNow(0, 8);
  const std::size_t readsBefore = host.callsOf("getFocusedTextInfo").size();
  EXPECT_EQ(finish(service.resolveMacroEnd(head)).value_or(-1), 13);
  EXPECT_EQ(host.callsOf("getFocusedTextInfo").size(), readsBefore + 1);

  // No read reaches it: the nominal end, and why.
  host.platformError("getFocusedTextInfo", "NO_FOCUS", "no element");
  EXPECT_EQ(finish(service.resolveMacroEnd(head)).value_or(-1), 15);
  const std::vector<std::string> warnings = logging.messages("Placeholder", LogLevel::warning);
  EXPECT_NE(std::find(warnings.begin(), warnings.end(),
                      "Macro end resolved from the nominal range; no slice reached it (slice=0-8, macro=3-15)"),
            warnings.end());
}

// The field, not the tracked record, says whether the macro still holds a
// placeholder: one the user typed over is gone, and an unread field holds
// none.
TEST_F(ServiceRig, WhetherTheTrackedMacroStillHoldsAPlaceholderIsReadFromTheField) {
  field.reset(U"Note: ", 6);
  insert("Knee {{side}} [grade]");
  EXPECT_TRUE(finish(service.trackedMacroHasPlaceholders()));
  field.reset(U"Note: Knee left [grade]", 23);
  EXPECT_TRUE(finish(service.trackedMacroHasPlaceholders()));
  field.reset(U"Note: Knee left 2", 17);
  EXPECT_FALSE(finish(service.trackedMacroHasPlaceholders()));
  field.reset(U"Note: Knee {{side}} [grade]", 6);
  host.platformError("getFocusedTextInfo", "NO_FOCUS", "no element");
  EXPECT_FALSE(finish(service.trackedMacroHasPlaceholders()));
}

// A field that refuses selections by offsets: selecting by the token's
// text still selects the first placeholder. Where the text search fails
// too, nothing is recorded as selected, but the placeholder stays pending,
// so a later fill of it is still recognised.
struct SnappingField : ServiceRig, ::testing::WithParamInterface<bool> {};

TEST_P(SnappingField, TheFirstPlaceholderIsSelectedByTheTokensText) {
  const bool textSearchFails = GetParam();
  field.reset(U"Knee", 4);
  host.selectionSnaps = true;
  if (textSearchFails) host.platformError("setSelectionByText", "FIND_FAILED", "no text range");
  insert("{{side}} pain");
  ASSERT_TRUE(service.fills().pending().has_value());
  EXPECT_EQ(toUtf8(service.fills().pending()->token), "{{side}}");
  EXPECT_EQ(service.fills().pending()->start, 5);
  if (textSearchFails) {
    EXPECT_EQ(issues, (std::vector<MacroIssue>{MacroIssue::fieldNotSelected}));
    EXPECT_FALSE(service.lastSelection().has_value());
    EXPECT_EQ(field.selectionStart(), field.selectionEnd());
  } else {
    EXPECT_TRUE(issues.empty());
    ASSERT_TRUE(service.lastSelection().has_value());
    EXPECT_EQ(service.lastSelection()->start, 5);
    EXPECT_EQ(service.lastSelection()->end, 13);
    EXPECT_EQ(selected(), "{{side}}");
  }
}

INSTANTIATE_TEST_SUITE_P(TextSearch, SnappingField, ::testing::Values(false, true),
                         [](const auto& info) { return std::string(info.param ? "FailsToo" : "Works"); });

// A filled placeholder is selected where its value stands within the
// macro: not at the same words before the macro, nor at the nearest marker
// left.
TEST_F(ServiceRig, AFilledPlaceholderIsSelectedAtItsValueInTheMacro) {
  field.reset(U"Test Value: ", 12);
  insert("{{x}} and {{y}}");
  ASSERT_TRUE(finish(service.runFillEdit()).ok());
  ASSERT_EQ(field.utf8(), "Test Value: Test Value and {{y}}");
  // The current placeholder is still x, now filled: filling it again
  // selects its value and writes the same text there.
  ASSERT_TRUE(finish(service.runFillEdit()).ok());
  EXPECT_EQ(field.utf8(), "Test Value: Test Value and {{y}}");
  ASSERT_TRUE(service.lastSelection().has_value());
  EXPECT_EQ(service.lastSelection()->start, 12);
  EXPECT_EQ(service.lastSelection()->end, 22);
}

// The editor changed the marker's label as it took the macro: no token of
// the current placeholder is found, and the nearest marker is selected
// under its own line.
TEST_F(ServiceRig, WithoutItsTokenTheNearestPlaceholderIsSelected) {
  field.reset(U"", 0);
  host.fail("insertText", FakeUiAutomationHost::Fault{.after = [](FakeField& f) { f.replace(2, 3, U"b"); }});
  insert("{{a}} x");
  ASSERT_EQ(field.utf8(), "{{b}} x");
  EXPECT_EQ(selected(), "{{b}}");
  const std::vector<std::string> lines = logging.messages("Placeholder", LogLevel::fine);
  const auto line = std::find_if(lines.begin(), lines.end(), [](const std::string& l) {
    return l.starts_with("Fallback: selecting nearest placeholder ") && l.ends_with(" at 0-5");
  });
  EXPECT_NE(line, lines.end());
}

TEST_F(ServiceRig, AcceptAllReplacesTheMarkersOfTheMacroAndEndsTracking) {
  field.reset(U"[x] Plan ", 9);
  insert("{{a}} an\u200Bd [b] done");
  const Outcome<std::int64_t> accepted = finish(service.acceptAllRemainingPlaceholders());
  ASSERT_TRUE(accepted.ok()) << toUtf8(accepted.failure().message());
  EXPECT_EQ(accepted.value(), 2);
  // The bracket marker before the macro is not the macro's.
  EXPECT_EQ(field.utf8(), "[x] Plan a and b done");
  EXPECT_EQ(field.caret(), 21);
  EXPECT_FALSE(service.trackedMacro().has_value());
  EXPECT_FALSE(service.tabInterceptActive());
}

// The field changed between the read and the selection: the old span no
// longer holds the markers, so nothing is selected or overwritten.
TEST_F(ServiceRig, AcceptAllStopsWhenTheSpanNoLongerHoldsItsText) {
  field.reset(U"Plan ", 5);
  insert("{{a}} and {{b}}");
  host.fail("getFocusedTextInfo", FakeUiAutomationHost::Fault{.after = [](FakeField& f) { f.replace(0, 0, U"Hi "); }});
  const Outcome<std::int64_t> accepted = finish(service.acceptAllRemainingPlaceholders());
  EXPECT_FALSE(accepted.ok());
  EXPECT_EQ(field.utf8(), "Hi Plan {{a}} and {{b}}");
  EXPECT_TRUE(host.callsOf("replaceSelection").empty());
  EXPECT_TRUE(service.trackedMacro().has_value());
}

TEST_F(ServiceRig, AcceptAllWithoutAReadFailsAndKeepsTheMacro) {
  field.reset(U"", 0);
  insert("{{a}}");
  host.platformError("getFocusedTextInfo", "NO_FOCUS", "no element");
  const Outcome<std::int64_t> accepted = finish(service.acceptAllRemainingPlaceholders());
  ASSERT_FALSE(accepted.ok());
  EXPECT_EQ(toUtf8(accepted.failure().message()), "No focused text input");
  EXPECT_TRUE(service.trackedMacro().has_value());
}

TEST_F(ServiceRig, ClearReplacesEachRemainingMarkerByItsDefaultAndEndsTracking) {
  field.reset(U"Knee ", 5);
  insert("{{side}} pain {{grade}}", R"({"side": {"default": "left"}})");
  const Outcome<Unit> cleared = finish(service.clearMacro());
  ASSERT_TRUE(cleared.ok()) << toUtf8(cleared.failure().message());
  EXPECT_EQ(field.utf8(), "Knee left pain grade");
  EXPECT_FALSE(service.trackedMacro().has_value());
  EXPECT_EQ(interceptSwitches(), (std::vector<bool>{true, false}));
}

// A windowed read's markers lie at its slice start plus their index.
TEST_F(ServiceRig, ClearSelectsTheMarkersOfAWindowedReadAtTheirDocumentOffsets) {
  field.reset(Text(100, U'x') + U" ", 101);
  insert("{{a}} b {{c}}");
  host.fail("getFocusedTextInfo", FakeUiAutomationHost::Fault{.reply = windowedRead(90)});
  const Outcome<Unit> cleared = finish(service.clearMacro());
  ASSERT_TRUE(cleared.ok()) << toUtf8(cleared.failure().message());
  EXPECT_EQ(field.utf8(), std::string(100, 'x') + " a b c");
}

// The read after the insertion that windows the field after the macro's
// head is read again anchored on the macro, and the first placeholder is
// selected there, not the nearest one the window held.
TEST_F(ServiceRig, AWindowThatMissesTheMacroHeadIsReadAgainAnchoredOnTheMacro) {
  field.reset(Text(300, U'x') + U" ", 301);
  host.fail("insertText", FakeUiAutomationHost::Fault{.after = [this](FakeField&) {
              host.fail("getFocusedTextInfo", FakeUiAutomationHost::Fault{.reply = windowedRead(308)});
            }});
  insert("{{a}} and {{b}}");
  EXPECT_EQ(selected(), "{{a}}");
  const std::vector<std::string> lines = logging.messages("Placeholder", LogLevel::fine);
  const auto anchored = std::find_if(lines.begin(), lines.end(), [](const std::string& line) {
    return line.starts_with("Re-read focused text anchored on macro 301-316: slice 308-316 -> ");
  });
  EXPECT_NE(anchored, lines.end());
  const std::vector<FakeUiAutomationHost::Call> reads = host.callsOf("getFocusedTextInfo");
  ASSERT_GE(reads.size(), 3u);
  EXPECT_EQ(uiruntime::ReadMapInt(uiruntime::ArgumentMap(reads[2].arguments), "targetStart", -1), 301);
}

// The debug comparison of the macro's line breaks with what the field
// holds once it is typed.
TEST_F(ServiceRig, TheInsertedMacrosLineBreaksAreComparedWithTheField) {
  struct Case {
    const char* name;
    std::function<void(FakeField&)> editor;
    std::string line;
  };
  const Case cases[] = {
      {"kept", {}, "Macro line-break structure preserved on insert: [len=15 breaks=1 runs=1x1]"},
      {"a blank line added",
       [](FakeField& f) { f.replace(7, 0, U"\n"); },
       "Macro line-break structure changed on insert: expected[len=15 breaks=1 runs=1x1] "
       "observed[len=15 breaks=2 runs=2x1]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    logging.sink->records.clear();
    field.reset(U"", 0);
    if (c.editor) host.fail("insertText", FakeUiAutomationHost::Fault{.after = c.editor});
    insert("A {{a}}\nB {{b}}");
    const std::vector<std::string> lines = logging.messages("Placeholder", LogLevel::fine);
    EXPECT_NE(std::find(lines.begin(), lines.end(), c.line), lines.end());
  }
}

// A marker that moved after the read is not overwritten where it was (the
// text there is the user's); the clear goes on and ends tracking.
TEST_F(ServiceRig, ClearLeavesAMarkerThatMovedAndStillEndsTracking) {
  field.reset(U"Knee ", 5);
  insert("{{side}} pain");
  host.fail("getFocusedTextInfo", FakeUiAutomationHost::Fault{.after = [](FakeField& f) { f.replace(0, 0, U">"); }});
  const Outcome<Unit> cleared = finish(service.clearMacro());
  EXPECT_TRUE(cleared.ok()) << toUtf8(cleared.failure().message());
  EXPECT_EQ(field.utf8(), ">Knee {{side}} pain");
  EXPECT_FALSE(service.trackedMacro().has_value());
  EXPECT_EQ(interceptSwitches(), (std::vector<bool>{true, false}));
  const std::vector<std::string> info = logging.messages("Placeholder", LogLevel::info);
  EXPECT_NE(std::find(info.begin(), info.end(), "Macro cleared"), info.end());
}

TEST_F(ServiceRig, TheHomeScreensTeardownEndsTrackingAndSwitchesModeAndInterceptionOff) {
  struct Case {
    const char* name;
    bool hostRefuses;
    std::vector<std::string> warnings;
  };
  const Case cases[] = {
      {"the host takes both", false, {}},
      {"the host refuses one and fails the other",
       true,
       {"Failed to disable macro mode during teardown: ", "Failed to disable tab intercept during teardown: "}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    field.reset(U"Knee ", 5);
    insert("{{side}} pain");
    host.calls.clear();
    logging.sink->records.clear();
    if (c.hostRefuses) {
      host.falseReply("setMacroMode");
      // A false answer leaves interception as it was without failing; a
      // call that cannot be made fails.
      host.fail("setTabInterceptActive", FakeUiAutomationHost::Fault{.codecError = true});
    }
    finish([](FieldPlaceholderService& s) -> QCoro::Task<bool> {
      co_await s.deactivateForHomeScreenClose();
      co_return true;
    }(service));
    EXPECT_FALSE(service.trackedMacro().has_value());
    ASSERT_FALSE(published.empty());
    EXPECT_FALSE(published.back().has_value());
    // Macro mode first, then interception.
    std::vector<std::string> order;
    for (const FakeUiAutomationHost::Call& call : host.calls) order.push_back(call.method);
    EXPECT_EQ(order, (std::vector<std::string>{"setMacroMode", "setTabInterceptActive"}));
    EXPECT_EQ(interceptSwitches(), std::vector<bool>{false});
    EXPECT_EQ(service.tabInterceptActive(), c.hostRefuses);
    EXPECT_EQ(logging.messages("Placeholder", LogLevel::info).front(),
              "Deactivating native tab interception (reason=home_screen_close)");
    const std::vector<std::string> warnings = logging.messages("Placeholder", LogLevel::warning);
    ASSERT_EQ(warnings.size(), c.warnings.size());
    for (std::size_t i = 0; i < warnings.size(); ++i) EXPECT_TRUE(warnings[i].starts_with(c.warnings[i])) << warnings[i];
  }
}

TEST_F(ServiceRig, AbandonWithoutAMacroDoesNothing) {
  finish([](FieldPlaceholderService& s) -> QCoro::Task<bool> {
    co_await s.abandonMacroTracking(U"test");
    co_return true;
  }(service));
  EXPECT_TRUE(published.empty());
  EXPECT_TRUE(host.calls.empty());
  EXPECT_TRUE(logging.records().empty());
}

// The pad buffer's switches, held until the test lets them answer.
class HeldSwitches final : public MacroModeSwitches {
 public:
  QCoro::Task<bool> setMacroMode(bool) override {
    auto waiter = gate.wait();
    co_await waiter;
    co_return true;
  }
  QCoro::Task<bool> setTabInterceptActive(bool) override {
    auto waiter = gate.wait();
    co_await waiter;
    co_return true;
  }
  ManualGate gate;
};

TEST_F(ServiceRig, MacroModeControlEndsTrackingWhileThePadSwitchesAreStillOnTheirWay) {
  field.reset(U"ab ", 3);
  insert("{{a}}");
  HeldSwitches pad;
  MacroModeControl control([this] { return &service; }, [&pad] { return &pad; });
  Running<bool> abandoning([](MacroModeControl& c) -> QCoro::Task<bool> {
    co_await c.abandonMacroTracking(U"scratchpad_transfer");
    co_return true;
  }(control));
  EXPECT_FALSE(service.trackedMacro().has_value());
  EXPECT_FALSE(service.tabInterceptActive());
  EXPECT_FALSE(abandoning.done());
  pad.gate.open();
  EXPECT_TRUE(abandoning.done());
  EXPECT_EQ(logging.messages("Placeholder", LogLevel::warning).back(),
            "Abandoning macro tracking (reason=scratchpad_transfer)");
}

TEST_F(ServiceRig, TabAcceptsTheSelectedPlaceholderAndSelectsTheNextOne) {
  field.reset(U"Knee ", 5);
  insert("{{side}} pain {{grade}}");
  ASSERT_TRUE(finish(service.tabNavigateEdit(true)).ok());
  EXPECT_EQ(field.utf8(), "Knee side pain {{grade}}");
  EXPECT_EQ(selected(), "{{grade}}");
  EXPECT_EQ((*service.trackedMacro())->activeIndex, 1);
  EXPECT_TRUE((*(*service.trackedMacro())->placeholders[0])->filled);
  // Back again: no marker before it, so back to the one just accepted.
  ASSERT_TRUE(finish(service.tabNavigateEdit(false)).ok());
  EXPECT_EQ(selected(), "side");
  ASSERT_TRUE(finish(service.tabNavigateEdit(true)).ok());
  EXPECT_EQ(selected(), "{{grade}}");
  // The last one accepted: nothing left, so interception ends.
  ASSERT_TRUE(finish(service.tabNavigateEdit(true)).ok());
  EXPECT_EQ(field.utf8(), "Knee side pain grade");
  EXPECT_FALSE(service.tabInterceptActive());
  // With no marker left the edit finds nothing to accept or select and
  // changes nothing (the Tab navigation's probe hands such a Tab back
  // before it gets here).
  EXPECT_TRUE(finish(service.tabNavigateEdit(true)).ok());
  EXPECT_EQ(field.utf8(), "Knee side pain grade");
  EXPECT_FALSE(service.tabInterceptActive());
}

TEST_F(ServiceRig, ShiftTabSelectsThePreviousMarkerOfTheMacro) {
  field.reset(U"", 0);
  insert("{{a}} and {{b}}");
  field.select(10, 15);
  ASSERT_TRUE(finish(service.tabNavigateEdit(false)).ok());
  EXPECT_EQ(selected(), "{{a}}");
  EXPECT_EQ((*service.trackedMacro())->activeIndex, 0);
}

struct InterceptedTab : ServiceRig {
  void tab() {
    finish([](PlaceholderTabNav& nav) -> QCoro::Task<bool> {
      TabNavRequest request{.placeholderActive = true,
                            .forward = true,
                            .source = "native_tab",
                            .skipProbe = true,
                            .step = TabNavStep::interceptedKey,
                            .beforeNavigating = {}};
      co_await nav.navigate(std::move(request));
      co_return true;
    }(tabNav));
  }
  DareduzivWorkQueue queue{[this] { return std::chrono::steady_clock::time_point(scheduler.now()); }};
  PlaceholderTabNav tabNav{queue, scheduler, service, logging.service};
};

// An intercepted Tab with a macro tracked goes to the acceptance without
// the document probe; a first read that fails does not hand it to the
// application (which could move the focus out of the field): the selected
// marker is accepted, no key is sent, and with no marker left
// interception goes off.
TEST_F(InterceptedTab, WithAMacroTrackedAFailedReadStillAccepts) {
  field.reset(U"Knee ", 5);
  insert("{{side}} pain");
  host.calls.clear();
  host.platformError("getFocusedTextInfo", "NO_FOCUS", "Could not get text info");
  tab();
  EXPECT_TRUE(host.callsOf("simulateKeyPress").empty());
  EXPECT_EQ(interceptSwitches(), std::vector<bool>{false});
  EXPECT_EQ(field.utf8(), "Knee side pain");
}

// With a macro tracked the Tab edit accepts the selected marker whatever
// field the read names: the macro's focus key decides nothing.
TEST_F(InterceptedTab, WithAMacroTrackedTheSelectedMarkerIsAcceptedInAnyField) {
  field.reset(U"Knee ", 5);
  insert("{{side}} pain {{grade}}");
  host.calls.clear();
  host.fail("getFocusedTextInfo", FakeUiAutomationHost::Fault{.reply = readAs(field, "atspi:other|name:entry")});
  tab();
  EXPECT_TRUE(host.callsOf("simulateKeyPress").empty());
  EXPECT_EQ(field.utf8(), "Knee side pain {{grade}}");
  EXPECT_EQ(selected(), "{{grade}}");
}

TEST_F(ServiceRig, AdoptedFieldsAreTrackedFromTheStartAndTheFirstIsSelected) {
  field.reset(U"Plan: [] {{}} [x]", 0);
  EXPECT_TRUE(finish(service.adoptAutotextFields(field.text())));
  ASSERT_TRUE(service.trackedMacro().has_value());
  const PlaceholderSession& macro = *service.trackedMacro();
  EXPECT_EQ(macro->anchorOffset, 0);
  ASSERT_EQ(macro->placeholders.size(), 3u);
  EXPECT_EQ((*macro->placeholders[0])->label, U"field");
  EXPECT_EQ((*macro->placeholders[1])->label, U"field");
  EXPECT_EQ((*macro->placeholders[2])->label, U"x");
  EXPECT_EQ(selected(), "[]");
  EXPECT_TRUE(service.tabInterceptActive());
  EXPECT_FALSE(finish(service.adoptAutotextFields(U"no fields")));
}

TEST_F(ServiceRig, RetainingMovesTheMacroAndSelectsTheGivenPlaceholder) {
  field.reset(U"", 0);
  EXPECT_FALSE(finish(service.retainScratchpadMacro(0, 0)));
  insert("{{a}} and {{b}}");
  // The scratchpad moved the text 6 characters on.
  field.reset(U"Note: {{a}} and {{b}}", 0);
  EXPECT_FALSE(finish(service.retainScratchpadMacro(6, 5)));
  EXPECT_FALSE(finish(service.retainScratchpadMacro(-1, 1)));
  EXPECT_TRUE(finish(service.retainScratchpadMacro(6, 1)));
  EXPECT_EQ((*service.trackedMacro())->anchorOffset, 6);
  EXPECT_EQ((*service.trackedMacro())->activeIndex, 1);
  EXPECT_EQ(field.selectionStart(), 16);
  EXPECT_EQ(selected(), "{{b}}");
}

struct PassRow {
  const char* name;
  bool temporarily;
  bool disableFails;
  bool rearmFails;
  // Expected: key presses sent, interception believed on afterwards, result.
  std::size_t keys;
  bool interceptAfter;
  bool ok;
};

class TabPassThrough : public ServiceRig, public ::testing::WithParamInterface<PassRow> {};

TEST_P(TabPassThrough, SendsTheKeyAndLeavesInterceptionAsItSays) {
  const PassRow& row = GetParam();
  field.reset(U"ab", 2);
  insert("{{a}}");
  host.calls.clear();
  // The repository fails a switch only when the call itself breaks.
  const FakeUiAutomationHost::Fault broken{.codecError = true};
  if (row.disableFails) host.fail("setTabInterceptActive", broken);
  if (row.rearmFails) {
    host.fail("setTabInterceptActive", {});
    host.fail("setTabInterceptActive", broken);
  }
  bool ok = false;
  if (row.temporarily) {
    // A re-arm that fails is the pass-through's failure, not a success.
    ok = finish(service.passTabThroughTemporarily(false)).ok();
  } else {
    ok = finish(service.passTabThrough(true)).ok();
  }
  EXPECT_EQ(ok, row.ok);
  EXPECT_EQ(host.callsOf("simulateKeyPress").size(), row.keys);
  EXPECT_EQ(service.tabInterceptActive(), row.interceptAfter);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, TabPassThrough,
    ::testing::Values(PassRow{"ForGood", false, false, false, 1, false, true},
                      // The injected key is not intercepted, so it goes even so.
                      PassRow{"ForGoodDisableFails", false, true, false, 1, true, true},
                      PassRow{"Once", true, false, false, 1, true, true},
                      PassRow{"OnceDisableFailsSendsNothing", true, true, false, 0, true, false},
                      PassRow{"OnceRearmFails", true, false, true, 1, false, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ServiceRig, ThePreviousKeyIsTheBoundChord) {
  keys = FieldNavigationKeys({.previous = FieldNavigationKey({.virtualKeyCode = 'J', .ctrl = true, .shift = true})});
  finish(service.sendFieldNavigationKey(false));
  const auto presses = host.callsOf("simulateKeyPress");
  ASSERT_EQ(presses.size(), 1u);
  const ChannelMap* map = uiruntime::ArgumentMap(presses[0].arguments);
  EXPECT_EQ(uiruntime::ReadMapInt(map, "vkCode", 0), 'J');
}

}  // namespace
}  // namespace app::test
