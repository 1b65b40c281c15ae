#pragma once
// AssistantOrchestrator: drives the assistant chat. It keeps the chat
// list, publishes the one chat state the screens follow, sends the user's
// messages (a new chat is made locally at once and created on the server
// in the background), streams each reply into its message, regenerates and
// retries replies, loads, selects and deletes chats, and names new chats.
// Every failure is logged; those of a send, a stream, a regeneration or a
// retry end in networkError with the failure's text.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include <QObject>
#include <qcoro/qcorotask.h>

#include "app/account/assistant/assistant_message_store.h"
#include "app/account/assistant/assistant_repository.h"
#include "app/core/time/detached_tasks.h"
#include "app/store/records/assistant_records.h"

namespace app {

class LoggingService;

// Whether the chat state may go from one value to the other.
bool isValidTransition(ChatState from, ChatState to);

class AssistantOrchestrator {
 public:
  using ChatsListener = std::function<void(const std::vector<AssistantChat>&)>;
  using StateListener = std::function<void(const AssistantChatState&)>;

  AssistantOrchestrator(AssistantRepository& repository, AssistantMessageStore& store, LoggingService& logging,
                        const WallClock& clock, UuidSource& ids);

  const AssistantChatState& state() const { return state_; }
  // The state's error as text, none outside the error states.
  std::optional<Text> errorText() const;
  void onState(StateListener listener) { stateListeners_.push_back(std::move(listener)); }
  void onChats(ChatsListener listener) { chatsListeners_.push_back(std::move(listener)); }
  // Called once, on the next promotion of a new chat, with (local id,
  // server id); then cleared.
  void setOnChatPromoted(std::function<void(const Text&, const Text&)> callback) {
    onChatPromoted_ = std::move(callback);
  }
  std::vector<AssistantChat> chats() const;
  std::optional<AssistantChat> chat(const Text& chatId) const;
  AssistantMessageStore& store() { return store_; }

  // The state changes the controller makes; one the table does not allow
  // is dropped with a warning.
  void select(std::optional<Text> chatId, bool optimistic = false);
  void composing();
  void sending(Text chatId);
  void loading();
  void streaming(Text messageId);
  void promoted(Text chatId, Text messageId);
  void completed();
  void failed(Text error);

  QCoro::Task<Text> sendMessage(std::optional<Text> chatId, Text text, AssistantSupportedModel model);
  QCoro::Task<Text> regenerateMessage(Text messageId);
  QCoro::Task<Text> retryFetchMessages(Text chatId);
  QCoro::Task<std::vector<AssistantChat>> loadChats();
  QCoro::Task<std::vector<AssistantMessage>> loadMessages(Text chatId);
  void selectChat(std::optional<Text> chatId);
  QCoro::Task<> deleteChat(Text chatId);
  void applyFeedback(const Text& messageId, std::optional<bool> goodResponse, std::optional<Text> feedback,
                     std::optional<Text> feedbackCategory);
  // The signed-in account is gone: its chats, the chat it had open and a
  // reply it was waiting for are forgotten, so the next account starts
  // from an empty chat with nothing of the last one's listed. What its
  // tasks still under way bring back (a chat's creation, its title, a list
  // of chats or messages, a reply's end) is dropped: they publish nothing
  // and store nothing.
  void endAccount();

 private:
  void transition(const AssistantChatState& next);
  AssistantChatState with(ChatState state) const;
  QCoro::Task<Text> sendToNewChat(Text text, AssistantSupportedModel model);
  QCoro::Task<Text> sendToExistingChat(Text chatId, Text text, AssistantSupportedModel model);
  QCoro::Task<> promoteOptimisticChat(AssistantChat chat, Text text, AssistantSupportedModel model, Text messageId);
  void streamResponse(const Text& chatId, const Text& text, AssistantSupportedModel model, const Text& messageId,
                      std::optional<Text> regenerate, std::function<void()> onDone);
  QCoro::Task<Text> retryStreaming(AssistantMessage failedMessage);
  QCoro::Task<> generateTitle(Text chatId);
  void upsertChat(const AssistantChat& chat);
  void publishChats();
  void logError(const std::string& what, std::exception_ptr error);
  // Whether the account a task started for has ended since.
  bool ended(std::uint64_t account) const { return account != account_; }

  AssistantRepository& repository_;
  AssistantMessageStore& store_;
  LoggingService& logging_;
  const WallClock& clock_;
  UuidSource& ids_;
  QObject context_;
  DetachedTasks tasks_;
  std::map<Text, AssistantChat> chats_;
  AssistantChatState state_;
  std::vector<StateListener> stateListeners_;
  std::vector<ChatsListener> chatsListeners_;
  std::function<void(const Text&, const Text&)> onChatPromoted_;
  // Raised by each endAccount; a task notes it when it starts.
  std::uint64_t account_ = 0;
};

}  // namespace app
