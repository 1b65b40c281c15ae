#include "app/updates/installer_download.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <QUrl>
#include <cmath>
#include <cstdio>
#include <memory>
#include <thread>

#include "base/ascii.h"
#include "platform/env/environment.h"
#include "platform/env/xdg_dirs.h"
#include "updater/download/curl_transport.h"
#include "updater/download/http_downloader.h"
#include "updater/files/updater_files.h"
#include "updater/policy/installation_settings.h"
#include "updater/verify/package_verification.h"

namespace app {
namespace {

namespace up = ovelin::updater;
using up::posix::UniqueFd;


TransferFailure classify(const up::TransferError& error) {
  if (error.failure_code == "download_truncated") return {TransferFailureKind::truncated, std::nullopt};
  if (error.detail.starts_with("http_")) {
    TransferFailure failure{TransferFailureKind::http, std::nullopt};
    try {
      failure.status = std::stol(error.detail.substr(5));
    } catch (...) {
    }
    return failure;
  }
  constexpr std::string_view kCurl = "curl_easy_perform:";
  if (error.detail.starts_with(kCurl)) {
    int code = 0;
    try {
      code = std::stoi(error.detail.substr(kCurl.size()));
    } catch (...) {
    }
    if (code == 28) return {TransferFailureKind::timeout, std::nullopt};
    if (code == 42) return {TransferFailureKind::cancelled, std::nullopt};
    if (code == 35 || code == 58 || code == 59 || code == 60 || code == 77 || code == 83 || code == 90 ||
        code == 91) {
      return {TransferFailureKind::tls, std::nullopt};
    }
    if (up::IsUnreachableCurlCode(code)) return {TransferFailureKind::unreachable, std::nullopt};
  }
  return {TransferFailureKind::other, std::nullopt};
}

void removeQuietly(const std::filesystem::path& path) {
  std::error_code ignored;
  std::filesystem::remove(path, ignored);
}

// Waits `delay` unless the download is cancelled first; false when it was.
bool waitUnlessCancelled(std::chrono::milliseconds delay, const std::atomic<bool>* cancel) {
  const auto until = std::chrono::steady_clock::now() + delay;
  while (std::chrono::steady_clock::now() < until) {
    if (cancel != nullptr && cancel->load()) return false;
    std::this_thread::sleep_for(std::min<std::chrono::milliseconds>(std::chrono::milliseconds(50), delay));
  }
  return cancel == nullptr || !cancel->load();
}

// A new file of ours only: nothing already at the path is opened.
UniqueFd createExclusive(const std::filesystem::path& path) {
  return UniqueFd(::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
}

bool writeAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

struct Transfer {
  std::optional<up::TransferError> error;
  std::string digest;
  std::string body;  // the signature's bytes (a small body kept in memory)
};

// One GET into `fd` (or into memory when fd < 0, at most `largest` bytes).
Transfer get(up::HttpTransport& transport, const std::string& url, int fd, std::uint64_t largest,
             const std::function<void(std::int64_t, std::int64_t)>& progress) {
  Transfer result;
  PackagePieceSink sink(fd, largest, progress);
  result.error = transport.Get(
      url, 0,
      [&](const up::HttpResponseHead& head) -> std::optional<up::TransferError> {
        if (head.status != 200) return up::HttpStatusFailure(head.status);
        if (head.content_length) sink.expect(static_cast<std::int64_t>(*head.content_length));
        if (head.content_length && *head.content_length > largest) {
          return up::TransferError{2, "download_too_large", "too_large", false};
        }
        return std::nullopt;
      },
      [&](std::string_view chunk) -> std::optional<up::TransferError> {
        switch (sink.add(chunk)) {
          case PackagePieceSink::Taken::yes: return std::nullopt;
          case PackagePieceSink::Taken::tooLarge: return up::TransferError{2, "download_too_large", "too_large", false};
          case PackagePieceSink::Taken::writeFailed:
            return up::TransferError{2, "download_failed", "write_failed", false};
        }
        return std::nullopt;
      });
  // A reply that ends before its announced length is a cut transfer, to be
  // tried again, not a package of other bytes.
  if (!result.error && !sink.complete()) result.error = up::TransferError{2, "download_truncated", {}, true};
  result.digest = sink.finishDigest();
  result.body = std::move(sink.body());
  return result;
}

}  // namespace

struct PackagePieceSink::Digest {
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context{EVP_MD_CTX_new(), &EVP_MD_CTX_free};
};

PackagePieceSink::PackagePieceSink(int fd, std::uint64_t largest, std::function<void(std::int64_t, std::int64_t)> progress)
    : fd_(fd), largest_(largest), progress_(std::move(progress)), digest_(std::make_unique<Digest>()) {
  EVP_DigestInit_ex(digest_->context.get(), EVP_sha256(), nullptr);
}

PackagePieceSink::~PackagePieceSink() = default;

PackagePieceSink::Taken PackagePieceSink::add(std::string_view piece) {
  received_ += static_cast<std::int64_t>(piece.size());
  if (static_cast<std::uint64_t>(received_) > largest_) return Taken::tooLarge;
  EVP_DigestUpdate(digest_->context.get(), piece.data(), piece.size());
  if (fd_ >= 0) {
    if (!writeAll(fd_, piece)) return Taken::writeFailed;
  } else {
    body_.append(piece);
  }
  if (progress_) progress_(received_, total_);
  return Taken::yes;
}

std::string PackagePieceSink::finishDigest() {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_DigestFinal_ex(digest_->context.get(), digest, &length);
  return up::LowerHex(std::string_view(reinterpret_cast<const char*>(digest), length));
}

std::optional<std::string> verifyPackageAt(int fd, const std::string& signature, const std::string& sha256,
                                           const std::string& version) {
  std::string detail;
  auto mapped = up::posix::MappedFile::Map(fd, &detail);
  const auto parsed = up::ParseVersionUtf8(version);
  const up::VerifyResult verified =
      mapped && parsed ? up::VerifyPackageBytes(mapped->bytes(), signature, sha256, *parsed,
                                                up::BuiltInstallationSettings())
                       : up::VerifyResult{false, "package_unreadable", detail};
  if (verified.verified) return std::nullopt;
  return verified.failure_code + " " + verified.detail;
}

namespace {

// Packages stay below 2 GiB; the setup program refuses larger ones too.
constexpr std::uint64_t kPackageMaxBytes = 2ULL << 30;

}  // namespace

UpdateStorage buildUpdateStorage() {
  const up::InstallationSettings& settings = up::BuiltInstallationSettings();
  return {up::StorageBaseForRun(platform::env::get("OVELIN_BACKEND_BASE_URL"), settings.storage_base,
                                [](const std::string&) {}),
          settings.installers_bucket};
}

bool isAllowedUpdateUrl(std::string_view url, const UpdateStorage& storage) {
  const QUrl parsed(QString::fromUtf8(url.data(), static_cast<qsizetype>(url.size())), QUrl::StrictMode);
  const QUrl base(QString::fromStdString(storage.base), QUrl::StrictMode);
  if (!parsed.isValid() || parsed.isRelative() || !base.isValid() || parsed.host().isEmpty()) return false;
  // Plain http only for the run's own loopback storage origin.
  if (parsed.scheme() != "https" && !(parsed.scheme() == "http" && base.scheme() == "http")) return false;
  if (parsed.scheme() != base.scheme() || parsed.host() != base.host() || parsed.port(-1) != base.port(-1)) {
    return false;
  }
  const QStringList segments = parsed.path().split('/', Qt::SkipEmptyParts);
  return !segments.isEmpty() && segments.front().toStdString() == storage.bucket;
}

std::string buildInstallerFileName(const UpdateInfo& info) {
  const QUrl url(QString::fromStdU32String(info->downloadUrl));
  const QStringList segments = url.path(QUrl::FullyDecoded).split('/');
  std::string segment = segments.isEmpty() ? std::string() : segments.back().toStdString();
  std::string stem = segment;
  if (stem.ends_with(".tar.gz")) {
    stem.resize(stem.size() - 7);
  } else if (const auto dot = stem.rfind('.'); dot != std::string::npos) {
    stem.resize(dot);
  }
  for (char& c : stem) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7F || std::string_view("<>:\"/\\|?*").find(c) != std::string_view::npos) c = '_';
  }
  std::string digest = normalizedDigest(toUtf8(info->sha256));
  digest = digest.size() >= 12 ? digest.substr(0, 12) : std::string(12 - digest.size(), '0') + digest;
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
  return static_cast<int>(std::lround(static_cast<double>(received) / static_cast<double>(total) * 100.0));
}

