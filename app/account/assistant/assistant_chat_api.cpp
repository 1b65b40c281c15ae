/*
 * Speaks the assistant's chat protocol: builds the HTTP requests, sends them through the client
 * and turns the JSON replies into records. Reply bodies pass through replyOf, which rejects what
 * is not JSON, and then through a reader that picks out typed members. The readers share one
 * policy: an absent or null member gets a default or stays unset, while a member of the wrong type
 * throws and fails the whole call. The title helpers at the top work on plain text and chat
 * records, without any request.
 */
#include "app/account/assistant/assistant_chat_api.h"

#include <stdexcept>
#include <string>
#include <utility>

#include "app/core/http/http_client.h"
#include "app/store/records/json_out.h"
#include "base/json.h"
#include "base/unicode.h"

namespace app {

namespace {

// A title of up to 50 characters is kept whole; a longer one is cut to 47, and the three dots
// bring it back to exactly 50.
constexpr std::size_t kTitleLimit = 50;
constexpr std::size_t kTitleCut = 47;

Text trimmedText(TextView text) { return Text(base::unicode::strip(text)); }

[[noreturn]] void wrongType(std::string_view what, std::string_view key, std::string_view expected) {
  throw std::runtime_error(std::string(what) + ": \"" + std::string(key) + "\" is not " + std::string(expected));
}

// Treats a missing key and an explicit null alike, which is what lets the typed readers below have
// a single "not given" case. The pointer leads into object, so it is valid only while that object
// lives and is not changed.
const base::Json* member(const base::Json& object, std::string_view key) {
  const auto found = object.find(key);
  if (found == object.end() || found->is_null()) return nullptr;
  return &*found;
}

// Gives nothing for an absent value but throws for a wrong type: a chat whose title is the number
// 5 fails with chat: "title" is not text.
std::optional<Text> textMember(const base::Json& object, std::string_view key, std::string_view what) {
  const base::Json* value = member(object, key);
  if (!value) return std::nullopt;
  if (!value->is_string()) wrongType(what, key, "text");
  return toText(value->get_ref<const std::string&>());
}

// An id the server may send as a number or as text.
std::optional<Text> idMember(const base::Json& object, std::string_view key, std::string_view what) {
  // The integer 42 and the text "42" give the same id, so ids can be compared as text later. A
  // fraction such as 4.5 is neither an integer nor text and throws.
  const base::Json* value = member(object, key);
  if (!value) return std::nullopt;
  if (value->is_number_integer()) return toText(std::to_string(value->get<std::int64_t>()));
  if (!value->is_string()) wrongType(what, key, "an id");
  return toText(value->get_ref<const std::string&>());
}

std::optional<bool> boolMember(const base::Json& object, std::string_view key, std::string_view what) {
  const base::Json* value = member(object, key);
  if (!value) return std::nullopt;
  if (!value->is_boolean()) wrongType(what, key, "a boolean");
  return value->get<bool>();
}

std::optional<TimePoint> timeMember(const base::Json& object, std::string_view key, std::string_view what) {
  const std::optional<Text> text = textMember(object, key, what);
  if (!text) return std::nullopt;
  // Text that is not a readable ISO 8601 time counts as absent, so one odd timestamp does not fail
  // the record; a value that is not text still throws in textMember. Times are handed on in local
  // time.
  const std::optional<TimePoint> time = TimePoint::parseIso8601(toUtf8(*text));
  if (!time) return std::nullopt;
  return time->toLocal();
}

void requireObject(const base::Json& value, std::string_view what) {
  if (!value.is_object()) throw std::runtime_error(std::string(what) + " is not an object");
}

base::Json replyOf(const HttpResponse& response, std::string_view what) {
  base::JsonParseError error;
  base::Json reply = base::parse_outside_json(response.body, error);
  // A parse failure is reported through the discarded value, not by an exception, so it has to be
  // turned into one here before a reader looks at the reply.
  if (reply.is_discarded()) throw std::runtime_error(std::string(what) + " is not JSON");
  return reply;
}

std::string chatPath(TextView chatId, std::string_view tail = {}) {
  return std::string(kAssistantChatsPath) + "/" + toUtf8(chatId) + std::string(tail);
}

HttpRequest jsonRequest(std::string method, std::string path, const base::Json& body) {
  HttpRequest request{.method = std::move(method), .path = std::move(path), .headers = {}, .body = body.dump(),
                      .networkTimingStart = {}};
  request.setHeader("Content-Type", "application/json");
  return request;
}

HttpRequest bareRequest(std::string method, std::string path) {
  return HttpRequest{.method = std::move(method), .path = std::move(path), .headers = {}, .body = {},
                     .networkTimingStart = {}};
}

// An unset text is written as an explicit null, so the key is still present in the body.
base::Json optionalJson(const std::optional<Text>& text) { return text ? jsonText(*text) : base::Json(nullptr); }

}  // namespace

Text deriveChatTitle(TextView text) {
  const Text trimmed = trimmedText(text);
  if (trimmed.empty()) return U"New Chat";
  // The first sentence ends before its mark: "Hi there! How are you?" has its first mark at index
  // 8 and gives "Hi there". Without a mark, find_first_of returns npos and substr takes the whole
  // text.
  const std::size_t stop = trimmed.find_first_of(U".!?");
  const Text first = trimmedText(TextView(trimmed).substr(0, stop));
  // The first sentence is empty when the text starts with a mark, as in "?why"; the whole text is
  // then used if it fits, which gives "?why".
  if (!first.empty() && first.size() <= kTitleLimit) return first;
  if (trimmed.size() <= kTitleLimit) return trimmed;
  // Reached when the whole text is over the limit and no usable first sentence was found: 60
  // characters without a mark become the first 47 and "...".
  return trimmed.substr(0, kTitleCut) + U"...";
}

Text displayTitle(const AssistantChat& chat) {
  // A title of spaces alone counts as missing, but a title with any other character is returned as
  // stored, with its outer spaces kept.
  if (!trimmedText(chat->title).empty()) return chat->title;
  return chat->status == ChatStatus::temporary ? Text(U"New Chat") : Text(U"Untitled Chat");
}

CreateChatResponse readCreateChatResponse(const base::Json& reply, TimePoint now) {
  constexpr std::string_view kWhat = "create-chat reply";
  requireObject(reply, kWhat);
  std::optional<Text> id = idMember(reply, "chat_id", kWhat);
  // chat_id wins when both keys are present, and id is the fallback. With neither, the id comes
  // back as empty text rather than as an error, so a caller that needs one has to check for it.
  if (!id) id = idMember(reply, "id", kWhat);
  return CreateChatResponse{.id = id.value_or(Text()),
                            .title = textMember(reply, "title", kWhat).value_or(U"New Chat"),
                            .createdAt = timeMember(reply, "created_at", kWhat).value_or(now),
                            .updatedAt = timeMember(reply, "updated_at", kWhat).value_or(now)};
}

GenerateTitleResponse readGenerateTitleResponse(const base::Json& reply) {
  constexpr std::string_view kWhat = "title reply";
  requireObject(reply, kWhat);
  // The value is dropped on purpose: the call is there for its type check, so a reason that is not
  // text fails the reply like a bad title would.
  textMember(reply, "reason", kWhat);
  return GenerateTitleResponse{.title = textMember(reply, "title", kWhat).value_or(U"New Chat")};
}

AssistantChat readChatDto(const base::Json& item) {
  constexpr std::string_view kWhat = "chat";
  requireObject(item, kWhat);
  AssistantChatFields f;
  f.id = idMember(item, "id", kWhat).value_or(Text());
  f.title = textMember(item, "title", kWhat).value_or(U"New Chat");
  // Without a status the field keeps the default that AssistantChatFields gives it. The same holds
  // for the role, model and status of a message below.
  if (const std::optional<Text> status = textMember(item, "status", kWhat)) {
    f.status = *decodeWire<ChatStatus>(toUtf8(*status));
  }
  f.isOptimistic = boolMember(item, "is_optimistic", kWhat).value_or(false);
  f.createdAt = timeMember(item, "created_at", kWhat);
  f.updatedAt = timeMember(item, "updated_at", kWhat);
  f.userId = idMember(item, "user_id", kWhat);
  return AssistantChat(std::move(f));
}

AssistantMessage readMessageDto(const base::Json& item) {
  constexpr std::string_view kWhat = "message";
  requireObject(item, kWhat);
  AssistantMessageFields f;
  f.id = idMember(item, "id", kWhat).value_or(Text());
  f.chatId = idMember(item, "chat_id", kWhat).value_or(Text());
  f.content = textMember(item, "content", kWhat).value_or(Text());
  // The role comes under the key "sender" in the reply, not under the field's own name.
  if (const auto sender = textMember(item, "sender", kWhat)) f.role = *decodeWire<AssistantMessageRole>(toUtf8(*sender));
  if (const auto model = textMember(item, "model", kWhat)) f.model = *decodeWire<AssistantSupportedModel>(toUtf8(*model));
  if (const auto status = textMember(item, "status", kWhat)) f.status = *decodeWire<MessageStatus>(toUtf8(*status));
  f.isOptimistic = boolMember(item, "is_optimistic", kWhat).value_or(false);
  f.sentTs = timeMember(item, "sent_ts", kWhat);
  f.createdAt = timeMember(item, "created_at", kWhat);
  f.updatedAt = timeMember(item, "updated_at", kWhat);
  f.streamEndTs = timeMember(item, "stream_end_ts", kWhat);
  f.goodResponse = boolMember(item, "good_response", kWhat);
  f.feedback = textMember(item, "feedback", kWhat);
  f.feedbackCategory = textMember(item, "feedback_category", kWhat);
  f.messageType = textMember(item, "message_type", kWhat);
  f.toolResultMessage = textMember(item, "tool_result_message", kWhat);
  // An absent list leaves toolStates at its default, and an empty one sets an empty list. An entry
  // that is not an object, or has a member of the wrong type, fails the whole message rather than
  // being skipped.
  if (const base::Json* states = member(item, "tool_states")) {
    if (!states->is_array()) wrongType(kWhat, "tool_states", "a list");
    std::vector<ToolState> read;
    for (const base::Json& state : *states) {
      requireObject(state, "tool state");
      ToolStateFields s;
      s.message = textMember(state, "message", "tool state").value_or(Text());
      if (const auto status = textMember(state, "status", "tool state")) {
        s.status = *decodeWire<ToolStateStatus>(toUtf8(*status));
      }
      read.emplace_back(std::move(s));
    }
    f.toolStates = List<ToolState>(std::move(read));
  }
  return AssistantMessage(std::move(f));
}

// The server has already made this chat, so it starts as active and not optimistic. The create
// reply carries no user id, so userId stays unset until the chat is read from a list.
AssistantChat chatFromCreated(const CreateChatResponse& created) {
  return AssistantChat({.id = created.id,
                        .title = created.title,
                        .status = ChatStatus::active,
                        .isOptimistic = false,
                        .createdAt = created.createdAt,
                        .updatedAt = created.updatedAt,
                        .userId = std::nullopt});
}

QCoro::Task<std::vector<AssistantChat>> AssistantChatApi::listChats() {
  // Asks for one fixed page, the first 50 chats from offset 0; nothing here requests a further
  // page.
  const HttpResponse response =
      co_await client_.send(bareRequest("GET", std::string(kAssistantChatsPath) + "?offset=0&limit=50"));
  const base::Json reply = replyOf(response, "chat list");
  if (!reply.is_array()) throw std::runtime_error("chat list is not a list");
  std::vector<AssistantChat> chats;
  // A single unreadable item throws out of the loop, so the caller gets either the full page or an
  // error, never a shortened list.
  for (const base::Json& item : reply) chats.push_back(readChatDto(item));
  co_return chats;
}

QCoro::Task<CreateChatResponse> AssistantChatApi::createChat(Text title) {
  base::Json body = base::Json::object();
  body["title"] = jsonText(title);
  const HttpResponse response = co_await client_.send(jsonRequest("POST", kAssistantChatsPath, body));
  // The clock is read after the reply has arrived, so a fallback time is that of the answer and
  // not of the request.
  co_return readCreateChatResponse(replyOf(response, "create-chat reply"), clock_.now());
}

QCoro::Task<GenerateTitleResponse> AssistantChatApi::generateTitle(Text chatId, Text assistantMessage) {
  base::Json body = base::Json::object();
  body["assistant_message"] = jsonText(assistantMessage);
  const HttpResponse response = co_await client_.send(jsonRequest("POST", chatPath(chatId, "/title"), body));
  co_return readGenerateTitleResponse(replyOf(response, "title reply"));
}

QCoro::Task<std::vector<AssistantMessage>> AssistantChatApi::listMessages(Text chatId) {
  const HttpResponse response =
      co_await client_.send(bareRequest("GET", chatPath(chatId, "/messages?offset=0&limit=50")));
  const base::Json reply = replyOf(response, "message list");
  // The reply must be a bare JSON array; an object wrapped around the list is refused. As with the
  // chats, this is one page of up to 50 asked for from offset 0, and one bad message fails it all.
  if (!reply.is_array()) throw std::runtime_error("message list is not a list");
  std::vector<AssistantMessage> messages;
  for (const base::Json& item : reply) messages.push_back(readMessageDto(item));
  co_return messages;
}

QCoro::Task<> AssistantChatApi::submitFeedback(Text chatId, std::vector<Text> messageIds,
                                               std::optional<bool> goodResponse, std::optional<Text> feedback,
                                               std::optional<Text> feedbackCategory) {
  base::Json ids = base::Json::array();
  for (const Text& id : messageIds) ids.push_back(jsonText(id));
  base::Json body = base::Json::object();
  body["message_ids"] = std::move(ids);
  // Three states go out: true, false and null for no rating, so a missing rating is not mistaken
  // for false.
  body["good_response"] = goodResponse ? base::Json(*goodResponse) : base::Json(nullptr);
  body["feedback"] = optionalJson(feedback);
  body["feedback_category"] = optionalJson(feedbackCategory);
  // The reply's body is not read. The task simply ends when send does, and an exception from send
  // passes on to the caller.
  co_await client_.send(jsonRequest("PUT", chatPath(chatId, "/messages/feedback"), body));
}

QCoro::Task<> AssistantChatApi::deleteChat(Text chatId) { co_await client_.send(bareRequest("DELETE", chatPath(chatId))); }

}  // namespace app
