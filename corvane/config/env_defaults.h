#pragma once
// The engine's defaults file (.env.production, shipped beside the program)
// and the environment values of the app that the file must not replace.
//
// Applied once at start-up, before any engine component reads a knob: the
// file's values replace what the environment holds, except for the preserved
// keys, where a non-empty value passed by the app wins. An empty value counts
// as no preference (the app may hand over a switch as an empty variable).
// CORVANE_SKIP_DOTENV=1 turns the whole file off.
#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/env/environment.h"

namespace corvane {

inline constexpr std::string_view kDefaultsFileName = ".env.production";

inline constexpr std::array<std::string_view, 39> kPreserveEnvKeys = {
    "VESTREL_STT_WS_URL",
    "VESTREL_API_URL",
    "VESTREL_AUTH_TOKEN",
    "STT_MODE",
    "ENABLE_FILE_LOGGING",
    "RECORD_SESSIONS",
    "RECORDINGS_DIR",
    "LOG_DIR",
    "PARENT_PID",
    "WS_PORT",
    "SENTRY_DSN",
    "SENTRY_ENVIRONMENT",
    "SENTRY_RELEASE",
    "SENTRY_USER_ID",
    "APP_VERSION",
    "DEVICE_ID",
    "KRISP_NC_ENABLED",
    "KRISP_MODEL_PATH",
    "KRISP_SUPPRESSION_LEVEL",
    "KRISP_FRAME_DURATION_MS",
    "STT_CHUNK_DURATION_MS",
    "POST_EDIT_ENABLED",
    "NO_AUTO_PUNCT_BACKEND",
    "NO_AUTO_PUNCT_TIMEOUT_MS",
    "U3PRO_TURN_REPLACE_ENABLED",
    "PHONETIC_FUZZY_MATCH_ENABLED",
    "STT_STOP_SILENCE_PAD_S",
    "STT_DRAIN_TIMEOUT_S",
    "STT_SEND_DRAIN_TIMEOUT_S",
    "U3PRO_MAX_PENDING_AGE_MS",
    "U3PRO_MAX_PENDING_AGE_WHILE_SPEAKING_MS",
    "U3PRO_PARTIAL_COMMITS_ENABLED",
    "U3PRO_FINAL_ONLY_MAX_PENDING_AGE_MS",
    "U3PRO_DEBUG_PARTIALS",
    "U3PRO_TEXT_DEDUP_ENABLED",
    "ASSEMBLY_STT_MODEL",
    "ASSEMBLY_USE_MEDICAL_MODE",
    "STT_VAD_ARMED_REPLY_STATE",
    "VAD_SHORT_PAUSE_MS",
};

// The folders the engine finds its files in. The engine ships compiled, with
// its resources beside the program, so both are the program's folder.
struct EngineDirs {
  std::filesystem::path engine_dir;     // also the start of the log-folder fallback
  std::filesystem::path internal_dir;   // shipped resources
  std::filesystem::path defaults_path;  // internal_dir / ".env.production"
  bool operator==(const EngineDirs&) const = default;
};

// From the path of the running program file.
EngineDirs engine_dirs_for(const std::filesystem::path& executable);
// The folders of this process, fixed by apply_engine_defaults (before that,
// computed from the running program).
const EngineDirs& engine_dirs();

// The value of `key`, or nullopt when it is unset or empty (not trimmed).
std::optional<std::string> env_or_none(const platform::env::Environment& env, std::string_view key);

// CORVANE_SKIP_DOTENV, trimmed, is exactly "1".
bool defaults_file_skipped(const platform::env::Environment& env);

// Applies the defaults file at `defaults_path` to `env` under the preserved
// keys (unless skipped). Warnings (unreadable statements) go to standard
// error: logging is not set up yet when this runs. Returns true when the file
// step ran (not skipped).
bool apply_defaults_file(const std::filesystem::path& defaults_path, platform::env::Environment& env);

// The start-up step: fixes engine_dirs() for this process and applies its
// defaults file to the process environment. Runs once; later calls do nothing.
void apply_engine_defaults();

}  // namespace corvane
