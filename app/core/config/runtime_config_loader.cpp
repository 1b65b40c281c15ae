/*
 * Answers configuration lookups from build-time values first, then from a parsed secrets.json,
 * then from the caller's fallback. The file is read on the first lookup that needs it and its
 * result is cached, including the empty object that stands for a missing or bad file, so later
 * changes on disk are not seen. The logging credential takes the same lookup first and searches
 * its own key files only when that gives nothing. Both loaders turn exceptions into a log entry
 * and an empty result.
 */
#include "app/core/config/runtime_config_loader.h"

#include <algorithm>
#include <array>
#include <fstream>
#include <stdexcept>
#include <utility>

#include "app/core/logging/logging_service.h"
#include "base/utf.h"

namespace app {

namespace {

constexpr std::string_view kTag = "RuntimeConfigLoader";

// Reads up to one byte past the limit, so a caller can tell a file that is too long from one that
// just fits. With a limit of 10 the first read asks for 11 bytes: a 10-byte file gives 10, a
// longer one gives 11 and ends the loop. kWholeFile is tested separately because adding 1 to the
// largest size would wrap to zero.
std::optional<std::string> readWholeFile(const std::filesystem::path& path, std::size_t limit) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string text;
  std::array<char, 64 * 1024> piece{};
  while (in && (limit == RuntimeConfigLoader::kWholeFile || text.size() <= limit)) {
    const std::size_t want =
        limit == RuntimeConfigLoader::kWholeFile ? piece.size() : std::min(piece.size(), limit + 1 - text.size());
    in.read(piece.data(), static_cast<std::streamsize>(want));
    // The last read usually comes up short and sets the fail flag, yet its bytes count, so they
    // are appended before the loop tests the stream again.
    text.append(piece.data(), static_cast<std::size_t>(in.gcount()));
  }
  // Reaching the end also sets the fail flag, so only bad() tells a real read error apart.
  if (in.bad()) return std::nullopt;
  return text;
}

bool validUtf8(std::string_view text) {
  // Invalid sequences come back as U+FFFD, so only valid text survives the
  // round trip unchanged.
  return base::u32_to_utf8(base::utf8_to_u32(text)) == text;
}

// A string is returned without its JSON quotes and anything else as JSON text: false becomes
// "false", and an object becomes text that can be parsed again.
std::string textForm(const base::Json& value) { return value.is_string() ? value.get<std::string>() : value.dump(); }

// The JSON object a file of secrets holds; throws naming what is wrong,
// never quoting it (the parser's own message may quote the bytes).
base::Json jsonObjectOf(std::string_view text, std::string_view what) {
  if (!validUtf8(text)) throw std::runtime_error(std::string(what) + " is not UTF-8 text");
  base::JsonParseError parse_error;
  base::Json parsed = base::parse_outside_json(text, parse_error);
  // A syntax error shows as a discarded value, and only the byte position goes into the message.
  if (parsed.is_discarded()) {
    throw std::runtime_error(std::string(what) + " is not valid JSON (stopped at byte " +
                             std::to_string(parse_error.byte) + ")");
  }
  if (!parsed.is_object()) throw std::runtime_error(std::string(what) + " is not a JSON object");
  return parsed;
}

}  // namespace

RuntimeConfigSettings builtRuntimeConfig(std::filesystem::path executableFolder) {
  RuntimeConfigSettings settings;
  // A value left empty here makes getValue look in secrets.json. The logging credential has no
  // entry, so with these settings it can come only from that file.
  settings.buildTime = {{"ANON_USER_HASH_KEY", APP_ANON_USER_HASH_KEY},
                        {"GCP_PROJECT_ID", APP_GCP_PROJECT_ID},
                        {"ENABLE_FILE_LOGGING", APP_ENABLE_FILE_LOGGING},
                        {"RECORD_SESSIONS", APP_RECORD_SESSIONS}};
  settings.embeddedConfiguration = std::string_view(APP_EMBEDDED_CONFIGURATION) == "ON";
  settings.executableFolder = std::move(executableFolder);
  return settings;
}

RuntimeConfigLoader::RuntimeConfigLoader(RuntimeConfigSettings settings, LoggingService& logging, FileReader reader)
    : settings_(std::move(settings)), logging_(logging), reader_(reader ? std::move(reader) : readWholeFile) {}

// A non-empty build-time value returns before the file is touched. In the file, a null counts as
// missing and gives the fallback, but an empty string is a value and is returned as it stands.
std::string RuntimeConfigLoader::getValue(std::string_view key, std::string_view fallback) {
  const auto built = settings_.buildTime.find(key);
  if (built != settings_.buildTime.end() && !built->second.empty()) {
    logging_.info("Using compile-time value for " + std::string(key), kTag);
    return built->second;
  }
  const base::Json& overrides = loadOnce();
  const auto found = overrides.find(std::string(key));
  if (found == overrides.end() || found->is_null()) return std::string(fallback);
  return textForm(*found);
}

