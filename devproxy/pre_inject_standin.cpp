/*
 * Answers pre-inject requests by rule and, when a fault is planned, makes the answer fail on
 * purpose. parse_pre_inject_faults turns the plan text into a list, and PreInjectPlan hands that
 * list out one entry per request under its mutex. pre_inject_http_reply then maps the entry and
 * the request to a reply. Where that reply needs a real body it calls pre_inject_standin_answer,
 * which corrects spelling, resolves spoken punctuation and cases the head, each step working on
 * the text the one before left. Nothing here sleeps: lateness is only a delay written into the
 * reply.
 */
#include "devproxy/pre_inject_standin.h"

#include <algorithm>
#include <stdexcept>

#include "base/unicode.h"
#include "base/utf.h"
#include "corvane/format/spoken_mark_resolution.h"
#include "corvane/records/injection_context.h"
#include "corvane/turns/seam_words.h"
#include "corvane/turns/turn_head_words.h"

namespace corvane::tools {

namespace {

namespace uc = base::unicode;

// A missing member and one of another type both read as empty, so callers cannot tell either from
// "".
std::string text_member(const base::Json& object, std::string_view key) {
  const auto found = object.find(std::string(key));
  return found != object.end() && found->is_string() ? found->get<std::string>() : std::string();
}

// Only a JSON true counts; 1 or "true" reads as false.
bool true_member(const base::Json& object, std::string_view key) {
  const auto found = object.find(std::string(key));
  return found != object.end() && found->is_boolean() && found->get<bool>();
}

// An absent or non-object document_context gives the default context. Inside an object, a source
// or boundary that is missing, empty or not a string falls back to "none" or BOUNDARY_UNKNOWN.
InjectionContext context_of(const base::Json& request) {
  const auto found = request.find("document_context");
  if (found == request.end() || !found->is_object()) return {};
  const std::string source = text_member(*found, "source");
  const std::string boundary = text_member(*found, "boundary");
  return InjectionContext(base::utf8_to_u32(text_member(*found, "text_before")),
                          base::utf8_to_u32(text_member(*found, "text_after")), source.empty() ? "none" : source,
                          boundary.empty() ? std::string(BOUNDARY_UNKNOWN) : boundary);
}

// Compares case-folded, so the entry "BP" also covers a head "bp". Entries that are not strings
// are passed over.
bool kept_caps(const base::Json& request, std::u32string_view head) {
  const auto found = request.find("keep_caps");
  if (found == request.end() || !found->is_array()) return false;
  const std::u32string folded = uc::case_fold(head);
  return std::any_of(found->begin(), found->end(), [&folded](const base::Json& entry) {
    return entry.is_string() && uc::case_fold(base::utf8_to_u32(entry.get<std::string>())) == folded;
  });
}

// The head cased for the sentence it opens or continues: a Title-case
// head lowercased mid-sentence, a lower-case one capitalised at a start.
// Capitals ("BP"), "I" and kept entries stay.
void judge_head(std::u32string& text, const InjectionContext& context, const base::Json& request) {
  const std::u32string head = first_word(text);
  // Leaving here protects a kept entry in both directions: it is neither lowercased mid-sentence
  // nor capitalised at a start.
  if (head.empty() || head == U"I" || kept_caps(request, head)) return;
  const std::size_t at = text.find(head);
  const char32_t first = text[at];
  if (context.insertion_starts_sentence()) {
    if (uc::is_lower(first)) text[at] = uc::to_upper(std::u32string(1, first)).front();
  } else if (head_is_title_case(head)) {
    text[at] = uc::to_lower(std::u32string(1, first)).front();
  }
}

ProxyHttpReply json_answer(int status, const base::Json& body, std::string log,
                           std::chrono::milliseconds delay = std::chrono::milliseconds(0)) {
  ProxyHttpReply reply;
  reply.status = status;
  // With the replace handler, invalid UTF-8 in a string becomes U+FFFD; the default handler would
  // throw.
  reply.body = body.dump(-1, ' ', false, base::Json::error_handler_t::replace);
  reply.log = std::move(log);
  reply.delay = delay;
  return reply;
}

}  // namespace

std::vector<PreInjectFault> parse_pre_inject_faults(std::string_view plan) {
  std::vector<PreInjectFault> out;
  std::size_t start = 0;
  // An empty plan gives no faults. Because start may equal the size, a trailing comma yields one
  // more, empty entry: for "ok," start becomes 3, the entry is "" and the parse throws as for any
  // unknown name.
  while (start <= plan.size() && !plan.empty()) {
    // The last entry has no comma after it, so the end of the plan closes it; start then passes
    // the size and the loop stops.
    const std::size_t comma = std::min(plan.find(',', start), plan.size());
    const std::string entry(plan.substr(start, comma - start));
    const std::size_t eq = entry.find('=');
    const std::string name = entry.substr(0, eq);
    // Splits at the first '=', so a message may hold further ones, but not a comma, which has
    // already ended the entry.
    const std::string value = eq == std::string::npos ? std::string() : entry.substr(eq + 1);
    PreInjectFault fault;
    // "ok" still adds a default fault, which holds a place in the order: "ok,503" answers the
    // first request and fails the second.
    if (name == "ok") {
    } else if (name == "delay") {
      fault.kind = PreInjectFaultKind::kDelay;
      try {
        fault.delay = std::chrono::milliseconds(std::stol(value));
      } catch (const std::exception&) {
        throw std::invalid_argument("delay needs milliseconds: " + entry);
      }
    } else if (name == "hang") {
      fault.kind = PreInjectFaultKind::kHang;
    } else if (name == "timeout") {
      fault.kind = PreInjectFaultKind::kTimeout;
    } else if (name == "unavailable" || name == "kill") {
      fault.kind = PreInjectFaultKind::kUnavailable;
      fault.disable_verbatim = name == "kill";
      fault.user_message = value;
    } else if (name == "503") {
      fault.kind = PreInjectFaultKind::kStatus503;
    } else if (name == "500") {
      fault.kind = PreInjectFaultKind::kStatus500;
    } else if (name == "garbage") {
      fault.kind = PreInjectFaultKind::kNonJson;
    } else if (name == "busy") {
      fault.kind = PreInjectFaultKind::kBusy;
    } else {
      throw std::invalid_argument("unknown pre-inject fault: " + entry);
    }
    out.push_back(std::move(fault));
    start = comma + 1;
  }
  return out;
}

base::Json pre_inject_standin_answer(const base::Json& request, const MisspellingTable& misspellings) {
  const auto started = std::chrono::steady_clock::now();
  const std::u32string sent = base::utf8_to_u32(text_member(request, "text"));
  const InjectionContext context = context_of(request);
  base::Json answer = base::Json::object();
  std::u32string text = sent;
  // The spellcheck members appear in the answer only when the request asks for it and the table
  // has entries.
  if (true_member(request, "spellcheck") && !misspellings.empty()) {
    std::vector<TableCorrection> corrections;
    text = correct_with_table(misspellings, text, {}, corrections);
    answer["spellcheck_ran"] = true;
    answer["spellcheck_text"] = base::u32_to_utf8(text);
    base::Json list = base::Json::array();
    for (const TableCorrection& c : corrections) {
      list.push_back({{"original", base::u32_to_utf8(c.original)}, {"corrected", base::u32_to_utf8(c.corrected)}});
    }
    answer["spellcheck_corrections"] = std::move(list);
    answer["spellcheck_latency_ms"] = 0.0;
  }
  // Runs on the corrected text, so a command word the table has just repaired is seen in its right
  // spelling.
  LocalResolution resolution = resolve_ambiguous_spoken_punctuation(
      text, {.context_before = context.text_before(), .context_after = context.text_after()});
  text = std::move(resolution.text);
  // Casing comes last because the steps above can change which word is the head.
  if (text_member(request, "mode") == "punctuated" && true_member(request, "join_casing")) {
    judge_head(text, context, request);
  }
  // Measured against the text as sent, so a spelling correction alone is enough for "ok".
  const bool changed = text != sent;
  answer["status"] = changed ? "ok" : "noop";
  answer["text"] = base::u32_to_utf8(text);
  answer["changed"] = changed;
  answer["ambiguous_command_positions"] = resolution.positions();
  // Whole milliseconds, cut down: 0.9 ms is reported as 0. Both latencies carry this one figure.
  const auto elapsed =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count();
  answer["provider_latency_ms"] = elapsed;
  answer["server_latency_ms"] = elapsed;
  return answer;
}

// Both transports draw from the same list, so a socket request uses up an entry that an HTTPS
// request would otherwise get. Past the end, requests get the default fault, a normal answer.
PreInjectFault PreInjectPlan::next(std::string_view transport) {
  const std::lock_guard lock(mutex_);
  // Any name other than "socket" counts as HTTPS; requests() reads the counters by the same rule.
  ++(transport == "socket" ? socket_ : https_);
  return next_ < faults_.size() ? faults_[next_++] : PreInjectFault{};
}

std::int64_t PreInjectPlan::requests(std::string_view transport) const {
  const std::lock_guard lock(mutex_);
  return transport == "socket" ? socket_ : https_;
}

ProxyHttpReply pre_inject_http_reply(const PreInjectFault& fault, const base::Json& request,
                                     const MisspellingTable& misspellings) {
  const std::string path = "pre_inject_format";
  switch (fault.kind) {
    // Busy has no meaning over HTTP, so here it is answered like no fault at all.
    case PreInjectFaultKind::kNone:
    case PreInjectFaultKind::kBusy: {
      const base::Json answer = pre_inject_standin_answer(request, misspellings);
      return json_answer(200, answer, path + " answered " + answer["status"].get<std::string>());
    }
    case PreInjectFaultKind::kDelay: {
      const base::Json answer = pre_inject_standin_answer(request, misspellings);
      return json_answer(200, answer, path + " answered " + answer["status"].get<std::string>() + " late", fault.delay);
    }
    // The reply is complete and valid but carries a delay of ten minutes.
    case PreInjectFaultKind::kHang:
      return json_answer(200, pre_inject_standin_answer(request, misspellings), path + " hangs", kPreInjectHang);
    case PreInjectFaultKind::kTimeout: {
      const auto budget = request.find("timeout_ms");
      // A budget that is missing or not an integer becomes 800 ms; 250.5, for example, is not
      // used.
      const std::int64_t ms = budget != request.end() && budget->is_number_integer() ? budget->get<std::int64_t>() : 800;
      return json_answer(200, base::Json{{"status", "timeout"}, {"reason", "model_timeout"}, {"text", request.value("text", "")}},
                         path + " answered timeout", std::chrono::milliseconds(ms));
    }
    case PreInjectFaultKind::kUnavailable: {
      // "kill" and "unavailable" share this case; the flag picks the reason and adds
      // disable_verbatim, and user_message is left out when empty.
      base::Json body{{"status", "unavailable"}, {"reason", fault.disable_verbatim ? "kill_switch" : "circuit_open"}};
      if (fault.disable_verbatim) body["disable_verbatim"] = true;
      if (!fault.user_message.empty()) body["user_message"] = fault.user_message;
      return json_answer(200, body, path + " answered unavailable");
    }
    case PreInjectFaultKind::kStatus503:
      return json_answer(503, base::Json{{"detail", "not configured"}}, path + " answered 503");
    case PreInjectFaultKind::kStatus500:
      return json_answer(500, base::Json{{"detail", "internal error"}}, path + " answered 500");
    case PreInjectFaultKind::kNonJson: {
      ProxyHttpReply reply;
      reply.body = "<html>gateway</html>";
      reply.log = path + " answered a body that is not JSON";
      return reply;
    }
  }
  // Each enumerator returns above, so only a value outside the enum gets here.
  return json_answer(500, base::Json::object(), path + " has no answer");
}

}  // namespace corvane::tools
