#include "devproxy/macro_endpoints.h"

#include <cctype>
#include <charconv>
#include <utility>

namespace corvane::tools {

namespace {

using base::Json;

constexpr std::string_view kPrefix = "/v1/tarvik/macros/";
constexpr std::string_view kSections = "/v1/tarvik/macros/macros_by_section";
constexpr std::string_view kCreate = "/v1/tarvik/macros/create_and_link_macro";
constexpr std::string_view kConvert = "/v1/tarvik/macros/create_macro_based_on_text";
constexpr std::string_view kDeletePrefix = "/v1/tarvik/macros/macro_template_account/";
constexpr std::string_view kCopyPrefix = "/v1/tarvik/macros/dareduziv_copies/";
constexpr std::string_view kLeftOrRight = "left or right";

ProxyHttpReply macro_reply(int status, std::string body, std::string log) {
  return ProxyHttpReply{status, std::move(body), std::chrono::milliseconds(0), std::move(log)};
}

std::string refusal(std::string_view text) { return Json{{"detail", text}}.dump(); }

// A whole positive number: the path's last segment.
std::optional<std::int64_t> id_of(std::string_view text) {
  std::int64_t id = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), id);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size() || id <= 0) return std::nullopt;
  return id;
}

Json macro(std::int64_t id, std::string name, std::string text, std::optional<std::string> trigger_type,
           std::optional<std::string> status) {
  return Json{{"macro_id", id},
              {"macro_name", name},
              {"macro_text", text},
              {"macro_text_type", "STATIC_TEXT"},
              {"original_macro_text", text},
              {"read_only", false},
              {"active", status != "off_by_user"},
              {"placeholders", nullptr},
              {"audio_trigger", name},
              {"link_level", "user"},
              {"link_id", id + 10000},
              {"trigger_type", trigger_type ? Json(*trigger_type) : Json()},
              {"replaces_orbisk_macro", false},
              {"dareduziv_status", status ? Json(*status) : Json()}};
}

