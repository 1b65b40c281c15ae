/*
 * Builds the list of variables that the engine child is started with, and makes the choices that
 * go into it. buildEngineEnvironment() writes into an EngineEnvironment, and since set() replaces
 * an earlier value, the order of its steps is the order of precedence: configuration first, then
 * the chosen recognition mode, then evaluation overrides from the app's own environment.
 * parseEvalFeatureFlags() feeds chooseSttMode(), which picks that mode.
 */
#include "app/engine_link/engine_environment.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>

#include <openssl/rand.h>

#include "app/core/logging/logging_service.h"
#include "app/core/platform/host_device_id.h"
#include "app/engine_link/log_details.h"
#include "base/ascii.h"
#include "base/json.h"
#include "platform/env/xdg_dirs.h"

namespace app {

namespace {

constexpr std::string_view kTag = "EngineProcess";
constexpr std::string_view kSttPath = "/v1/tarvik/dareduziv/ws/stt";

std::string hex(const unsigned char* bytes, std::size_t size) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(size * 2);
  for (std::size_t i = 0; i < size; ++i) {
    out.push_back(kDigits[bytes[i] >> 4]);
    out.push_back(kDigits[bytes[i] & 0xF]);
  }
  return out;
}

std::string trimmed(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t\r\n");
  return std::string(text.substr(first, last - first + 1));
}

// An unset variable, one set to the empty string and a missing lookup function all count as no
// value, so callers fall back to their default in each case.
std::optional<std::string> nonEmpty(const EngineEnvironmentInputs& in, std::string_view name) {
  if (!in.appEnv) return std::nullopt;
  std::optional<std::string> value = in.appEnv(name);
  if (!value || value->empty()) return std::nullopt;
  return value;
}

// Integer is tested before number because is_number() holds for integers as well, so these two
// tests must keep their order; what passes none of the tests is named "dict".
std::string jsonTypeName(const base::Json& value) {
  if (value.is_array()) return "list";
  if (value.is_string()) return "str";
  if (value.is_boolean()) return "bool";
  if (value.is_number_integer()) return "int";
  if (value.is_number()) return "float";
  if (value.is_null()) return "NoneType";
  return "dict";
}

bool flag(const base::Json& object, std::string_view key) {
  auto it = object.find(key);
  return it != object.end() && it->is_boolean() && it->get<bool>();
}

}  // namespace

std::string sttSocketUrl(const EngineEnvironmentInputs& in) {
  return nonEmpty(in, "VESTREL_STT_WS_URL").value_or(in.sttSocketBaseUrl + std::string(kSttPath));
}

void EngineEnvironment::set(std::string_view name, std::string value) {
  for (auto& entry : entries_) {
    if (entry.first == name) {
      entry.second = std::move(value);
      return;
    }
  }
  entries_.emplace_back(std::string(name), std::move(value));
}

void EngineEnvironment::remove(std::string_view name) {
  std::erase_if(entries_, [&](const auto& entry) { return entry.first == name; });
}

const std::string* EngineEnvironment::find(std::string_view name) const {
  for (const auto& entry : entries_) {
    if (entry.first == name) return &entry.second;
  }
  return nullptr;
}

std::string EngineEnvironment::names() const {
  std::string out;
  for (const auto& entry : entries_) out += (out.empty() ? "" : ", ") + entry.first;
  return out;
}

const std::vector<std::string_view>& passThroughConfigKeys() {
  static const std::vector<std::string_view> keys = {
      "ENABLE_FILE_LOGGING", "RECORD_SESSIONS", "STT_MODE", "SYNC_SYSTEM_PROMPT", "SYNC_ISOLATED_PROMPT",
      "BPE_PROFILE", "BPE_OVERRIDES_JSON", "BPE_SYSTEM_PROMPT", "BPE_DISABLE_STRUCTURE_HINTS", "STT_PROFILE",
      "POST_EDIT_TIMEOUT_MS", "NO_AUTO_PUNCT_BACKEND", "NO_AUTO_PUNCT_TIMEOUT_MS", "U3PRO_TURN_REPLACE_ENABLED",
      "STT_STOP_SILENCE_PAD_S", "STT_DRAIN_TIMEOUT_S", "STT_SEND_DRAIN_TIMEOUT_S", "U3PRO_MAX_PENDING_AGE_MS",
      "U3PRO_MAX_PENDING_AGE_WHILE_SPEAKING_MS", "U3PRO_PARTIAL_COMMITS_ENABLED",
      "U3PRO_FINAL_ONLY_MAX_PENDING_AGE_MS", "U3PRO_DEBUG_PARTIALS", "U3PRO_TEXT_DEDUP_ENABLED",
      "STT_CHUNK_DURATION_MS", "ASSEMBLY_STT_MODEL", "ASSEMBLY_USE_MEDICAL_MODE", "STT_VAD_ARMED_REPLY_STATE",
      "VAD_SHORT_PAUSE_MS"};
  return keys;
}

