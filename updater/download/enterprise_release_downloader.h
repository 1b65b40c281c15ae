#pragma once
// The service's PackageDownloader for an enterprise release: the manifest of
// the requested version first, then the package it names, checked against
// the manifest's digest.
#include <string>

#include "updater/download/http_downloader.h"
#include "updater/policy/installation_settings.h"

namespace ovelin::updater {

class FileHasher {
 public:
  virtual ~FileHasher() = default;
  // SHA-256 as 64 lower-case hexadecimal digits, or none.
  virtual std::optional<std::string> HashFile(const std::string& path) = 0;
  virtual bool RemoveFile(const std::string& path) = 0;
};

namespace posix {
class PosixFileHasher final : public FileHasher {
 public:
  std::optional<std::string> HashFile(const std::string& path) override;
  bool RemoveFile(const std::string& path) override;
};
}  // namespace posix

class EnterpriseReleaseDownloader final : public PackageDownloader {
 public:
  EnterpriseReleaseDownloader(AppVersion version, const InstallationSettings& settings, std::string storage_base,
                              TextFetcher& fetcher, PackageDownloader& inner, FileHasher& hasher)
      : version_(version),
        settings_(settings),
        storage_base_(std::move(storage_base)),
        fetcher_(fetcher),
        inner_(inner),
        hasher_(hasher) {}

  // `url` must be the manifest URL of the version.
  StepResult Download(const std::string& url, const std::string& path) override;

 private:
  AppVersion version_;
  const InstallationSettings& settings_;
  std::string storage_base_;
  TextFetcher& fetcher_;
  PackageDownloader& inner_;
  FileHasher& hasher_;
};

}  // namespace ovelin::updater
