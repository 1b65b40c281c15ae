#pragma once
// What the assistant's screens hold and call: the shown view, the active
// chat, the model used for sending and the history search text; the input
// state derived from the chat state; the history's filtered chat list; and
// AssistantChatActions, the operations the screens run over the
// controller.
#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

#include "app/account/assistant/assistant_orchestrator.h"

namespace app {

struct AssistantViewState {
  AssistantPopupView view = AssistantPopupView::newChat;
  std::optional<Text> activeChatId;
  AssistantSupportedModel model = AssistantSupportedModel::claude;
  Text searchQuery;
};

struct AssistantInputState {
  // The chat state allows a new message now.
  bool canSend = true;
  // A reply is being generated, in any chat: the composer is locked and
  // the reply actions are off.
  bool isGenerating = false;
};

// None while the state stream has given nothing (or has failed): sending
// allowed.
AssistantInputState assistantInputState(const std::optional<AssistantChatState>& state, bool anyReplyStreaming);

// The history's list: deleted chats dropped, then, unless the trimmed
// query is empty, the chats whose shown title holds the query as typed,
// case folded.
std::vector<AssistantChat> filterChats(const std::vector<AssistantChat>& chats, TextView query);

class AssistantChatActions {
 public:
  AssistantChatActions(AssistantOrchestrator& orchestrator, AssistantRepository& repository, AssistantViewState& view)
      : orchestrator_(orchestrator), repository_(repository), view_(view) {}

  AssistantOrchestrator& orchestrator() { return orchestrator_; }

  // Rethrows the controller's failure, leaving the view as it was.
  QCoro::Task<> sendMessage(Text text);
  QCoro::Task<> submitFeedback(Text chatId, std::optional<Text> feedback, std::optional<Text> category,
                               std::optional<bool> goodResponse, Text messageId);
  QCoro::Task<> deleteChat(Text chatId);
  QCoro::Task<Text> regenerateMessage(Text messageId) { return orchestrator_.regenerateMessage(std::move(messageId)); }
  QCoro::Task<Text> retryFetchMessages(Text chatId) { return orchestrator_.retryFetchMessages(std::move(chatId)); }
  void startNewChat();
  void selectChat(const Text& chatId);
  void showHistory() { view_.view = AssistantPopupView::history; }
  // The header's "Chat History" button.
  void toggleHistory();

 private:
  AssistantOrchestrator& orchestrator_;
  AssistantRepository& repository_;
  AssistantViewState& view_;
};

}  // namespace app