std::optional<FeatureFlag> parseEvalFeatureFlags(std::optional<std::string_view> raw,
                                                 const std::function<void(const std::string&)>& report) {
  auto say = [&](const std::string& message) {
    if (report) report(message);
  };
  // An unset or blank variable means no override and is not reported; the cases below are reported
  // before they give up.
  if (!raw) return std::nullopt;
  const std::string text = trimmed(*raw);
  if (text.empty()) return std::nullopt;
  base::JsonParseError error;
  const base::Json parsed = base::parse_outside_json(text, error);
  if (parsed.is_discarded()) {
    say("EVAL_FEATURE_FLAGS_JSON is not valid JSON: " + error.message);
    return std::nullopt;
  }
  if (!parsed.is_object()) {
    say("EVAL_FEATURE_FLAGS_JSON must be a JSON object of flag_name -> bool, got " + jsonTypeName(parsed));
    return std::nullopt;
  }
  // One bad value rejects the whole override, and the loop goes through to the end so that a
  // single message names them all: {"a":1,"b":"x"} gives a=1, b="x".
  std::string offending;
  for (const auto& [name, value] : parsed.items()) {
    if (value.is_boolean()) continue;
    offending += (offending.empty() ? "" : ", ") + name + "=" + value.dump();
  }
  if (!offending.empty()) {
    say("EVAL_FEATURE_FLAGS_JSON values must be true/false: " + offending);
    return std::nullopt;
  }
  // From here an override is in force, even for {}: a missing flag reads as false, not as the
  // user's own setting. With {} chooseSttMode() therefore returns "MISTRAL". Boolean keys that are
  // not read here are ignored without a message.
  return FeatureFlag({.flowEnabled = flag(parsed, "flow_enabled"),
                      .passiveLearningEnabled = flag(parsed, "tarvik_dareduziv_passive_learning"),
                      .editObservabilityEnabled = false,
                      .guidedOnboardingEnabled = flag(parsed, "tarvik_dareduziv_onboarding"),
                      .assemblyU35ProEnabled = flag(parsed, "tarvik_dareduziv_assembly_u35pro"),
                      .assemblySyncApiEnabled = flag(parsed, "tarvik_dareduziv_assembly_sync_api"),
                      .qwenNoAutoPunctEnabled = flag(parsed, "tarvik_dareduziv_qwen_no_auto_punct"),
                      .impersonationEnabled = false,
                      .developerEnabled = false,
                      .vocabularyFileImportEnabled = false,
                      .mobileMicEnabled = false,
                      .ehrScratchpadEnabled = false});
}

// An evaluation override wins over the stored value, which wins over the user's flags. Only the
// exact text "true" turns a stored value on, and any other stored text turns sync off without
// asking the user's flags. For example, stored "false" with the user's flag on gives "ASSEMBLY".
// "MISTRAL" can come only from an override, since u35 is true without one.
std::string chooseSttMode(const std::optional<FeatureFlag>& evalFlags, const std::optional<std::string>& stored,
                          const std::optional<FeatureFlag>& userFlags) {
  bool sync = false;
  if (evalFlags) {
    sync = (*evalFlags)->assemblySyncApiEnabled;
  } else if (stored) {
    sync = *stored == "true";
  } else {
    sync = userFlags && (*userFlags)->assemblySyncApiEnabled;
  }
  const bool u35 = evalFlags ? (*evalFlags)->assemblyU35ProEnabled : true;
  if (sync) return "ASSEMBLY_SYNC";
  return u35 ? "ASSEMBLY" : "MISTRAL";
}

std::string computeDeviceId(const std::function<std::optional<std::string>()>& hostName) {
  const std::string id = hostDeviceId(hostName);
  return id == kUnknownDeviceId ? id : id.substr(0, 16);
}

base::Secret newLinkToken() {
  unsigned char bytes[32];
  // OpenSSL returns 1 only when it filled the buffer; otherwise the result is a default Secret
  // rather than a token, so a caller has to check for it. On success the token is 64 characters
  // long.
  if (RAND_bytes(bytes, sizeof bytes) != 1) return base::Secret();
  return base::Secret(hex(bytes, sizeof bytes));
}

