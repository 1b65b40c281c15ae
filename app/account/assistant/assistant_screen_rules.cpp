#include "app/account/assistant/assistant_screen_rules.h"

#include <algorithm>

#include <QDateTime>

#include "base/unicode.h"
#include "base/utf.h"

namespace app {

bool assistantMessageListed(const AssistantMessage& message) {
  const std::optional<Text>& type = message->messageType;
  if (!type) return true;
  if (*type == U"TOOL_RESULT") return false;
  if (*type == U"TOOL_USE") return !base::unicode::lstrip(message->content).starts_with(U'{');
  return true;
}

std::vector<AssistantMessage> listedAssistantMessages(const std::vector<AssistantMessage>& messages) {
  std::vector<AssistantMessage> listed;
  std::copy_if(messages.begin(), messages.end(), std::back_inserter(listed), assistantMessageListed);
  return listed;
}

AssistantBubble assistantBubble(const AssistantMessage& message) {
  AssistantBubble bubble;
  bubble.id = message->id;
  bubble.fromUser = message->role == AssistantMessageRole::user;
  bubble.streaming = message->isStreaming;
  const bool streamed = message->streamingText && !message->streamingText->empty();
  bubble.shownText = bubble.streaming && streamed ? *message->streamingText : message->content;
  bubble.copyText = streamed ? *message->streamingText : message->content;
  bubble.failed = message->status == MessageStatus::failed;
  bubble.showsActions = !bubble.fromUser && !message->content.empty() && !bubble.streaming;
  bubble.offersRegenerate = message->role == AssistantMessageRole::assistant &&
                            message->status == MessageStatus::complete && !message->isOptimistic;
  bubble.helpful = message->goodResponse;
  if (message->toolStates) bubble.toolSteps.assign(message->toolStates->begin(), message->toolStates->end());
  return bubble;
}

QuickFeedbackStep quickFeedbackStep(std::optional<bool> rowMark, bool pressedHelpful) {
  if (rowMark == pressedHelpful) return pressedHelpful ? QuickFeedbackStep::nothing : QuickFeedbackStep::openDialog;
  return QuickFeedbackStep::submit;
}

bool composerMaySend(TextView text, const AssistantInputState& input, bool sending) {
  return !base::unicode::strip(text).empty() && input.canSend && !sending;
}

Text relativeTimeLabel(const TimePoint& time, const TimePoint& now) {
  const std::int64_t seconds = (now.microsecondsSinceEpoch() - time.microsecondsSinceEpoch()) / 1000000;
  const auto label = [](std::int64_t count, const char* unit) {
    return base::utf8_to_u32(std::to_string(count) + unit + " ago");
  };
  if (seconds < 60) return U"just now";
  if (seconds < 3600) return label(seconds / 60, "m");
  if (seconds < 86400) return label(seconds / 3600, "h");
  if (seconds < 7 * 86400) return label(seconds / 86400, "d");
  const QDate date = QDateTime::fromMSecsSinceEpoch(time.microsecondsSinceEpoch() / 1000,
                                                    time.isUtc() ? Qt::UTC : Qt::LocalTime)
                         .date();
  return base::utf8_to_u32(std::to_string(date.month()) + "/" + std::to_string(date.day()) + "/" +
                           std::to_string(date.year()));
}

Text chatTimeLabel(const AssistantChat& chat, const TimePoint& now) {
  const std::optional<TimePoint>& at = chat->updatedAt ? chat->updatedAt : chat->createdAt;
  return at ? relativeTimeLabel(*at, now) : Text();
}

}  // namespace app
