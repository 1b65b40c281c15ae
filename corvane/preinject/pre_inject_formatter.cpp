/*
 * Builds the outcome for text that goes on without a model's formatting, and reads the hop's
 * settings. passthrough lets the local rules resolve the text, has outcome_from carry over status,
 * timings and retry fields, then fills in the text, change flag and verdicts itself. The disabled
 * formatter is that same path with a fixed status, so it too can return changed text. Nothing here
 * keeps state between calls.
 */
#include "corvane/preinject/pre_inject_formatter.h"

#include <algorithm>
#include <utility>

#include "base/ascii.h"
#include "corvane/config/config.h"
#include "corvane/format/spoken_mark_resolution.h"
#include "corvane/text/placeholder_registry.h"
#include "platform/env/environment.h"

namespace corvane {

bool is_passthrough_status(std::string_view status) {
  return std::find(PASSTHROUGH_STATUSES.begin(), PASSTHROUGH_STATUSES.end(), status) != PASSTHROUGH_STATUSES.end();
}

FormatOutcome outcome_from(std::string_view backend, PassthroughFields fields) {
  FormatOutcome out;
  out.backend = std::string(backend);
  out.status = std::move(fields.status);
  out.latency_ms = fields.latency_ms;
  out.error_detail = std::move(fields.error_detail);
  out.disable_verbatim = fields.disable_verbatim;
  out.user_message = std::move(fields.user_message);
  out.provider_latency_ms = fields.provider_latency_ms;
  out.server_latency_ms = fields.server_latency_ms;
  out.retries = fields.retries;
  out.retry_kind = std::move(fields.retry_kind);
  out.retry_outcome = std::move(fields.retry_outcome);
  out.spellcheck_ran = fields.spellcheck_ran;
  out.spellcheck_corrections = std::move(fields.spellcheck_corrections);
  out.spellcheck_latency_ms = fields.spellcheck_latency_ms;
  out.transport = std::move(fields.transport);
  return out;
}

FormatOutcome PreInjectFormatter::passthrough(std::u32string_view text, PassthroughFields fields,
                                              const std::optional<InjectionContext>& context) const {
  // Starts as the unchanged text, so a text with a macro blank skips the rules and compares equal
  // below, leaving the change flag false.
  LocalResolution resolution{std::u32string(text)};
  if (!contains_macro_placeholders(text)) {
    const std::u32string_view before = context ? std::u32string_view(context->text_before()) : std::u32string_view();
    const std::u32string_view after = context ? std::u32string_view(context->text_after()) : std::u32string_view();
    resolution = resolve_ambiguous_spoken_punctuation(text, {.context_before = before, .context_after = after});
  }
  FormatOutcome out = outcome_from(backend_name(), std::move(fields));
  // The comparison and both verdict calls read the resolution, so they must come before its text
  // is moved out.
  out.changed = resolution.text != text;
  out.ambiguous_command_positions = resolution.positions();
  out.ambiguous_verdicts = resolution.describe();
  out.text = std::move(resolution.text);
  return out;
}

FormatOutcome DisabledFormatter::format_text(const FormatRequest& request) {
  return passthrough(request.text, {.status = std::string(STATUS_DISABLED)}, request.context);
}

PreInjectFormatterConfig PreInjectFormatterConfig::from_env(const EnvLookup& getenv) {
  const auto read = [&getenv](std::string_view name) -> std::string {
    // A supplied lookup replaces the process environment entirely. Unset and blank variables both
    // come back as an empty string, so the code below treats them alike.
    const std::optional<std::string> value = getenv ? getenv(name) : platform::env::get(name);
    return value ? std::string(strip_whitespace(*value)) : std::string();
  };
  PreInjectFormatterConfig config;
  const std::string timeout = read(ENV_NO_AUTO_PUNCT_TIMEOUT_MS);
  if (!timeout.empty()) {
    // A saturated value beyond 64 bits lands on the bound of its side.
    if (const std::optional<std::int64_t> parsed = parse_int_text(timeout)) config.timeout_ms = *parsed;
  }
  // Runs for the default too, so the budget is in range on every path: 50 becomes 100, 5000
  // becomes 800, and unparsable text keeps the 800 it started with.
  config.timeout_ms = std::max(PRE_INJECT_MIN_TIMEOUT_MS, std::min(config.timeout_ms, PRE_INJECT_HARD_CAP_MS));
  std::string backend = base::ascii_lower(read(ENV_NO_AUTO_PUNCT_BACKEND));
  if (backend.empty()) backend = std::string(BACKEND_GATEWAY);
  // Follows the empty check and the lowering, so "LOCAL" also ends as "off". An unknown name is
  // stored as given; rejecting it is left to whoever reads the config.
  if (backend == BACKEND_LOCAL_ALIAS) backend = std::string(BACKEND_OFF);
  config.backend = std::move(backend);
  return config;
}

}  // namespace corvane
