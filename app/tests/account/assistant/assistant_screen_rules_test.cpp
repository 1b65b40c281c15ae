// The chat view's rules: which messages are listed, what a bubble shows
// and offers while a reply streams, fails or is done, what a press on a
// helpful mark does, and the composer's send and Shift+Enter.
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "app/account/assistant/assistant_screen_rules.h"

namespace app::test {
namespace {

// The defaults make a finished assistant reply, so a row names only what sets it apart.
struct MessageShape {
  Text content{};
  AssistantMessageRole role = AssistantMessageRole::assistant;
  MessageStatus status = MessageStatus::complete;
  bool optimistic = false;
  bool streaming = false;
  std::optional<Text> streamed{};
  std::optional<Text> type{};
};

// Ids are fixed because the rules under test are checked on content and state; two messages made
// here differ only by their shape.
AssistantMessage message(const MessageShape& shape) {
  return AssistantMessage({.id = U"m1",
                           .chatId = U"c1",
                           .content = shape.content,
                           .role = shape.role,
                           .status = shape.status,
                           .isOptimistic = shape.optimistic,
                           .streamingText = shape.streamed,
                           .isStreaming = shape.streaming,
                           .messageType = shape.type});
}

TEST(AssistantScreenRulesTest, ToolMessagesListedOnlyWhenTheyReadAsWords) {
  // In these rows a TOOL_RESULT is left out even when it is prose, a TOOL_USE only when its text
  // opens as JSON after leading spaces, and a brace in a plain TEXT message hides nothing.
  const std::vector<std::pair<MessageShape, bool>> rows = {
      {{.content = U"Hello"}, true},
      {{.content = U"{\"q\":1}", .type = U"TOOL_RESULT"}, false},
      {{.content = U"Looked it up", .type = U"TOOL_RESULT"}, false},
      {{.content = U"  {\"query\": \"x\"}", .type = U"TOOL_USE"}, false},
      {{.content = U"Searching the guide", .type = U"TOOL_USE"}, true},
      {{.content = U"{ not a tool }", .type = U"TEXT"}, true},
  };
  for (const auto& [shape, listed] : rows) {
    EXPECT_EQ(assistantMessageListed(message(shape)), listed) << toUtf8(shape.content);
  }
  // The same rows go through the list filter, which must agree with the single check: "Hello",
  // "Searching the guide" and "{ not a tool }" remain, hence three.
  std::vector<AssistantMessage> all;
  for (const auto& row : rows) all.push_back(message(row.first));
  EXPECT_EQ(listedAssistantMessages(all).size(), 3u);
}

TEST(AssistantScreenRulesTest, WhatABubbleShowsAndOffers) {
  struct Row {
    const char* name;
    MessageShape shape;
    const char32_t* shown;
    bool actions;
    bool regenerate;
  };
  // Actions need shown text, an assistant's message and no running stream. Regenerating does not
  // depend on text: it is offered even for an empty or streaming reply, but not for a failed, an
  // optimistic or the user's message.
  const std::vector<Row> rows = {
      {"a complete reply", {.content = U"Done."}, U"Done.", true, true},
      {"still streaming", {.content = U"", .streaming = true, .streamed = U"Part"}, U"Part", false, true},
      {"streaming, nothing yet", {.content = U"", .streaming = true}, U"", false, true},
      {"empty, no steps", {.content = U""}, U"", false, true},
      {"failed with text", {.content = U"Half", .status = MessageStatus::failed}, U"Half", true, false},
      {"optimistic", {.content = U"Soon", .optimistic = true}, U"Soon", true, false},
      {"the user's", {.content = U"Question", .role = AssistantMessageRole::user}, U"Question", false, false},
      // Streamed text is drawn only while the stream lasts.
      {"ended, streamed text kept", {.content = U"Final", .streamed = U"Fin"}, U"Final", true, true},
  };
  for (const Row& row : rows) {
    const AssistantBubble bubble = assistantBubble(message(row.shape));
    // Wrapped in Text so that the characters are compared and not the pointer.
    EXPECT_EQ(bubble.shownText, Text(row.shown)) << row.name;
    EXPECT_EQ(bubble.showsActions, row.actions) << row.name;
    EXPECT_EQ(bubble.offersRegenerate, row.regenerate) << row.name;
  }
  EXPECT_TRUE(assistantBubble(message({.content = U"x", .status = MessageStatus::failed})).failed);
  // Copy takes the streamed text, or the content without one.
  EXPECT_EQ(assistantBubble(message({.content = U"Final", .streamed = U"Fin"})).copyText, U"Fin");
  EXPECT_EQ(assistantBubble(message({.content = U"Final"})).copyText, U"Final");
}

TEST(AssistantScreenRulesTest, APressOnAMark) {
  using Step = QuickFeedbackStep;
  // Each row is the stored mark, the pressed one and the outcome. Only a repeated press is
  // special: helpful twice does nothing, not helpful twice opens the dialog, and a change of mark
  // is submitted like a first one.
  const std::vector<std::tuple<std::optional<bool>, bool, Step>> rows = {
      {std::nullopt, true, Step::submit}, {std::nullopt, false, Step::submit}, {true, true, Step::nothing},
      {true, false, Step::submit},        {false, false, Step::openDialog},    {false, true, Step::submit},
  };
  for (const auto& [mark, helpful, step] : rows) {
    EXPECT_EQ(quickFeedbackStep(mark, helpful), step) << (mark ? (*mark ? "helpful" : "not") : "none") << helpful;
  }
}

TEST(AssistantScreenRulesTest, TheComposerSendsTrimmedTextWhenTheChatAllows) {
  const AssistantInputState open{.canSend = true, .isGenerating = false};
  const AssistantInputState locked{.canSend = false, .isGenerating = true};
  EXPECT_TRUE(composerMaySend(U" yes ", open, false));
  // A line break counts as blank too, so spaces around one leave nothing to send.
  EXPECT_FALSE(composerMaySend(U"   \n ", open, false));
  EXPECT_FALSE(composerMaySend(U"yes", locked, false));
  // The first Enter's send is still in flight.
  EXPECT_FALSE(composerMaySend(U"yes", open, true));
}

TEST(AssistantScreenRulesTest, HistoryRowsTellTheirTimeInWholeUnits) {
  // Noon keeps the date row steady: seven days of seconds back is 7 March even where the clocks
  // changed by an hour in between.
  const TimePoint now = TimePoint::fromLocalFields(2025, 3, 14, 12).value();
  const auto ago = [&](std::int64_t seconds) {
    return TimePoint::local(now.microsecondsSinceEpoch() - seconds * 1000000);
  };
  // Both sides of the limits: 59 s is still "just now" and 60 s a minute; 3599 s is cut down to 59
  // minutes, and six days and 23 hours to 6 days. From seven full days on the date is shown. The
  // negative row is a time ten seconds ahead of now.
  const std::vector<std::pair<std::int64_t, const char32_t*>> rows = {
      {-10, U"just now"},       {59, U"just now"},       {60, U"1m ago"},
      {59 * 60 + 59, U"59m ago"}, {3600, U"1h ago"},     {24 * 3600, U"1d ago"},
      {6 * 86400 + 23 * 3600, U"6d ago"}, {7 * 86400, U"3/7/2025"},
  };
  for (const auto& [seconds, label] : rows) {
    EXPECT_EQ(relativeTimeLabel(ago(seconds), now), Text(label)) << seconds;
  }
  const auto chat = [](std::optional<TimePoint> created, std::optional<TimePoint> updated) {
    return AssistantChat({.id = U"c", .createdAt = created, .updatedAt = updated});
  };
  // The update time wins over the creation time (120 s gives 2m), creation stands in when there is
  // no update (7200 s gives 2h), and with neither the label is empty.
  EXPECT_EQ(chatTimeLabel(chat(ago(7200), ago(120)), now), U"2m ago");
  EXPECT_EQ(chatTimeLabel(chat(ago(7200), std::nullopt), now), U"2h ago");
  EXPECT_EQ(chatTimeLabel(chat(std::nullopt, std::nullopt), now), U"");
}

}  // namespace
}  // namespace app::test
