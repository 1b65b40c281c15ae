#pragma once
// The in-app download of an update package: the address allow-list, the
// file name, the failure codes and progress texts, and what each piece of
// the transfer goes through. A package is a .tar.gz of one version
// folder with its detached Ed25519 signature at the same address plus
// ".sig" (before any query). Both go to the user's private update folder
// ($XDG_CACHE_HOME/Ovelin/updates, 0700), the package first as
// "<name>.part", opened O_EXCL | O_NOFOLLOW so that nothing planted there
// beforehand is written through; it takes its name only once its SHA-256
// and its signature have been checked.
#include <cstdint>
#include <exception>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app/core/http/http_error.h"
#include "app/store/records/update_records.h"

namespace app {

// Where update packages are downloaded to; the build's storage origin
// unless OVELIN_BACKEND_BASE_URL names a loopback origin.
struct UpdateStorage {
  // "https://host/" (or the loopback "http://127.0.0.1:PORT/").
  std::string base;
  std::string bucket;
};
UpdateStorage buildUpdateStorage();

// https (or the storage's own loopback http origin), the storage's host and
// port, at least one path segment, the first one the bucket.
bool isAllowedUpdateUrl(std::string_view url, const UpdateStorage& storage);

// The URL's last path segment without ".tar.gz" (or its last extension), every character a
// file name may not hold (controls, NUL, / \ : * ? " < > |) made "_", "-",
// the digest's first 12 characters (lower case, zero-padded) and ".tar.gz";
// "OvelinDareduzivUpdate" when the segment gives nothing.
std::string buildInstallerFileName(const UpdateInfo& info);

// A digest as compared: blanks trimmed, lower case.
std::string normalizedDigest(std::string_view text);
// A SHA-256 digest as `normalizedDigest` gives it: 64 lower-case hex digits.
bool isLowerHex64(std::string_view text);

// $XDG_CACHE_HOME/Ovelin/updates.
std::filesystem::path privateUpdatesFolder();

// 0 when total < 1, else received / total in percent, halves away from zero.
int installerProgressPercent(std::int64_t received, std::int64_t total);
// A progress report gets the debug line "Download progress: ..." when its
// percent reaches a ten-percent step above the attempt's last report's
// (-1 before one), or when the whole arrived; never without a total.
bool progressLineDue(std::int64_t received, std::int64_t total, int lastPercent);
// Bytes in MiB with one decimal: "0.0", "12.3".
std::string formatMegabytes(std::int64_t bytes);

struct InstallerResult {
  std::string status;
  std::string detail;
  std::string stoppedSummary;
};
// "<status>|<detail>[|stopped=<summary>]".
InstallerResult parseInstallerResult(std::string_view text);

// The download-failure classification of what ended an attempt: an HTTP
// error by its kind ("download_timeout", "download_http_<status>",
// "download_tls_failed", "download_unreachable", "download_cancelled"),
// anything else "download_failed".
std::string downloadFailureCode(const std::exception_ptr& error);
// The kind of an HTTP error as the attempt's failure line names it
// ("receiveTimeout", "badResponse", ...).
std::string transportErrorName(TransportErrorType type);
inline constexpr int kDownloadAttempts = 3;

// What arrives of one transfer, piece by piece: digested (SHA-256) and
// written to `fd`.
class PackagePieceSink {
 public:
  explicit PackagePieceSink(int fd);
  ~PackagePieceSink();
  PackagePieceSink(const PackagePieceSink&) = delete;
  PackagePieceSink& operator=(const PackagePieceSink&) = delete;

  // False when the piece could not be written.
  bool add(std::string_view piece);
  // The digest of every piece taken, lower-case hex; once.
  std::string finishDigest();

 private:
  struct Digest;
  int fd_;
  std::unique_ptr<Digest> digest_;
};

// The package written to `fd` checked (mapped) against its digest, its
// detached signature under the build's key and its package.json for
// `version`; none when it holds, else the failure's code and detail.
std::optional<std::string> verifyPackageAt(int fd, const std::string& signature, const std::string& sha256,
                                           const std::string& version);

// Blocking: the package at `path` (no link followed) and its ".sig"
// checked again; the failure's code ("" when verified).
std::string verifyDownloadedPackage(const std::string& path, const std::string& sha256, const std::string& version);

}  // namespace app
