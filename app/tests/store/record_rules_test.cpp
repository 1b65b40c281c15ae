// Records with rules of their own: string forms that keep text out of logs,
// equality over some fields only, and the small operations that live on a
// record.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "app/store/records/analytics_records.h"
#include "app/store/records/assistant_records.h"
#include "app/store/records/contextual_edit_records.h"
#include "app/store/records/flow_records.h"
#include "app/store/records/focused_text_records.h"
#include "app/store/records/history_records.h"
#include "app/store/records/injection_records.h"
#include "app/store/records/macro_records.h"
#include "app/store/records/performance_records.h"
#include "app/store/records/placeholder_records.h"
#include "app/store/records/tour_records.h"
#include "base/json.h"

namespace app {
namespace {

struct FormCase {
  std::string actual;
  std::string expected;
};

TEST(OwnStringFormTest, PrintsTheForms) {
  const Text paragraph(120, U'x');
  const TimePoint sampled = *TimePoint::fromLocalFields(2025, 3, 1, 9, 30, 0);
  const FormCase cases[] = {
      {ContextualEditScope({.start = 40, .end = 160, .text = paragraph, .kind = ContextualEditScopeKind::paragraph})
           .toString(),
       "ContextualEditScope(ContextualEditScopeKind.paragraph, 40-160, 120 chars)"},
      {FlowFieldMapping({.fieldId = U"Plan"}).toString(), "FlowFieldMapping(\"Plan\", filled: false, default)"},
      {FlowFieldMapping({.fieldId = U"Plan", .content = Text(U"twelve chars"), .confidence = 0.9}).toString(),
       "FlowFieldMapping(\"Plan\", filled: true, 12 chars)"},
      {FlowResult({.success = true, .totalFields = 5, .filledFields = 3, .defaultedFields = 2}).toString(),
       "FlowResult(success: true, 3/5 filled, 2 defaulted)"},
      {FlowResult({.error = Text(U"No fields changed")}).toString(),
       "FlowResult(success: false, 0/0 filled, 0 defaulted, error: No fields changed)"},
      {PerformanceMetrics({.memory = 153.26, .growth = -1048576, .time = sampled}).toString(),
       "PerformanceMetrics(memory: 153.3 MB, growth: -1.0 MB, time: 2025-03-01T09:30:00.000)"},
      {PerformanceMetrics({.memory = 1.0, .growth = 0, .time = sampled}).toString(),
       "PerformanceMetrics(memory: 1.0 MB, growth: +0.0 MB, time: 2025-03-01T09:30:00.000)"},
      {AssistantStreamError().toString(), "HTTP 500: Error in generating message, please try again later!"},
      {AnalyticsEvent({.type = AnalyticsEventType::hotkeyReset,
                       .timestamp = sampled,
                       .properties = JsonMap(base::Json::parse(R"({"key":"F9"})"))})
           .toString(),
       "AnalyticsEvent(hotkeyReset, 2025-03-01 09:30:00.000, {key: F9})"},
      {AssistantChat({.id = U"c1", .title = U"Notes", .isOptimistic = true, .userId = Text(U"u")}).toString(),
       "AssistantChat(id: c1, title: Notes, status: ChatStatus.active, isOptimistic: true)"},
      {AssistantChatState({.state = ChatState::streaming, .input = U"unsent dictation"}).toString(),
       "AssistantChatState(state: ChatState.streaming, chatId: null, isOptimistic: false, error: null, "
       "streamingMessageId: null)"},
      {ContextualEditClassifyException({.message = U"bad"}).toString(), "ContextualEditClassifyException: bad"},
      {PlaceholderMatch({.start = 4, .end = 12, .text = U"{{name}}", .label = U"name"}).toString(),
       "PlaceholderMatch(\"name\" @ 4-12)"},
      {Placeholder({.index = 1, .label = U"side", .start = 3, .end = 7, .default_ = Text(U"left")}).toString(),
       "Placeholder(1: \"side\" @ 3-7, filled: false, default: left)"},
      {ProcessedTranscript({.original = U"a", .processed = U"A", .capitalized = true}).toString(),
       "ProcessedTranscript(original: 1 chars, processed: 1 chars, addedSpace: false, suppressedNumericSpace: false, "
       "capitalized: true)"},
      {TextContext({.textBeforeCursor = U"Pain \U0001F600", .caretPosition = 6, .readSucceeded = true}).toString(),
       "TextContext(textBeforeCursor: 6 chars, textAfterCursor: 0 chars, caretPosition: 6, hasSelection: false, "
       "selectionStartsWithSeparator: false, readSucceeded: true)"},
      {VoiceCommand({.trigger = U"new line", .action = VoiceCommandAction::insertNewline}).toString(),
       "VoiceCommand(trigger: \"new line\", action: VoiceCommandAction.insertNewline, actOnInterim: false)"},
      {SeamResolution({.action = SeamAction::skip}).toString(), "SeamResolution(SeamAction.skip, \"\")"},
      {DareduzivSession({.sessionId = U"s", .transcript = U"private"}).toString(), "DareduzivSession"},
      {ContextualEditUndo({.previousText = U"private"}).toString(), "ContextualEditUndo"},
      {FlowUndoInfo({.previousText = U"private"}).toString(), "FlowUndoInfo"},
  };
  for (const FormCase& c : cases) EXPECT_EQ(c.actual, c.expected);
}

// The result reaches log lines: what was typed shows as its length, and
// the lists holding text (the dictionary's replacements, the spoken
// commands, the edit windows) as their counts.
TEST(OwnStringFormTest, AnInjectionResultShowsNoTypedText) {
  const InjectionResult result(
      {.success = true,
       .replacements = List<TextReplacement>({TextReplacement({.original = U"hypertention", .replacement = U"Roe"})}),
       .commandsExecuted = List<ExecutedVoiceCommand>({ExecutedVoiceCommand({.trigger = U"delete chest"})}),
       .warnings = List<Text>({U"Could not find \"chest\""}),
       .injectedText = U"Jane Roe has chest pain",
       .trackedWindows = List<RecentEditWindow>({RecentEditWindow({.beforeText = U"Jane", .afterText = U"Roe"})})});
  EXPECT_EQ(result.toString(),
            "InjectionResult(success: true, error: null, replacements: 1, commandsExecuted: 1, warnings: 1, "
            "macroInserted: false, injectedText: 23 chars, commandSpans: 0, protectedSpans: 0, trackedWindows: 1, "
            "stageDurations: null, failureReason: null, datasource: null, postInsertInfo: null)");
}

TEST(OwnStringFormTest, FocusedTextReadsShowLengthsNeverText) {
  const FocusedTextInfo read({.text = U"abc", .caret = 3, .selectionStart = 1, .selectionEnd = 3,
                              .focusKey = U"edit:1", .textPattern = true, .nativeSelectedText = Text(U"bc")});
  EXPECT_EQ(read.toString(),
            "FocusedTextInfo(text: 3 chars, caret: 3, selection: 1-3, focusKey: edit:1, textPattern: true, "
            "valuePattern: false, win32Edit: false, canSetSelection: false, canReplaceSelection: false, "
            "isTextField: false, windowed: false slice@0 preciseOffsets: true browserTextPattern: false)");
  // A field's accessible name can hold a patient's name: it shows as its
  // length.
  const FocusedSelectionInfo selection({.selectedText = U"secret",
                                        .focusKey = U"atspi::1.5/org/a11y/atspi/accessible/7|type:50030|class:text|"
                                                    U"name:Notes for Jane Roe",
                                        .rootWindowHandle = 77});
  EXPECT_EQ(selection.toString(),
            "FocusedSelectionInfo(selectedText: 6 chars, focusKey: atspi::1.5/org/a11y/atspi/accessible/7|type:50030|"
            "class:text|name:\u2039" "18 chars\u203a, textPattern: false, valuePattern: false, "
            "win32Edit: false, canSetSelection: false, canReplaceSelection: false, isTextField: false, "
            "browserTextPattern: false)");
}

TEST(FocusKeyForLogTest, EveryItemButTheNameStaysAsItIs) {
  struct Case {
    Text key;
    std::string logged;
  };
  const Case cases[] = {
      {U"atspi::1.9/p|type:50004|class:entry|name:", "atspi::1.9/p|type:50004|class:entry|name:\u2039" "0 chars\u203a"},
      {U"atspi::1.9/p|type:50004|class:entry|name:Roe, Jane", "atspi::1.9/p|type:50004|class:entry|name:\u2039" "9 chars\u203a"},
      // A name holding the separator is still the name.
      {U"x|name:a|name:b", "x|name:\u2039" "8 chars\u203a"},
      {U"skein_editable_94021", "skein_editable_94021"},
      {U"meditech:ctl-42", "meditech:ctl-42"},
  };
  for (const Case& c : cases) EXPECT_EQ(focusKeyForLog(c.key), c.logged) << toUtf8(c.key);
}

TEST(LatencyStatsTest, NearestRankPercentilesOverTheAscendingSamples) {
  const std::vector<std::int64_t> three = {30, 10, 20};
  const std::optional<LatencyStats> stats = latencyStatsOf(U"commit", three);
  ASSERT_TRUE(stats.has_value());
  EXPECT_EQ(stats->toString(),
            "LatencyStats(commit: count=3, min=10ms, max=30ms, mean=20.0ms, P50=20ms, P95=30ms, P99=30ms)");
  const std::vector<std::int64_t> one = {42};
  const std::optional<LatencyStats> single = latencyStatsOf(U"x", one);
  ASSERT_TRUE(single.has_value());
  EXPECT_EQ((*single)->p50, 42);
  EXPECT_EQ((*single)->p95, 42);
  EXPECT_EQ((*single)->p99, 42);
  std::vector<std::int64_t> hundred;
  for (std::int64_t i = 100; i >= 1; --i) hundred.push_back(i);
  const std::optional<LatencyStats> many = latencyStatsOf(U"x", hundred);
  EXPECT_EQ((*many)->p50, 50);
  EXPECT_EQ((*many)->p95, 95);
  EXPECT_EQ((*many)->p99, 99);
  EXPECT_EQ((*many)->mean, 50.5);
}

TEST(LatencyStatsTest, AnEmptySeriesHasNoStatistics) {
  EXPECT_FALSE(latencyStatsOf(U"none", {}).has_value());
}

template <class R>
void expectEqualWithEqualHashes(const R& a, const R& b, const char* what) {
  EXPECT_EQ(a, b) << what;
  EXPECT_EQ(std::hash<R>{}(a), std::hash<R>{}(b)) << what;
}

TEST(PartialEqualityTest, RecordsThatCompareSomeFieldsHashThoseAlike) {
  const TimePoint t1 = TimePoint::utc(1000);
  const TimePoint t2 = TimePoint::utc(2000);
  expectEqualWithEqualHashes(
      AssistantChat({.id = U"c", .title = U"T", .isOptimistic = true, .createdAt = t1, .userId = Text(U"a")}),
      AssistantChat({.id = U"c", .title = U"T", .updatedAt = t2, .userId = Text(U"b")}),
      "chats that differ outside id, title and status");
  EXPECT_NE(AssistantChat({.id = U"c", .title = U"T"}), AssistantChat({.id = U"c", .title = U"U"}));
  EXPECT_NE(AssistantChat({.id = U"c"}), AssistantChat({.id = U"c", .status = ChatStatus::deleted}));

  expectEqualWithEqualHashes(
      AssistantMessage({.id = U"m", .chatId = U"c", .content = U"x", .goodResponse = true, .feedback = Text(U"ok")}),
      AssistantMessage({.id = U"m", .chatId = U"c", .content = U"x", .model = AssistantSupportedModel::openai}),
      "messages that differ in feedback and model");
  EXPECT_NE(AssistantMessage({.id = U"m"}), AssistantMessage({.id = U"m", .status = MessageStatus::failed}));

  expectEqualWithEqualHashes(DareduzivSession({.sessionId = U"s", .transcript = U"one", .durationMs = 5}),
                             DareduzivSession({.sessionId = U"s", .transcript = U"two"}), "sessions of one id");
  EXPECT_NE(DareduzivSession({.sessionId = U"s"}), DareduzivSession({.sessionId = U"t"}));

  const auto error = Shared<Failure>();
  const auto id = Shared<Text>::make(U"m1");
  expectEqualWithEqualHashes(AssistantChatState({.state = ChatState::streaming, .streamingMessageId = id}),
                             AssistantChatState({.state = ChatState::streaming, .streamingMessageId = id,
                                                 .messages = List<AssistantMessage>{AssistantMessage()},
                                                 .input = U"typing"}),
                             "chat screens that differ outside the five fields");
  EXPECT_NE(AssistantChatState({.streamingMessageId = id}),
            AssistantChatState({.streamingMessageId = Shared<Text>::make(U"m1")}))
      << "the streaming id compares by identity";

  expectEqualWithEqualHashes(
      MacroPlaceholderDefinition({.id = U"p", .name = U"Side", .options = List<Text>{U"L", U"R"}, .spanStart = 3}),
      MacroPlaceholderDefinition({.id = U"p", .name = U"Side", .options = List<Text>{U"L", U"R"}, .spanEnd = 9}),
      "definitions that differ only in their span");
  EXPECT_NE(MacroPlaceholderDefinition({.options = List<Text>{U"L", U"R"}}),
            MacroPlaceholderDefinition({.options = List<Text>{U"R", U"L"}}));
  EXPECT_NE(MacroPlaceholderDefinition({.id = U"p", .label = U"Side"}), MacroPlaceholderDefinition({.id = U"p"}))
      << "a changed label is a changed definition";
}

TEST(PartialEqualityTest, ContextualEditOperationsCompareTheirArgumentsWhateverTheOrder) {
  const ContextualEditOperation a(
      {.op = U"transform", .args = JsonMap(base::Json::parse(R"({"a":1,"b":2})")), .replacementText = Text(U"r")});
  const ContextualEditOperation b(
      {.op = U"transform", .args = JsonMap(base::Json::parse(R"({"b":2,"a":1})")), .replacementText = Text(U"r")});
  expectEqualWithEqualHashes(a, b, "argument maps in another order");
  EXPECT_NE(a, ContextualEditOperation({.op = U"transform", .args = a->args}));
}

TEST(NumericEqualityTest, AnchorsAndArrowsWithANaNAreNeverEqualEvenToThemselves) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const CaretAnchor anchor({.x = nan, .y = 1.0});
  EXPECT_NE(anchor, anchor);
  const PopoverArrowPlacement arrow({.x = nan});
  EXPECT_NE(arrow, arrow);
  expectEqualWithEqualHashes(CaretAnchor({.x = 0.0, .y = -0.0, .cardAbove = true}),
                             CaretAnchor({.x = -0.0, .y = 0.0, .cardAbove = true}), "zeros of either sign");
  expectEqualWithEqualHashes(PopoverArrowPlacement({.x = -0.0, .pointsDown = true}),
                             PopoverArrowPlacement({.x = 0.0, .pointsDown = true}), "zeros of either sign");
  EXPECT_NE(CaretAnchor({.cardAbove = true}), CaretAnchor({.cardAbove = false}));
  EXPECT_NE(PopoverArrowPlacement({.y = 2.0}), PopoverArrowPlacement({.y = 3.0}));
}

TEST(DareduzivSessionTest, TheDurationReadsInWholeSecondsRoundedHalfAway) {
  struct Case {
    std::int64_t ms;
    const char32_t* expected;
  };
  const Case cases[] = {{0, U"0s"},       {499, U"0s"},      {42000, U"42s"},    {59499, U"59s"},
                        {59500, U"1m"},   {120000, U"2m"},   {125000, U"2m 5s"}, {3599600, U"60m"},
                        {3661000, U"61m 1s"}};
  for (const Case& c : cases) {
    EXPECT_EQ(durationText(DareduzivSession({.durationMs = c.ms})), c.expected) << c.ms;
  }
}

TEST(SmallOperationsTest, APlaceholderDisplaysItsDefaultElseItsFirstOptionElseItsLabel) {
  EXPECT_EQ(displayValue(Placeholder({.label = U"side", .default_ = Text(U""), .options = List<Text>{U"left", U"right"}})),
            U"left");
  EXPECT_EQ(displayValue(Placeholder({.label = U"side"})), U"side");
  EXPECT_EQ(displayValue(Placeholder({.label = U"side", .default_ = Text(U"mid"), .options = List<Text>{U"left"}})),
            U"mid");
}

TEST(SmallOperationsTest, SettingAMacroLibraryFilterReturnsToTheFirstPage) {
  const MacroLibraryState onPage3({.query = U"knee", .sortDescending = true, .page = 3});
  const MacroLibraryState bySource = withSourceFilter(onPage3, MacroSource::orbisk);
  EXPECT_EQ(bySource, MacroLibraryState({.query = U"knee", .sourceFilter = MacroSource::orbisk,
                                         .sortDescending = true, .page = 0}));
  EXPECT_EQ(withStatusFilter(onPage3, MacroLibraryStatus::turnedOff)->page, 0);
  EXPECT_EQ(onPage3->page, 3);
}

TEST(SmallOperationsTest, FieldNavigationKeysAreTabAndShiftTabUnlessGiven) {
  const FieldNavigationKeys keys;
  EXPECT_EQ(keys->next, FieldNavigationKey({.virtualKeyCode = 9, .browserKeyCode = Text(U"Tab")}));
  EXPECT_EQ(keys->previous, FieldNavigationKey({.virtualKeyCode = 9, .browserKeyCode = Text(U"Tab"), .shift = true}));
}

TEST(SmallOperationsTest, ADefaultPlaceholderSessionHasNoActivePlaceholderAndNoAnchor) {
  const PlaceholderSession session({.sourceText = U"No blanks here", .text = U"No blanks here"});
  EXPECT_EQ(session->activeIndex, -1);
  EXPECT_EQ(session->anchorOffset, -1);
  EXPECT_EQ(session->revision, 0);
}

TEST(SmallOperationsTest, AFailedInjectionPrintsNullForItsStageDurations) {
  const InjectionResult failed({.error = Text(U"tail_restore_failed_abort_live_insert")});
  EXPECT_NE(failed.toString().find(", stageDurations: null, "), std::string::npos) << failed.toString();
  EXPECT_NE(failed.toString().find("datasource: null, postInsertInfo: null)"), std::string::npos);
}

TEST(SmallOperationsTest, EmptyStageDurationsReadAsNone) {
  EXPECT_FALSE(stageDurationsOf(InjectionResult({.stageDurations = Map<Text, std::int64_t>{}})));
  EXPECT_FALSE(stageDurationsOf(succeededInjection()));
  const InjectionResult timed({.stageDurations = Map<Text, std::int64_t>{{U"planning", 3}}});
  ASSERT_TRUE(stageDurationsOf(timed));
  EXPECT_EQ(stageDurationsOf(timed)->storage(), timed->stageDurations->storage()) << "the stored map, not a copy";
}

}  // namespace
}  // namespace app