bool progressLineDue(std::int64_t received, std::int64_t total, int lastPercent) {
  if (total <= 0) return false;
  return installerProgressPercent(received, total) / 10 > lastPercent / 10 || received == total;
}

std::string formatMegabytes(std::int64_t bytes) {
  char text[64];
  std::snprintf(text, sizeof text, "%.1f", static_cast<double>(bytes) / 1024.0 / 1024.0);
  return text;
}

InstallerResult parseInstallerResult(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  text = first == std::string_view::npos ? std::string_view()
                                         : text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (true) {
    const auto bar = text.find('|', start);
    parts.emplace_back(text.substr(start, bar == std::string_view::npos ? std::string_view::npos : bar - start));
    if (bar == std::string_view::npos) break;
    start = bar + 1;
  }
  InstallerResult result{parts[0], parts.size() > 1 ? parts[1] : std::string(), "unknown"};
  for (std::size_t i = 2; i < parts.size(); ++i) {
    if (parts[i].starts_with("stopped=")) {
      result.stoppedSummary = parts[i].substr(8);
      break;
    }
  }
  return result;
}

std::string downloadFailureCode(const TransferFailure& failure) {
  switch (failure.kind) {
    case TransferFailureKind::timeout: return "download_timeout";
    case TransferFailureKind::http:
      return "download_http_" + (failure.status ? std::to_string(*failure.status) : std::string("unknown"));
    case TransferFailureKind::tls: return "download_tls_failed";
    case TransferFailureKind::unreachable: return "download_unreachable";
    case TransferFailureKind::cancelled: return "download_cancelled";
    case TransferFailureKind::truncated: return "download_truncated";
    case TransferFailureKind::none:
    case TransferFailureKind::other: break;
  }
  return "download_failed";
}

