#pragma once
// The in-app download of an update package: the address allow-list, the
// file name, the failure codes and progress texts, and the transfer
// itself, which runs on a worker. A package is a .tar.gz of one version
// folder with its detached Ed25519 signature at the same address plus
// ".sig" (before any query). Both go to the user's private update folder
// ($XDG_CACHE_HOME/Ovelin/updates, 0700), the package first as
// "<name>.part", opened O_EXCL | O_NOFOLLOW so that nothing planted there
// beforehand is written through; it takes its name only once its SHA-256
// and its signature have been checked.
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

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

// What one transfer attempt ended with.
// `truncated`: the body ended before the length its reply announced.
enum class TransferFailureKind { none, timeout, http, tls, unreachable, cancelled, truncated, other };
struct TransferFailure {
  TransferFailureKind kind = TransferFailureKind::other;
  std::optional<long> status;
};
std::string downloadFailureCode(const TransferFailure& failure);

// One step of a download's attempts, told as it happens (on the worker).
struct DownloadAttemptNote {
  // started: attempt n of three begins; transferFailed: its transfer
  // failed (`category` the failure's code, "download_timeout", ...);
  // failed: something else failed it (`category` says what); retrying:
  // the next attempt follows after `wait`.
  enum class Kind { started, transferFailed, failed, retrying };
  Kind kind = Kind::started;
  int attempt = 1;
  std::string category;
  std::chrono::milliseconds wait{0};
};
inline constexpr int kDownloadAttempts = 3;

struct PackageDownload {
  std::string url;
  std::string sha256;  // 64 hexadecimal digits, lower case
  std::string version;
  std::filesystem::path folder;
  std::string fileName;
  // Bytes so far and expected (-1 without a length); called on the worker.
  std::function<void(std::int64_t, std::int64_t)> progress;
  const std::atomic<bool>* cancel = nullptr;
  // Waits before the second and the third attempt.
  std::chrono::milliseconds retryUnit{2000};
  // Each attempt's steps, on the worker; may be empty.
  std::function<void(const DownloadAttemptNote&)> note;
};

struct PackageDownloadResult {
  // "downloaded", "rejected", "failed" or "cancelled".
  std::string outcome;
  // The package's path, or the rejection's or failure's code.
  std::string value;
  // A refused package: the digest it had, or why its signature failed.
  std::string refusal;
};

// What arrives of one transfer, piece by piece: counted against a bound,
// digested (SHA-256), written to `fd` (or kept in memory when fd < 0) and
// reported to `progress`.
class PackagePieceSink {
 public:
  enum class Taken { yes, tooLarge, writeFailed };

  PackagePieceSink(int fd, std::uint64_t largest, std::function<void(std::int64_t, std::int64_t)> progress);
  ~PackagePieceSink();
  PackagePieceSink(const PackagePieceSink&) = delete;
  PackagePieceSink& operator=(const PackagePieceSink&) = delete;

  // The length the reply announced (-1 until then).
  void expect(std::int64_t total) { total_ = total; }
  Taken add(std::string_view piece);
  // Every byte announced arrived (true without an announced length).
  bool complete() const { return total_ < 0 || received_ == total_; }
  // The digest of every piece taken, lower-case hex; once.
  std::string finishDigest();
  // What was kept in memory.
  std::string& body() { return body_; }

 private:
  struct Digest;
  int fd_;
  std::uint64_t largest_;
  std::function<void(std::int64_t, std::int64_t)> progress_;
  std::unique_ptr<Digest> digest_;
  std::int64_t received_ = 0;
  std::int64_t total_ = -1;
  std::string body_;
};

// The package written to `fd` checked (mapped) against its digest, its
// detached signature under the build's key and its package.json for
// `version`; none when it holds, else the failure's code and detail.
std::optional<std::string> verifyPackageAt(int fd, const std::string& signature, const std::string& sha256,
                                           const std::string& version);

// Blocking: three attempts at the package, then its signature; the
// package's digest and signature checked against the build's key before it
// is renamed to its name. "rejected" "sha256_mismatch" or
// "signature_invalid" is final.
PackageDownloadResult downloadPackage(const PackageDownload& request);

// Blocking: the package at `path` (no link followed) and its ".sig"
// checked again; the failure's code ("" when verified).
std::string verifyDownloadedPackage(const std::string& path, const std::string& sha256, const std::string& version);

}  // namespace app
