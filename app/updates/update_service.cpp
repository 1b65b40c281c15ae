/*
 * Downloads the package of a new version, checks it, remembers it across restarts and installs it
 * through the setup program. downloadSilently() relies on download(), which vets the request, lets
 * callers with the same key share one Flight and leaves the attempts to transfer(); the finished
 * package becomes pending_ and is saved in the preferences. installPendingUpdate() checks that
 * state again before installUpdate() verifies the package, runs setup and writes a result file for
 * a later start to read. Checking and setup run on a worker, in closures that hold copies, so they
 * can outlast the coroutine that started them.
 */
#include "app/updates/update_service.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <QUrl>
#include <cerrno>
#include <chrono>
#include <fstream>
#include <system_error>
#include <thread>
#include <vector>

#include "app/core/http/http_client.h"
#include "app/core/logging/logging_service.h"
#include "app/store/db/store_folder.h"
#include "app/store/db/world_end.h"
#include "app/store/records/text.h"
#include "app/updates/version_rules.h"
#include "app/updates/worker_call.h"
#include "base/failure.h"
#include "base/json.h"
#include "platform/files/private_files.h"
#include "platform/process/current_process.h"
#include "platform/instance/update_in_progress.h"
#include "updater/download/http_downloader.h"
#include "updater/files/updater_files.h"
#include "updater/install/installer_launchers.h"
#include "updater/install/setup_run.h"
#include "updater/layout/install_layout.h"
#include "updater/policy/installation_settings.h"
#include "updater/verify/package_verification.h"

