#pragma once
// AssistantMessageStore: the app's one copy of the assistant's messages.
// It keeps every chat's messages in memory, mirrors the first 50 settled
// messages of each chat's list into the local preferences (the rest of a
// long chat stays in memory only), lets screens watch a chat's
// list, feeds a streamed reply into its message, applies the reply's tool
// steps and saved-message notices, and merges the server's list with the
// local one. A message made locally is later replaced by the server's copy;
// a reply streaming into it follows it to the new id. No operation throws:
// each failure is logged and the store keeps the state it reached.
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QObject>

#include "app/account/assistant/assistant_reply_stream.h"
#include "app/store/records/assistant_records.h"
#include "app/store/records/clock.h"
#include "app/store/records/uuid_source.h"
#include "base/json_fwd.h"

class QTimer;

namespace app {

class LocalPreferences;
class LoggingService;

inline constexpr char kAssistantMessagesKeyPrefix[] = "assistant_messages_";
inline constexpr char kAssistantLastUpdatedKeyPrefix[] = "assistant_last_updated_";
inline constexpr char kAssistantStoreVersionKey[] = "assistant_message_store_version";
inline constexpr char kStreamingTimeout[] = "Streaming timeout after 5 minutes";
inline constexpr std::size_t kStoredMessagesPerChat = 50;

// The order messages are shown in: numeric ids first (by number), then by
// send or creation time, a user message before a reply, then by id.
bool compareMessages(const AssistantMessage& a, const AssistantMessage& b);
// Whether a saved or server message stands for the local one: user
// messages by trimmed text, replies when the local one is still empty or
// either text (white space folded) holds the other.
bool messagesMatch(const AssistantMessage& local, const AssistantMessage& saved);

using MessageList = std::vector<AssistantMessage>;

class AssistantMessageStore {
 public:
  using Watcher = std::function<void(const MessageList&)>;

  AssistantMessageStore(LocalPreferences& preferences, LoggingService& logging, const WallClock& clock,
                        UuidSource& ids, std::chrono::milliseconds silenceBound = std::chrono::minutes(5));
  ~AssistantMessageStore();
  AssistantMessageStore(const AssistantMessageStore&) = delete;
  AssistantMessageStore& operator=(const AssistantMessageStore&) = delete;

  MessageList getMessages(const Text& chatId) const;
  std::optional<AssistantMessage> getMessage(const Text& messageId) const;
  bool hasActiveStreams() const { return !streams_.empty(); }
  // Every list change of the chat, sorted; the current list comes on the
  // next turn of the event loop. The number given ends the watch.
  std::uint64_t watchChat(const Text& chatId, Watcher watcher);
  void unwatch(std::uint64_t watch);
  // Told whenever a reply stream starts or ends, in any chat.
  void onStreamsChanged(std::function<void()> listener) { streamsChanged_ = std::move(listener); }

  void initialize();
  void clearAll();
  void clearChat(const Text& chatId);
  void clearStaleMessages(const Text& chatId);

  // Adds a local message unless the chat already holds one with its id.
  void addOptimisticMessage(const AssistantMessage& message);
  void updateMessage(const AssistantMessage& message);
  void updateMessageStatus(const Text& messageId, MessageStatus status);

  void startStreaming(const Text& messageId, std::shared_ptr<ReplyStream> stream, std::function<void()> onComplete,
                      std::function<void(const std::string&)> onError);
  void handleToolStatus(const Text& chatId, const base::Json& object);
  void handleMessagesSaved(const Text& chatId, const std::vector<base::Json>& objects);
  void syncFromBackend(const Text& chatId, const MessageList& serverMessages);
  void migrateMessages(const Text& oldChatId, const Text& newChatId, const MessageList& messages);

 private:
  struct Stream {
    std::shared_ptr<ReplyStream> stream;
    std::shared_ptr<QTimer> silence;
    bool failed = false;
  };

  void notifyChat(const Text& chatId, const MessageList& list);
  void persistMessages(const Text& chatId, const MessageList& list);
  void appendStreamContent(const Text& messageId, const Text& piece);
  void completeStreaming(const Text& messageId);
  void failStreaming(const Text& messageId, const std::string& error);
  void promoteOptimisticMessage(const AssistantMessage& saved, const MessageList& list);
  void replaceMessage(const Text& oldId, const AssistantMessage& message);
  void loadFromStorage();
  void clearOldCache();
  void removeChatKeys(const Text& chatId);
  void moveStream(const Text& from, const Text& to);
  // The stream's entry and buffer taken out, with its aliases.
  std::optional<Stream> takeStream(const Text& messageId);
  Text resolve(const Text& messageId) const;
  bool streamHeld(const Text& messageId) const { return streams_.contains(messageId); }
  void logError(const std::string& what, std::exception_ptr error);

  LocalPreferences& source_;
  LocalPreferences* handle_ = nullptr;
  LoggingService& logging_;
  const WallClock& clock_;
  UuidSource& ids_;
  std::chrono::milliseconds silenceBound_;
  QObject context_;

  std::map<Text, MessageList> byChat_;
  std::map<Text, AssistantMessage> byId_;
  std::map<Text, TimePoint> lastUpdated_;
  std::map<Text, Text> buffers_;
  std::map<Text, Stream> streams_;
  std::map<Text, Text> aliases_;
  // Watch number → (chat id, watcher).
  std::map<std::uint64_t, std::pair<Text, Watcher>> watchers_;
  std::uint64_t nextWatch_ = 1;
  std::function<void()> streamsChanged_;
};

}  // namespace app
