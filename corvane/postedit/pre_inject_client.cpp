/*
 * Builds the JSON body of a pre-inject request and turns the JSON answer into a result; sending is
 * left to the caller. The body carries a few fixed members and adds the others only when they hold
 * something. Reading is lenient: most members fall back to a default when absent or empty, and
 * only a non-object answer, unreadable retries or an unreadable spellcheck latency is rejected
 * with invalid_argument.
 */
#include "corvane/postedit/pre_inject_client.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <stdexcept>

#include "corvane/postedit/bpe_settings.h"
#include "corvane/postedit/vestrel_detail.h"

namespace corvane {

namespace {

bool non_empty(const std::optional<std::string>& value) { return value && !value->empty(); }

// Absent, null, false, zero and empty texts, lists and objects all read as
// the member's default.
const base::Json* present(const base::Json& data, std::string_view key) {
  // The pointer returned refers into data, so it is valid only while data lives unchanged.
  const auto found = data.find(std::string(key));
  if (found == data.end()) return nullptr;
  const base::Json& value = *found;
  if (value.is_null() || (value.is_boolean() && !value.get<bool>())) return nullptr;
  if (value.is_number() && value.get<double>() == 0.0) return nullptr;
  // The JSON library reports a text as never empty: look at the text.
  if (value.is_string() && value.get_ref<const std::string&>().empty()) return nullptr;
  if ((value.is_array() || value.is_object()) && value.empty()) return nullptr;
  return &value;
}

// A value that is not a text is given as its JSON form: 12 becomes "12" and true becomes "true".
std::string text_of(const base::Json& value) { return value.is_string() ? value.get<std::string>() : value.dump(); }

std::string text_or(const base::Json& data, std::string_view key, std::string fallback) {
  const base::Json* value = present(data, key);
  return value ? text_of(*value) : fallback;
}

// Goes by presence, not by type: 1 and any non-empty text count as true, while 0, "" and [] count
// as false.
bool flag(const base::Json& data, std::string_view key) { return present(data, key) != nullptr; }

// The whole text must be one number: "12" and "-3" are read, while "", " 12", "+12", "12ms" and a
// value beyond 64 bits give none.
std::optional<std::int64_t> whole_decimal(const std::string& text) {
  std::int64_t out = 0;
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, out);
  if (ec != std::errc() || ptr != end || text.empty()) return std::nullopt;
  return out;
}

// Does not go through present(), because here zero is a value: a latency of 0 stays 0, and only an
// absent, null or unreadable member gives none. A real is cut toward zero, so 12.9 reads as 12.
std::optional<std::int64_t> optional_int(const base::Json& data, std::string_view key) {
  const auto found = data.find(std::string(key));
  if (found == data.end() || found->is_null()) return std::nullopt;
  const base::Json& value = *found;
  if (value.is_boolean()) return value.get<bool>() ? 1 : 0;
  if (value.is_number_integer()) return value.get<std::int64_t>();
  if (value.is_number_float()) {
    const double number = value.get<double>();
    if (!std::isfinite(number)) return std::nullopt;
    return static_cast<std::int64_t>(std::trunc(number));
  }
  if (value.is_string()) return whole_decimal(value.get<std::string>());
  return std::nullopt;
}

}  // namespace

base::Json build_pre_inject_payload(const PreInjectRequest& request) {
  base::Json body = base::Json::object();
  body["mode"] = request.mode;
  body["text"] = request.text;
  // Any mode other than "explicit" is sent as "standard", so an unknown setting never reaches the
  // server.
  body["colon_command_mode"] = request.colon_command_mode == "explicit" ? "explicit" : "standard";
  body[BPE_CLIENT_SOURCE_BODY_FIELD] = BPE_CLIENT_SOURCE;
  // The budget in whole milliseconds is held between 1 and 800: 0.25 s sends 250, 2 s sends 800,
  // and zero or a negative time sends 1. The upper bound is applied before the cast, so even an
  // infinite time-out converts to a valid integer.
  const double budget_ms = std::trunc(request.timeout_s * 1000.0);
  // NaN fails both comparisons and lands on the floor.
  body["timeout_ms"] = budget_ms >= 1.0 ? static_cast<std::int64_t>(std::min(budget_ms, 800.0)) : std::int64_t{1};
  if (request.document_context && !request.document_context->is_null() && !request.document_context->empty()) {
    body["document_context"] = *request.document_context;
  }
  if (request.keep_caps && !request.keep_caps->empty()) body["keep_caps"] = *request.keep_caps;
  if (request.preferred_casing && !request.preferred_casing->is_null() && !request.preferred_casing->empty()) {
    body["preferred_casing"] = *request.preferred_casing;
  }
  // Sent whenever it is set, even as an empty list, unlike keep_caps above, which is dropped when
  // empty.
  if (request.voiced_command_indices) body["voiced_command_indices"] = *request.voiced_command_indices;
  if (non_empty(request.session_uuid)) body["session_uuid"] = *request.session_uuid;
  if (non_empty(request.commit_id)) body["commit_id"] = *request.commit_id;
  if (!request.stt_mode.empty() && request.stt_mode != "unknown") body["stt_mode"] = request.stt_mode;
  // The member is written only as true, and protected terms travel only together with it.
  if (request.spellcheck) {
    body["spellcheck"] = true;
    if (request.protected_terms && !request.protected_terms->empty()) body["protected_terms"] = *request.protected_terms;
  }
  // These three are sent whenever they are set, whatever their value, so unset stays distinct from
  // a value such as false.
  if (request.leading_join) body["leading_join"] = *request.leading_join;
  if (request.join_casing) body["join_casing"] = *request.join_casing;
  if (request.end_punct) body["end_punct"] = *request.end_punct;
  return body;
}

