// Placeholder navigation over the fake host's field: with and without a
// tracked macro, through the native nearest-placeholder selection and the
// service's own search, acceptance with its deletion checks, and the
// native Tab entry's answers.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/tests/placeholders/placeholder_service_rig.h"

namespace app::test {
namespace {

using Fault = FakeUiAutomationHost::Fault;
using Span = std::pair<std::int64_t, std::int64_t>;

std::string codeOf(const Outcome<Unit>& result) { return result.ok() ? "ok" : std::string(result.failure().code()); }
std::string messageOf(const Outcome<Unit>& result) { return result.ok() ? "" : toUtf8(result.failure().message()); }

struct DocumentRig : ServiceRig {
  // Document offsets of the selection as the field has it.
  Span selection() const { return {field.selectionStart(), field.selectionEnd()}; }
  std::size_t nativeSelections() const { return host.callsOf("selectNearestPlaceholder").size(); }
};

// ---- Next and previous without a tracked macro ----

TEST_F(DocumentRig, NextTakesTheNativeNearestPlaceholderThenWrapsToTheFirst) {
  field.reset(U"Dose [x] then {{y}}", 0);
  ASSERT_TRUE(finish(service.next()).ok());
  EXPECT_EQ(selected(), "[x]");
  EXPECT_TRUE(service.tabInterceptActive());
  ASSERT_TRUE(service.lastSelection().has_value());
  EXPECT_EQ(service.lastSelection()->start, 5);
  ASSERT_TRUE(finish(service.next()).ok());
  EXPECT_EQ(selected(), "{{y}}");
  // Nothing after it natively: the service's own search wraps.
  ASSERT_TRUE(finish(service.next()).ok());
  EXPECT_EQ(selected(), "[x]");
  EXPECT_EQ(nativeSelections(), 3u);
}

// The field's own search, for a native side that finds nothing.
struct SearchRow {
  const char* name;
  const char* text;
  // The selection before the step (equal ends: a caret).
  std::int64_t start;
  std::int64_t end;
  bool forward;
  // Expected selection afterwards.
  std::int64_t selectedStart;
  std::int64_t selectedEnd;
};

class DocumentSearch : public DocumentRig, public ::testing::WithParamInterface<SearchRow> {};

TEST_P(DocumentSearch, SelectsTheNeighbourOrWraps) {
  const SearchRow& row = GetParam();
  host.nearestPlaceholderNone = true;
  field.reset(toText(row.text), row.start);
  if (row.end > row.start) field.select(row.start, row.end);
  const Outcome<Unit> moved = finish(row.forward ? service.next() : service.previous());
  ASSERT_TRUE(moved.ok()) << messageOf(moved);
  EXPECT_EQ(selection(), (Span{row.selectedStart, row.selectedEnd}));
}

INSTANTIATE_TEST_SUITE_P(
    Rows, DocumentSearch,
    ::testing::Values(
        //                       0123456789012345678
        SearchRow{"NextFromTheStart", "Dose [x] then {{y}}", 0, 0, true, 5, 8},
        SearchRow{"NextPastASelectedMarker", "Dose [x] then {{y}}", 5, 8, true, 14, 19},
        SearchRow{"NextWrapsToTheFirst", "Dose [x] then {{y}}", 19, 19, true, 5, 8},
        SearchRow{"PreviousFromTheEnd", "Dose [x] then {{y}}", 19, 19, false, 14, 19},
        SearchRow{"PreviousBeforeASelectedMarker", "Dose [x] then {{y}}", 14, 19, false, 5, 8},
        SearchRow{"PreviousWrapsToTheLast", "Dose [x] then {{y}}", 0, 0, false, 14, 19},
        // A bracket pair inside braces is the brace marker's.
        SearchRow{"NestedBracketsBelongToTheBraces", "a {{[l or r]}} b [c]", 0, 0, true, 2, 14}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DocumentRig, ACaretInsideTheMarkerJustSelectedMovesPastIt) {
  host.nearestPlaceholderNone = true;
  field.reset(U"Dose [x] then {{y}}", 0);
  ASSERT_TRUE(finish(service.next()).ok());
  ASSERT_EQ(selected(), "[x]");
  field.placeCaret(6);
  ASSERT_TRUE(finish(service.next()).ok());
  EXPECT_EQ(selected(), "{{y}}");
}

TEST_F(DocumentRig, AZeroZeroSelectionReadsAsTheLastOneMade) {
  host.nearestPlaceholderNone = true;
  field.reset(U"Dose [x] then {{y}}", 0);
  ASSERT_TRUE(finish(service.next()).ok());
  ASSERT_EQ(selected(), "[x]");
  service.clearPendingPlaceholder();
  // Some fields report 0-0 while the selection stands elsewhere.
  field.placeCaret(0);
  ASSERT_TRUE(finish(service.next()).ok());
  EXPECT_EQ(selected(), "{{y}}");
}

TEST_F(DocumentRig, AFieldWithoutPlaceholdersEndsInSuccessWithInterceptionOff) {
  field.reset(U"plain text", 3);
  service.armTabIntercept();
  ASSERT_TRUE(finish(service.next()).ok());
  EXPECT_FALSE(service.tabInterceptActive());
  EXPECT_EQ(selection(), (Span{3, 3}));
}

TEST_F(DocumentRig, InAWordDocumentTheNativeSelectionAloneDecides) {
  host.focusKey = "uia:1|class:_WwG|name:Document";
  host.nearestPlaceholderNone = true;
  field.reset(U"Dose [x]", 0);
  const Outcome<Unit> moved = finish(service.next());
  EXPECT_EQ(codeOf(moved), "no_nearby_placeholder");
  EXPECT_EQ(selection(), (Span{0, 0}));
  EXPECT_TRUE(host.callsOf("setSelectionByText").empty());
}

// Two copies of a short marker side by side: a search by text that lands
// on the other copy is not believed; the offsets decide.
TEST_F(DocumentRig, AFindTextLandingOnTheNeighbouringCopyIsRejected) {
  host.nearestPlaceholderNone = true;
  field.reset(U"[x] [x] end", 3);
  host.fail("setSelectionByText",
            Fault{.reply = ChannelValue(ChannelMap{{"selected", ChannelValue(true)},
                                                   {"strategy", ChannelValue("generic_find_text")}}),
                  .after = [](FakeField& f) { f.select(0, 3); }});
  ASSERT_TRUE(finish(service.next()).ok());
  EXPECT_EQ(selection(), (Span{4, 7}));
  const auto byOffsets = host.callsOf("setSelection");
  ASSERT_EQ(byOffsets.size(), 1u);
  EXPECT_EQ(uiruntime::ReadMapString(uiruntime::ArgumentMap(byOffsets[0].arguments), "expectedText"), "[x]");
}

TEST_F(DocumentRig, ASelectionNoReadConfirmsFailsAndRecordsNothing) {
  host.nearestPlaceholderNone = true;
  host.selectionClaimedOnly = true;
  field.reset(U"Dose [x]", 0);
  host.fail("setSelectionByText", Fault{.reply = ChannelValue(ChannelMap{{"selected", ChannelValue(false)}})});
  const Outcome<Unit> moved = finish(service.next());
  EXPECT_EQ(messageOf(moved), "Could not verify selection for placeholder \u2039" "1 char\u203a");
  EXPECT_FALSE(service.lastSelection().has_value());
  EXPECT_FALSE(service.fills().pending().has_value());
}

TEST_F(DocumentRig, AnUnreadableFieldFailsWithoutSelecting) {
  field.reset(U"Dose [x]", 0);
  host.platformError("getFocusedTextInfo", "NO_FOCUS", "no element");
  EXPECT_EQ(messageOf(finish(service.next())), "Could not get text info");
  EXPECT_TRUE(host.callsOf("selectNearestPlaceholder").empty());
}

// Under the token grammar whatever the clinician typed in brackets is a
// placeholder, and a field's accessible name may hold the patient's name:
// the lines about them give shapes.
TEST_F(DocumentRig, NoLogLineCarriesAPlaceholderItsLabelOrTheFieldsName) {
  host.focusKey = "atspi:fake|type:1|class:edit|name:Chart of Jane Roe";
  field.reset(U"Seen by [Jane Roe] for [Roe knee] today", 0);
  ASSERT_TRUE(finish(service.next()).ok());
  EXPECT_EQ(selected(), "[Jane Roe]");
  ASSERT_TRUE(finish(service.accept()).ok());
  // Labels adopted from a note that already holds fields.
  field.reset(U"Seen by [Jane Roe] for [Roe knee] today", 0);
  EXPECT_TRUE(finish(service.adoptAutotextFields(field.text())));
  host.nearestPlaceholderNone = true;
  finish(service.next());
  finish(service.previous());
  ASSERT_FALSE(logging.records().empty());
  for (const LogRecord& record : logging.records()) {
    for (const char* word : {"Jane", "Roe"}) {
      EXPECT_EQ(record.message.find(word), std::string::npos) << record.message;
    }
  }
}

// ---- Reads that widen ----

struct WindowRow {
  const char* name;
  std::int64_t leading;
  // The marker after `leading` characters, or none.
  const char* marker;
  std::int64_t trailing;
  bool navigationOn;
  bool expected;
  std::vector<std::int64_t> afterWindows;
};

class WindowedReads : public DocumentRig, public ::testing::WithParamInterface<WindowRow> {};

TEST_P(WindowedReads, WidenUntilTheQuestionIsSettled) {
  const WindowRow& row = GetParam();
  Text text(static_cast<std::size_t>(row.leading), U'a');
  text += toText(row.marker);
  text += Text(static_cast<std::size_t>(row.trailing), U'b');
  field.reset(text, 0);
  if (row.navigationOn) service.armTabIntercept();
  EXPECT_EQ(finish(service.documentHasPlaceholders()), row.expected);
  std::vector<std::int64_t> windows;
  for (const auto& call : host.callsOf("getFocusedTextInfo")) {
    windows.push_back(uiruntime::ReadMapInt(uiruntime::ArgumentMap(call.arguments), "windowAfterChars", -1));
  }
  EXPECT_EQ(windows, row.afterWindows);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, WindowedReads,
    ::testing::Values(WindowRow{"AFarMarkerIsReachedByDoubling", 30000, "{{x}}", 100, false, true, {14000, 28000, 56000}},
                      // The whole field was read at last: none anywhere.
                      WindowRow{"NoneAnywhere", 30000, "", 0, false, false, {14000, 28000, 56000}},
                      WindowRow{"ANearMarkerAtOnce", 10, "[x]", 20000, false, true, {14000}},
                      // The slice ends inside "{{side}}": read wider, not "no marker".
                      WindowRow{"AMarkerCutByTheSliceEndWidensIt", 4090, "{{side}}", 5000, true, true, {4096, 8192}},
                      WindowRow{"NavigationOnLooksNearby", 6000, "{{side}}", 10, true, false, {4096}}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Acceptance ----

struct AcceptRow {
  const char* name;
  const char* text;
  std::int64_t start;
  std::int64_t end;
  // The replacement's fault, if any.
  std::function<void(FakeUiAutomationHost&)> script;
  const char* after;
  const char* result;
  const char* selectedAfter;
};

class DocumentAcceptance : public DocumentRig, public ::testing::WithParamInterface<AcceptRow> {};

TEST_P(DocumentAcceptance, WritesTheAcceptedTextAndMovesOn) {
  const AcceptRow& row = GetParam();
  field.reset(toText(row.text), row.start);
  field.select(row.start, row.end);
  if (row.script) row.script(host);
  const Outcome<Unit> accepted = finish(service.accept());
  EXPECT_EQ(messageOf(accepted), row.result);
  EXPECT_EQ(field.utf8(), row.after);
  EXPECT_EQ(selected(), row.selectedAfter);
}

const auto deleteButAnswerFalse = [](FakeUiAutomationHost& host) {
  host.fail("replaceSelection", Fault{.reply = ChannelValue(false), .after = [](FakeField& f) { f.typeAtCaret(Text()); }});
};
const auto refuseAndKeep = [](FakeUiAutomationHost& host) {
  host.fail("replaceSelection", Fault{.reply = ChannelValue(false)});
};

INSTANTIATE_TEST_SUITE_P(
    Rows, DocumentAcceptance,
    ::testing::Values(
        AcceptRow{"TheLabelIsWrittenAndTheNextSelected", "[normal] and [x]", 0, 8, {}, "normal and [x]", "", "[x]"},
        AcceptRow{"TheLastEndsInSuccess", "[normal] end", 0, 8, {}, "normal end", "", ""},
        AcceptRow{"AnEmptyLabelDeletes", "a [] b [c]", 2, 4, {}, "a  b [c]", "", "[c]"},
        // Some editors delete and answer false: the probe settles it.
        AcceptRow{"DeletedButAnsweredFalse", "a [] b", 2, 4, deleteButAnswerFalse, "a  b", "", ""},
        AcceptRow{"ARefusedDeletionFails", "a [] b", 2, 4, refuseAndKeep, "a [] b",
                  "Failed to replace selection: Exception: Replace selection returned false",
                  "[]"}),
    [](const auto& info) { return std::string(info.param.name); });

class MacroAcceptance : public DocumentRig, public ::testing::WithParamInterface<AcceptRow> {};

// With a macro tracked, each row's macro is inserted into an empty field;
// `text` holds the macro and its definitions after a "|".
TEST_P(MacroAcceptance, AcceptsTheCurrentPlaceholderAndSelectsTheNext) {
  const AcceptRow& row = GetParam();
  const std::string macroAndDefinitions = row.text;
  const auto bar = macroAndDefinitions.find('|');
  field.reset(U"", 0);
  const std::string macro = macroAndDefinitions.substr(0, bar);
  const std::string definitions = bar == std::string::npos ? std::string() : macroAndDefinitions.substr(bar + 1);
  insert(macro.c_str(), definitions.empty() ? nullptr : definitions.c_str());
  if (row.script) row.script(host);
  const Outcome<Unit> accepted = finish(service.tabNavigateEdit(true));
  EXPECT_EQ(messageOf(accepted), row.result);
  EXPECT_EQ(field.utf8(), row.after);
  EXPECT_EQ(selected(), row.selectedAfter);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, MacroAcceptance,
    ::testing::Values(
        AcceptRow{"TheDefault", R"({{a}} x {{b}}|{"a": {"default": "ok"}})", 0, 0, {}, "ok x {{b}}", "", "{{b}}"},
        AcceptRow{"TheFirstOption", R"({{a}} x {{b}}|{"a": {"enum": ["L", "R"]}})", 0, 0, {}, "L x {{b}}", "", "{{b}}"},
        AcceptRow{"StrictDeletion", "{{}} x {{b}}", 0, 0, {}, " x {{b}}", "", "{{b}}"},
        // The caret lands two characters off: the lenient check holds.
        AcceptRow{"LenientDeletion", "{{}} x {{b}}", 0, 0,
                  [](FakeUiAutomationHost& host) {
                    host.fail("replaceSelection", Fault{.after = [](FakeField& f) { f.placeCaret(f.caret() + 2); }});
                  },
                  " x {{b}}", "", "{{b}}"},
        AcceptRow{"DeletedButAnsweredFalse", "{{}} x {{b}}", 0, 0, deleteButAnswerFalse, " x {{b}}", "", "{{b}}"},
        // Nothing was deleted although the field said so: the failure is
        // reported once the selection has moved on.
        AcceptRow{"AnUnverifiedDeletionFailsAfterMovingOn", "{{}} x {{b}}", 0, 0,
                  [](FakeUiAutomationHost& host) { host.replaceSilentlyIgnored = true; }, "{{}} x {{b}}",
                  "Empty placeholder deletion could not be verified", "{{b}}"}),
    [](const auto& info) { return std::string(info.param.name); });

// The fallback acceptance selects the current marker by its offsets: with
// the marker as expected text, a range that no longer holds it is left
// alone instead of overwritten.
TEST_F(DocumentRig, TheFallbackAcceptanceNeverOverwritesADriftedRange) {
  field.reset(U"", 0);
  insert("{{a}} x {{b}}");
  // The caret sits on the marker (nothing selected), and the field shifts
  // right after the read.
  field.placeCaret(2);
  host.fail("getFocusedTextInfo", Fault{.after = [](FakeField& f) { f.replace(0, 0, U"zz"); }});
  finish(service.accept());
  EXPECT_EQ(field.utf8().substr(0, 7), "zz{{a}}");
  for (const auto& call : host.callsOf("setSelection")) {
    EXPECT_EQ(uiruntime::ReadMapString(uiruntime::ArgumentMap(call.arguments), "expectedText"), "{{a}}");
  }
}

TEST_F(DocumentRig, ShiftTabReturnsToTheAcceptedPlaceholderBeforeWrapping) {
  field.reset(U"Knee ", 5);
  insert("{{side}} pain {{grade}}");
  ASSERT_TRUE(finish(service.tabNavigateEdit(true)).ok());
  ASSERT_EQ(selected(), "{{grade}}");
  ASSERT_TRUE(finish(service.previous()).ok());
  EXPECT_EQ(selected(), "side");
  EXPECT_TRUE(service.fills().filled().empty()) << "the accepted entry it went back to is used up";
  // No accepted one left before it: the last live marker.
  ASSERT_TRUE(finish(service.previous()).ok());
  EXPECT_EQ(selected(), "{{grade}}");
}

TEST_F(DocumentRig, AnEmptyReadWhileTheMacroIsNavigatedKeepsInterception) {
  field.reset(U"", 0);
  insert("{{a}} x {{b}}");
  host.fail("getFocusedTextInfo",
            Fault{.reply = ChannelValue(ChannelMap{{"text", ChannelValue("")}, {"isTextField", ChannelValue(true)},
                                                   {"focusKey", ChannelValue(host.focusKey)}})});
  EXPECT_EQ(messageOf(finish(service.next())), "Focused field changed during placeholder navigation");
  EXPECT_TRUE(service.tabInterceptActive());
  EXPECT_TRUE(service.trackedMacro().has_value());
}

TEST_F(DocumentRig, TheTestFillWritesTestValueAndMovesTheLaterPlaceholders) {
  field.reset(U"", 0);
  EXPECT_EQ(messageOf(finish(service.runFillEdit())), "No active macro");
  insert("{{a}} and {{b}}");
  ASSERT_TRUE(finish(service.runFillEdit()).ok());
  EXPECT_EQ(field.utf8(), "Test Value and {{b}}");
  const PlaceholderSession& macro = *service.trackedMacro();
  EXPECT_TRUE((*macro->placeholders[0])->filled);
  EXPECT_EQ((*macro->placeholders[0])->end, 10);
  EXPECT_EQ((*macro->placeholders[1])->start, 15);
  const auto windows = ledger.windowsSnapshot();
  ASSERT_FALSE(windows.empty());
  EXPECT_EQ(windows.back()->beforeText, U"{{a}}");
  EXPECT_EQ(windows.back()->afterText, U"Test Value");
}

TEST_F(DocumentRig, ThePendingFieldIsTheOneTheMarkerWasSelectedIn) {
  field.reset(U"Dose [x]", 0);
  EXPECT_FALSE(finish(service.isFocusOnPendingPlaceholderField()));
  ASSERT_TRUE(finish(service.next()).ok());
  EXPECT_TRUE(finish(service.isFocusOnPendingPlaceholderField()));
  host.focusKey = "atspi:other|name:entry";
  EXPECT_FALSE(finish(service.isFocusOnPendingPlaceholderField()));
}

// ---- The native Tab entry without a tracked macro ----

struct TabRow {
  const char* name;
  const char* text;
  std::int64_t start;
  std::int64_t end;
  bool forward;
  std::function<void(FakeUiAutomationHost&)> script;
  const char* code;
  const char* after;
  const char* selectedAfter;
};

class NativeTab : public DocumentRig, public ::testing::WithParamInterface<TabRow> {};

TEST_P(NativeTab, AnswersAsTheFieldAllows) {
  const TabRow& row = GetParam();
  field.reset(toText(row.text), row.start);
  if (row.end > row.start) field.select(row.start, row.end);
  if (row.script) row.script(host);
  EXPECT_EQ(codeOf(finish(service.tabNavigateEdit(row.forward))), row.code);
  EXPECT_EQ(field.utf8(), row.after);
  EXPECT_EQ(selected(), row.selectedAfter);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, NativeTab,
    ::testing::Values(
        TabRow{"ASelectedMarkerIsAccepted", "[normal] and [x]", 0, 8, true, {}, "ok", "normal and [x]", "[x]"},
        TabRow{"TheNearestIsSelected", "a [x]", 0, 0, true, {}, "ok", "a [x]", "[x]"},
        TabRow{"ShiftTabDoesNotAccept", "[a] [b]", 4, 7, false, {}, "ok", "[a] [b]", "[a]"},
        TabRow{"AnElementThatIsNoTextFieldDisarms", "a [x]", 0, 0, true,
               [](FakeUiAutomationHost& host) {
                 host.fail("getFocusedSelectionInfo",
                           Fault{.reply = ChannelValue(ChannelMap{{"focusKey", ChannelValue("uia:button")},
                                                                  {"isTextField", ChannelValue(false)}})});
               },
               "full_disarm_placeholder", "a [x]", ""},
        TabRow{"NothingNearbyInWordGoesBack", "plain", 0, 0, true,
               [](FakeUiAutomationHost& host) { host.focusKey = "uia:1|class:_WwG|name:Document"; },
               "no_nearby_placeholder", "plain", ""},
        TabRow{"NoProbeAndNoReadFails", "a [x]", 0, 0, true,
               [](FakeUiAutomationHost& host) {
                 host.platformError("getFocusedSelectionInfo", "NO_FOCUS");
                 host.platformError("getFocusedTextInfo", "NO_FOCUS");
               },
               "unknown", "a [x]", ""}),
    [](const auto& info) { return std::string(info.param.name); });

// A Tab where the last one found nothing goes back to the application
// without a search; after three such hand-backs the next searches again.
TEST_F(DocumentRig, TabsInTheSameRegionGoBackWithoutSearchingUntilTheThirdHandBack) {
  host.focusKey = "uia:1|class:_WwG|name:Document";
  field.reset(U"plain text", 3);
  std::vector<std::size_t> searches;
  for (int tab = 0; tab < 4; ++tab) {
    EXPECT_EQ(codeOf(finish(service.tabNavigateEdit(true))), "no_nearby_placeholder");
    searches.push_back(nativeSelections());
  }
  EXPECT_EQ(searches, (std::vector<std::size_t>{1, 2, 2, 3}));
}

// A spoken "next field" runs the accept-and-next edit's body, not an
// intercepted key's: where an intercepted Tab would now go back to the
// application without a search (the same region, after a hand-back), it
// searches.
TEST_F(DocumentRig, ASpokenNextFieldSearchesWhereAnInterceptedTabWouldGoBack) {
  host.focusKey = "uia:1|class:_WwG|name:Document";
  field.reset(U"plain text", 3);
  for (int tab = 0; tab < 2; ++tab) {
    EXPECT_EQ(codeOf(finish(service.tabNavigateEdit(true))), "no_nearby_placeholder");
  }
  const std::size_t before = nativeSelections();
  [[maybe_unused]] const Outcome<Unit> spoken = finish(service.navigateWithinEdit(true));
  EXPECT_GT(nativeSelections(), before);
}

}  // namespace
}  // namespace app::test
