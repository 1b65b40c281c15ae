#pragma once
// The development proxy's pre-inject answers, a rule-based stand-in for the
// model: the engine's own rules for bare spoken "colon", "period" and
// "quote" against the request's document context (their positions in
// "ambiguous_command_positions"), and in punctuated mode with join_casing
// a Title-case head lowercased where the context does not start a sentence
// and a lower-case one capitalised where it does (capitals such as "BP",
// keep_caps entries and "I" stay as they are).
// Nothing else changes, so a casing-only hop gets its punctuation back as
// sent. "ok" when the text changed, else "noop", with both latencies;
// given a misspelling table and "spellcheck", a combined spellcheck first.
//
// A fault plan, one entry per request in order and then none, makes
// answers fail the ways a real proxy can; requests are counted per
// transport. Thread-safe.
#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"
#include "devproxy/proxy_http.h"

namespace corvane::tools {

enum class PreInjectFaultKind {
  kNone,         // the stand-in's answer
  kDelay,        // the answer, late
  kHang,         // no answer at all
  kTimeout,      // "timeout" once the request's budget has passed
  kUnavailable,  // "unavailable", optionally asking to shut verbatim
  kStatus503,
  kStatus500,
  kNonJson,      // a 200 whose body is not JSON
  kBusy,         // socket only: "busy", so the engine takes HTTPS
};

struct PreInjectFault {
  PreInjectFaultKind kind = PreInjectFaultKind::kNone;
  std::chrono::milliseconds delay{0};
  bool disable_verbatim = false;
  std::string user_message = {};
};

// "ok", "delay=MS", "hang", "timeout", "unavailable", "unavailable=MESSAGE",
// "kill" (unavailable with disable_verbatim), "kill=MESSAGE", "503", "500",
// "garbage", "busy"; comma-separated. Throws std::invalid_argument.
std::vector<PreInjectFault> parse_pre_inject_faults(std::string_view plan);

// How long "hang" holds a request.
inline constexpr std::chrono::minutes kPreInjectHang{10};

// The stand-in's answer body for one request body (an object).
base::Json pre_inject_standin_answer(const base::Json& request, const MisspellingTable& misspellings);

class PreInjectPlan {
 public:
  PreInjectPlan(std::vector<PreInjectFault> faults = {}, bool over_socket = false)
      : faults_(std::move(faults)), over_socket_(over_socket) {}

  // "pre_inject" is offered in the socket's accepts.
  bool over_socket() const { return over_socket_; }
  // The next request's fault, counting it under `transport`.
  PreInjectFault next(std::string_view transport);
  std::int64_t requests(std::string_view transport) const;

 private:
  mutable std::mutex mutex_;
  std::vector<PreInjectFault> faults_;
  std::size_t next_ = 0;
  std::int64_t https_ = 0;
  std::int64_t socket_ = 0;
  bool over_socket_;
};

// The HTTP reply for a pre-inject request under `fault`.
ProxyHttpReply pre_inject_http_reply(const PreInjectFault& fault, const base::Json& request,
                                     const MisspellingTable& misspellings);

}  // namespace corvane::tools