namespace app {
namespace {

namespace up = ovelin::updater;
constexpr std::string_view kTag = "UpdateService";
// Names the stored state between runs; under another key, an update saved by an earlier run would
// not be found.
constexpr std::string_view kPendingKey = "pending_update";

// The flag is set on a mistyped value and not cleared otherwise, so one flag can gather the
// outcome of several calls. The empty return alone does not tell absent from mistyped.
std::optional<std::string> optionalString(const base::Json& json, const char* key, bool& wrong) {
  const auto found = json.find(key);
  if (found == json.end() || found->is_null()) return std::nullopt;
  if (!found->is_string()) {
    wrong = true;
    return std::nullopt;
  }
  return found->get<std::string>();
}

bool fileExists(const std::string& path) {
  std::error_code error;
  // symlink_status looks at the entry itself, so a symbolic link counts as no file here even when
  // it points to one.
  return std::filesystem::is_regular_file(std::filesystem::symlink_status(path, error)) && !error;
}

// "ovelin_update_<digits>_result.txt".
bool isResultFileName(std::string_view name) {
  constexpr std::string_view kHead = "ovelin_update_";
  constexpr std::string_view kTail = "_result.txt";
  // The length test asks for at least one digit and keeps the subtraction below from wrapping when
  // head and tail overlap. "ovelin_update_result.txt" has the head and the tail, which share an
  // underscore, but its 24 characters are fewer than their 14 + 11.
  if (!name.starts_with(kHead) || !name.ends_with(kTail) || name.size() <= kHead.size() + kTail.size()) return false;
  const std::string_view digits = name.substr(kHead.size(), name.size() - kHead.size() - kTail.size());
  return digits.find_first_not_of("0123456789") == std::string_view::npos;
}

// A package of the private folder, its signature or a transfer left over.
bool isPackageFileName(std::string_view name) {
  return name.ends_with(".tar.gz") || name.ends_with(".tar.gz.part") || name.ends_with(".tar.gz.sig") ||
         name.ends_with(".tar.gz.sig.part");
}

// Gone, or a zombie waiting for its parent: it runs no more.
bool processEnded(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  // No readable entry under /proc is taken to mean that the process is gone.
  if (!std::getline(stat, line)) return true;
  // The program name stands in parentheses and may contain ")" or spaces itself, so the search
  // starts from the end. In "12 (a) b) Z 1" the last ")" is the one after b, and the state letter
  // follows two positions on.
  const std::size_t close = line.rfind(')');
  return close == std::string::npos || close + 2 >= line.size() || line[close + 2] == 'Z' || line[close + 2] == 'X';
}

// The programs still running from the folder setup is about to write: a
// program left running there (a crash handler, a helper) keeps the files
// it has open. Each is stopped forcibly and given up to 10 s to end. The
// summary is the stopped programs' names joined with ",", or "none".
std::string stopLeftoverInstallProcesses(const std::string& folder, std::vector<std::string>& lines) {
  // Blocks the calling thread while it waits, up to 10 s for each program, which is why
  // installUpdate() calls it from the worker. Log lines are collected for the caller instead of
  // being written here.
  std::vector<std::string> stopped;
  for (const auto& [pid, program] : up::ProgramsRunningFrom(folder)) {
    const std::string name = std::filesystem::path(program).filename().string();
    lines.push_back("Stopping leftover process " + name + " (" + std::to_string(pid) + ")");
    // A signal that could not be sent, for instance because the process has just ended, leaves the
    // program out of the summary.
    if (::kill(pid, SIGKILL) != 0) continue;
    // The steady clock keeps a change of the system time from stretching or cutting the wait.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!processEnded(pid) && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    stopped.push_back(name);
  }
  std::string summary;
  for (const std::string& name : stopped) summary += (summary.empty() ? "" : ",") + name;
  if (summary.empty()) summary = "none";
  lines.push_back("Leftover install-dir processes stopped: " + summary);
  return summary;
}

LogDetails withCode(std::string code, LogData context = {}) {
  LogDetails details;
  details.code = std::move(code);
  details.context = std::move(context);
  return details;
}

}  // namespace

// The optional texts are written as null rather than left out, so the object has the same keys for
// every update. updateInfoFromJson() reads null and missing alike.
base::Json toJson(const UpdateInfo& info) {
  base::Json out = base::Json::object();
  out["version"] = toUtf8(info->version);
  out["downloadUrl"] = toUtf8(info->downloadUrl);
  out["sha256"] = toUtf8(info->sha256);
  out["size"] = info->size;
  out["releaseNotes"] = info->releaseNotes ? base::Json(toUtf8(*info->releaseNotes)) : base::Json(nullptr);
  out["isCritical"] = info->isCritical;
  out["minimumVersion"] = info->minimumVersion ? base::Json(toUtf8(*info->minimumVersion)) : base::Json(nullptr);
  return out;
}

// Returns nothing unless the whole object is usable: version, address, digest and size are
// required, the other fields may be missing or null but not of another type.
std::optional<UpdateInfo> updateInfoFromJson(const base::Json& json) {
  if (!json.is_object()) return std::nullopt;
  const auto text = [&](const char* key) -> std::optional<std::string> {
    const auto found = json.find(key);
    if (found == json.end() || !found->is_string()) return std::nullopt;
    return found->get<std::string>();
  };
  const auto version = text("version");
  const auto url = text("downloadUrl");
  const auto sha = text("sha256");
  const auto size = json.find("size");
  if (!version || !url || !sha || size == json.end() || !size->is_number()) return std::nullopt;
  bool wrong = false;
  const auto notes = optionalString(json, "releaseNotes", wrong);
  const auto minimum = optionalString(json, "minimumVersion", wrong);
  bool critical = false;
  if (const auto found = json.find("isCritical"); found != json.end() && !found->is_null()) {
    if (!found->is_boolean()) return std::nullopt;
    critical = found->get<bool>();
  }
  if (wrong) return std::nullopt;
  // Read as a double so that 1024 and 1024.0 both count. The range test comes before the cast
  // because an integer could not hold a number like 1e300; a fraction is cut, so 10.7 becomes 10.
  const double bytes = size->get<double>();
  // Any number is a size; only one that no integer holds is refused.
  if (!(bytes > -9.0e18 && bytes < 9.0e18)) return std::nullopt;
  std::optional<Text> notesText;
  if (notes) notesText = toText(*notes);
  std::optional<Text> minimumText;
  if (minimum) minimumText = toText(*minimum);
  return UpdateInfo({.version = toText(*version),
                     .downloadUrl = toText(*url),
                     .sha256 = toText(*sha),
                     .size = static_cast<std::int64_t>(bytes),
                     .releaseNotes = notesText,
                     .isCritical = critical,
                     .minimumVersion = minimumText});
}

base::Json toJson(const PendingUpdate& pending) {
  base::Json out = base::Json::object();
  out["updateInfo"] = toJson(pending->updateInfo);
  out["installerPath"] = toUtf8(pending->installerPath);
  // Written as ISO 8601 text, the form pendingUpdateFromJson() parses back.
  out["downloadedAt"] = pending->downloadedAt.toIso8601();
  return out;
}

// The reason goes to error on a failure and error is left alone on success; it may be null when
// the caller does not want it.
std::optional<PendingUpdate> pendingUpdateFromJson(const base::Json& json, std::string* error) {
  const auto fail = [&](const char* why) -> std::optional<PendingUpdate> {
    if (error != nullptr) *error = why;
    return std::nullopt;
  };
  if (!json.is_object()) return fail("not an object");
  const auto info = json.find("updateInfo");
  const auto path = json.find("installerPath");
  const auto at = json.find("downloadedAt");
  if (info == json.end() || path == json.end() || at == json.end() || !path->is_string() || !at->is_string()) {
    return fail("missing or wrong field");
  }
  // The inner value's type was not tested above; updateInfoFromJson() refuses one that is no
  // object.
  const auto parsedInfo = updateInfoFromJson(*info);
  if (!parsedInfo) return fail("bad updateInfo");
  const auto time = TimePoint::parseIso8601(at->get<std::string>());
  if (!time) return fail("bad downloadedAt");
  return PendingUpdate(
      {.updateInfo = *parsedInfo, .installerPath = toText(path->get<std::string>()), .downloadedAt = *time});
}

// Collects the facts about this process: where its program lies, which install layout that
// implies, its folders and its process id. Options not set here keep their defaults.
UpdateServiceOptions updateServiceOptionsForRun(std::string currentVersion) {
  UpdateServiceOptions options;
  options.currentVersion = std::move(currentVersion);
  options.programPath = platform::process::executable_path().string();
  options.layout = InstallLayout::fromExecutable(options.programPath);
  options.runtimeFolder = platform::UpdateLockFolder();
  options.updatesFolder = privateUpdatesFolder();
  options.storage = buildUpdateStorage();
  options.processId = static_cast<int>(::getpid());
  return options;
}

// One download in flight, shared by the callers with its key.
struct UpdateService::Flight {
  // Version, digest and address joined with ":". Two requests share a download when all three are
  // the same text.
  std::string key;
  // Turns true once the attempts are over; until then download() makes further callers wait.
  bool done = false;
  UpdateDownloadResult result;
  // Each entry wakes one suspended caller; download() calls them after result has been stored.
  std::vector<std::function<void()>> waiters;
  // The progress callbacks of the caller that started the flight and of those that joined it.
  std::vector<DownloadProgressListener> listeners;
  // Belongs to the caller that started the flight. A caller that joins adds its listener but not
  // its own cancel object.
  std::shared_ptr<DownloadCancel> cancel;
  // The percent of the attempt's last progress report (-1 before one).
  int lastPercent = -1;
};

// The references are kept, not owned, so the objects behind them have to outlive the service.
UpdateService::UpdateService(UpdateServiceOptions options, HttpClient& downloads, LocalPreferences& preferences,
                             ProcessStarter& starter, const WallClock& clock, LoggingService& logging, WorldEnd* end)
    : options_(std::move(options)),
      downloads_(downloads),
      preferences_(preferences),
      starter_(starter),
      clock_(clock),
      logging_(logging),
      end_(end) {}

UpdateService::~UpdateService() {
  // Asks a running download to stop; the reason given here is the text a cancelled result carries.
  if (flight_ && flight_->cancel) flight_->cancel->cancel("Update service disposed");
}

void UpdateService::ensureInitialized() {
  if (initialized_) return;
  // Set before the work, so initialization that fails is logged once and not repeated by each
  // later call.
  initialized_ = true;
  logging_.info("UpdateService initialized. Current version: " + options_.currentVersion, kTag);
  if (!supported()) return;
  try {
    // The order matters: cleanupOldInstallers() spares the package that pending_ names, so the
    // pending state must be loaded first. Otherwise a waiting package older than the limit would
    // be deleted.
    loadPendingUpdate();
    readPreviousInstallResult();
    cleanupOldInstallers();
  } catch (const std::exception& error) {
    logging_.error(std::string("Failed to initialize UpdateService: ") + error.what(), kTag, {});
  }
}

void UpdateService::loadPendingUpdate() {
  const std::optional<base::Json> stored = preferences_.read(kPendingKey);
  if (!stored) return;
  std::string error;
  // savePendingUpdate() stores the object as JSON text inside a string; a value stored directly as
  // an object is accepted as well.
  const base::Json parsed = stored->is_string() ? base::parse_json(stored->get<std::string>()) : *stored;
  auto pending = pendingUpdateFromJson(parsed, &error);
  if (!pending) {
    logging_.error("Failed to load pending update: " + error, kTag, {});
    return;
  }
  const std::string version = toUtf8(pending.value()->updateInfo->version);
  if (!isNewerVersion(version, options_.currentVersion)) {
    logging_.info("Pending update " + version + " is not newer than current version " + options_.currentVersion +
                      ". Clearing stale state.",
                  kTag);
    // Filled just so that clearPendingUpdate() knows which package to delete. It is the usual path
    // after a successful update, when the running version has caught up with the pending one.
    pending_ = pending;
    clearPendingUpdate();
    return;
  }
  if (!fileExists(toUtf8(pending.value()->installerPath))) {
    logging_.warning("Pending installer not found, clearing state", kTag, {});
    // The package is gone but its entry in the preferences is not; clearing removes the entry so
    // that the next start does not come across it again.
    pending_ = pending;
    clearPendingUpdate();
    return;
  }
  pending_ = pending;
  logging_.info("Loaded pending update: " + version, kTag);
}

// Reports how the last installation ended. Every result file found is deleted afterwards, so one
// failure is reported by one start.
void UpdateService::readPreviousInstallResult() {
  std::error_code error;
  std::vector<std::filesystem::directory_entry> results;
  // With the error code overload a missing folder gives an empty range instead of an exception,
  // and the method returns below.
  for (const auto& entry : std::filesystem::directory_iterator(options_.updatesFolder, error)) {
    if (entry.is_regular_file(error) && isResultFileName(entry.path().filename().string())) {
      results.push_back(entry);
    }
  }
  if (results.empty()) return;
  // Newest first by write time; the others are not read, just removed with it at the end.
  std::sort(results.begin(), results.end(), [](const auto& a, const auto& b) {
    std::error_code ignored;
    return a.last_write_time(ignored) > b.last_write_time(ignored);
  });
  const auto text = up::posix::ReadSmallFile(results.front().path().string(), 4096);
  if (!text) {
    logging_.warning("Could not read the previous installer result.", kTag, {});
  } else {
    const InstallerResult result = parseInstallerResult(*text);
    if (result.status == "failed") {
      // The detail is cut to 80 characters because it is kept as the failure code and also written
      // into the log line. A failure without detail gets a general code.
      std::string code = result.detail.empty() ? std::string("installer_failed") : result.detail.substr(0, 80);
      last_install_failure_ = code;
      LogDetails details = withCode("update_install_failed");
      details.data = {{"leftover_processes_stopped", result.stoppedSummary}};
      logging_.warning(
          "The previous update installation failed; the verified installer remains available to retry. category=" +
              code,
          kTag, std::move(details));
    } else if (result.status == "success") {
      logging_.info("The previous update installed " + result.detail +
                        "; leftover install-dir processes stopped: " + result.stoppedSummary,
                    kTag);
    }
  }
  // Runs for unreadable and unrecognized results too, so a damaged file cannot come up again at
  // each start.
  for (const auto& entry : results) std::filesystem::remove(entry.path(), error);
}

void UpdateService::cleanupOldInstallers() {
  std::error_code error;
  const auto now = std::filesystem::file_time_type::clock::now();
  // Empty when nothing is pending; the test in the loop then spares no file by name.
  const std::string keep = pending_ ? toUtf8(pending_.value()->installerPath) : std::string();
  std::filesystem::directory_iterator entries(options_.updatesFolder, error);
  // No folder yet: nothing was ever downloaded.
  if (error == std::errc::no_such_file_or_directory) return;
  if (error) {
    logging_.error("Failed to cleanup old installers: " + error.message(), kTag, {});
    return;
  }
  // An error about one file leaves that file alone.
  for (const auto& entry : entries) {
    std::error_code fileError;
    const std::string path = entry.path().string();
    if (!entry.is_regular_file(fileError) || !isPackageFileName(entry.path().filename().string())) continue;
    // The signature lies beside its package and is needed to verify it again, so the two are
    // spared together.
    if (!keep.empty() && (path == keep || path == keep + ".sig")) continue;
    const auto age = now - entry.last_write_time(fileError);
    // Whole days by integer division: 191 hours give 7 and the file stays, 192 hours give 8 and it
    // goes. A write time that cannot be read leaves the file alone as well.
    if (fileError || std::chrono::duration_cast<std::chrono::hours>(age).count() / 24 < 8) continue;
    if (std::filesystem::remove(entry.path(), fileError)) logging_.info("Cleaned up old installer: " + path, kTag);
  }
}

// Doubt counts as not newer: a version that cannot be read makes this false, and so does an equal
// one. Callers rely on this to avoid installing an older version.
bool UpdateService::isNewerVersion(std::string_view candidate, std::string_view current) {
  const std::string cleanNew = versionNumericPrefix(candidate);
  const std::string cleanCurrent = versionNumericPrefix(current);
  if (cleanNew.empty() || cleanCurrent.empty()) {
    logging_.warning("Invalid version format - cleanNew=\"" + cleanNew + "\", cleanCurrent=\"" + cleanCurrent +
                         "\". Rejecting update to prevent potential downgrade.",
                     kTag, {});
    return false;
  }
  logging_.debug("Comparing versions: New=\"" + std::string(candidate) + "\"->\"" + cleanNew + "\", Current=\"" +
                     std::string(current) + "\"->\"" + cleanCurrent + "\"",
                 kTag);
  const auto parts = [](const std::string& text, std::vector<long long>& out) {
    std::size_t start = 0;
    while (true) {
      const auto dot = text.find('.', start);
      const std::string part = text.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
      // Any 18 digits fit in a long long, so stoll below cannot overflow. An empty part refuses
      // texts such as "1..2" and "1.2.".
      if (part.empty() || part.size() > 18) return false;
      out.push_back(std::stoll(part));
      if (dot == std::string::npos) return true;
      start = dot + 1;
    }
  };
  std::vector<long long> a;
  std::vector<long long> b;
  if (!parts(cleanNew, a) || !parts(cleanCurrent, b)) {
    logging_.warning("Failed to parse versions: current=\"" + std::string(current) + "\", new=\"" +
                         std::string(candidate) +
                         "\". Rejecting update to prevent potential downgrade. Error: empty or overlong part",
                     kTag, {});
    return false;
  }
  a.resize(std::max<std::size_t>(a.size(), 3), 0);
  b.resize(std::max<std::size_t>(b.size(), 3), 0);
  for (int i = 0; i < 3; ++i) {
    if (a[i] != b[i]) return a[i] > b[i];
  }
  return false;
}

// Checks again at each call, because the file may have vanished since it was loaded or downloaded.
// A stale entry is cleared on the way, so calling this can change the stored state.
std::optional<PendingUpdate> UpdateService::validPendingUpdate() {
  if (!supported() || !pending_) return std::nullopt;
  const std::string version = toUtf8(pending_.value()->updateInfo->version);
  if (!isNewerVersion(version, options_.currentVersion)) {
    logging_.info("Pending update " + version + " is no longer newer. Clearing.", kTag);
    clearPendingUpdate();
    return std::nullopt;
  }
  if (!fileExists(toUtf8(pending_.value()->installerPath))) {
    clearPendingUpdate();
    return std::nullopt;
  }
  return pending_;
}

void UpdateService::deletePackage(const std::string& path) {
  std::error_code error;
  // The signature goes first and its errors are ignored, since it is of no use without its
  // package. A package that does not exist makes remove() false without an error, and nothing is
  // logged.
  std::filesystem::remove(path + ".sig", error);
  if (std::filesystem::remove(path, error)) {
    logging_.info("Deleted pending installer: " + path, kTag);
  } else if (error) {
    logging_.warning("Could not delete pending installer; clearing its state anyway.", kTag, {});
  }
}

void UpdateService::clearPendingUpdate() {
  try {
    // A copy, because pending_ is reset further down. When memory holds nothing, the stored state
    // is consulted, so its package is deleted too and not just its entry.
    std::optional<PendingUpdate> pending = pending_;
    if (!pending) {
      if (const auto stored = preferences_.read(kPendingKey)) {
        std::string error;
        const base::Json parsed = stored->is_string() ? base::parse_json(stored->get<std::string>()) : *stored;
        pending = pendingUpdateFromJson(parsed, &error);
        if (!pending) logging_.warning("Discarding invalid pending update state: " + error, kTag, {});
      }
    }
    // Only a package of the private folder is ever deleted by its stored name.
    if (pending) {
      const std::filesystem::path path(toUtf8(pending.value()->installerPath));
      // The parent has to equal the folder literally, so a stored path in a subfolder or one that
      // goes through ".." leaves its file untouched.
      if (path.parent_path() == options_.updatesFolder && fileExists(path.string())) deletePackage(path.string());
    }
    // Runs whether or not the file could be deleted; deletePackage() logs such a problem instead
    // of throwing.
    pending_.reset();
    preferences_.remove(kPendingKey);
    logging_.info("Cleared pending update state", kTag);
  } catch (const std::exception& error) {
    logging_.error(std::string("Failed to clear pending update: ") + error.what(), kTag, {});
  }
}

void UpdateService::savePendingUpdate() {
  if (!pending_) return;
  try {
    // A failed write is logged and pending_ stays set, so the update remains usable in this run
    // but is unknown to the next.
    preferences_.write(kPendingKey, base::Json(toJson(*pending_).dump()));
    logging_.info("Saved pending update state", kTag);
  } catch (const std::exception& error) {
    logging_.error(std::string("Failed to save pending update: ") + error.what(), kTag, {});
  }
}

void UpdateService::logProgress(Flight& flight, std::int64_t received, std::int64_t total) {
  // Without a known total there is no percentage to give.
  if (total <= 0) return;
  const int percent = installerProgressPercent(received, total);
  if (progressLineDue(received, total, flight.lastPercent)) {
    std::string line = "Download progress: ";
    line += std::to_string(percent);
    line += "% (";
    line += std::to_string(received);
    line += '/';
    line += std::to_string(total);
    line += " bytes)";
    logging_.debug(line, kTag);
  }
  // Updated at every report, also when no line was due, because progressLineDue() compares with
  // the previous report and not with the last logged one.
  flight.lastPercent = percent;
}

namespace {

[[noreturn]] void failLocally(const char* what) {
  // errno may be 0 when the failure was not a system call's, and a system_error with code 0 would
  // describe a success, so EIO stands in.
  throw std::system_error(errno != 0 ? errno : EIO, std::generic_category(), what);
}

// A new file of ours only: nothing already at the path is opened.
up::posix::UniqueFd createExclusive(const std::filesystem::path& path) {
  // O_EXCL makes the open fail when the name is taken, so a leftover part file has to be removed
  // first. Mode 0600 leaves the file to its owner.
  return up::posix::UniqueFd(::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
}

// What the worker found of a transferred package: why its signature was
// refused, or what failed on the disk (both empty: it took its name).
struct Settled {
  // At most one of the two is set. A refusal ends the download at once, while a local failure
  // counts as a failed attempt and may be followed by another.
  std::string refusal;
  std::string localFailure;
};

}  // namespace

// Runs the attempts of one flight. Package and signature arrive under ".part" names and get their
// final names after digest and signature have passed, so an unchecked transfer is not found under
// the final name. Arguments are taken by value because the coroutine is suspended many times.
QCoro::Task<UpdateDownloadResult> UpdateService::transfer(std::shared_ptr<Flight> flight, std::string url,
                                                          std::string digest, std::string version,
                                                          std::string fileName) {
  using Kind = UpdateDownloadResult::Kind;
  const std::filesystem::path target = options_.updatesFolder / fileName;
  const std::filesystem::path part = options_.updatesFolder / (fileName + ".part");
  const std::filesystem::path signature = options_.updatesFolder / (fileName + ".sig");
  const std::filesystem::path signaturePart = options_.updatesFolder / (fileName + ".sig.part");
  const auto removeParts = [&] {
    for (const auto& path : {part, signaturePart}) {
      std::error_code ignored;
      std::filesystem::remove(path, ignored);
    }
  };
  std::exception_ptr last;
  for (int attempt = 1; attempt <= kDownloadAttempts; ++attempt) {
    const std::string n = std::to_string(attempt);
    logging_.info("Downloading update (attempt " + n + "/" + std::to_string(kDownloadAttempts) + "): " + url, kTag);
    // Each attempt starts again from the first byte, so the percentage of the one before must not
    // hold back its progress lines.
    flight->lastPercent = -1;
    // createExclusive() refuses a name that exists, so without this a leftover from an earlier run
    // would fail the attempt.
    removeParts();
    try {
      up::posix::UniqueFd fd = createExclusive(part);
      if (!fd.valid()) failLocally("the part file cannot be made");
      // Receives the pieces in order and works out the digest along the way. It uses fd without
      // owning it, so fd is declared before it and closed after it.
      PackagePieceSink sink(fd.get());
      HttpDownload request{
          .path = url,
          .sendTimeout = options_.sendTimeout,
          .receiveTimeout = options_.receiveTimeout,
          .cancel = flight->cancel->flag(),
          .onData = [&sink](std::string_view piece) { return sink.add(piece); },
          .onProgress =
              [this, flight](std::int64_t received, std::int64_t total) {
                // Iterates over a copy, because download() can add a listener to the flight while
                // this one runs, and growing the vector would invalidate the loop.
                const auto listeners = flight->listeners;
                for (const auto& listener : listeners) listener(received, total);
                logProgress(*flight, received, total);
              }};
      QCoro::Task<HttpResponse> body = downloads_.download(std::move(request));
      co_await body;
      // This request does not get the cancel flag, so a cancel in the meantime is noticed by the
      // check after the await.
      QCoro::Task<HttpResponse> detached = downloads_.send(
          {.method = "GET", .path = up::SignatureUrl(url), .headers = {}, .body = {}, .networkTimingStart = {}});
      const HttpResponse signed_ = co_await detached;
      // Cancelled while the signature came: the transfer's own end.
      if (flight->cancel->cancelled()) {
        // Thrown as the error a cancelled body transfer gives, so that one handler below turns
        // both into the cancelled result.
        throw HttpError({.method = "GET", .path = url, .status = {}, .body = {},
                         .type = TransportErrorType::cancelled, .message = "the request was cancelled"});
      }
      const std::string actual = sink.finishDigest();
      // The expected digest has already been normalized and checked by download(), so a plain
      // comparison is enough. A mismatch returns at once and is not tried again.
      if (actual != digest) {
        logging_.error("Installer hash mismatch! Expected: " + digest + ", Got: " + actual, kTag,
                       withCode("update_sha256_mismatch",
                                {{"operation", "app_update"}, {"stage", "verify"}, {"reason", "sha256_mismatch"}}));
        removeParts();
        co_return UpdateDownloadResult{Kind::rejected, "sha256_mismatch"};
      }
      // The worker owns a copy of the descriptor: the check maps the whole
      // package, and it may outlive this frame.
      auto owned = std::make_shared<up::posix::UniqueFd>(::dup(fd.get()));
      std::function<Settled()> settle = [owned, sig = signed_.body, digest, version, part, target, signature,
                                         signaturePart]() -> Settled {
        if (std::optional<std::string> refused = verifyPackageAt(owned->get(), sig, digest, version)) {
          return {*refused, {}};
        }
        up::posix::UniqueFd sigFd = createExclusive(signaturePart);
        const bool written =
            sigFd.valid() && ::write(sigFd.get(), sig.data(), sig.size()) == static_cast<ssize_t>(sig.size());
        // Both files are forced to disk before they are renamed; otherwise a crash could leave the
        // final name on incomplete contents.
        if (!written || ::fsync(owned->get()) != 0 || ::fsync(sigFd.get()) != 0) {
          return {{}, "the package could not be written"};
        }
        std::error_code renamed;
        // The signature takes its name first, so a package under its final name has its signature
        // beside it. If the second rename fails, the signature is removed again and neither name
        // is left behind.
        std::filesystem::rename(signaturePart, signature, renamed);
        if (!renamed) std::filesystem::rename(part, target, renamed);
        if (renamed) {
          std::error_code ignored;
          std::filesystem::remove(signature, ignored);
          return {{}, "the package could not take its name"};
        }
        return {};
      };
      auto checked = runOnWorker(std::move(settle), end_);
      const std::optional<Settled> settled = co_await checked;
      // Without a result from the worker the package counts as unchecked. The exception goes to
      // the general handler below, which removes the parts and counts a failed attempt.
      if (!settled) failLocally("the package check did not end");
      if (!settled->refusal.empty()) {
        logging_.error("Installer signature check failed.", kTag,
                       withCode("update_signature_invalid",
                                {{"operation", "app_update"}, {"stage", "verify"}, {"reason", "signature_invalid"}}));
        // A refused signature ends the download like a wrong digest does: the parts go and no
        // further attempt is made.
        removeParts();
        co_return UpdateDownloadResult{Kind::rejected, "signature_invalid"};
      }
      if (!settled->localFailure.empty()) failLocally(settled->localFailure.c_str());
      logging_.info("Update downloaded and verified: " + target.string(), kTag);
      co_return UpdateDownloadResult{Kind::downloaded, target.string()};
    } catch (const HttpError& error) {
      removeParts();
      if (error.info().type == TransportErrorType::cancelled) {
        logging_.info("Download cancelled by user", kTag);
        co_return UpdateDownloadResult{Kind::cancelled, flight->cancel->reason()};
      }
      logging_.error("Download attempt " + n + " failed. category=" + transportErrorName(error.info().type), kTag, {});
      last = std::current_exception();
      if (attempt < kDownloadAttempts) {
        // The wait grows with the attempt number. With a unit of 1500 ms the first line says
        // "1500ms..." and the second "3s...", since whole seconds are shown as seconds.
        const auto ms = (options_.retryUnit * attempt).count();
        logging_.info(
            "Retrying in " + (ms % 1000 == 0 ? std::to_string(ms / 1000) + "s..." : std::to_string(ms) + "ms..."),
            kTag);
      }
    } catch (const WorldEnded&) {
      // The end of the process is not a failed attempt: the parts are removed and the exception
      // goes on to download(), which finishes the flight.
      removeParts();
      throw;
    } catch (...) {
      // Local problems such as a full disk arrive here and are tried again just like network
      // errors.
      removeParts();
      logging_.error("Error downloading update (attempt " + n + "). category=" +
                         base::failure_type(std::current_exception()),
                     kTag, {});
      last = std::current_exception();
    }
    // The wait between two attempts; WorldEnded when the process ends first.
    if (attempt < kDownloadAttempts) {
      // The wait stands after the handlers because C++ does not allow co_await inside a catch
      // block. No wait follows the last attempt.
      QtWaits waits(end_);
      QCoro::Task<> waiting = waits.wait(options_.retryUnit * attempt);
      co_await waiting;
    }
  }
  // last holds the exception of the latest failed attempt, so the reason describes that one and
  // not the first.
  const std::string reason = last ? downloadFailureCode(last) : std::string("download failed without an error");
  logging_.error("All 3 download attempts failed. reason=" + reason, kTag, {});
  co_return UpdateDownloadResult{Kind::failed, reason};
}

// Goes from cheap to costly: join a running flight, vet address and digest, reuse a package
// already on disk, and start a transfer last. Rejections come back as results with a short reason
// code, not as exceptions.
QCoro::Task<UpdateDownloadResult> UpdateService::download(UpdateInfo info, std::shared_ptr<DownloadCancel> cancel,
                                                          DownloadProgressListener progress) {
  using Kind = UpdateDownloadResult::Kind;
  ensureInitialized();
  if (!supported()) co_return UpdateDownloadResult{Kind::rejected, "unsupported_platform"};
  const std::string url = toUtf8(info->downloadUrl);
  const std::string key = toUtf8(info->version) + ":" + toUtf8(info->sha256) + ":" + url;
  // Single flight: the same key shares the running download; another key
  // waits for it to end.
  while (flight_ && !flight_->done) {
    // This copy keeps the flight alive after flight_ has been reset, so the result can still be
    // read once the wait is over.
    std::shared_ptr<Flight> running = flight_;
    if (running->key == key && progress) running->listeners.push_back(progress);
    EndableWait wait(end_);
    running->waiters.push_back(wait.finisher());
    EndableWait::Awaiter until = wait.awaiter();
    // A caller with another key goes round the loop again after waking, because a different waiter
    // may have started a flight of its own by then.
    co_await until;
    // A copy: every waiter of the flight reads the same result.
    if (running->key == key) co_return UpdateDownloadResult(running->result);
  }
  if (url.empty()) {
    logging_.error("Invalid download URL in UpdateInfo", kTag, {});
    co_return UpdateDownloadResult{Kind::rejected, "url_invalid"};
  }
  const QUrl parsed(QString::fromStdString(url));
  // An address with an empty path or just "/" names no file to fetch, so it is refused together
  // with malformed and relative ones.
  if (!parsed.isValid() || parsed.isRelative() || parsed.path().isEmpty() || parsed.path() == "/") {
    logging_.error("Invalid update download URL format.", kTag, {});
    co_return UpdateDownloadResult{Kind::rejected, "url_invalid"};
  }
  // Asked before anything touches the network or the disk, so an address outside the permitted
  // storage causes no request.
  if (!isAllowedUpdateUrl(url, options_.storage)) {
    logging_.error("Refusing update download from a non-allowlisted origin.", kTag,
                   withCode("update_download_rejected_url",
                            {{"operation", "app_update"}, {"stage", "download"}, {"reason", "url_not_allowlisted"}}));
    co_return UpdateDownloadResult{Kind::rejected, "url_not_allowlisted"};
  }
  // transfer() compares this with the digest it computes, so it has to be 64 lower-case hex digits
  // by then; anything else is refused before the download.
  const std::string digest = normalizedDigest(toUtf8(info->sha256));
  if (!isLowerHex64(digest)) {
    logging_.error("Refusing update install: no valid registered sha256 was provided.", kTag,
                   withCode("update_sha256_missing"));
    co_return UpdateDownloadResult{Kind::rejected, "sha256_missing"};
  }
  try {
    // The folder must exist before the part file is created in it, and a failure here ends the
    // call without using up attempts.
    platform::files::make_private_folder(options_.updatesFolder);
  } catch (const std::exception& error) {
    logging_.error(std::string("The private update folder cannot be made: ") + error.what(), kTag, {});
    co_return UpdateDownloadResult{Kind::failed, "download_failed"};
  }
  const std::string fileName = buildInstallerFileName(info);
  const std::string target = (options_.updatesFolder / fileName).string();
  const std::string version = toUtf8(info->version);
  // A package from an earlier run is not accepted by name: digest and signature are checked again.
  // When the check refuses it or gives no result, package and signature are deleted and the
  // download starts afresh.
  if (fileExists(target)) {
    std::function<std::string()> check = [target, digest, version] {
      return verifyDownloadedPackage(target, digest, version);
    };
    auto awaited = runOnWorker(std::move(check), end_);
    const std::optional<std::string> verified = co_await awaited;
    if (verified && verified->empty()) {
      logging_.info("Reusing verified downloaded update: " + target, kTag);
      co_return UpdateDownloadResult{Kind::downloaded, target};
    }
    for (const std::string& stale : {target, target + ".sig"}) {
      std::error_code error;
      std::filesystem::remove(stale, error);
      if (error) logging_.debug("Could not delete temporary update file: " + stale, kTag);
    }
  }
  auto flight = std::make_shared<Flight>();
  flight->key = key;
  // A caller without a cancel object gets a new one, so transfer() and the destructor have
  // something to work with.
  flight->cancel = cancel ? cancel : std::make_shared<DownloadCancel>();
  if (progress) flight->listeners.push_back(progress);
  flight_ = flight;
  // The result that stands when the process ends in the middle of the transfer.
  UpdateDownloadResult result{Kind::failed, "download_failed"};
  try {
    QCoro::Task<UpdateDownloadResult> attempts = transfer(flight, url, digest, version, fileName);
    result = co_await attempts;
  } catch (const WorldEnded&) {
    // The process ends: the download and the callers sharing it end as failed.
  }
  // State and result are stored and flight_ is released before anyone is woken, because a woken
  // caller reads the result or tests flight_ again.
  flight->done = true;
  flight->result = result;
  if (flight_ == flight) flight_.reset();
  // A copy, since waking a caller can run other code before the loop goes on.
  const auto waiters = flight->waiters;
  for (const auto& waiter : waiters) waiter();
  co_return result;
}

// Downloads and also records the package as the pending update. Exceptions from download() are
// logged and become a failed result, so a background caller need not catch them.
QCoro::Task<UpdateDownloadResult> UpdateService::downloadSilently(UpdateInfo info,
                                                                  std::shared_ptr<DownloadCancel> cancel,
                                                                  DownloadProgressListener progress) {
  ensureInitialized();
  logging_.info("Starting silent background download: " + toUtf8(info->version), kTag);
  // Matches by version and digest but not by address, so the same package offered from another
  // place is not fetched twice. Both digests are normalized first, so a difference in notation
  // does not count.
  if (const auto pending = validPendingUpdate();
      pending && pending.value()->updateInfo->version == info->version &&
      normalizedDigest(toUtf8(pending.value()->updateInfo->sha256)) == normalizedDigest(toUtf8(info->sha256))) {
    logging_.info("Verified pending update already exists: " + toUtf8(info->version), kTag);
    co_return UpdateDownloadResult{UpdateDownloadResult::Kind::downloaded, toUtf8(pending.value()->installerPath)};
  }
  UpdateDownloadResult result{UpdateDownloadResult::Kind::failed, "download_failed"};
  try {
    QCoro::Task<UpdateDownloadResult> running = download(info, std::move(cancel), std::move(progress));
    result = co_await running;
  } catch (...) {
    logging_.error("Silent download failed. category=" + base::failure_type(std::current_exception()), kTag, {});
    co_return result;
  }
  if (result.kind == UpdateDownloadResult::Kind::downloaded) {
    // Set for a finished download alone; one that failed or was cancelled leaves an earlier
    // pending update as it was.
    pending_ = PendingUpdate({.updateInfo = info, .installerPath = toText(result.value), .downloadedAt = clock_.now()});
    savePendingUpdate();
    logging_.info("Silent download completed: " + toUtf8(info->version), kTag);
  }
  co_return result;
}

// Returns true once the new version is installed and the launcher has been started, which is the
// caller's sign to quit. A failure before that returns false and, if the lock had been taken,
// releases it.
QCoro::Task<bool> UpdateService::installUpdate(std::string installerPath, std::string version) {
  ensureInitialized();
  if (!supported()) co_return false;
  // Refused before the lock is taken. The text also becomes part of the log file's name below, so
  // it has to be a version first.
  const auto target = up::ParseVersionUtf8(version);
  if (!target) co_return false;
  auto lock = platform::UpdateInProgressLock::Acquire(options_.programPath, options_.runtimeFolder);
  if (!lock) {
    logging_.warning("An update is already in progress. Skipping a second trampoline.", kTag,
                     withCode("update_install_failed"));
    co_return false;
  }
  // Moved into a member so that the lock outlives this coroutine: after a success it stays held
  // while the program shuts down.
  update_lock_ = std::make_unique<platform::UpdateInProgressLock>(std::move(*lock));
  logging_.info("Installing update from: " + installerPath, kTag);
  std::error_code sizeError;
  const std::uintmax_t bytes = std::filesystem::file_size(installerPath, sizeError);
  if (sizeError) {
    logging_.error("Installer file not found: " + installerPath, kTag, {});
    update_lock_.reset();
    co_return false;
  }
  logging_.info("Installer file verified: " + std::to_string(bytes / 1024) + " KB at path: " + installerPath, kTag);
  const InstallLayout& layout = *options_.layout;
  const std::string running = options_.currentVersion;
  const std::string setup = layout.setupProgram();
  const std::string root = layout.root();
  const std::string logPath = (options_.updatesFolder / ("install-" + version + ".log")).string();
  // The expected digest is known when the path is that of the pending update; an installer from
  // elsewhere has none to pass on.
  const std::string digest = pending_ && toUtf8(pending_.value()->installerPath) == installerPath
                                 ? normalizedDigest(toUtf8(pending_.value()->updateInfo->sha256))
                                 : std::string();
  // The folder setup writes the new version into. The running version's
  // own folder is never one: its programs are this one and its engine.
  const std::string targetFolder = layout.versionFolder(up::FormatVersion(*target));
  // Without this test a reinstallation of the running version would stop this very program.
  const bool checkLeftovers = targetFolder != layout.versionFolder(layout.runningVersion());
  struct Installed {
    std::string result;
    std::vector<std::string> lines;
  };
  // Verified again over the file that is handed on: a package swapped in
  // since the download is never installed.
  std::function<Installed()> work = [installerPath, digest, target = *target, setup, root, logPath, running,
                                     targetFolder, checkLeftovers] {
    Installed out;
    // Remains in the result when the target folder belongs to the running version and no process
    // was looked for.
    std::string stopped = "not_checked";
    // Builds the line that parseInstallerResult() reads back, for example
    // "success|2.3.0|stopped=none". Both sides depend on this order of fields.
    const auto finish = [&](const std::string& outcome) {
      out.result = outcome + "|stopped=" + stopped;
      return out;
    };
    // Has to come before setup, which is about to write into the folder those programs run from.
    if (checkLeftovers) stopped = stopLeftoverInstallProcesses(targetFolder, out.lines);
    up::posix::PosixPackageVerifier verifier(up::PackageKind::Msi, up::BuiltInstallationSettings());
    const up::VerifyResult verified = verifier.Verify(up::StagingRequest{target, "", digest, installerPath});
    if (!verified.verified) return finish("failed|" + verified.failure_code);
    // Setup is given the package the verifier checked, not the path, which could point to
    // something else by now.
    auto package = verifier.TakeVerified();
    // Setup is told the running version as well; when that cannot be parsed, the target version is
    // passed in its place.
    const auto keep = up::ParseVersionUtf8(running);
    std::string detail;
    auto started = up::posix::StartSetup(setup, *package, root, keep.value_or(target), logPath, false, &detail);
    if (!started) return finish("failed|setup_not_started " + detail);
    // Success needs three things in turn: setup ends in time, its exit code is 0, and the new
    // version is found in the install root. An exit code of 0 alone does not count.
    const auto exit = up::posix::WaitForSetup(*started, up::posix::kSetupWaitMs);
    if (exit.kind != up::posix::SetupWait::Kind::exited) return finish("failed|setup_timeout");
    if (exit.code != 0) return finish("failed|installer_exit_" + std::to_string(exit.code));
    if (!up::posix::InstallLanded(root, target)) return finish("failed|install_did_not_land");
    return finish("success|" + up::FormatVersion(target));
  };
  auto awaited = runOnWorker(std::move(work), end_);
  const std::optional<Installed> outcome = co_await awaited;
  if (outcome) {
    // The worker gathered its lines in the result, so they are logged here, after the work is over
    // and in their original order.
    for (const std::string& line : outcome->lines) logging_.info(line, kTag);
  }
  // No outcome means the wait ended before the worker delivered one; it is recorded as a failure
  // so that the next start can tell.
  const std::string result = outcome ? outcome->result : std::string("failed|install_interrupted");
  // The clock gives microseconds and the name carries milliseconds: 5000123 becomes
  // "ovelin_update_5000_result.txt". Digits alone between head and tail are what
  // isResultFileName() accepts.
  const std::string resultPath =
      (options_.updatesFolder / ("ovelin_update_" + std::to_string(clock_.now().microsecondsSinceEpoch() / 1000) +
                                 "_result.txt"))
          .string();
  {
    // Written for success and failure alike and read by readPreviousInstallResult() at a later
    // start. If the file cannot be made, the outcome of this call stays the same.
    const int fd = ::open(resultPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0) {
      const std::string line = result + "\n";
      [[maybe_unused]] const ssize_t written = ::write(fd, line.data(), line.size());
      ::close(fd);
    }
  }
  if (!result.starts_with("success|")) {
    logging_.error("Error installing update: " + parseInstallerResult(result).detail, kTag,
                   withCode("update_install_failed"));
    // Another start of the program must not be kept out for the rest of
    // this run by an install that did not happen.
    update_lock_.reset();
    co_return false;
  }
  // Installed: the package has done its work, and the new version takes
  // no pending update from this one.
  clearPendingUpdate();
  // Started detached so that it survives this process; the process id tells it whose end to wait
  // for before starting the new version.
  const bool launched = starter_.startDetached(layout.launcherPath(),
                                               {"--relaunch-after", std::to_string(options_.processId)});
  // The new version is already in place here, so false means no restart rather than no
  // installation. The lock is released because this program keeps running.
  if (!launched) {
    logging_.error("The launcher could not be started; the new version starts with the next start.", kTag,
                   withCode("update_install_failed"));
    update_lock_.reset();
    co_return false;
  }
  logging_.info("Update installed; the launcher waits for PID " + std::to_string(options_.processId) +
                    ". App should now exit gracefully.",
                kTag);
  co_return true;
}

// pending is a copy, and installUpdate() takes its arguments by value, so both remain valid when a
// successful installation clears pending_.
QCoro::Task<bool> UpdateService::installPendingUpdate() {
  const auto pending = validPendingUpdate();
  if (!pending) co_return false;
  logging_.info("Installing pending update: " + toUtf8(pending.value()->updateInfo->version), kTag);
  QCoro::Task<bool> running =
      installUpdate(toUtf8(pending.value()->installerPath), toUtf8(pending.value()->updateInfo->version));
  const bool installed = co_await running;
  co_return installed;
}

}  // namespace app
