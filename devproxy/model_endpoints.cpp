/*
 * Turns requests for two POST routes into rule-based JSON answers wrapped the way a model's reply
 * would be. A request passes the path and method test, the bearer test and the JSON-object test in
 * that order; then the answer is built and put into its envelope by the form scripted for the
 * path. Flow mode cuts the dictation at the labels found in it, while contextual edit looks for
 * keywords. The scripted forms may change while requests run, so a mutex covers each access to
 * them.
 */
#include "devproxy/model_endpoints.h"

#include <algorithm>
#include <cctype>
#include <vector>

#include "base/json.h"

namespace corvane::tools {

namespace {

using base::Json;

ProxyHttpReply reply(int status, std::string body, std::string log) {
  return ProxyHttpReply{status, std::move(body), std::chrono::milliseconds(0), std::move(log)};
}

std::string detail(std::string_view text) { return Json{{"detail", text}}.dump(); }

// Lowers byte by byte and so keeps the length: an offset found in the result also fits the
// original text. The cast to unsigned char is needed because std::tolower is undefined for
// negative values.
std::string lower_ascii(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// The two ends have separate character sets, so a caller can strip a final period yet keep a
// leading one: " .5 mg." becomes ".5 mg". A lone "." passes the lead test and is then emptied by
// the tail test.
std::string_view trim(std::string_view text, std::string_view lead, std::string_view tail) {
  const std::size_t first = text.find_first_not_of(lead);
  if (first == std::string_view::npos) return {};
  text.remove_prefix(first);
  const std::size_t last = text.find_last_not_of(tail);
  return last == std::string_view::npos ? std::string_view{} : text.substr(0, last + 1);
}

bool word_char(const std::string& text, std::size_t at) {
  return at < text.size() && (std::isalnum(static_cast<unsigned char>(text[at])) != 0 || text[at] == '_');
}

struct Span {
  std::size_t start = 0;
  std::size_t end = 0;
  std::string label;
};

// The first whole-word place of `needle` in `haystack` that no claimed span
// overlaps.
std::optional<std::size_t> find_free(const std::string& haystack, const std::string& needle,
                                     const std::vector<Span>& claimed) {
  for (std::size_t at = haystack.find(needle); at != std::string::npos; at = haystack.find(needle, at + 1)) {
    const std::size_t end = at + needle.size();
    if ((at > 0 && word_char(haystack, at - 1)) || word_char(haystack, end)) continue;
    // Both ranges are half-open, so a match that starts exactly where a claimed span ends is still
    // free.
    const bool overlaps =
        std::any_of(claimed.begin(), claimed.end(), [&](const Span& s) { return at < s.end && s.start < end; });
    if (!overlaps) return at;
  }
  return std::nullopt;
}

std::string wrap(std::string_view answer, ModelReplyForm form) {
  switch (form) {
    case ModelReplyForm::fenced:
      return Json{{"content", "```json\n" + std::string(answer) + "\n```"}}.dump();
    case ModelReplyForm::no_content:
      return Json::object().dump();
    case ModelReplyForm::not_json:
      return Json{{"content", "Sorry, I could not work that out."}}.dump();
    case ModelReplyForm::plain:
    // The wrong shape is already inside `answer`, so its envelope is the plain one.
    case ModelReplyForm::wrong_shape:
      break;
  }
  return Json{{"content", answer}}.dump();
}

std::string text_member(const Json& object, const char* key) {
  const auto found = object.find(key);
  return found != object.end() && found->is_string() ? found->get<std::string>() : std::string();
}

std::string flow_answer(const Json& request, ModelReplyForm form) {
  std::vector<std::string> labels;
  if (const auto fields = request.find("fields"); fields != request.end() && fields->is_array()) {
    for (const Json& field : *fields) {
      if (field.is_object()) labels.push_back(text_member(field, "label"));
    }
  }
  const auto mapped = map_labels(text_member(request, "dictated_text"), labels);
  if (form == ModelReplyForm::wrong_shape) {
    Json list = Json::array();
    for (const auto& [label, value] : mapped) list.push_back(Json{{"label", label}, {"value", value}});
    return Json{{"mappings", std::move(list)}}.dump();
  }
  Json mappings = Json::object();
  for (const auto& [label, value] : mapped) mappings[label] = value;
  return Json{{"mappings", std::move(mappings)}}.dump();
}

}  // namespace

// Finds a span for each label, sorts the spans by place and takes the text between neighbours.
// With "Name: Ann, age 40." and the labels "Name" and "age", the spans are [0,4) and [11,14); the
// cuts ": Ann, " and " 40." are trimmed to "Ann" and "40".
std::map<std::string, std::string> map_labels(std::string_view dictation, const std::vector<std::string>& labels) {
  const std::string lowered = lower_ascii(dictation);
  std::vector<std::string> by_length;
  for (const std::string& label : labels) {
    if (!trim(label, " \t", " \t").empty()) by_length.push_back(label);
  }
  // Longest first, so that "blood pressure" claims its place before "pressure" can match inside
  // it.
  std::stable_sort(by_length.begin(), by_length.end(),
                   [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
  std::vector<Span> spans;
  for (const std::string& label : by_length) {
    const std::string needle = lower_ascii(trim(label, " \t", " \t"));
    // The untrimmed label is stored, so the key in the result equals the one the caller passed.
    if (const auto at = find_free(lowered, needle, spans)) spans.push_back({*at, *at + needle.size(), label});
  }
  // Spans were claimed in order of length; the loop below needs them in order of place, as each
  // value ends where the next span starts.
  std::sort(spans.begin(), spans.end(), [](const Span& a, const Span& b) { return a.start < b.start; });
  std::map<std::string, std::string> out;
  for (std::size_t i = 0; i < spans.size(); ++i) {
    const std::size_t until = i + 1 < spans.size() ? spans[i + 1].start : dictation.size();
    const std::string_view value =
        trim(dictation.substr(spans[i].end, until - spans[i].end), " \t\r\n:,;", " \t\r\n:,;.");
    if (!value.empty()) out[spans[i].label] = std::string(value);
  }
  return out;
}

// The replace rule is tried first, so "replace bullet with number" is a replacement and no list
// command. Without " with " or with an empty X, the text falls through to the keyword tests.
std::string classify_edit_command(std::string_view command) {
  const std::string lowered = lower_ascii(command);
  constexpr std::string_view kEdges = " \t\r\n.,;:!?\"'";
  if (const std::size_t replace = lowered.find("replace "); replace != std::string::npos) {
    const std::size_t from = replace + 8;
    if (const std::size_t with = lowered.find(" with ", from); with != std::string::npos) {
      const std::string_view x = trim(command.substr(from, with - from), kEdges, kEdges);
      // Y may be empty, which asks for X to be deleted; the first " with " splits, so "replace a
      // with b with c" gives "b with c" here.
      const std::string_view y = trim(command.substr(with + 6), kEdges, kEdges);
      if (!x.empty()) return Json{{"op", "replace_all"}, {"args", {{"from", x}, {"to", y}}}}.dump();
    }
  }
  if (lowered.find("bullet") != std::string::npos) return Json{{"op", "format_bullets"}, {"args", Json::object()}}.dump();
  if (lowered.find("number") != std::string::npos) {
    return Json{{"op", "format_numbered"}, {"args", Json::object()}}.dump();
  }
  return Json{{"op", "unknown"}, {"args", Json::object()}}.dump();
}

ModelEndpoints::ModelEndpoints(std::string token) : token_(std::move(token)) {}

void ModelEndpoints::set_form(std::string_view path, ModelReplyForm form) {
  std::lock_guard lock(mutex_);
  forms_.insert_or_assign(std::string(path), form);
}

ModelReplyForm ModelEndpoints::form_of(std::string_view path) const {
  std::lock_guard lock(mutex_);
  const auto found = forms_.find(path);
  return found == forms_.end() ? ModelReplyForm::plain : found->second;
}

// None for another path or method leaves the request to the caller; from there on, each outcome is
// a reply.
std::optional<ProxyHttpReply> ModelEndpoints::answer(std::string_view method, std::string_view path,
                                                     std::string_view authorization, std::string_view body) {
  const bool flow = path == kFlowModePath;
  if ((!flow && path != kContextualEditPath) || method != "POST") return std::nullopt;
  const std::string name = flow ? "flow mode" : "contextual edit";
  if (authorization != "Bearer " + token_) return reply(401, detail("Not authenticated"), name + " refused (401)");
  // With exceptions off, a syntax error yields a discarded value, which is no object, so the test
  // below covers it too.
  const Json request = Json::parse(body, nullptr, false);
  if (!request.is_object()) return reply(400, detail("Invalid JSON body"), name + " body is no JSON object (400)");
  // Read once, so that a set_form call in between cannot give the answer one form and the envelope
  // another.
  const ModelReplyForm form = form_of(path);
  std::string answer;
  if (flow) {
    answer = flow_answer(request, form);
  } else if (form == ModelReplyForm::wrong_shape) {
    answer = Json{{"op", 7}}.dump();
  } else {
    answer = classify_edit_command(text_member(request, "command"));
  }
  // The log carries the answer before wrapping, even when the form leaves it out of the body.
  return reply(200, wrap(answer, form), name + " answered " + answer);
}

}  // namespace corvane::tools
