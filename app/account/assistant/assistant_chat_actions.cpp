/*
 * Derives the composer's lock and the history list from chat data, and runs the popup's actions.
 * An action calls the orchestrator or the repository and then updates the AssistantViewState it
 * shares with the screens. Awaited actions switch the view after their call returns, so an
 * exception leaves the shown view alone.
 */
#include "app/account/assistant/assistant_chat_actions.h"

#include <algorithm>
#include <utility>

#include "app/account/assistant/assistant_chat_api.h"
#include "base/unicode.h"

namespace app {

namespace {

Text lowered(TextView text) { return base::unicode::to_lower(text); }

}  // namespace

AssistantInputState assistantInputState(const std::optional<AssistantChatState>& state, bool anyReplyStreaming) {
  if (!state) return AssistantInputState{};
  const ChatState s = (*state)->state;
  // A reply streaming in another chat blocks this one too: a complete chat then gives canSend
  // false and isGenerating true.
  const bool generating = s == ChatState::streaming || anyReplyStreaming;
  const bool open = s == ChatState::empty || s == ChatState::composing || s == ChatState::complete;
  return AssistantInputState{.canSend = open && !generating, .isGenerating = generating};
}

std::vector<AssistantChat> filterChats(const std::vector<AssistantChat>& chats, TextView query) {
  // Only the blank test strips the query; the needle keeps its spaces. The query " plan" finds "My
  // plan" but not "Plan".
  const bool blank = base::unicode::strip(query).empty();
  const Text needle = lowered(query);
  std::vector<AssistantChat> out;
  for (const AssistantChat& chat : chats) {
    if (chat->status == ChatStatus::deleted) continue;
    if (!blank && lowered(displayTitle(chat)).find(needle) == Text::npos) continue;
    out.push_back(chat);
  }
  return out;
}

QCoro::Task<> AssistantChatActions::sendMessage(Text text) {
  const std::optional<Text> active = view_.activeChatId;
  // A chat's id can be replaced while the send is running. The comparison leaves the active chat
  // alone when the user has moved to another one.
  orchestrator_.setOnChatPromoted([this](const Text& oldId, const Text& newId) {
    if (view_.activeChatId == oldId) view_.activeChatId = newId;
  });
  const Text chatId = co_await orchestrator_.sendMessage(active, std::move(text), view_.model);
  // A send begun without a chat adopts the returned id; otherwise an id change is left to the
  // callback above.
  if (!active) view_.activeChatId = chatId;
  view_.view = AssistantPopupView::activeChat;
}

QCoro::Task<> AssistantChatActions::submitFeedback(Text chatId, std::optional<Text> feedback,
                                                   std::optional<Text> category, std::optional<bool> goodResponse,
                                                   Text messageId) {
  std::vector<Text> ids;
  ids.push_back(messageId);
  // The texts are passed without moving them because applyFeedback needs them afterwards. It runs
  // only once the repository call has succeeded.
  co_await repository_.submitFeedback(std::move(chatId), feedback, category, goodResponse, std::move(ids));
  orchestrator_.applyFeedback(messageId, goodResponse, std::move(feedback), std::move(category));
}

QCoro::Task<> AssistantChatActions::deleteChat(Text chatId) {
  co_await orchestrator_.deleteChat(chatId);
  if (view_.activeChatId == chatId) {
    view_.activeChatId.reset();
    view_.view = AssistantPopupView::newChat;
  }
}

void AssistantChatActions::startNewChat() {
  orchestrator_.selectChat(std::nullopt);
  view_.activeChatId.reset();
  view_.view = AssistantPopupView::newChat;
}

void AssistantChatActions::selectChat(const Text& chatId) {
  orchestrator_.selectChat(chatId);
  view_.activeChatId = chatId;
  view_.view = AssistantPopupView::activeChat;
}

void AssistantChatActions::toggleHistory() {
  if (view_.view == AssistantPopupView::history) startNewChat();
  else showHistory();
}

}  // namespace app
