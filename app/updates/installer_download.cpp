/*
 * Holds the steps of a package download that need no network: checking the address, naming the
 * file, hashing and writing the pieces, verifying the result, and wording progress and failures.
 * During a transfer each piece goes through PackagePieceSink, whose digest is taken once at the
 * end. The package can then be verified through its open descriptor, or later by its path. Apart
 * from the sink, the functions keep no state between calls.
 */
#include "app/updates/installer_download.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <QUrl>
#include <cmath>
#include <cstdio>
#include <memory>

#include "base/ascii.h"
#include "platform/env/environment.h"
#include "platform/env/xdg_dirs.h"
#include "updater/files/updater_files.h"
#include "updater/policy/installation_settings.h"
#include "updater/verify/package_verification.h"

namespace app {
namespace {

namespace up = ovelin::updater;

// write() may take only part of the bytes, so the loop drops what was taken and goes on. An
// interrupted call is repeated; any other error, or a write of zero bytes, ends it with false.
bool writeAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

}  // namespace

struct PackagePieceSink::Digest {
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context{EVP_MD_CTX_new(), &EVP_MD_CTX_free};
};

// The descriptor is borrowed: the sink writes to it but never closes it.
PackagePieceSink::PackagePieceSink(int fd) : fd_(fd), digest_(std::make_unique<Digest>()) {
  EVP_DigestInit_ex(digest_->context.get(), EVP_sha256(), nullptr);
}

// Defined here because unique_ptr can destroy Digest only where that type is complete.
PackagePieceSink::~PackagePieceSink() = default;

// The piece is hashed before it is written. After a false result the digest may cover bytes the
// file lacks, so the transfer can't be continued with this sink.
bool PackagePieceSink::add(std::string_view piece) {
  EVP_DigestUpdate(digest_->context.get(), piece.data(), piece.size());
  return writeAll(fd_, piece);
}

std::string PackagePieceSink::finishDigest() {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  // Finalizing ends the context's use: no piece may be added and no second digest taken
  // afterwards.
  EVP_DigestFinal_ex(digest_->context.get(), digest, &length);
  return up::LowerHex(std::string_view(reinterpret_cast<const char*>(digest), length));
}

std::optional<std::string> verifyPackageAt(int fd, const std::string& signature, const std::string& sha256,
                                           const std::string& version) {
  std::string detail;
  auto mapped = up::posix::MappedFile::Map(fd, &detail);
  const auto parsed = up::ParseVersionUtf8(version);
  // A failed mapping and a version that doesn't parse share the code "package_unreadable"; the
  // detail text comes from the mapping.
  const up::VerifyResult verified =
      mapped && parsed ? up::VerifyPackageBytes(mapped->bytes(), signature, sha256, *parsed,
                                                up::BuiltInstallationSettings())
                       : up::VerifyResult{false, "package_unreadable", detail};
  if (verified.verified) return std::nullopt;
  return verified.failure_code + " " + verified.detail;
}

UpdateStorage buildUpdateStorage() {
  const up::InstallationSettings& settings = up::BuiltInstallationSettings();
  return {up::StorageBaseForRun(platform::env::get("OVELIN_BACKEND_BASE_URL"), settings.storage_base,
                                [](const std::string&) {}),
          settings.installers_bucket};
}

bool isAllowedUpdateUrl(std::string_view url, const UpdateStorage& storage) {
  // Strict mode makes QUrl reject a malformed address instead of repairing it.
  const QUrl parsed(QString::fromUtf8(url.data(), static_cast<qsizetype>(url.size())), QUrl::StrictMode);
  const QUrl base(QString::fromStdString(storage.base), QUrl::StrictMode);
  if (!parsed.isValid() || parsed.isRelative() || !base.isValid() || parsed.host().isEmpty()) return false;
  // Plain http only for the run's own loopback storage origin.
  if (parsed.scheme() != "https" && !(parsed.scheme() == "http" && base.scheme() == "http")) return false;
  if (parsed.scheme() != base.scheme() || parsed.host() != base.host() || parsed.port(-1) != base.port(-1)) {
    return false;
  }
  // Empty parts are skipped, so the leading slash doesn't make the first segment empty. With a
  // bucket "b", "/b/x.tar.gz" passes and "/x/b" doesn't.
  const QStringList segments = parsed.path().split('/', Qt::SkipEmptyParts);
  return !segments.isEmpty() && segments.front().toStdString() == storage.bucket;
}

// A last segment "App-2.0.tar.gz" with a digest starting "ABCDEF0123456789" becomes
// "App-2.0-abcdef012345.tar.gz". The digest part keeps packages with different digest beginnings
// apart even under one name.
std::string buildInstallerFileName(const UpdateInfo& info) {
  const QUrl url(QString::fromStdU32String(info->downloadUrl));
  const QStringList segments = url.path(QUrl::FullyDecoded).split('/');
  std::string segment = segments.isEmpty() ? std::string() : segments.back().toStdString();
  std::string stem = segment;
  // The double extension is tested first, as cutting at the last dot would leave "App-2.0.tar".
  if (stem.ends_with(".tar.gz")) {
    stem.resize(stem.size() - 7);
  } else if (const auto dot = stem.rfind('.'); dot != std::string::npos) {
    stem.resize(dot);
  }
  for (char& c : stem) {
    // As unsigned values, the bytes of non-ASCII UTF-8 letters lie above 0x7F and are kept; as
    // negative chars they would pass for control characters.
    const unsigned char u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7F || std::string_view("<>:\"/\\|?*").find(c) != std::string_view::npos) c = '_';
  }
  std::string digest = normalizedDigest(toUtf8(info->sha256));
  // A short digest is filled from the left: "ab12" becomes "00000000ab12". An empty one gives
  // twelve zeros.
  digest = digest.size() >= 12 ? digest.substr(0, 12) : std::string(12 - digest.size(), '0') + digest;
  // The digest text isn't checked to be hex before this, so anything but digits and small letters
  // is replaced to keep the file name valid.
  for (char& c : digest) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z'))) c = '_';
  }
  return (stem.empty() ? std::string("OvelinDareduzivUpdate") : stem) + "-" + digest + ".tar.gz";
}

