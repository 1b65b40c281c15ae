#include "devproxy/post_edit_standin.h"

#include <charconv>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/utf.h"

namespace corvane::tools {

namespace {

constexpr std::string_view kDirectiveOpen = "[[stand-in:";
constexpr std::string_view kDirectiveClose = "]]";
constexpr std::string_view kLogName = "post_edit_correction";

ProxyHttpReply json_reply(int status, const base::Json& body, std::string log) {
  ProxyHttpReply reply;
  reply.status = status;
  reply.body = body.dump(-1, ' ', false, base::Json::error_handler_t::replace);
  reply.log = std::move(log);
  return reply;
}

ProxyHttpReply refused(const std::string& reason) {
  return json_reply(400, base::Json{{"detail", reason}}, std::string(kLogName) + " refused (400): " + reason);
}

// The MODE of the target's directive: "" without one, nothing for one that
// is not closed.
std::optional<std::string> directive_of(std::string_view target) {
  const auto open = target.find(kDirectiveOpen);
  if (open == std::string_view::npos) return std::string();
  const auto from = open + kDirectiveOpen.size();
  const auto close = target.find(kDirectiveClose, from);
  if (close == std::string_view::npos) return std::nullopt;
  return std::string(target.substr(from, close - from));
}

std::optional<std::int64_t> number_after(std::string_view mode, std::string_view prefix) {
  if (!mode.starts_with(prefix)) return std::nullopt;
  const std::string_view digits = mode.substr(prefix.size());
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (error != std::errc() || end != digits.data() + digits.size() || digits.empty()) return std::nullopt;
  return value;
}

// The user message's content, or the reason there is none.
std::optional<std::string> user_content(const base::Json& body, std::string& reason) {
  const auto messages = body.find("messages");
  if (messages == body.end() || !messages->is_array()) {
    reason = "\"messages\" must be an array";
    return std::nullopt;
  }
  std::optional<std::string> content;
  int users = 0;
  for (const base::Json& message : *messages) {
    if (!message.is_object() || message.value("role", base::Json()) != "user") continue;
    ++users;
    const auto text = message.find("content");
    if (text != message.end() && text->is_string()) content = text->get<std::string>();
  }
  if (users != 1 || !content) {
    reason = "expected one user message with a text content";
    return std::nullopt;
  }
  return content;
}

base::Json edits_for(const std::vector<TableCorrection>& corrections, std::string_view find_key,
                     std::string_view replace_key) {
  base::Json edits = base::Json::array();
  for (const TableCorrection& c : corrections) {
    base::Json edit = base::Json::object();
    edit[std::string(find_key)] = base::u32_to_utf8(c.original);
    edit[std::string(replace_key)] = base::u32_to_utf8(c.corrected);
    edit["reason"] = "spelling";
    edits.push_back(std::move(edit));
  }
  return edits;
}

// The model's reply text under `mode`, or nothing for an unknown mode.
std::optional<std::string> model_reply(std::string_view mode, const std::vector<TableCorrection>& corrections) {
  const bool changed = !corrections.empty();
  const base::Json usual{{"changed", changed}, {"edits", edits_for(corrections, "find_text", "replacement_text")}};
  if (mode.empty() || mode.starts_with("slow=")) return usual.dump();
  if (mode == "fenced") return "```json\n" + usual.dump(2) + "\n```";
  if (mode == "truncated") {
    std::string text = usual.dump();
    text.resize(text.size() - 2);  // the edits' "]" and the object's "}"
    return text;
  }
  if (mode == "prose") return std::string("I read the passage carefully and it looks fine to me.");
  if (mode == "aliases") return base::Json{{"changed", changed}, {"edits", edits_for(corrections, "find", "replace")}}.dump();
  if (mode == "single-edit") {
    base::Json single{{"changed", changed}};
    if (changed) {
      single["find_text"] = base::u32_to_utf8(corrections.front().original);
      single["replacement_text"] = base::u32_to_utf8(corrections.front().corrected);
      single["reason"] = "spelling";
    }
    return single.dump();
  }
  if (mode == "wrong-types") {
    return base::Json{{"changed", true}, {"edits", base::Json::array({{{"find_text", 7}, {"replacement_text", "x"}}})}}
        .dump();
  }
  return std::nullopt;
}

}  // namespace

ProxyHttpReply post_edit_http_reply(const base::Json& body, const MisspellingTable& misspellings) {
  std::string reason;
  const std::optional<std::string> content = user_content(body, reason);
  if (!content) return refused(reason);
  const auto source = body.find("client_source");
  if (source == body.end() || !source->is_string()) return refused("\"client_source\" must be a string");
  const auto schema = body.find("json_schema");
  if (schema == body.end() || !schema->is_object()) return refused("\"json_schema\" must be an object");
  base::JsonParseError error;
  const base::Json payload = base::parse_outside_json(*content, error);
  const auto target = payload.is_object() ? payload.find("target_text") : payload.end();
  if (!payload.is_object() || target == payload.end() || !target->is_string()) {
    return refused("the user message is not a post-edit payload with a text target_text");
  }
  const std::string target_text = target->get<std::string>();
  const std::optional<std::string> directive = directive_of(target_text);
  if (!directive) return refused("unknown stand-in mode: the directive is not closed");
  const std::string& mode = *directive;

  if (mode == "drop") {
    ProxyHttpReply reply;
    reply.close_without_reply = true;
    reply.log = std::string(kLogName) + " dropped (stand-in)";
    return reply;
  }
  if (mode.starts_with("status=")) {
    const std::optional<std::int64_t> status = number_after(mode, "status=");
    if (!status || *status < 100 || *status > 599) return refused("unknown stand-in mode: " + mode);
    return json_reply(static_cast<int>(*status), base::Json{{"detail", "stand-in status " + std::to_string(*status)}},
                      std::string(kLogName) + " answered " + std::to_string(*status) + " (stand-in)");
  }
  std::chrono::milliseconds delay{0};
  if (mode.starts_with("slow=")) {
    const std::optional<std::int64_t> ms = number_after(mode, "slow=");
    if (!ms || *ms < 0) return refused("unknown stand-in mode: " + mode);
    delay = std::chrono::milliseconds(*ms);
  }

  std::vector<TableCorrection> corrections;
  correct_with_table(misspellings, base::utf8_to_u32(target_text), {}, corrections);
  const std::optional<std::string> reply_text = model_reply(mode, corrections);
  if (!reply_text) return refused("unknown stand-in mode: " + mode);
  const auto tokens = [](const std::string& text) { return static_cast<std::int64_t>(text.size() / 4 + 1); };
  const std::int64_t prompt_tokens = tokens(*content);
  const std::int64_t completion_tokens = tokens(*reply_text);
  base::Json answer{
      {"content", *reply_text},
      {"usage",
       {{"prompt_tokens", prompt_tokens},
        {"completion_tokens", completion_tokens},
        {"total_tokens", prompt_tokens + completion_tokens}}},
      {"server_latency_ms", delay.count() + 1},
      {"provider_latency_ms", delay.count()},
  };
  ProxyHttpReply reply = json_reply(200, answer,
                                    std::string(kLogName) + ": " + std::to_string(base::utf8_to_u32(target_text).size()) +
                                        " chars, " + std::to_string(corrections.size()) + " edits" +
                                        (mode.empty() ? "" : " (" + mode + ")"));
  reply.delay = delay;
  return reply;
}

}  // namespace corvane::tools