PreInjectSyncResult pre_inject_result_from_response(const base::Json& data, std::string_view sent_text,
                                                    std::string_view transport) {
  if (!data.is_object()) throw std::invalid_argument("pre_inject answer is not a JSON object");
  PreInjectSyncResult result;
  // An absent or empty text falls back to the text that was sent, so the caller does not lose its
  // input; a missing status reads as "error".
  result.text = text_or(data, "text", std::string(sent_text));
  result.status = text_or(data, "status", "error");
  result.reason = text_or(data, "reason", "");
  result.user_message = text_or(data, "user_message", "");
  result.disable_verbatim = flag(data, "disable_verbatim");
  // Entries that are not integers are skipped one by one. A usage object with none left still sets
  // an empty map, while a missing usage leaves the field untouched.
  if (const auto usage = data.find("usage"); usage != data.end() && usage->is_object()) {
    std::map<std::string, std::int64_t> counts;
    for (const auto& [key, value] : usage->items()) {
      if (value.is_number_integer()) counts[key] = value.get<std::int64_t>();
    }
    result.usage = std::move(counts);
  }
  result.server_latency_ms = optional_int(data, "server_latency_ms");
  result.provider_latency_ms = optional_int(data, "provider_latency_ms");
  // Zero and false count as absent here and keep the default. Otherwise 2, 2.7 and "2" all give 2,
  // true gives 1, and a text such as "2x" or a list is refused.
  if (const base::Json* retries = present(data, "retries")) {
    if (retries->is_number() && !retries->is_boolean()) {
      result.retries = static_cast<std::int64_t>(std::trunc(retries->get<double>()));
    } else if (const auto parsed = retries->is_string() ? whole_decimal(retries->get<std::string>()) : std::nullopt) {
      result.retries = *parsed;
    } else if (retries->is_boolean()) {
      result.retries = 1;
    } else {
      throw std::invalid_argument("pre_inject answer has unreadable retries");
    }
  }
  // Absent or null leaves the result's default in place; an explicit false is written as false, so
  // the key has to be looked up before flag() is applied.
  if (const auto changed = data.find("changed"); changed != data.end() && !changed->is_null()) {
    result.changed = flag(data, "changed");
  }
  result.retry_kind = text_or(data, "retry_kind", "");
  result.retry_outcome = text_or(data, "retry_outcome", "");
  result.spellcheck_ran = flag(data, "spellcheck_ran");
  result.spellcheck_text = text_or(data, "spellcheck_text", "");
  // A value that is not a list is ignored, and a bad entry costs only itself, not the whole
  // answer.
  if (const base::Json* corrections = present(data, "spellcheck_corrections"); corrections && corrections->is_array()) {
    for (const base::Json& entry : *corrections) {
      if (!entry.is_object()) continue;
      const auto original = entry.find("original");
      const auto corrected = entry.find("corrected");
      if (original == entry.end() || corrected == entry.end() || !original->is_string() || !corrected->is_string()) {
        vestrel_detail::logger().debug("pre_inject answer: a spellcheck correction without original or corrected skipped");
        continue;
      }
      PreInjectCorrection correction{original->get<std::string>(), corrected->get<std::string>()};
      // The reason is optional: a correction without one, or with one that is not a text, is still
      // kept.
      if (const auto reason = entry.find("reason"); reason != entry.end() && reason->is_string()) {
        correction.reason = reason->get<std::string>();
      }
      result.spellcheck_corrections.push_back(std::move(correction));
    }
  }
  if (const base::Json* latency = present(data, "spellcheck_latency_ms")) {
    if (latency->is_number()) {
      result.spellcheck_latency_ms = latency->get<double>();
    } else if (latency->is_string()) {
      try {
        std::size_t used = 0;
        const std::string text = latency->get<std::string>();
        result.spellcheck_latency_ms = std::stod(text, &used);
        // stod stops at the first character it cannot use, so "12.5ms" would pass as 12.5 without
        // this check. The throw lands in the catch below, which gives every unreadable text the
        // same message.
        if (used != text.size()) throw std::invalid_argument("trailing");
      } catch (const std::exception&) {
        throw std::invalid_argument("pre_inject answer has an unreadable spellcheck latency");
      }
    } else {
      throw std::invalid_argument("pre_inject answer has an unreadable spellcheck latency");
    }
  }
  if (const base::Json* positions = present(data, "ambiguous_command_positions"); positions && positions->is_array()) {
    for (const base::Json& entry : *positions) {
      // Entries that are not integers are dropped, and the rest keep the order of the answer.
      if (entry.is_number_integer()) result.ambiguous_command_positions.push_back(entry.get<std::int64_t>());
    }
  }
  result.transport = std::string(transport);
  return result;
}

}  // namespace corvane
