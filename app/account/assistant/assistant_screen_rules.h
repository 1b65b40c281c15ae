#pragma once
// The assistant screens' rules: which messages the chat view lists, what
// each bubble shows and offers, what a press on a helpful mark does, when
// the composer may send and where Shift+Enter puts its line break, and the
// history rows' time labels.
#include <optional>
#include <vector>

#include "app/account/assistant/assistant_chat_actions.h"

namespace app {

// Tool results are never listed, nor a tool call whose content is its JSON
// arguments; every other message is.
bool assistantMessageListed(const AssistantMessage& message);
std::vector<AssistantMessage> listedAssistantMessages(const std::vector<AssistantMessage>& messages);

struct AssistantBubble {
  Text id;
  bool fromUser = false;
  // The text drawn: a streaming reply's text so far, else the content.
  Text shownText;
  // What Copy puts on the clipboard: the streamed text, else the content.
  Text copyText;
  bool streaming = false;
  bool failed = false;
  // The action row under a finished reply with text.
  bool showsActions = false;
  // Regenerate is offered for a complete, confirmed reply of the assistant.
  bool offersRegenerate = false;
  std::optional<bool> helpful;
  std::vector<ToolState> toolSteps;
};

AssistantBubble assistantBubble(const AssistantMessage& message);

enum class QuickFeedbackStep {
  // The pressed side is already marked helpful.
  nothing,
  // "Not helpful" pressed again: the feedback dialog opens.
  openDialog,
  // The other side: marked at once and sent.
  submit,
};
QuickFeedbackStep quickFeedbackStep(std::optional<bool> rowMark, bool pressedHelpful);

// The trimmed text is not empty, the chat state allows a send and no send
// of this composer is in flight.
bool composerMaySend(TextView text, const AssistantInputState& input, bool sending);

// "just now", "5m ago", "3h ago", "6d ago", then the date as month/day/year
// without leading zeros, in the time's own zone; whole units, the
// remainder dropped; a time in the future is "just now".
Text relativeTimeLabel(const TimePoint& time, const TimePoint& now);
// The updated time's label, else the created time's; empty without either.
Text chatTimeLabel(const AssistantChat& chat, const TimePoint& now);

}  // namespace app
