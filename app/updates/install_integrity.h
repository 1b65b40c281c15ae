#pragma once
// The start's check that the desktop program, the module and the speech
// engine are at one version: a half-applied update is reported to the log
// and to usage analytics. Nothing on disk changes.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "app/core/failures/failures.h"
#include "base/json.h"

namespace app {

class LoggingService;

struct InstallVersions {
  std::string exeVersion;
  std::string appVersion;
  std::optional<std::string> engineVersion;

  bool isConsistent() const { return engineVersion && appVersion == exeVersion && *engineVersion == exeVersion; }
  // "exe_version", "app_version", "engine_version" ("missing" when absent).
  base::Json toMap() const;
};

// Surrounding blanks removed; empty or "N/A" is "0.0.0"; from the first "+"
// dropped; a trailing "-dogfood" (any case) dropped.
std::string normalizeVersion(std::string_view text);

class InstallVersionReader {
 public:
  // installedVersion: the desktop program's version, or none.
  InstallVersionReader(std::function<std::optional<std::string>()> installedVersion, std::string appVersion,
                       std::filesystem::path programFolder)
      : installed_version_(std::move(installedVersion)),
        app_version_(std::move(appVersion)),
        program_folder_(std::move(programFolder)) {}

  // The versions, or UnknownFailure "install version read failed: ...".
  Outcome<InstallVersions> read() const;

 private:
  std::function<std::optional<std::string>()> installed_version_;
  std::string app_version_;
  std::filesystem::path program_folder_;
};

class InstallIntegrity {
 public:
  using Track = std::function<void(std::string_view action, const base::Json& payload)>;

  InstallIntegrity(const InstallVersionReader& reader, LoggingService& logging, Track track)
      : reader_(reader), logging_(logging), track_(std::move(track)) {}

  // Never fails.
  void check();
  void reportMismatch(const InstallVersions& versions);

 private:
  const InstallVersionReader& reader_;
  LoggingService& logging_;
  Track track_;
};

}  // namespace app
