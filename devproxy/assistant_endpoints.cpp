#include "devproxy/assistant_endpoints.h"

#include <algorithm>
#include <charconv>

#include "devproxy/app_endpoints.h"

namespace corvane::tools {

namespace {

using base::Json;

ProxyHttpReply assistant_reply(int status, std::string body, std::string log) {
  return ProxyHttpReply{status, std::move(body), std::chrono::milliseconds(0), std::move(log)};
}

ProxyHttpReply refused(int status, std::string_view detail, const std::string& what) {
  return assistant_reply(status, Json{{"detail", detail}}.dump(),
                         what + " refused (" + std::to_string(status) + "): " + std::string(detail));
}

std::optional<std::int64_t> number_of(std::string_view text) {
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return value;
}

std::size_t query_number(std::string_view query, std::string_view key, std::size_t fallback) {
  const std::optional<std::string> text = form_value(query, key);
  const std::optional<std::int64_t> value = text ? number_of(*text) : std::nullopt;
  return value && *value >= 0 ? static_cast<std::size_t>(*value) : fallback;
}

const Json* text_member(const Json& object, const char* key) {
  const auto found = object.find(key);
  return found != object.end() && found->is_string() ? &*found : nullptr;
}

// The first `limit` characters of `text` (whole UTF-8 characters), "..."
// after a cut.
std::string cut_text(std::string_view text, std::size_t limit) {
  std::size_t at = 0;
  std::size_t count = 0;
  while (at < text.size() && count < limit) {
    ++at;
    while (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) ++at;
    ++count;
  }
  return at < text.size() ? std::string(text.substr(0, at)) + "..." : std::string(text);
}

Json chat_json(std::int64_t account_id, std::int64_t id, const std::string& title, const std::string& created_at,
               const std::string& updated_at) {
  return Json{{"id", id},          {"title", title},           {"status", "active"},
              {"created_at", created_at}, {"updated_at", updated_at}, {"user_id", account_id}};
}

std::string framed(const std::string& data) { return "data: " + data + "\n\n"; }

// One chunk of the reply, and whether it carries reply text.
struct Chunk {
  std::string json;
  bool text = false;
};

// Each piece cut between a framed block's "}" and its blank line.
std::vector<std::string> split_before_blank_lines(std::vector<std::string> pieces) {
  std::vector<std::string> out;
  for (std::string& piece : pieces) {
    if (piece.size() > 2 && piece.ends_with("}\n\n")) {
      out.push_back(piece.substr(0, piece.size() - 2));
      out.emplace_back("\n\n");
    } else {
      out.push_back(std::move(piece));
    }
  }
  return out;
}

// Each piece cut after the lead byte of every character of more than one
// byte.
std::vector<std::string> split_inside_characters(const std::vector<std::string>& pieces) {
  std::vector<std::string> out;
  for (const std::string& piece : pieces) {
    std::string part;
    for (const char c : piece) {
      part.push_back(c);
      if (static_cast<unsigned char>(c) >= 0xC0) out.push_back(std::exchange(part, {}));
    }
    if (!part.empty()) out.push_back(std::move(part));
  }
  return out;
}

std::vector<std::string> split_by_size(const std::vector<std::string>& pieces, std::size_t size) {
  std::vector<std::string> out;
  for (const std::string& piece : pieces) {
    for (std::size_t at = 0; at < piece.size(); at += size) out.push_back(piece.substr(at, size));
  }
  return out;
}

}  // namespace

std::string assistant_stand_in_answer(std::string_view question) {
  return "Here is a short answer to your question “" + cut_text(question, 60) +
         "”: start at 5 µg/kg — review after 48 h. 🩺 Check the renal function before every change of dose.";
}

std::string assistant_stand_in_title(std::string_view question) { return "About " + cut_text(question, 40); }

std::vector<std::string> assistant_stand_in_pieces(std::string_view question) {
  const std::string answer = assistant_stand_in_answer(question);
  // Four pieces, each ending after a space near its quarter of the text.
  std::vector<std::string> pieces;
  std::size_t start = 0;
  for (int quarter = 1; quarter < 4; ++quarter) {
    const std::size_t space = answer.find(' ', std::max(start, answer.size() * quarter / 4));
    if (space == std::string::npos) break;
    pieces.push_back(answer.substr(start, space + 1 - start));
    start = space + 1;
  }
  pieces.push_back(answer.substr(start));
  return pieces;
}

bool AssistantEndpoints::serves(std::string_view path) {
  return path == kAssistantChatsPath || path.starts_with(std::string(kAssistantChatsPath) + "/");
}

AssistantEndpoints::Chat* AssistantEndpoints::find_chat(std::int64_t account_id, std::int64_t chat_id) {
  const auto account = accounts_.find(account_id);
  if (account == accounts_.end()) return nullptr;
  const auto chat = account->second.find(chat_id);
  return chat == account->second.end() ? nullptr : &chat->second;
}

const AssistantEndpoints::Chat* AssistantEndpoints::find_chat(std::int64_t account_id, std::int64_t chat_id) const {
  return const_cast<AssistantEndpoints*>(this)->find_chat(account_id, chat_id);
}

std::optional<ProxyHttpReply> AssistantEndpoints::answer(std::int64_t account_id, std::string_view method,
                                                         std::string_view path, std::string_view body,
                                                         std::string_view query) {
  if (!serves(path)) return std::nullopt;
  std::lock_guard lock(mutex_);
  Chats& chats = accounts_[account_id];
  const std::string name = std::string(method) + " " + std::string(path);
  if (path == kAssistantChatsPath) {
    if (method == "GET") {
      const std::size_t offset = query_number(query, "offset", 0);
      const std::size_t limit = query_number(query, "limit", 50);
      Json list = Json::array();
      std::size_t index = 0;
      for (auto chat = chats.rbegin(); chat != chats.rend(); ++chat, ++index) {
        if (index < offset || list.size() >= limit) continue;
        list.push_back(chat_json(account_id, chat->second.id, chat->second.title, chat->second.created_at,
                                 chat->second.updated_at));
      }
      return assistant_reply(200, list.dump(), "assistant: " + std::to_string(list.size()) + " chats listed");
    }
    if (method != "POST") return refused(405, "Method not allowed", name);
    const Json request = Json::parse(body, nullptr, false);
    if (!request.is_object() || !text_member(request, "title")) return refused(422, "title is required", name);
    const Chat& chat = make_chat(chats, request["title"].get<std::string>());
    const Json reply{{"chat_id", chat.id},
                     {"title", chat.title},
                     {"created_at", chat.created_at},
                     {"updated_at", chat.updated_at}};
    return assistant_reply(200, reply.dump(), "assistant: chat " + std::to_string(chat.id) + " created");
  }

  // "/<id>" and what follows it.
  const std::string_view rest = path.substr(kAssistantChatsPath.size() + 1);
  const std::size_t slash = rest.find('/');
  const std::optional<std::int64_t> chat_id = number_of(rest.substr(0, slash));
  const std::string_view tail = slash == std::string_view::npos ? std::string_view() : rest.substr(slash);
  Chat* chat = chat_id ? find_chat(account_id, *chat_id) : nullptr;
  if (!chat) return refused(404, "Chat not found", name);
  const std::string chat_name = "chat " + std::to_string(chat->id);

  if (tail.empty() && method == "DELETE") {
    chats.erase(chat->id);
    return assistant_reply(200, Json{{"deleted", true}}.dump(), "assistant: " + chat_name + " deleted");
  }
  if (tail == "/title" && method == "POST") {
    const Json request = Json::parse(body, nullptr, false);
    if (!request.is_object() || !text_member(request, "assistant_message")) {
      return refused(422, "assistant_message is required", name);
    }
    const auto question = std::find_if(chat->messages.begin(), chat->messages.end(),
                                       [](const Json& m) { return m["sender"] == "USER"; });
    chat->title = assistant_stand_in_title(question == chat->messages.end()
                                               ? request["assistant_message"].get<std::string>()
                                               : (*question)["content"].get<std::string>());
    chat->updated_at = utc_now_iso8601();
    return assistant_reply(200, Json{{"title", chat->title}, {"reason", "named after the first question"}}.dump(),
                           "assistant: " + chat_name + " titled \"" + chat->title + "\"");
  }
  if (tail == "/messages" && method == "GET") {
    const std::size_t offset = query_number(query, "offset", 0);
    const std::size_t limit = query_number(query, "limit", 50);
    Json list = Json::array();
    for (std::size_t i = offset; i < chat->messages.size() && list.size() < limit; ++i) list.push_back(chat->messages[i]);
    return assistant_reply(200, list.dump(),
                           "assistant: " + std::to_string(list.size()) + " messages of " + chat_name + " listed");
  }
  if (tail == "/messages" && method == "POST") {
    const Json request = Json::parse(body, nullptr, false);
    if (!request.is_object() || !text_member(request, "user_message") || !text_member(request, "model") ||
        !text_member(request, "product") || !text_member(request, "sent_ts")) {
      return refused(422, "user_message, model, product and sent_ts are required", name);
    }
    if (request.contains("regenerate_message_id") && !text_member(request, "regenerate_message_id")) {
      return refused(422, "regenerate_message_id must be text", name);
    }
    stream_requests_.emplace_back(body);
    return stream_reply(account_id, *chat, request);
  }
  if (tail == "/messages/feedback" && method == "PUT") {
    const Json request = Json::parse(body, nullptr, false);
    const bool shaped = request.is_object() && request.contains("message_ids") && request["message_ids"].is_array() &&
                        request.contains("good_response") && request.contains("feedback") &&
                        request.contains("feedback_category") &&
                        (request["good_response"].is_null() || request["good_response"].is_boolean()) &&
                        (request["feedback"].is_null() || request["feedback"].is_string()) &&
                        (request["feedback_category"].is_null() || request["feedback_category"].is_string());
    if (!shaped) {
      return refused(422, "message_ids, good_response, feedback and feedback_category are required", name);
    }
    feedback_requests_.emplace_back(body);
    std::size_t updated = 0;
    for (const Json& id : request["message_ids"]) {
      for (Json& message : chat->messages) {
        const bool same = id.is_string() ? std::to_string(message["id"].get<std::int64_t>()) == id.get<std::string>()
                                         : id == message["id"];
        if (!same) continue;
        message["good_response"] = request["good_response"];
        message["feedback"] = request["feedback"];
        message["feedback_category"] = request["feedback_category"];
        ++updated;
      }
    }
    return assistant_reply(200, Json{{"updated", updated}}.dump(),
                           "assistant: feedback on " + std::to_string(updated) + " messages of " + chat_name);
  }
  return refused(405, "Method not allowed", name);
}

ProxyHttpReply AssistantEndpoints::stream_reply(std::int64_t account_id, Chat& chat, const Json& request) {
  const std::string chat_name = "chat " + std::to_string(chat.id);
  const AssistantStreamFault fault = fault_;
  if (fault.status) {
    return refused(*fault.status, fault.detail, "assistant: reply in " + chat_name + " (scripted)");
  }
  ProxyHttpReply reply = assistant_reply(200, {}, {});
  reply.content_type = "text/event-stream";
  reply.chunked = ChunkedBody{};
  reply.chunked->end = fault.end;
  const auto add_pieces = [&](std::vector<std::string> pieces, bool hold) {
    for (std::string& piece : pieces) {
      reply.chunked->pieces.push_back(TimedPiece{std::move(piece), fault.piece_delay, hold ? fault.hold : nullptr});
      hold = false;
    }
  };
  if (fault.pieces) {
    add_pieces(*fault.pieces, false);
    reply.log = "assistant: scripted reply in " + chat_name + ", " + std::to_string(fault.pieces->size()) + " pieces";
    return reply;
  }

  const std::string question = request["user_message"].get<std::string>();
  const std::string model = request["model"].get<std::string>();
  const std::string answer = assistant_stand_in_answer(question);
  const std::vector<std::string> texts = assistant_stand_in_pieces(question);
  const std::string now = utc_now_iso8601();
  const bool regenerate = request.contains("regenerate_message_id");
  Json asked{{"id", next_message_id_},
             {"chat_id", chat.id},
             {"sender", "USER"},
             {"content", question},
             {"model", model},
             {"status", "complete"},
             {"sent_ts", request["sent_ts"]},
             {"created_at", now}};
  Json answered{{"id", next_message_id_ + 1},
                {"chat_id", chat.id},
                {"sender", "ASSISTANT"},
                {"content", answer},
                {"model", model},
                {"status", "complete"},
                {"created_at", now},
                {"stream_end_ts", now},
                {"tool_states", Json::array({{{"message", kStandInToolStep}, {"status", "done"}}})}};
  Json saved_answer = answered;
  saved_answer["content"] = texts[0] + (texts.size() > 1 ? texts[1] : "");
  saved_answer["status"] = "streaming";
  saved_answer.erase("stream_end_ts");
  Json saved = Json::array();
  if (!regenerate) saved.push_back(asked);
  saved.push_back(saved_answer);

  std::vector<Chunk> chunks;
  chunks.push_back({Json{{"type", "tool_status"}, {"chunk", {{"status", kStandInToolStep}}}}.dump(), false});
  chunks.push_back(
      {Json{{"type", "tool_status"}, {"chunk", {{"status", kStandInToolStep}, {"status_type", "SUCCESS"}}}}.dump(),
       false});
  for (std::size_t i = 0; i < texts.size(); ++i) {
    const char* type = i + 1 == texts.size() ? "text_final" : "text";
    chunks.push_back({Json{{"type", type}, {"chunk", {{"text", texts[i]}}}}.dump(), true});
    if (i == 1) chunks.push_back({Json{{"type", "messages_saved"}, {"messages", saved}}.dump(), false});
  }
  const bool broken = fault.error_chunk || fault.end != ChunkedEnd::finish;
  if (broken) {
    // Up to the first text piece, then the error chunk when there is one.
    const auto first_text = std::find_if(chunks.begin(), chunks.end(), [](const Chunk& c) { return c.text; });
    chunks.erase(first_text + 1, chunks.end());
    if (fault.error_chunk) chunks.push_back({fault.error_chunk->dump(), false});
  }

  std::size_t texts_sent = 0;
  std::vector<std::string> before_hold;
  std::vector<std::string> after_hold;
  for (const Chunk& chunk : chunks) {
    std::vector<std::string>& into = fault.hold && texts_sent >= fault.hold_after ? after_hold : before_hold;
    into.push_back(fault.bare_objects ? chunk.json + "\n" : framed(chunk.json));
    if (chunk.text) ++texts_sent;
  }
  if (!broken && !fault.bare_objects) {
    (fault.hold && texts_sent >= fault.hold_after ? after_hold : before_hold).push_back(framed("[DONE]"));
  }
  for (std::vector<std::string>* pieces : {&before_hold, &after_hold}) {
    if (fault.split_before_blank_lines) *pieces = split_before_blank_lines(std::move(*pieces));
    if (fault.split_inside_characters) *pieces = split_inside_characters(*pieces);
    if (fault.piece_bytes > 0) *pieces = split_by_size(*pieces, fault.piece_bytes);
  }
  add_pieces(std::move(before_hold), false);
  add_pieces(std::move(after_hold), true);

  if (!broken) {
    if (regenerate) {
      const std::string replaced = request["regenerate_message_id"].get<std::string>();
      std::erase_if(chat.messages, [&](const Json& m) { return std::to_string(m["id"].get<std::int64_t>()) == replaced; });
    } else {
      chat.messages.push_back(std::move(asked));
    }
    chat.messages.push_back(std::move(answered));
    chat.updated_at = now;
    next_message_id_ += 2;
  }
  reply.log = "assistant: reply in " + chat_name + " for account " + std::to_string(account_id) + ", " +
              std::to_string(reply.chunked->pieces.size()) + " pieces" + (broken ? " (scripted fault)" : "");
  return reply;
}

AssistantEndpoints::Chat& AssistantEndpoints::make_chat(Chats& chats, std::string title) {
  const std::int64_t id = next_chat_id_++;
  const std::string now = utc_now_iso8601();
  return chats.emplace(id, Chat{.id = id, .title = std::move(title), .created_at = now, .updated_at = now, .messages = {}})
      .first->second;
}

std::int64_t AssistantEndpoints::add_chat(std::int64_t account_id, std::string title) {
  std::lock_guard lock(mutex_);
  return make_chat(accounts_[account_id], std::move(title)).id;
}

void AssistantEndpoints::set_stream_fault(AssistantStreamFault fault) {
  std::lock_guard lock(mutex_);
  fault_ = std::move(fault);
}

void AssistantEndpoints::clear_stream_fault() { set_stream_fault({}); }

Json AssistantEndpoints::chats(std::int64_t account_id) const {
  std::lock_guard lock(mutex_);
  Json list = Json::array();
  const auto account = accounts_.find(account_id);
  if (account == accounts_.end()) return list;
  for (auto chat = account->second.rbegin(); chat != account->second.rend(); ++chat) {
    list.push_back(
        chat_json(account_id, chat->second.id, chat->second.title, chat->second.created_at, chat->second.updated_at));
  }
  return list;
}

Json AssistantEndpoints::messages(std::int64_t account_id, std::int64_t chat_id) const {
  std::lock_guard lock(mutex_);
  const Chat* chat = find_chat(account_id, chat_id);
  return chat ? Json(chat->messages) : Json::array();
}

std::vector<std::string> AssistantEndpoints::stream_requests() const {
  std::lock_guard lock(mutex_);
  return stream_requests_;
}

std::vector<std::string> AssistantEndpoints::feedback_requests() const {
  std::lock_guard lock(mutex_);
  return feedback_requests_;
}

}  // namespace corvane::tools
