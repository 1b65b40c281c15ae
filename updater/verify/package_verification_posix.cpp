/*
 * Turns a package path into a sealed in-memory copy, verifies that copy and keeps its descriptor
 * for one later pickup. Verify opens the file, PrivatePackageCopy fills and seals a memory file,
 * and MappedFile exposes its bytes to the checks. TakeVerified then hands over the descriptor that
 * was checked, so the path is not opened again in between.
 */
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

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
  // mmap refuses a length of zero, so an empty file is represented by a null pointer, which the
  // destructor knows not to unmap.
  if (size == 0) return MappedFile(nullptr, 0);
  void* data = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
  if (data == MAP_FAILED) {
    if (detail != nullptr) *detail = ErrorDetail("mmap", static_cast<std::uint32_t>(errno));
    return std::nullopt;
  }
  return MappedFile(data, size);
}

MappedFile::MappedFile(MappedFile&& other) noexcept : data_(other.data_), size_(other.size_) {
  // Clearing the source leaves a single owner; otherwise both destructors would unmap the same
  // range.
  other.data_ = nullptr;
  other.size_ = 0;
}

MappedFile::~MappedFile() {
  if (data_ != nullptr) ::munmap(data_, size_);
}

namespace {

constexpr int kCopySeals = F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE;

}  // namespace

bool IsSealedCopy(int fd) {
  // Descriptors that do not support seals make fcntl return -1, which counts as not sealed.
  const int seals = ::fcntl(fd, F_GET_SEALS);
  return seals >= 0 && (seals & kCopySeals) == kCopySeals;
}

std::optional<PrivatePackage> PrivatePackageCopy(int fd, std::string* detail, std::uint64_t largest) {
  const auto fail = [&](std::string text) -> std::optional<PrivatePackage> {
    if (detail != nullptr) *detail = std::move(text);
    return std::nullopt;
  };
  if (IsSealedCopy(fd)) {
    // The duplicate gives the result a descriptor of its own, so the caller can still close the
    // one it passed in.
    UniqueFd own(::fcntl(fd, F_DUPFD_CLOEXEC, 0));
    if (!own.valid()) return fail(ErrorDetail("fcntl", static_cast<std::uint32_t>(errno)));
    auto map = MappedFile::Map(own.get(), detail);
    if (!map) return std::nullopt;
    return PrivatePackage{std::move(own), std::move(*map)};
  }
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    return fail(ErrorDetail("fstat", static_cast<std::uint32_t>(errno != 0 ? errno : EINVAL)));
  }
  // Without MFD_ALLOW_SEALING the memory file would refuse the seals added below.
  UniqueFd copy(::memfd_create("ovelin-package", MFD_CLOEXEC | MFD_ALLOW_SEALING));
  if (!copy.valid()) return fail(ErrorDetail("memfd_create", static_cast<std::uint32_t>(errno)));
  // Read to the end from the start: the size the file had when asked is
  // not trusted.
  std::vector<char> buffer(1 << 20);
  std::uint64_t offset = 0;
  while (true) {
    // pread takes an explicit offset, so the caller's file position neither matters nor moves.
    const ssize_t got = ::pread(fd, buffer.data(), buffer.size(), static_cast<off_t>(offset));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return fail(ErrorDetail("read", static_cast<std::uint32_t>(errno)));
    if (got == 0) break;
    offset += static_cast<std::uint64_t>(got);
    // Checked before the chunk is written, so the copy never exceeds the limit; a file of exactly
    // that size still passes.
    if (offset > largest) return fail("package_too_large");
    const char* data = buffer.data();
    std::size_t left = static_cast<std::size_t>(got);
    while (left > 0) {
      const ssize_t written = ::write(copy.get(), data, left);
      if (written < 0 && errno == EINTR) continue;
      if (written <= 0) return fail(ErrorDetail("write", static_cast<std::uint32_t>(written < 0 ? errno : EIO)));
      data += written;
      left -= static_cast<std::size_t>(written);
    }
  }
  // Sealing comes after the last write, since F_SEAL_WRITE blocks further ones, and before
  // mapping, so the checks see bytes that can no longer change. F_SEAL_SEAL also fixes the set of
  // seals.
  if (::fcntl(copy.get(), F_ADD_SEALS, kCopySeals | F_SEAL_SEAL) != 0) {
    return fail(ErrorDetail("seal", static_cast<std::uint32_t>(errno)));
  }
  auto map = MappedFile::Map(copy.get(), detail);
  if (!map) return std::nullopt;
  return PrivatePackage{std::move(copy), std::move(*map)};
}

VerifyResult PosixPackageVerifier::Verify(const StagingRequest& request) {
  // Dropped first, so a failed attempt cannot leave an earlier package for TakeVerified.
  verified_.reset();
  if (!IsSigningKeyConfigured(settings_.signing_public_key_hex)) return {false, "signer_pin_not_configured", {}};
  // O_NONBLOCK keeps the open from hanging on a FIFO; the regular-file test in PrivatePackageCopy
  // then refuses it.
  UniqueFd fd(::open(request.package_path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (!fd.valid()) {
    return {false, "package_unreadable", ErrorDetail("open", static_cast<std::uint32_t>(errno))};
  }
  std::string detail;
  auto copy = PrivatePackageCopy(fd.get(), &detail);
  if (!copy) return {false, "package_unreadable", detail};
  const auto signature = ReadSmallFile(request.package_path + ".sig", kSignatureBytes);
  const std::string_view bytes = copy->map.bytes();
  VerifyResult result =
      kind_ == PackageKind::Msi
          ? VerifyPackageBytes(bytes, signature.value_or(std::string()), request.artifact_sha256, request.target,
                               settings_)
          : VerifyPackageSignature(bytes, signature.value_or(std::string()), request.artifact_sha256, settings_);
  // Dereferencing the signature is valid here: a missing one was passed as empty text and fails
  // the length check. Only the descriptor moves on; the map is released on return.
  if (result.verified) verified_ = VerifiedPackage{std::move(copy->fd), *signature, request.target};
  return result;
}

std::optional<VerifiedPackage> PosixPackageVerifier::TakeVerified() {
  auto taken = std::move(verified_);
  // A moved-from optional still holds a value, so without this reset a second call would return an
  // emptied package.
  verified_.reset();
  return taken;
}

}  // namespace ovelin::updater::posix
