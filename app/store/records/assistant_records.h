#pragma once
// The assistant chat: its stream's events and errors, the chat list, the
// chat screen's state and the chat messages.
#include <cstdint>
#include <optional>
#include <string>
#include <tuple>

#include "app/store/enums/assistant_enums.h"
#include "app/store/records/decoded.h"
#include "app/store/records/failure.h"
#include "app/store/records/record.h"
#include "app/store/records/uuid_source.h"
#include "base/json_fwd.h"

namespace app {

// An error frame of the assistant's streamed reply. No value equality.
struct AssistantStreamErrorFields {
  static constexpr bool kValueEquality = false;
  std::int64_t code = 500;
  Text message = U"Error in generating message, please try again later!";

  // "HTTP 500: <message>".
  void appendOwnString(std::string& out) const;
};
APP_RECORD(AssistantStreamError, code, message);

// One server-sent event of the assistant stream. No value equality.
struct SSEEventFields {
  static constexpr bool kValueEquality = false;
  std::optional<Text> id{};
  // The event name, such as "copilot-chunk", "tool-status" or
  // "messages-saved".
  std::optional<Text> event{};
  Text data{};
  // The stream's retry hint.
  std::optional<std::int64_t> retry{};
};
APP_RECORD(SSEEvent, id, event, data, retry);

// One chat of the assistant's chat list. Its string form shows the id,
// title, status and optimistic flag; equality and hash take the id, title
// and status only.
struct AssistantChatFields {
  Text id{};
  Text title = U"New Chat";
  ChatStatus status = ChatStatus::active;
  // Shown before the server confirmed it.
  bool isOptimistic = false;
  std::optional<TimePoint> createdAt{};
  std::optional<TimePoint> updatedAt{};
  std::optional<Text> userId{};

  auto equalityKey() const { return std::tie(id, title, status); }
  void appendOwnString(std::string& out) const;
};
APP_RECORD(AssistantChat, id, title, status, isOptimistic, createdAt, updatedAt, userId);

// One tool step shown under a reply: its text and where it stands.
struct ToolStateFields {
  Text message{};
  ToolStateStatus status = ToolStateStatus::loading;
};
APP_RECORD(ToolState, message, status);

// One message of an assistant chat. It has no string form of its own (it
// prints as its type name, never its content); equality and hash take the
// id, chat id, content, role and status only.
struct AssistantMessageFields {
  static constexpr bool kTypeNameOnly = true;
  Text id{};
  Text chatId{};
  Text content{};
  AssistantMessageRole role = AssistantMessageRole::assistant;
  AssistantSupportedModel model = AssistantSupportedModel::claude;
  MessageStatus status = MessageStatus::complete;
  // Shown before the server confirmed it.
  bool isOptimistic = false;
  std::optional<TimePoint> createdAt{};
  std::optional<TimePoint> updatedAt{};
  // When the user sent it.
  std::optional<TimePoint> sentTs{};
  std::optional<TimePoint> streamEndTs{};
  // The text received so far while a reply streams.
  std::optional<Text> streamingText{};
  // Set while a reply is generated again after a retry.
  bool isRegenerating = false;
  // True while a reply streams into this message; never stored.
  bool isStreaming = false;
  // The user's verdict on the reply.
  std::optional<bool> goodResponse{};
  std::optional<Text> feedback{};
  std::optional<Text> feedbackCategory{};
  std::optional<Text> messageType{};
  std::optional<Text> toolResultMessage{};
  // The tool steps of a reply.
  std::optional<List<ToolState>> toolStates{};

  auto equalityKey() const { return std::tie(id, chatId, content, role, status); }
};
APP_RECORD(AssistantMessage, id, chatId, content, role, model, status, isOptimistic, createdAt, updatedAt, sentTs,
           streamEndTs, streamingText, isRegenerating, isStreaming, goodResponse, feedback, feedbackCategory, messageType,
           toolResultMessage, toolStates);

// A UUID in the 8-4-4-4-12 hexadecimal groups, letters in either case:
// how a locally made id is told from a server's.
bool isUuid(TextView id);

// A message read from the server's JSON. A message without "id" gets a new
// UUID from `ids`; a numeric id or chat id becomes its decimal text; the
// times become local; the tool states and times are read leniently (a value
// of the wrong kind counts as missing), any other key of the wrong kind
// fails the read. What is read is confirmed and not streaming.
Decoded<AssistantMessage> assistantMessageFromJson(const base::Json& object, UuidSource& ids);
// {"message": text, "status": member name}; a status other than "done" or
// "error" is loading.
Decoded<ToolState> toolStateFromJson(const base::Json& object);
base::Json toJson(const ToolState& state);
// The server's form: the id only for a confirmed message whose id is not a
// UUID, the user's send time only for a user message, times in UTC,
// optional keys only when present; the streaming text, the regeneration
// flag and the tool result message are never written.
base::Json toJson(const AssistantMessage& message);

// The state of the assistant chat screen. Its string form, equality and
// hash take the five named fields; the error and the id of the message
// being streamed compare by identity. The messages and the input take no
// part.
struct AssistantChatStateFields {
  ChatState state = ChatState::empty;
  std::optional<Text> chatId{};
  bool isOptimistic = false;
  Shared<Failure> error{};
  Shared<Text> streamingMessageId{};
  List<AssistantMessage> messages{};
  Text input{};

  auto equalityKey() const { return std::tie(state, chatId, isOptimistic, error, streamingMessageId); }
  void appendOwnString(std::string& out) const;
};
APP_RECORD(AssistantChatState, state, chatId, isOptimistic, error, streamingMessageId, messages, input);

}  // namespace app
