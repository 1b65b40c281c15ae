#pragma once
// The pre-inject formatters as the engine sees them: format one commit
// against the caret context, returning the merged text or, on any failure,
// the pre-model text with only the local rules for bare spoken "colon",
// "period" and "quote" applied. Never throws for a failed hop. The
// disabled formatter serves when the hop is off or no proxy client exists;
// there is no other local formatter.
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "corvane/postedit/bpe_settings.h"
#include "corvane/preinject/format_outcome.h"
#include "corvane/preinject/pre_inject_wire.h"
#include "corvane/records/injection_context.h"

namespace corvane {

// The arguments of one format pass.
struct FormatRequest {
  std::u32string text;
  double timeout_s = 0.8;
  std::string colon_command_mode = "standard";
  // Casefolded whole personal-dictionary entries that keep their casing
  // (UTF-8, so the set's order is code-point order).
  std::set<std::string> keep_caps = {};
  std::optional<PreferredCasingMap> preferred_casing = {};
  std::optional<InjectionContext> context = {};
  std::string mode = std::string(MODE_VERBATIM);
  std::optional<std::set<std::int64_t>> voiced_command_indices = {};
  std::optional<std::string> session_uuid = {};
  std::optional<std::string> commit_id = {};
  bool spellcheck = false;
  std::optional<std::vector<std::string>> protected_terms = {};
  std::string stt_mode = "unknown";
  std::optional<bool> join_casing = {};
  // Absent: whenever the mode is punctuated.
  std::optional<bool> leading_join = {};
  // False keeps the sent punctuation and asks only the head's casing.
  std::optional<bool> end_punct = {};
};

// What a pass-through outcome carries besides its text.
struct PassthroughFields {
  std::string status;
  double latency_ms = 0.0;
  std::string error_detail = {};
  bool disable_verbatim = false;
  std::string user_message = {};
  std::int64_t retries = 0;
  std::string retry_kind = {};
  std::string retry_outcome = {};
  std::optional<double> provider_latency_ms = {};
  std::optional<double> server_latency_ms = {};
  bool spellcheck_ran = false;
  std::vector<PreInjectCorrection> spellcheck_corrections = {};
  double spellcheck_latency_ms = 0.0;
  std::string transport = {};
};

// An outcome of `backend` carrying `fields`; its text, change flag and
// verdicts are the caller's to set.
FormatOutcome outcome_from(std::string_view backend, PassthroughFields fields);

class PreInjectFormatter {
 public:
  virtual ~PreInjectFormatter() = default;
  virtual std::string_view backend_name() const = 0;
  // Blocking for up to the transport's wait: worker threads only. Never
  // throws for a failed hop.
  virtual FormatOutcome format_text(const FormatRequest& request) = 0;
  // Each session start.
  virtual void reset_session() {}

 protected:
  // `text` itself with the local rules applied against `context` (none on
  // a text that holds an unfilled macro blank).
  FormatOutcome passthrough(std::u32string_view text, PassthroughFields fields,
                            const std::optional<InjectionContext>& context) const;
};

class DisabledFormatter final : public PreInjectFormatter {
 public:
  static constexpr std::string_view BACKEND_NAME = "disabled";
  std::string_view backend_name() const override { return BACKEND_NAME; }
  FormatOutcome format_text(const FormatRequest& request) override;
};

inline constexpr std::string_view ENV_NO_AUTO_PUNCT_BACKEND = "NO_AUTO_PUNCT_BACKEND";
inline constexpr std::string_view ENV_NO_AUTO_PUNCT_TIMEOUT_MS = "NO_AUTO_PUNCT_TIMEOUT_MS";
inline constexpr std::string_view BACKEND_GATEWAY = "gateway";
inline constexpr std::string_view BACKEND_VESTREL = "vestrel";
inline constexpr std::string_view BACKEND_OFF = "off";
inline constexpr std::string_view BACKEND_LOCAL_ALIAS = "local";
inline constexpr std::int64_t PRE_INJECT_DEFAULT_TIMEOUT_MS = 800;
inline constexpr std::int64_t PRE_INJECT_HARD_CAP_MS = 800;
inline constexpr std::int64_t PRE_INJECT_MIN_TIMEOUT_MS = 100;

// The hop's backend and budget, read once when the engine is built.
struct PreInjectFormatterConfig {
  std::string backend = std::string(BACKEND_GATEWAY);
  std::int64_t timeout_ms = PRE_INJECT_DEFAULT_TIMEOUT_MS;

  // A budget that is no base-10 integer gives 800 ms; any integer (also
  // one beyond 64 bits) clamps to 100 ... 800. The backend is trimmed and
  // lowered, "local" reads "off". Nothing is logged.
  static PreInjectFormatterConfig from_env(const EnvLookup& getenv = {});
  bool operator==(const PreInjectFormatterConfig&) const = default;
};

}  // namespace corvane
