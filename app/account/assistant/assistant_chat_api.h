#pragma once
// The assistant's chat API on the backend proxy and the readings of its
// replies: the chat list, chat creation and naming, a chat's messages, a
// rating and a delete. Every request goes through the app's shared HTTP
// client (which adds the account's authorisation); each call throws what
// that client throws, and a reply whose members have the wrong types.
// Absent members never fail: each has its default.
#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

#include "app/store/records/assistant_records.h"
#include "app/store/records/clock.h"
#include "app/store/records/uuid_source.h"
#include "base/json_fwd.h"

namespace app {

class HttpClient;

inline constexpr char kAssistantChatsPath[] = "/v1/tarvik/copilot_v2/chats";

// The title a new chat takes from the first message the user sends.
Text deriveChatTitle(TextView text);
// The title shown for a chat: its own when not blank, else "New Chat" for
// a temporary chat and "Untitled Chat" for any other.
Text displayTitle(const AssistantChat& chat);

struct CreateChatResponse {
  Text id;
  Text title;
  TimePoint createdAt;
  TimePoint updatedAt;
};

struct GenerateTitleResponse {
  Text title;
};

// The replies read as the API gives them; `now` stands in for absent or
// unreadable creation times.
CreateChatResponse readCreateChatResponse(const base::Json& reply, TimePoint now);
GenerateTitleResponse readGenerateTitleResponse(const base::Json& reply);
AssistantChat readChatDto(const base::Json& item);
AssistantMessage readMessageDto(const base::Json& item);
// A chat made from the create reply: active and confirmed.
AssistantChat chatFromCreated(const CreateChatResponse& created);

class AssistantChatApi {
 public:
  AssistantChatApi(HttpClient& client, const WallClock& clock) : client_(client), clock_(clock) {}

  QCoro::Task<std::vector<AssistantChat>> listChats();
  QCoro::Task<CreateChatResponse> createChat(Text title);
  QCoro::Task<GenerateTitleResponse> generateTitle(Text chatId, Text assistantMessage);
  QCoro::Task<std::vector<AssistantMessage>> listMessages(Text chatId);
  // All four members are always sent, absent ones as null.
  QCoro::Task<> submitFeedback(Text chatId, std::vector<Text> messageIds, std::optional<bool> goodResponse,
                               std::optional<Text> feedback, std::optional<Text> feedbackCategory);
  QCoro::Task<> deleteChat(Text chatId);

 private:
  HttpClient& client_;
  const WallClock& clock_;
};

}  // namespace app
