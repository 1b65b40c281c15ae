/*
 * Loads the shipped defaults file into an environment while keeping chosen values the app passed
 * in. apply_engine_defaults is the process-wide entry: it takes the file's path from dirs_storage,
 * which works out the folders once from the executable's path, and runs apply_defaults_file under
 * a once flag.
 */
#include "corvane/config/env_defaults.h"

#include <cstdio>
#include <map>
#include <mutex>

#include "corvane/config/config.h"
#include "platform/env/dotenv.h"
#include "platform/process/current_process.h"

namespace corvane {
namespace {

void warn_to_stderr(const std::string& message) {
  std::fwrite(message.data(), 1, message.size(), stderr);
  std::fputc('\n', stderr);
  std::fflush(stderr);
}

EngineDirs& dirs_storage() {
  static EngineDirs dirs = engine_dirs_for(platform::process::executable_path());
  return dirs;
}

}  // namespace

EngineDirs engine_dirs_for(const std::filesystem::path& executable) {
  EngineDirs dirs;
  dirs.engine_dir = executable.parent_path();
  dirs.internal_dir = dirs.engine_dir;
  dirs.defaults_path = dirs.internal_dir / kDefaultsFileName;
  return dirs;
}

const EngineDirs& engine_dirs() { return dirs_storage(); }

std::optional<std::string> env_or_none(const platform::env::Environment& env, std::string_view key) {
  auto value = env.get(key);
  if (!value || value->empty()) return std::nullopt;
  return value;
}

bool defaults_file_skipped(const platform::env::Environment& env) {
  auto value = env.get("CORVANE_SKIP_DOTENV").value_or("0");
  return strip_whitespace(value) == "1";
}

bool apply_defaults_file(const std::filesystem::path& defaults_path, platform::env::Environment& env) {
  if (defaults_file_skipped(env)) return false;
  std::map<std::string_view, std::optional<std::string>> saved_env;
  // Must be read before the file is applied, as the file overwrites these keys. With 9000 passed
  // by the app and 8000 in the file, the loop below puts 9000 back; an empty value is saved as
  // nullopt, so 8000 stays.
  for (std::string_view key : kPreserveEnvKeys) saved_env[key] = env_or_none(env, key);
  platform::env::apply_dotenv_file(defaults_path, env, warn_to_stderr);
  for (const auto& [key, value] : saved_env) {
    if (value) env.set(key, *value);
  }
  return true;
}

void apply_engine_defaults() {
  static std::once_flag once;
  // Callers that arrive during the first run wait for it to end.
  std::call_once(once, [] { apply_defaults_file(dirs_storage().defaults_path, platform::env::process_environment()); });
}

}  // namespace corvane