PackageDownloadResult downloadPackage(const PackageDownload& request) {
  const std::filesystem::path target = request.folder / request.fileName;
  const std::filesystem::path part = request.folder / (request.fileName + ".part");
  const std::filesystem::path signature = request.folder / (request.fileName + ".sig");
  const std::filesystem::path signaturePart = request.folder / (request.fileName + ".sig.part");
  const auto note = [&](DownloadAttemptNote::Kind kind, int attempt, std::string category = {},
                        std::chrono::milliseconds wait = {}) {
    if (request.note) request.note({kind, attempt, std::move(category), wait});
  };
  up::posix::CurlTransport transport(request.cancel, platform::env::get("SSL_CERT_FILE"));
  std::optional<TransferFailure> last;
  // A local failure (the part file, its writing, its renaming) is tried
  // again as a transfer failure is, after the same wait but without the
  // retry line; true when the next attempt may start.
  const auto localFailure = [&](int attempt, const char* category) {
    removeQuietly(part);
    removeQuietly(signaturePart);
    note(DownloadAttemptNote::Kind::failed, attempt, category);
    last = TransferFailure{};
    if (attempt >= kDownloadAttempts) return true;
    return waitUnlessCancelled(request.retryUnit * attempt, request.cancel);
  };
  for (int attempt = 1; attempt <= kDownloadAttempts; ++attempt) {
    note(DownloadAttemptNote::Kind::started, attempt);
    removeQuietly(part);
    removeQuietly(signaturePart);
    UniqueFd fd = createExclusive(part);
    if (!fd.valid()) {
      if (!localFailure(attempt, "part_file_not_created")) return {"cancelled", "", {}};
      continue;
    }
    Transfer body = get(transport, request.url, fd.get(), kPackageMaxBytes, request.progress);
    Transfer sig;
    if (!body.error) sig = get(transport, up::SignatureUrl(request.url), -1, up::kSignatureBytes, nullptr);
    const std::optional<up::TransferError>& error = body.error ? body.error : sig.error;
    if (request.cancel != nullptr && request.cancel->load()) {
      removeQuietly(part);
      return {"cancelled", "", {}};
    }
    if (!error) {
      if (body.digest != request.sha256) {
        removeQuietly(part);
        return {"rejected", "sha256_mismatch", body.digest};
      }
      if (std::optional<std::string> refused = verifyPackageAt(fd.get(), sig.body, request.sha256, request.version)) {
        removeQuietly(part);
        return {"rejected", "signature_invalid", *refused};
      }
      UniqueFd sigFd = createExclusive(signaturePart);
      if (!sigFd.valid() || !writeAll(sigFd.get(), sig.body) || ::fsync(fd.get()) != 0 ||
          ::fsync(sigFd.get()) != 0) {
        if (!localFailure(attempt, "write_failed")) return {"cancelled", "", {}};
        continue;
      }
      std::error_code renamed;
      std::filesystem::rename(signaturePart, signature, renamed);
      if (!renamed) std::filesystem::rename(part, target, renamed);
      if (renamed) {
        removeQuietly(signature);
        if (!localFailure(attempt, "rename_failed")) return {"cancelled", "", {}};
        continue;
      }
      return {"downloaded", target.string(), {}};
    }
    removeQuietly(part);
    last = classify(*error);
    note(DownloadAttemptNote::Kind::transferFailed, attempt, downloadFailureCode(*last));
    if (attempt < kDownloadAttempts) {
      const std::chrono::milliseconds wait = request.retryUnit * attempt;
      note(DownloadAttemptNote::Kind::retrying, attempt, {}, wait);
      if (!waitUnlessCancelled(wait, request.cancel)) return {"cancelled", "", {}};
    }
  }
  return {"failed", last ? downloadFailureCode(*last) : std::string("download_failed"), {}};
}

std::string verifyDownloadedPackage(const std::string& path, const std::string& sha256, const std::string& version) {
  const auto target = up::ParseVersionUtf8(version);
  if (!target) return "invalid_version";
  up::posix::PosixPackageVerifier verifier(up::BuiltInstallationSettings());
  const up::VerifyResult verified = verifier.Verify(up::StagingRequest{*target, "", sha256, path});
  return verified.verified ? std::string() : verified.failure_code;
}

}  // namespace app
