#include "app/store/records/assistant_records.h"

#include "app/store/records/json_fields.h"
#include "app/store/records/json_out.h"
#include "app/store/records/record_impl.h"

namespace app {

APP_RECORD_INSTANCE(AssistantStreamError);
APP_RECORD_INSTANCE(SSEEvent);
APP_RECORD_INSTANCE(AssistantChat);
APP_RECORD_INSTANCE(ToolState);
APP_RECORD_INSTANCE(AssistantMessage);
APP_RECORD_INSTANCE(AssistantChatState);

void AssistantStreamErrorFields::appendOwnString(std::string& out) const {
  out += "HTTP ";
  appendValue(out, code);
  out += ": ";
  appendValue(out, message);
}

void AssistantChatFields::appendOwnString(std::string& out) const {
  out += "AssistantChat(id: ";
  appendValue(out, id);
  out += ", title: ";
  appendValue(out, title);
  out += ", status: ";
  appendValue(out, status);
  out += ", isOptimistic: ";
  appendValue(out, isOptimistic);
  out += ')';
}

void AssistantChatStateFields::appendOwnString(std::string& out) const {
  out += "AssistantChatState(state: ";
  appendValue(out, state);
  out += ", chatId: ";
  appendValue(out, chatId);
  out += ", isOptimistic: ";
  appendValue(out, isOptimistic);
  out += ", error: ";
  appendValue(out, error);
  out += ", streamingMessageId: ";
  appendValue(out, streamingMessageId);
  out += ')';
}

namespace {

constexpr std::string_view kMessageType = "assistant message";

// A time read leniently: unreadable or of the wrong kind is absent.
std::optional<TimePoint> localTime(const JsonFields& in, std::string_view key) {
  const base::Json* value = in.find(key);
  if (!value || !value->is_string()) return std::nullopt;
  const std::optional<TimePoint> time = TimePoint::parseIso8601(value->get_ref<const std::string&>());
  if (!time) return std::nullopt;
  return time->toLocal();
}

std::optional<List<ToolState>> toolStates(const JsonFields& in) {
  const base::Json* value = in.find("tool_states");
  if (!value || !value->is_array()) return std::nullopt;
  std::vector<ToolState> states;
  for (const base::Json& item : *value) {
    Decoded<ToolState> state = toolStateFromJson(item);
    if (state.ok()) states.push_back(std::move(state).value());
  }
  return List<ToolState>(std::move(states));
}

// An id as text: the server sends numbers for its own.
std::optional<Text> idText(JsonFields& in, std::string_view key) {
  const base::Json* value = in.find(key);
  if (value && value->is_number_integer()) return toText(std::to_string(value->get<std::int64_t>()));
  return in.optionalText(key);
}

}  // namespace

bool isUuid(TextView id) {
  static constexpr std::size_t kGroups[] = {8, 4, 4, 4, 12};
  std::size_t at = 0;
  for (std::size_t g = 0; g < 5; ++g) {
    if (g > 0) {
      if (at >= id.size() || id[at] != U'-') return false;
      ++at;
    }
    for (std::size_t i = 0; i < kGroups[g]; ++i, ++at) {
      if (at >= id.size()) return false;
      const char32_t c = id[at];
      if (!((c >= U'0' && c <= U'9') || (c >= U'a' && c <= U'f') || (c >= U'A' && c <= U'F'))) return false;
    }
  }
  return at == id.size();
}

Decoded<ToolState> toolStateFromJson(const base::Json& object) {
  if (!object.is_object()) return DecodeFailure{"tool state", "", "is not an object"};
  JsonFields in(object, "tool state");
  ToolStateFields f;
  f.message = in.text("message");
  if (const std::optional<std::string> status = in.rawText("status")) {
    f.status = *decodeWire<ToolStateStatus>(*status);
  }
  if (in.failed()) return in.failure();
  return ToolState(std::move(f));
}

base::Json toJson(const ToolState& state) {
  base::Json out = base::Json::object();
  out["message"] = jsonText(state->message);
  out["status"] = memberName(state->status);
  return out;
}

Decoded<AssistantMessage> assistantMessageFromJson(const base::Json& object, UuidSource& ids) {
  if (!object.is_object()) return DecodeFailure{std::string(kMessageType), "", "is not an object"};
  JsonFields in(object, kMessageType);
  AssistantMessageFields f;
  const std::optional<Text> id = idText(in, "id");
  f.id = id ? *id : ids.newUuid();
  f.chatId = idText(in, "chat_id").value_or(Text());
  if (const std::optional<std::string> sender = in.rawText("sender")) {
    f.role = *decodeWire<AssistantMessageRole>(*sender);
  }
  f.content = in.text("content");
  if (const std::optional<std::string> model = in.rawText("model")) {
    f.model = *decodeWire<AssistantSupportedModel>(*model);
  }
  if (const std::optional<std::string> status = in.rawText("status")) {
    f.status = *decodeWire<MessageStatus>(*status);
  }
  f.sentTs = localTime(in, "sent_ts");
  f.createdAt = localTime(in, "created_at");
  f.updatedAt = localTime(in, "updated_at");
  f.streamEndTs = localTime(in, "stream_end_ts");
  if (in.find("good_response")) f.goodResponse = in.boolean("good_response");
  f.feedback = in.optionalText("feedback");
  f.feedbackCategory = in.optionalText("feedback_category");
  f.messageType = in.optionalText("message_type");
  f.toolResultMessage = in.optionalText("tool_result_message");
  f.toolStates = toolStates(in);
  if (in.failed()) return in.failure();
  return AssistantMessage(std::move(f));
}

base::Json toJson(const AssistantMessage& message) {
  const auto& m = message.fields();
  const auto utc = [](const TimePoint& t) { return base::Json(t.toUtc().toIso8601()); };
  base::Json out = base::Json::object();
  out["chat_id"] = jsonText(m.chatId);
  out["sender"] = wireText(m.role);
  out["content"] = jsonText(m.content);
  out["model"] = wireText(m.model);
  out["status"] = memberName(m.status);
  out["is_optimistic"] = m.isOptimistic;
  if (!m.isOptimistic && !isUuid(m.id)) out["id"] = jsonText(m.id);
  if (m.role == AssistantMessageRole::user && m.sentTs) out["sent_ts"] = utc(*m.sentTs);
  if (m.createdAt) out["created_at"] = utc(*m.createdAt);
  if (m.updatedAt) out["updated_at"] = utc(*m.updatedAt);
  if (m.streamEndTs) out["stream_end_ts"] = utc(*m.streamEndTs);
  if (m.goodResponse) out["good_response"] = *m.goodResponse;
  if (m.feedback) out["feedback"] = jsonText(*m.feedback);
  if (m.feedbackCategory) out["feedback_category"] = jsonText(*m.feedbackCategory);
  if (m.messageType) out["message_type"] = jsonText(*m.messageType);
  if (m.toolStates) {
    base::Json states = base::Json::array();
    for (const ToolState& state : *m.toolStates) states.push_back(toJson(state));
    out["tool_states"] = std::move(states);
  }
  return out;
}

}  // namespace app