// The order is the priority, as load() takes the first path that is a regular file.
std::vector<std::filesystem::path> RuntimeConfigLoader::candidatePaths() const {
  std::vector<std::filesystem::path> paths;
  for (const auto& candidate : {settings_.executableFolder / "secrets.json"}) {
    if (std::find(paths.begin(), paths.end(), candidate) == paths.end()) paths.push_back(candidate);
  }
  return paths;
}

std::string RuntimeConfigLoader::loggingProjectId() { return getValue("GCP_PROJECT_ID"); }

std::vector<std::filesystem::path> RuntimeConfigLoader::credentialPaths() const {
  std::vector<std::filesystem::path> paths;
  const std::filesystem::path& folder = settings_.executableFolder;
  for (const auto& candidate : {folder / "data" / "skein_assets" / "assets" / kLoggingCredentialsFile,
                                folder / "assets" / kLoggingCredentialsFile}) {
    if (std::find(paths.begin(), paths.end(), candidate) == paths.end()) paths.push_back(candidate);
  }
  return paths;
}

// The setting may be an object in secrets.json: getValue turns it into text and jsonObjectOf
// parses it back, so both forms work.
std::optional<base::Json> RuntimeConfigLoader::loadLoggingCredentials() {
  try {
    const std::string builtIn = getValue(kLoggingCredentialsKey);
    if (!builtIn.empty()) {
      logging_.info("Using compile-time GCP credentials", kTag);
      return jsonObjectOf(builtIn, "the built-in credential");
    }
    for (const auto& candidate : credentialPaths()) {
      std::error_code ec;
      // With an error code, a path that cannot be examined counts as absent instead of throwing,
      // and the search goes on.
      if (!std::filesystem::exists(candidate, ec)) continue;
      logging_.info("Loading GCP credentials from: " + candidate.string(), kTag);
      const std::optional<std::string> text = reader_(candidate, kWholeFile);
      // The first file that exists decides. If it is unreadable or malformed, the throw ends the
      // search and the next location is not tried.
      if (!text) throw std::runtime_error("skein-logger-keys.json could not be read");
      base::Json credential = jsonObjectOf(*text, "skein-logger-keys.json");
      logging_.info("Successfully loaded GCP service account credentials", kTag);
      return credential;
    }
    logging_.warning("skein-logger-keys.json not found in expected locations", kTag, LogDetails{});
    return std::nullopt;
  } catch (...) {
    logging_.error("Failed to load GCP credentials", kTag,
                   {.code = "runtime_config_load_failed", .context = {{"stage", "gcp_credentials"}}, .data = {},
                    .error = std::current_exception(), .stackTrace = {}});
    return std::nullopt;
  }
}

// The reference stays valid as long as the loader, since loaded_ is set once and not replaced.
const base::Json& RuntimeConfigLoader::loadOnce() {
  if (!loaded_) loaded_ = load();
  return *loaded_;
}

base::Json RuntimeConfigLoader::load() {
  try {
    std::optional<std::filesystem::path> file;
    for (const auto& candidate : candidatePaths()) {
      std::error_code ec;
      if (std::filesystem::is_regular_file(candidate, ec)) {
        file = candidate;
        break;
      }
    }
    if (!file) {
      if (settings_.embeddedConfiguration) {
        logging_.debug("No runtime secrets override found; using embedded configuration", kTag);
      } else {
        logging_.warning("secrets.json not found in expected runtime locations", kTag, LogDetails{});
      }
      // An empty object, not null, lets getValue search it like any other and arrive at the
      // fallback.
      return base::Json::object();
    }
    logging_.info("Loading secrets from: " + file->string(), kTag);
    const std::optional<std::string> text = reader_(*file, kWholeFile);
    if (!text) throw std::runtime_error("secrets.json could not be read");
    base::Json parsed = jsonObjectOf(*text, "secrets.json");
    logging_.info("Successfully loaded secrets.json", kTag);
    return parsed;
  } catch (...) {
    // The exception itself is logged, so the messages thrown above must not contain anything from
    // the file.
    logging_.error("Failed to load secrets.json", kTag,
                   {.code = "runtime_config_load_failed", .context = {{"stage", "secrets"}}, .data = {},
                    .error = std::current_exception(), .stackTrace = {}});
    return base::Json::object();
  }
}

}  // namespace app