EngineEnvironment buildEngineEnvironment(const EngineEnvironmentInputs& in, LoggingService& logging) {
  EngineEnvironment env;
  env.set("PARENT_PID", std::to_string(in.parentPid));
  env.set("BUILD_CHANNEL", in.buildChannel);
  env.set("VESTREL_API_URL", nonEmpty(in, "VESTREL_API_URL").value_or(in.backendBaseUrl));
  env.set("VESTREL_STT_WS_URL", sttSocketUrl(in));
  // Left out altogether when there is no token, unlike SENTRY_DSN below, which is set even if its
  // text is empty.
  if (in.activeJwt && !in.activeJwt->empty()) env.set("VESTREL_AUTH_TOKEN", in.activeJwt->reveal());
  env.set("SENTRY_DSN", in.crashReportDsn.reveal());
  env.set("SENTRY_ENVIRONMENT", in.environmentName);
  env.set("SENTRY_RELEASE", "ovelin_dareduziv@" + in.appVersion);
  env.set("APP_VERSION", in.appVersion);
  env.set("DEVICE_ID", in.deviceId);
  if (in.accountId) env.set("SENTRY_USER_ID", std::to_string(*in.accountId));
  for (std::string_view key : passThroughConfigKeys()) {
    std::string value = in.configValue ? in.configValue(key) : std::string();
    if (!value.empty()) env.set(key, std::move(value));
  }
  const std::optional<std::string> evalRaw = nonEmpty(in, "EVAL_FEATURE_FLAGS_JSON");
  const std::optional<FeatureFlag> evalFlags = parseEvalFeatureFlags(
      evalRaw, [&](const std::string& message) { logging.error(message, kTag, logDetails()); });
  const std::string mode = chooseSttMode(evalFlags, in.storedSyncApiValue, in.userFlags);
  // STT_MODE is also a pass-through key; this write comes after that loop so that the chosen mode
  // replaces a configured one.
  env.set("STT_MODE", mode);
  if (in.currentMode != nullptr) in.currentMode->set(mode);
  logging.info("STT_MODE=" + mode + (evalFlags ? " from eval feature flags" : " from feature flag"), kTag);
  constexpr std::array<std::pair<std::string_view, std::string_view>, 6> kEvalRenames = {{
      {"EVAL_BPE_PROFILE", "BPE_PROFILE"},
      {"EVAL_BPE_OVERRIDES_JSON", "BPE_OVERRIDES_JSON"},
      {"EVAL_STT_PROFILE", "STT_PROFILE"},
      {"EVAL_BPE_SYSTEM_PROMPT", "BPE_SYSTEM_PROMPT"},
      {"EVAL_SYNC_SYSTEM_PROMPT", "SYNC_SYSTEM_PROMPT"},
      {"EVAL_SYNC_ISOLATED_PROMPT", "SYNC_ISOLATED_PROMPT"},
  }};
  // This must follow the pass-through loop, which writes the same target names; an evaluation
  // variable that is unset or empty leaves the configured value standing.
  for (const auto& [from, to] : kEvalRenames) {
    if (std::optional<std::string> value = nonEmpty(in, from)) env.set(to, std::move(*value));
  }
  // Three outcomes: unset or empty keeps the configured value, " TRUE " becomes "1", and any other
  // text, such as "0" or blanks alone, removes the variable even if configuration had set it.
  if (std::optional<std::string> hints = nonEmpty(in, "EVAL_BPE_DISABLE_STRUCTURE_HINTS")) {
    const std::string value = base::ascii_lower(trimmed(*hints));
    if (value == "1" || value == "true" || value == "yes") {
      env.set("BPE_DISABLE_STRUCTURE_HINTS", "1");
    } else {
      env.remove("BPE_DISABLE_STRUCTURE_HINTS");
    }
  }
  // The engine's per-user layout on this platform.
  const platform::env::Lookup lookup = [&](std::string_view name) {
    return in.appEnv ? in.appEnv(name) : std::nullopt;
  };
  const std::filesystem::path product = std::filesystem::path("Ovelin") / "Ovelin Dareduziv";
  // Both directories are resolved through the app's own environment, logs below the XDG state home
  // and recordings below the XDG data home.
  env.set("LOG_DIR", (platform::env::xdg_state_home(lookup, in.homeDir) / product / "logs").string());
  env.set("RECORDINGS_DIR", (platform::env::xdg_data_home(lookup, in.homeDir) / product / "recordings").string());
  // Names only: the values include the auth token and the crash-report DSN, which must not reach
  // the log.
  logging.info("Loaded " + std::to_string(env.entries().size()) + " engine env vars: " + env.names(), kTag);
  return env;
}

}  // namespace app
