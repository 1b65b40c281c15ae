/*
 * Downloads an enterprise package in two steps, the manifest first and then the package it names.
 * The URL must match the one built from the bucket and version before anything is fetched, and the
 * file's SHA-256 must match the manifest before success is returned. Each failing step returns at
 * once with its own error.
 */
#include <fcntl.h>
#include <unistd.h>

#include "updater/download/enterprise_release_downloader.h"
#include "updater/policy/package_policy.h"
#include "updater/policy/release_manifest.h"
#include "updater/verify/package_verification.h"

namespace ovelin::updater {

std::optional<std::string> posix::PosixFileHasher::HashFile(const std::string& path) {
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.valid()) return std::nullopt;
  const auto mapped = MappedFile::Map(fd.get(), nullptr);
  if (!mapped) return std::nullopt;
  return Sha256Hex(mapped->bytes());
}

// Also removes the signature file beside the package; the result speaks for the package alone, so
// a missing signature is no failure.
bool posix::PosixFileHasher::RemoveFile(const std::string& path) {
  ::unlink((path + ".sig").c_str());
  return ::unlink(path.c_str()) == 0;
}

StepResult EnterpriseReleaseDownloader::Download(const std::string& url, const std::string& path) {
  if (url != EnterpriseManifestUrl(storage_base_, settings_.enterprise_bucket, version_)) {
    return {2, "manifest_url_mismatch", {}};
  }
  const TextFetchResult fetched = fetcher_.FetchText(url, 65536);
  if (fetched.status == 1) return {1, "manifest_unreachable", fetched.error};
  if (fetched.status != 0) return {2, "manifest_fetch_failed", fetched.error};
  const ReleaseManifest manifest = ParseReleaseManifest(fetched.body, version_, settings_, storage_base_);
  if (!manifest.ok) {
    // A page in place of a manifest: something between here and the storage
    // (a captive portal, a proxy's block page) answered.
    if (manifest.error == "manifest_malformed") return {1, "manifest_blocked", "manifest_malformed"};
    return {2, manifest.error, {}};
  }
  // The URL comes from the parsed manifest, not from the caller.
  StepResult downloaded = inner_.Download(manifest.url, path);
  if (downloaded.status != 0) return downloaded;
  const auto hash = hasher_.HashFile(path);
  if (!hash) return {2, "package_unreadable", {}};
  if (*hash != manifest.sha256) {
    // Deleted so that a file with the wrong digest is not left at the package's path.
    hasher_.RemoveFile(path);
    return {2, "sha256_mismatch", {}};
  }
  return {0, {}, {}};
}

}  // namespace ovelin::updater
