#pragma once
// Where the updater stands with one target version: the state set, the
// status record (what status.json and every socket reply carry), the
// transition table, the record's JSON text and its reader, the repair of a
// stored record at start, and the one download-verify-install sequence.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "updater/files/updater_files.h"
#include "updater/layout/install_layout.h"
#include "updater/verify/package_verification.h"

namespace ovelin::updater {

enum class UpdaterState : std::uint32_t {
  idle = 0,
  downloading = 1,
  verifying = 2,
  installing = 3,
  staged = 4,
  failed = 5,
  needs_user_download = 6,
};

enum class StatusMode : std::uint32_t { user = 0, service = 1 };

struct StatusRecord {
  UpdaterState state = UpdaterState::idle;
  StatusMode mode = StatusMode::user;
  std::optional<AppVersion> target_version;
  std::string updater_version;
  std::string failure_code;
  std::string detail;
  std::int64_t updated_at = 0;

  friend bool operator==(const StatusRecord&, const StatusRecord&) = default;
};

// status 0 done; 1 blocked or unreachable (download) or handed off
// (install); 2 failed.
struct StepResult {
  int status = 0;
  std::string failure_code;
  std::string detail;
};

enum class StagingEvent { Begin, Downloaded, UserDownloadNeeded, UserDownloadReceived, Verified, Installed };

// "idle" for a value outside the seven.
std::string_view UpdaterStateName(UpdaterState state);
std::optional<UpdaterState> ParseUpdaterStateName(std::string_view name);
bool IsBusyState(UpdaterState state);
std::optional<UpdaterState> NextUpdaterState(UpdaterState state, StagingEvent event);

inline constexpr std::int64_t kInstallLandingWindowSeconds = 1800;

// The stored record as its owner loads it. A download or verification that
// was cut off becomes failed "interrupted". An install with a target lands
// (staged) when the active version is the target; otherwise it stays
// installing until 1800 s have passed since its last change, then fails
// with "install_did_not_land".
StatusRecord RecoverStatusAtStart(StatusRecord record, const std::optional<AppVersion>& active, std::int64_t now);

std::optional<StatusRecord> RecordUserDownloadFailure(const StatusRecord& record, const AppVersion& version,
                                                      bool failed, std::int64_t now);

// One line: {"state":...,"mode":...,...}\n
std::string FormatStatusJson(const StatusRecord& record);
std::optional<StatusRecord> ParseStatusJson(std::string_view text);

// "state", then " failure_code" and " (detail)" when not empty.
std::string StatusSummary(const StatusRecord& record);

class PackageDownloader {
 public:
  virtual ~PackageDownloader() = default;
  virtual StepResult Download(const std::string& url, const std::string& package_path) = 0;
};

class PackageInstaller {
 public:
  virtual ~PackageInstaller() = default;
  virtual StepResult Install(const StagingRequest& request) = 0;
};

class StatusSink {
 public:
  virtual ~StatusSink() = default;
  virtual void Publish(const StatusRecord& record) = 0;
};

// Drives one staging attempt and publishes the record at every step.
class StagingStateMachine {
 public:
  StagingStateMachine(PackageDownloader& downloader, PackageVerifier& verifier, PackageInstaller& installer,
                      StatusSink& sink, Clock& clock, StatusRecord initial, bool user_download_allowed)
      : downloader_(downloader),
        verifier_(verifier),
        installer_(installer),
        sink_(sink),
        clock_(clock),
        record_(std::move(initial)),
        user_download_allowed_(user_download_allowed) {}

  StatusRecord Stage(const StagingRequest& request);
  bool AcceptUserDownload(const StagingRequest& request);
  const StatusRecord& record() const { return record_; }

 private:
  void Advance(StagingEvent event);
  void Fail(std::string code, std::string detail);
  void VerifyAndInstall(const StagingRequest& request);

  PackageDownloader& downloader_;
  PackageVerifier& verifier_;
  PackageInstaller& installer_;
  StatusSink& sink_;
  Clock& clock_;
  StatusRecord record_;
  bool user_download_allowed_;
};

// status.json in a folder; publishing replaces it atomically, failures are
// silent.
class StatusFile final : public StatusSink {
 public:
  explicit StatusFile(std::string_view folder) : path_(JoinPath(folder, "status.json")) {}
  void Publish(const StatusRecord& record) override;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

inline constexpr std::uint64_t kStatusFileMaxBytes = 16384;

// None for a missing file, a link, a file over 16,384 bytes or a record
// ParseStatusJson refuses.
std::optional<StatusRecord> ReadStatusFile(const StatusFile& file);

}  // namespace ovelin::updater