std::string normalizedDigest(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return {};
  return base::ascii_lower(text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1));
}

// Capital letters are refused, so a digest must go through normalizedDigest first.
bool isLowerHex64(std::string_view text) {
  if (text.size() != 64) return false;
  for (char c : text) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

std::filesystem::path privateUpdatesFolder() {
  const auto lookup = [](std::string_view name) { return platform::env::get(name); };
  return platform::env::xdg_cache_home(lookup, platform::env::home_dir()) / "Ovelin" / "updates";
}

int installerProgressPercent(std::int64_t received, std::int64_t total) {
  if (total < 1) return 0;
  // 1 of 8 bytes is 12.5 percent and gives 13. Nothing caps the value: more received than the
  // total gives over 100.
  return static_cast<int>(std::lround(static_cast<double>(received) / static_cast<double>(total) * 100.0));
}

bool progressLineDue(std::int64_t received, std::int64_t total, int lastPercent) {
  if (total <= 0) return false;
  // Integer division compares the tens: from 19 to 20 a line is due, from 20 to 29 none. A last
  // percent of -1 divides to 0, so the first line comes at 10 percent, unless the whole arrives
  // sooner.
  return installerProgressPercent(received, total) / 10 > lastPercent / 10 || received == total;
}

std::string formatMegabytes(std::int64_t bytes) {
  char text[64];
  // Divided by 1024 twice: 1572864 bytes read "1.5".
  std::snprintf(text, sizeof text, "%.1f", static_cast<double>(bytes) / 1024.0 / 1024.0);
  return text;
}

InstallerResult parseInstallerResult(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  text = first == std::string_view::npos ? std::string_view()
                                         : text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
  std::vector<std::string> parts;
  std::size_t start = 0;
  // The loop adds a part before it tests for the end, so even empty text gives one part and
  // parts[0] below exists.
  while (true) {
    const auto bar = text.find('|', start);
    parts.emplace_back(text.substr(start, bar == std::string_view::npos ? std::string_view::npos : bar - start));
    if (bar == std::string_view::npos) break;
    start = bar + 1;
  }
  InstallerResult result{parts[0], parts.size() > 1 ? parts[1] : std::string(), "unknown"};
  // The search starts behind status and detail and takes the first match: "ok|done|x|stopped=a"
  // gives the summary "a". A bar inside a summary would cut it short.
  for (std::size_t i = 2; i < parts.size(); ++i) {
    if (parts[i].starts_with("stopped=")) {
      result.stoppedSummary = parts[i].substr(8);
      break;
    }
  }
  return result;
}

std::string transportErrorName(TransportErrorType type) {
  switch (type) {
    case TransportErrorType::connectionTimeout: return "connectionTimeout";
    case TransportErrorType::sendTimeout: return "sendTimeout";
    case TransportErrorType::receiveTimeout: return "receiveTimeout";
    case TransportErrorType::badCertificate: return "badCertificate";
    case TransportErrorType::badResponse: return "badResponse";
    case TransportErrorType::cancelled: return "cancel";
    case TransportErrorType::connectionError: return "connectionError";
    // This kind, like any value without a case, falls through to "unknown" below.
    case TransportErrorType::other: break;
  }
  return "unknown";
}

std::string downloadFailureCode(const std::exception_ptr& error) {
  try {
    // Rethrowing is the way to get the type back out of an exception_ptr. A null pointer skips
    // this and ends at "download_failed", as do other exceptions and HTTP errors of the kind
    // "other".
    if (error) std::rethrow_exception(error);
  } catch (const HttpError& failure) {
    const HttpErrorInfo& info = failure.info();
    switch (info.type) {
      case TransportErrorType::connectionTimeout:
      case TransportErrorType::sendTimeout:
      case TransportErrorType::receiveTimeout: return "download_timeout";
      case TransportErrorType::badResponse:
        return "download_http_" + (info.status ? std::to_string(*info.status) : std::string("unknown"));
      case TransportErrorType::badCertificate: return "download_tls_failed";
      case TransportErrorType::connectionError: return "download_unreachable";
      case TransportErrorType::cancelled: return "download_cancelled";
      case TransportErrorType::other: break;
    }
  } catch (...) {
  }
  return "download_failed";
}

// An empty string means success here, whereas verifyPackageAt reports it with an empty optional.
// The version is parsed first, so a bad one is reported without opening the file.
std::string verifyDownloadedPackage(const std::string& path, const std::string& sha256, const std::string& version) {
  const auto target = up::ParseVersionUtf8(version);
  if (!target) return "invalid_version";
  up::posix::PosixPackageVerifier verifier(up::PackageKind::Msi, up::BuiltInstallationSettings());
  const up::VerifyResult verified = verifier.Verify(up::StagingRequest{*target, "", sha256, path});
  return verified.verified ? std::string() : verified.failure_code;
}

}  // namespace app