std::string text_of(const Json& object, const char* key) {
  const auto it = object.find(key);
  return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace

Json convert_text_to_macro(std::string_view text) {
  std::string out;
  Json details = Json::object();
  int next = 1;
  const auto add = [&](Json definition) {
    const std::string name = "blank" + std::to_string(next++);
    out += "{{" + name + "}}";
    details[name] = std::move(definition);
  };
  for (std::size_t i = 0; i < text.size();) {
    if (text.substr(i).starts_with(kLeftOrRight)) {
      add(Json{{"required", true}, {"type", "string"}, {"enum", Json::array({"left", "right"})}});
      i += kLeftOrRight.size();
      continue;
    }
    const auto digit = [&](std::size_t at) { return at < text.size() && text[at] >= '0' && text[at] <= '9'; };
    if (digit(i) && (i == 0 || !std::isalnum(static_cast<unsigned char>(text[i - 1])))) {
      std::size_t end = i;
      while (digit(end)) ++end;
      if (end + 1 < text.size() && text[end] == '.' && digit(end + 1)) {
        ++end;
        while (digit(end)) ++end;
      }
      add(Json{{"required", true}, {"type", "number"}, {"default", std::string(text.substr(i, end - i))}});
      i = end;
      continue;
    }
    out += text[i++];
  }
  return Json{{"text", out}, {"placeholder_details", details}};
}

MacroEndpoints::MacroEndpoints() {
  Json knee = macro(101, "Knee exam", "Knee: {{side}} knee, range of motion {{rom}} degrees.", "DAREDUZIV", "on");
  knee["macro_text_type"] = "DYNAMIC_TEXT";
  knee["placeholders"] = {{"side", {{"type", "string"}, {"enum", Json::array({"left", "right"})}, {"required", true}}},
                          {"rom", {{"type", "number"}, {"label", "range"}, {"required", true}}}};
  Json orbisk = macro(102, "Shoulder exam", "Shoulder: full range of motion.", "GPT", "off_duplicate");
  Json copy = macro(103, "Shoulder exam", "Shoulder: full range of motion, no pain.", "DAREDUZIV", "on");
  copy["replaces_orbisk_macro"] = true;
  filed_ = {
      {"Subjective", knee},
      {"Subjective", orbisk},
      {"Subjective", copy},
      {"Objective", macro(104, "Normal gait", "Gait is normal.", "GPT", "on")},
      {"Objective", macro(105, "Old neuro", "Neuro intact.", "REGEX", "off_by_user")},
      {"Objective", macro(106, "Chest clear", "Lungs clear to auscultation.", "GPT", {})},
      {"Plan", knee},
      {"Plan", macro(107, "Syncing macro", "Still setting up.", {}, "on")},
  };
}

void MacroEndpoints::set_send_statuses(bool send) {
  std::lock_guard lock(mutex_);
  send_statuses_ = send;
}

Json MacroEndpoints::macros() const {
  std::lock_guard lock(mutex_);
  Json out = Json::array();
  for (const Filed& f : filed_) out.push_back(f.macro);
  return out;
}

Json MacroEndpoints::last_patch() const {
  std::lock_guard lock(mutex_);
  return last_patch_;
}

Json* MacroEndpoints::find_locked(std::int64_t macro_id) {
  for (Filed& f : filed_) {
    if (f.macro["macro_id"] == macro_id) return &f.macro;
  }
  return nullptr;
}

std::optional<ProxyHttpReply> MacroEndpoints::answer(std::string_view method, std::string_view path,
                                                     std::string_view body) {
  if (!path.starts_with(kPrefix)) return std::nullopt;
  std::lock_guard lock(mutex_);
  if (path == kSections && method == "GET") {
    Json sections = Json::object();
    for (const Filed& f : filed_) {
      Json m = f.macro;
      if (!send_statuses_) m.erase("dareduziv_status");
      if (!sections.contains(f.section)) sections[f.section] = Json::array();
      sections[f.section].push_back(std::move(m));
    }
    return macro_reply(200, sections.dump(), "macros by section (" + std::to_string(filed_.size()) + " filed)");
  }
  const Json request = Json::parse(body, nullptr, false);
  if (path == kConvert && method == "POST") {
    if (!request.is_object() || !request.contains("macro_text") || !request["macro_text"].is_string()) {
      return macro_reply(422, refusal("macro_text is required"), "text to macro refused (422)");
    }
    return macro_reply(200, convert_text_to_macro(request["macro_text"].get<std::string>()).dump(), "text to macro");
  }
  if (path == kCreate && method == "POST") {
    if (!request.is_object() || text_of(request, "text").empty() || text_of(request, "name").empty()) {
      return macro_reply(422, refusal("name and text are required"), "macro create refused (422)");
    }
    const std::int64_t id = next_id_++;
    Json created = macro(id, text_of(request, "name"), text_of(request, "text"), "DAREDUZIV", "on");
    created["audio_trigger"] = text_of(request, "exam_name");
    created["macro_text_type"] = text_of(request, "text_type");
    const auto details = request.find("placeholder_details");
    if (details != request.end() && details->is_object() && !details->empty()) created["placeholders"] = *details;
    filed_.push_back({"Macros", created});
    return macro_reply(200, Json{{"macro_id", id}, {"macro_template_account_id", id + 10000}}.dump(),
                       "macro " + std::to_string(id) + " created");
  }
  if (path.starts_with(kDeletePrefix) && method == "DELETE") {
    const std::optional<std::int64_t> link = id_of(path.substr(kDeletePrefix.size()));
    const std::size_t before = filed_.size();
    if (link) std::erase_if(filed_, [&](const Filed& f) { return f.macro.at("link_id") == *link; });
    if (filed_.size() == before) return macro_reply(404, refusal("Macro link not found"), "macro delete: no such link (404)");
    return macro_reply(204, {}, "macro link " + std::to_string(*link) + " deleted");
  }
  if (path.starts_with(kCopyPrefix) && method == "POST") {
    const std::optional<std::int64_t> id = id_of(path.substr(kCopyPrefix.size()));
    const Json* original = id ? find_locked(*id) : nullptr;
    if (original == nullptr) return macro_reply(404, refusal("Macro not found"), "macro copy: no such macro (404)");
    if (!request.is_object() || text_of(request, "text").empty()) {
      return macro_reply(422, refusal("text is required"), "macro copy refused (422)");
    }
    const std::int64_t copy_id = next_id_++;
    const std::string trigger = text_of(request, "audio_trigger");
    Json copy = macro(copy_id, trigger, text_of(request, "text"), "DAREDUZIV", "on");
    copy["macro_text_type"] = text_of(request, "text_type");
    copy["replaces_orbisk_macro"] = true;
    if (request.contains("placeholder_details")) copy["placeholders"] = request["placeholder_details"];
    // The original gives way when the copy answers to its trigger.
    for (Filed& f : filed_) {
      if (f.macro["macro_id"] == *id && text_of(f.macro, "audio_trigger") == trigger) {
        f.macro["dareduziv_status"] = "off_duplicate";
      }
    }
    filed_.push_back({"Macros", copy});
    return macro_reply(200, Json{{"dareduziv_macro_id", copy_id}}.dump(),
                       "Dareduziv copy " + std::to_string(copy_id) + " of macro " + std::to_string(*id));
  }
  if (method == "PATCH") {
    const std::optional<std::int64_t> id = id_of(path.substr(kPrefix.size()));
    if (!id || find_locked(*id) == nullptr) return macro_reply(404, refusal("Macro not found"), "macro update: no such macro (404)");
    if (!request.is_object()) return macro_reply(422, refusal("a JSON object is required"), "macro update refused (422)");
    last_patch_ = request;
    for (Filed& f : filed_) {
      if (f.macro["macro_id"] != *id) continue;
      if (request.contains("name") && request["name"].is_string()) f.macro["macro_name"] = request["name"];
      if (request.contains("exam_name") && request["exam_name"].is_string()) f.macro["audio_trigger"] = request["exam_name"];
      if (request.contains("text") && request["text"].is_string()) {
        f.macro["macro_text"] = request["text"];
        f.macro["original_macro_text"] = request["text"];
      }
      if (request.contains("text_type") && request["text_type"].is_string()) f.macro["macro_text_type"] = request["text_type"];
      if (request.contains("placeholder_details")) f.macro["placeholders"] = request["placeholder_details"];
    }
    return macro_reply(200, Json{{"status", "updated"}}.dump(), "macro " + std::to_string(*id) + " updated");
  }
  return std::nullopt;
}

}  // namespace corvane::tools
