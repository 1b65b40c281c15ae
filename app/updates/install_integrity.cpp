/*
 * Collects the versions of the installed program, the app and the engine, brings them to one
 * spelling and compares them. The reader turns any standard exception into a failure value, which
 * the check logs as a skipped check. Consistent versions give an info line; otherwise the check
 * goes on to reportMismatch, which logs a warning and passes the same three values to the tracking
 * callback if there is one.
 */
#include "app/updates/install_integrity.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "app/core/logging/logging_service.h"
#include "base/utf.h"

namespace app {

namespace {

constexpr std::string_view kTag = "InstallIntegrity";

std::string lower(std::string_view text) {
  std::string out(text);
  // The unsigned char parameter matters: std::tolower is undefined for negative values, which
  // bytes above 0x7F would give where char is signed.
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
  return out;
}

// The engine's version file, whole; it must read as UTF-8 text.
std::optional<std::string> readVersionFile(const std::filesystem::path& path) {
  std::error_code ec;
  // With the error code overload a missing file doesn't throw. It yields no version, which later
  // counts as a mismatch and not as a failed read.
  if (!std::filesystem::is_regular_file(path, ec)) return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot open " + path.string());
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) throw std::runtime_error("cannot read " + path.string());
  // Text that doesn't come back byte for byte from the conversion to UTF-32 and back is refused,
  // which ends the whole read with a failure.
  if (base::u32_to_utf8(base::utf8_to_u32(text)) != text) throw std::runtime_error(path.string() + " is not text");
  return text;
}

}  // namespace

// The cuts run in a fixed order: " 1.4.2-dogfood+7 " is trimmed, loses "+7" and then "-dogfood",
// giving "1.4.2". If the suffix were looked for first, the "+7" behind it would hide it.
std::string normalizeVersion(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return "0.0.0";
  text = text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
  if (lower(text) == "n/a") return "0.0.0";
  // Without a "+", find gives npos and substr keeps the whole text.
  text = text.substr(0, text.find('+'));
  constexpr std::string_view kDogfood = "-dogfood";
  if (text.size() >= kDogfood.size() && lower(text.substr(text.size() - kDogfood.size())) == kDogfood) {
    text.remove_suffix(kDogfood.size());
  }
  // Only the text as given stands for an unknown version: what the cuts
  // leave is the version, also when they leave nothing.
  return std::string(text);
}

base::Json InstallVersions::toMap() const {
  base::Json map = base::Json::object();
  map["exe_version"] = exeVersion;
  map["app_version"] = appVersion;
  map["engine_version"] = engineVersion.value_or("missing");
  return map;
}

Outcome<InstallVersions> InstallVersionReader::read() const {
  try {
    InstallVersions versions;
    // Both an absent callback and a callback without an answer end up as "0.0.0", so an unknown
    // program version still takes part in the comparison.
    const std::optional<std::string> installed = installed_version_ ? installed_version_() : std::nullopt;
    versions.exeVersion = normalizeVersion(installed.value_or("0.0.0"));
    versions.appVersion = normalizeVersion(app_version_);
    // The engine version stays unset when the file is absent. A blank file is different: it gives
    // "0.0.0".
    if (auto engine = readVersionFile(program_folder_ / "engine" / "version.txt")) {
      versions.engineVersion = normalizeVersion(*engine);
    }
    return versions;
  } catch (const std::exception& error) {
    return makeFailure<UnknownFailure>(std::string("install version read failed: ") + error.what());
  }
}

void InstallIntegrity::check() {
  const Outcome<InstallVersions> versions = reader_.read();
  if (!versions.ok()) {
    logging_.warning("Install integrity check skipped: " + toUtf8(versions.failure().message()), kTag,
                     {.code = std::string(versions.failure().code()), .context = {}, .data = {}, .error = {},
                      .stackTrace = {}});
    return;
  }
  const InstallVersions& v = versions.value();
  if (v.isConsistent()) {
    // isConsistent() is true only with an engine version present, so the dereference below needs
    // no check of its own.
    logging_.info("Install versions consistent: exe=" + v.exeVersion + " app=" + v.appVersion +
                      " engine=" + *v.engineVersion,
                  kTag);
    return;
  }
  reportMismatch(v);
}

void InstallIntegrity::reportMismatch(const InstallVersions& versions) {
  LogValues data{{"exe_version", versions.exeVersion},
                 {"app_version", versions.appVersion},
                 {"engine_version", versions.engineVersion.value_or("missing")}};
  logging_.warning("Half-applied install: exe=" + versions.exeVersion + " app=" + versions.appVersion +
                       " engine=" + versions.engineVersion.value_or("missing"),
                   kTag,
                   {.code = "install_version_mismatch", .context = {{"source", "install_integrity"}},
                    .data = std::move(data), .error = {}, .stackTrace = {}});
  // The callback may be empty; calling an empty std::function would throw out of the check.
  if (track_) track_("INSTALL_VERSION_MISMATCH", versions.toMap());
}

}  // namespace app
