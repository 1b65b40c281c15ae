#pragma once
// The pre-inject hop as its callers see it: the formatter asks a
// PreInjectClient to fix one commit's casing and punctuation against the
// caret context. The request body and the reading of the proxy's answer are
// the same whichever transport carries them (HTTPS, or the recognition
// socket).
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"

namespace corvane {

// Seconds added to the hop's budget for the transport's wait, on both
// transports.
inline constexpr double PRE_INJECT_NETWORK_ALLOWANCE_S = 0.5;
inline constexpr std::string_view PRE_INJECT_TRANSPORT_HTTPS = "https";

// The arguments of one hop.
struct PreInjectRequest {
  std::string mode = {};  // "verbatim" or "punctuated"
  std::string text = {};
  double timeout_s = 0.8;  // the hop's model budget
  std::string colon_command_mode = "standard";
  std::optional<base::Json> document_context = {};
  std::optional<std::vector<std::string>> keep_caps = {};
  std::optional<base::Json> preferred_casing = {};
  std::optional<std::vector<std::int64_t>> voiced_command_indices = {};
  std::optional<std::string> session_uuid = {};
  std::optional<std::string> commit_id = {};
  bool spellcheck = false;
  std::optional<std::vector<std::string>> protected_terms = {};
  std::string stt_mode = "unknown";
  std::optional<bool> leading_join = {};
  std::optional<bool> join_casing = {};
  std::optional<bool> end_punct = {};

  bool operator==(const PreInjectRequest&) const = default;
};

struct PreInjectCorrection {
  std::string original;
  std::string corrected;
  // The proxy's own reason, when it gives one.
  std::string reason = {};
  bool operator==(const PreInjectCorrection&) const = default;
};

// One hop's answer, or the sent text with a failure status.
struct PreInjectSyncResult {
  std::string text = {};
  std::string status = {};
  std::string reason = {};
  std::string user_message = {};
  bool disable_verbatim = false;
  std::optional<std::map<std::string, std::int64_t>> usage = {};
  std::optional<std::int64_t> server_latency_ms = {};
  std::optional<std::int64_t> provider_latency_ms = {};
  std::int64_t retries = 0;
  // Absent when the answer does not say.
  std::optional<bool> changed = {};
  std::string retry_kind = {};
  std::string retry_outcome = {};
  bool spellcheck_ran = false;
  std::string spellcheck_text = {};
  std::vector<PreInjectCorrection> spellcheck_corrections = {};
  double spellcheck_latency_ms = 0.0;
  std::vector<std::int64_t> ambiguous_command_positions = {};
  std::string transport = {};  // "https" or "socket"

  bool operator==(const PreInjectSyncResult&) const = default;
};

// The formatter's proxy client. Blocking: called from worker threads only.
class PreInjectClient {
 public:
  virtual ~PreInjectClient() = default;
  virtual PreInjectSyncResult pre_inject_sync(const PreInjectRequest& request) = 0;
};

// The request body, the same for both transports; the budget travels as
// whole milliseconds kept between 1 and 800.
base::Json build_pre_inject_payload(const PreInjectRequest& request);

// The result for one answer body: `sent_text` stands in for a missing or
// empty text, and `transport` is recorded. Throws std::invalid_argument for
// a body that is not an object or whose retries or spellcheck latency do
// not convert.
PreInjectSyncResult pre_inject_result_from_response(const base::Json& data, std::string_view sent_text,
                                                    std::string_view transport = PRE_INJECT_TRANSPORT_HTTPS);

}  // namespace corvane
