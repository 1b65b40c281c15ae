#pragma once
// AssistantRepository: the one way the assistant reaches the backend. The
// chat calls go through the shared HTTP client; a reply streams through
// the assistant's own stream service, its tool steps and saved-message
// notices going to the message store on the way. No call catches a
// failure: each reaches the caller.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <qcoro/qcorotask.h>

#include "app/account/assistant/assistant_chat_api.h"
#include "app/account/assistant/assistant_reply_stream.h"
#include "base/secret.h"

namespace app {

class AssistantMessageStore;
class AssistantSSEService;
class LoggingService;

class AssistantRepository {
 public:
  virtual ~AssistantRepository() = default;
  virtual QCoro::Task<std::vector<AssistantChat>> listChats() = 0;
  virtual QCoro::Task<CreateChatResponse> createChat(Text title) = 0;
  virtual QCoro::Task<GenerateTitleResponse> generateTitle(Text chatId, Text assistantMessage) = 0;
  virtual QCoro::Task<std::vector<AssistantMessage>> listMessages(Text chatId) = 0;
  virtual QCoro::Task<> submitFeedback(Text chatId, std::optional<Text> feedback, std::optional<Text> category,
                                       std::optional<bool> goodResponse, std::vector<Text> messageIds) = 0;
  virtual QCoro::Task<> deleteChat(Text chatId) = 0;
  // The reply's text pieces; nothing is sent before it is listened to.
  virtual std::shared_ptr<ReplyStream> streamMessage(Text chatId, AssistantSupportedModel model, Text text,
                                                     std::optional<Text> regenerateMessageId) = 0;
};

// The body of one reply's request: "user_message", "model", "product",
// "sent_ts" (UTC, milliseconds, microseconds when not zero, "Z") and, for a
// regeneration, "regenerate_message_id".
base::Json assistantMessageRequest(const Text& text, AssistantSupportedModel model, TimePoint sentAt,
                                   const std::optional<Text>& regenerateMessageId);

class HttpAssistantRepository final : public AssistantRepository {
 public:
  using TokenReader = std::function<std::optional<base::Secret>()>;

  HttpAssistantRepository(HttpClient& client, AssistantSSEService& stream, AssistantMessageStore& store,
                          TokenReader readActiveJwt, LoggingService& logging, const WallClock& clock);

  QCoro::Task<std::vector<AssistantChat>> listChats() override;
  QCoro::Task<CreateChatResponse> createChat(Text title) override;
  QCoro::Task<GenerateTitleResponse> generateTitle(Text chatId, Text assistantMessage) override;
  QCoro::Task<std::vector<AssistantMessage>> listMessages(Text chatId) override;
  QCoro::Task<> submitFeedback(Text chatId, std::optional<Text> feedback, std::optional<Text> category,
                               std::optional<bool> goodResponse, std::vector<Text> messageIds) override;
  QCoro::Task<> deleteChat(Text chatId) override;
  std::shared_ptr<ReplyStream> streamMessage(Text chatId, AssistantSupportedModel model, Text text,
                                             std::optional<Text> regenerateMessageId) override;

 private:
  class Reply;

  HttpClient& client_;
  AssistantChatApi api_;
  AssistantSSEService& stream_;
  AssistantMessageStore& store_;
  TokenReader readActiveJwt_;
  LoggingService& logging_;
  const WallClock& clock_;
};

}  // namespace app
