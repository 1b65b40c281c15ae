#pragma once
// Package verification: before anything is installed the package must prove
// to be the maker's own, for exactly the target version. The package is
// read once into a sealed memory file (a private copy whose bytes nobody
// can change, this process included); every check runs over a map of that
// copy, and the installer is handed the same copy and unpacks from it, so
// neither a file swapped in under the package's name nor one changed in
// place after the checks is ever installed.
//
// A package is a gzip-compressed tar whose first entry is "package.json"
// ({"product", "upgrade_code", "version"}); beside it lies its Ed25519
// signature (64 bytes, the package path + ".sig").
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "updater/files/updater_files.h"
#include "updater/layout/install_layout.h"

namespace ovelin::updater {

struct InstallationSettings;

struct VerifyResult {
  bool verified = false;
  std::string failure_code;
  std::string detail;
};

// What one staging attempt works on (download, verification, install).
struct StagingRequest {
  AppVersion target;
  std::string artifact_url;
  // 64 lower-case hexadecimal digits, or empty when the download step
  // checked the digest itself.
  std::string artifact_sha256;
  std::string package_path;
};

inline constexpr std::size_t kSignatureBytes = 64;
inline constexpr std::size_t kPackageIdentityMaxBytes = 4096;

// The key text is 64 hexadecimal digits of an Ed25519 public key.
bool IsSigningKeyConfigured(std::string_view key_hex);

// SHA-256 as 64 lower-case hexadecimal digits.
std::string Sha256Hex(std::string_view bytes);
// Each byte as two lower-case hexadecimal digits.
std::string LowerHex(std::string_view bytes);

// The first entry of the package, "package.json", as its three texts; none
// when the entry is missing, not first, larger than 4096 bytes, not JSON,
// or a text is missing, longer than 127 bytes or not printable ASCII.
struct PackageIdentity {
  std::string product;
  std::string upgrade_code;
  std::string version;
};
std::optional<PackageIdentity> ReadPackageIdentity(std::string_view package);
// The same from package.json's own text.
std::optional<PackageIdentity> ParsePackageIdentity(std::string_view json_text);

// SHA-256 of bytes given piece by piece.
class Sha256Stream {
 public:
  Sha256Stream();
  ~Sha256Stream();
  Sha256Stream(const Sha256Stream&) = delete;
  Sha256Stream& operator=(const Sha256Stream&) = delete;
  void Add(std::string_view bytes);
  // 64 lower-case hexadecimal digits; the stream is done after it.
  std::string FinishHex();

 private:
  void* context_;
};

// The identity must name this product, its upgrade code and the target.
VerifyResult CheckPackageIdentity(std::string_view package, const AppVersion& target,
                                  const InstallationSettings& settings);

// The checks that prove the bytes are the maker's, in order: the key, the
// digest (when one is expected), the signature's form, the signature.
VerifyResult VerifyPackageSignature(std::string_view package, std::string_view signature,
                                    std::string_view expected_sha256, const InstallationSettings& settings);
// Those, then the identity.
VerifyResult VerifyPackageBytes(std::string_view package, std::string_view signature,
                                std::string_view expected_sha256, const AppVersion& target,
                                const InstallationSettings& settings);

// What a verification is for: a Setup program a user-mode run starts (its
// own run checks the identity), or the package the service installs, whose
// identity is checked here as well.
enum class PackageKind : std::int32_t { Setup = 0, Msi = 1 };

class PackageVerifier {
 public:
  virtual ~PackageVerifier() = default;
  virtual VerifyResult Verify(const StagingRequest& request) = 0;
};

}  // namespace ovelin::updater

namespace ovelin::updater::posix {

// A read-only private map of a whole open file.
class MappedFile {
 public:
  // None (with "fstat:N" or "mmap:N") when the descriptor is not a regular
  // file or cannot be mapped. An empty file maps to empty bytes.
  static std::optional<MappedFile> Map(int fd, std::string* detail);
  MappedFile(MappedFile&& other) noexcept;
  MappedFile& operator=(MappedFile&&) = delete;
  MappedFile(const MappedFile&) = delete;
  ~MappedFile();

  std::string_view bytes() const { return {static_cast<const char*>(data_), size_}; }

 private:
  MappedFile(void* data, std::size_t size) : data_(data), size_(size) {}
  void* data_ = nullptr;
  std::size_t size_ = 0;
};

// The largest package read into a private copy.
inline constexpr std::uint64_t kLargestPackageCopy = 2147483648ULL;

// True when `fd` is a memory file sealed against every change of its bytes
// and size.
bool IsSealedCopy(int fd);

// The package as one private copy and its map.
struct PrivatePackage {
  UniqueFd fd;
  MappedFile map;
};

// The whole of the open file `fd` (read from its start, whatever its
// position) in a fresh memory file, sealed, and mapped; `fd` itself when it
// is such a copy already. None, with "read:N", "memfd_create:N",
// "package_too_large" and the like in `detail`, when it cannot be made.
std::optional<PrivatePackage> PrivatePackageCopy(int fd, std::string* detail,
                                                 std::uint64_t largest = kLargestPackageCopy);

// The package that passed verification: its private copy and its
// signature, for the installer.
struct VerifiedPackage {
  UniqueFd fd;
  std::string signature;
  AppVersion version;
};

// Opens the request's package (no link followed), reads its signature,
// copies it privately and verifies the copy. The verified copy is kept for
// the installer (TakeVerified); a failed verification keeps nothing.
class PosixPackageVerifier final : public PackageVerifier {
 public:
  PosixPackageVerifier(PackageKind kind, const InstallationSettings& settings) : kind_(kind), settings_(settings) {}
  VerifyResult Verify(const StagingRequest& request) override;
  std::optional<VerifiedPackage> TakeVerified();

 private:
  PackageKind kind_;
  const InstallationSettings& settings_;
  std::optional<VerifiedPackage> verified_;
};

}  // namespace ovelin::updater::posix
