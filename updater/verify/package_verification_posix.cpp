#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "updater/policy/installation_settings.h"
#include "updater/verify/package_verification.h"

namespace ovelin::updater::posix {

std::optional<MappedFile> MappedFile::Map(int fd, std::string* detail) {
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    if (detail != nullptr) *detail = ErrorDetail("fstat", static_cast<std::uint32_t>(errno != 0 ? errno : EINVAL));
    return std::nullopt;
  }
  const auto size = static_cast<std::size_t>(info.st_size);
  if (size == 0) return MappedFile(nullptr, 0);
  void* data = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
  if (data == MAP_FAILED) {
    if (detail != nullptr) *detail = ErrorDetail("mmap", static_cast<std::uint32_t>(errno));
    return std::nullopt;
  }
  return MappedFile(data, size);
}

MappedFile::MappedFile(MappedFile&& other) noexcept : data_(other.data_), size_(other.size_) {
  other.data_ = nullptr;
  other.size_ = 0;
}

MappedFile::~MappedFile() {
  if (data_ != nullptr) ::munmap(data_, size_);
}

VerifyResult PosixPackageVerifier::Verify(const StagingRequest& request) {
  verified_.reset();
  if (!IsSigningKeyConfigured(settings_.signing_public_key_hex)) return {false, "signer_pin_not_configured", {}};
  UniqueFd fd(::open(request.package_path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (!fd.valid()) {
    return {false, "package_unreadable", ErrorDetail("open", static_cast<std::uint32_t>(errno))};
  }
  std::string detail;
  const auto mapped = MappedFile::Map(fd.get(), &detail);
  if (!mapped) return {false, "package_unreadable", detail};
  const auto signature = ReadSmallFile(request.package_path + ".sig", kSignatureBytes);
  VerifyResult result = VerifyPackageBytes(mapped->bytes(), signature.value_or(std::string()),
                                           request.artifact_sha256, request.target, settings_);
  if (result.verified) verified_ = VerifiedPackage{std::move(fd), *signature, request.target};
  return result;
}

std::optional<VerifiedPackage> PosixPackageVerifier::TakeVerified() {
  auto taken = std::move(verified_);
  verified_.reset();
  return taken;
}

}  // namespace ovelin::updater::posix
