/*
 * Tests how an update package is judged before it is installed: by its digest, its signature and,
 * for the service package, the identity in its package.json. The first tests hand bytes straight
 * to VerifyPackageBytes through the fixture. The later ones put a package and its ".sig" file in a
 * temporary folder and go through PosixPackageVerifier, which reads them by path and hands over a
 * copy that cannot be changed. Verify has to come before TakeVerified, which yields the copy once
 * after a pass and nothing after a refusal.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>

#include <gtest/gtest.h>

#include "updater/policy/installation_settings.h"
#include "updater/tests/support/temp_folder.h"
#include "updater/tests/support/test_package.h"
#include "updater/tests/support/test_settings.h"
#include "updater/verify/package_verification.h"

namespace ovelin::updater {
namespace {

using testing::BuildArchive;
using testing::BuildPackage;
using testing::PackageJson;
using testing::Sign;
using testing::TestEntry;

class VerificationTest : public ::testing::Test {
 protected:
  // Held by value, and GoogleTest builds a new fixture for each test, so a test may change the key
  // here without affecting the others.
  InstallationSettings settings_ = testing::TestSettings();
  AppVersion target_{2, 0, 0};

  // The digest may be left out, and then the signature and the identity decide. Most rows of the
  // failure table leave it out so that a digest mismatch does not hide the check they are about.
  VerifyResult Verify(const std::string& package, const std::string& signature, const std::string& sha = "") {
    return VerifyPackageBytes(package, signature, sha, target_, settings_);
  }
};

TEST_F(VerificationTest, ASignedPackageOfTheTargetPasses) {
  const std::string package = BuildPackage("2.0.0");
  EXPECT_TRUE(Verify(package, Sign(package)).verified);
  EXPECT_TRUE(Verify(package, Sign(package), Sha256Hex(package)).verified);
  const auto identity = ReadPackageIdentity(package);
  ASSERT_TRUE(identity);
  EXPECT_EQ(identity->version, "2.0.0");
}

TEST_F(VerificationTest, FailureTable) {
  const std::string package = BuildPackage("2.0.0");
  std::string flipped = package;
  // Flips the lowest bit of the middle byte, so the size stays the same and just the contents
  // differ from what was signed.
  flipped[flipped.size() / 2] ^= 0x01;
  // Signs whatever archive it builds. The signature is therefore good in each case made from it,
  // and what remains to refuse the package is its package.json.
  const auto identity_package = [&](const std::string& json) {
    const std::string bytes = BuildArchive({{"package.json", json}, {"ovelin_dareduziv", "p"}});
    return std::make_pair(bytes, Sign(bytes));
  };
  struct Case {
    std::string name;
    std::string package, signature, sha;
    std::string code;
  };
  // Each row pairs a package, a signature and a digest with the expected code, "ok" standing for a
  // pass. A signature of the wrong length (63 bytes, one short of 64) or a missing one is
  // signer_unreadable, while one of full length that does not fit the bytes or the key is
  // signature_invalid. Correctly signed plain text gets past the signature and fails on its
  // identity.
  std::vector<Case> cases = {
      {"digest of another file", package, Sign(package), Sha256Hex(flipped), "sha256_mismatch"},
      {"upper-case digest", package, Sign(package), "", "ok"},
      {"flipped byte", flipped, Sign(package), "", "signature_invalid"},
      {"another key", package, Sign(package, testing::kOtherSeed), "", "signature_invalid"},
      {"short signature", package, Sign(package).substr(0, 63), "", "signer_unreadable"},
      {"no signature", package, "", "", "signer_unreadable"},
      {"not an archive", "plain text", Sign("plain text"), "", "msi_upgrade_code_mismatch"},
  };
  // This row is completed here, its expected code included. The digest is compared with letter
  // case: the right digest with its hex letters in upper case is a mismatch.
  cases[1].sha = Sha256Hex(package);
  for (auto& c : cases[1].sha) c = static_cast<char>(std::toupper(c));
  cases[1].code = "sha256_mismatch";
  const auto add_identity = [&](std::string name, const std::string& json, std::string code) {
    auto [bytes, signature] = identity_package(json);
    cases.push_back({std::move(name), bytes, signature, "", std::move(code)});
  };
  add_identity("older version", PackageJson("1.0.0"), "msi_version_mismatch");
  add_identity("four-part version", PackageJson("2.0.0.1"), "msi_version_mismatch");
  add_identity("other upgrade code", PackageJson("2.0.0", "ovelin-dareduziv", "00000000-0000-0000-0000-000000000000"),
               "msi_upgrade_code_mismatch");
  // Braces and letter case make no difference to the upgrade code, unlike the digest above.
  add_identity("braced lower-case upgrade code",
               PackageJson("2.0.0", "ovelin-dareduziv", "{6f1d3a52-9c4e-4b7a-8e21-5d0c7b3f9a64}"), "ok");
  // The upgrade code and the version name the package; its product text is not compared.
  add_identity("other product", PackageJson("2.0.0", "other-product"), "ok");
  // 128 bytes is one over the limit. A text that breaks the limits makes the identity unreadable,
  // which is reported with the upgrade code's failure and not with a code of its own.
  add_identity("text over 127 bytes", PackageJson("2.0.0", std::string(128, 'p')), "msi_upgrade_code_mismatch");
  add_identity("control byte", PackageJson("2.0.0", "ovelin\\u0001"), "msi_upgrade_code_mismatch");
  add_identity("not JSON", "{\"product\":", "msi_upgrade_code_mismatch");
  // Trailing spaces are valid JSON, so it is the size of the entry that refuses this one.
  add_identity("over 4096 bytes", PackageJson("2.0.0") + std::string(4097, ' '), "msi_upgrade_code_mismatch");
  {
    // The same two entries as a good package in the other order: package.json has to be the first
    // entry of the archive.
    const std::string late = BuildArchive({{"ovelin_dareduziv", "p"}, {"package.json", PackageJson("2.0.0")}});
    cases.push_back({"package.json not first", late, Sign(late), "", "msi_upgrade_code_mismatch"});
  }
  for (const auto& c : cases) {
    const auto result = Verify(c.package, c.signature, c.sha);
    EXPECT_EQ(result.verified ? "ok" : result.failure_code, c.code) << c.name;
  }
}

// A key that is too short or is not hex counts as no key at all. The package is refused with a
// code about the settings, although its signature is right, and is not let through unchecked.
TEST_F(VerificationTest, NoKeyRefusesEveryPackage) {
  const std::string package = BuildPackage("2.0.0");
  for (const char* key : {"", "66cfa6", "zz"}) {
    settings_.signing_public_key_hex = key;
    EXPECT_EQ(Verify(package, Sign(package)).failure_code, "signer_pin_not_configured") << key;
  }
}

// What the installer gets is the verified bytes, whatever happens to the
// file afterwards: another file renamed over its name, or the file itself
// written over in place.
TEST_F(VerificationTest, TheVerifierKeepsAPrivateCopyOfWhatItChecked) {
  const std::string package = BuildPackage("2.0.0");
  // Same version, other contents: if the copy followed the file, the comparison of bytes below
  // would show it.
  const std::string changed = BuildPackage("2.0.0", "changed");
  struct Case {
    std::string name;
    std::function<void(const std::string& path, const std::string& folder)> change;
  };
  const Case cases[] = {
      {"renamed over", [&](const std::string& path, const std::string& folder) {
         // A rename gives the path a new file and leaves the old one intact for whoever has it
         // open, so this case catches a verifier that opens the path a second time.
         testing::WriteWhole(folder + "/swap", changed);
         ASSERT_EQ(::rename((folder + "/swap").c_str(), path.c_str()), 0);
       }},
      {"written over in place", [&](const std::string& path, const std::string&) {
         // No O_TRUNC and no new file: the bytes change inside the very file the verifier read. A
         // descriptor kept open on it would show the new bytes, so this case passes just when the
         // bytes were copied.
         posix::UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CLOEXEC));
         ASSERT_EQ(::pwrite(fd.get(), changed.data(), changed.size(), 0), static_cast<ssize_t>(changed.size()));
       }},
  };
  for (const auto& c : cases) {
    testing::TempFolder dir;
    const std::string path = dir / "OvelinDareduziv-2.0.0.tar.gz";
    testing::WriteWhole(path, package);
    // The verifier takes no signature argument; it finds the signature beside the package, under
    // the same name with ".sig" added.
    testing::WriteWhole(path + ".sig", Sign(package));
    posix::PosixPackageVerifier verifier(PackageKind::Msi, settings_);
    ASSERT_TRUE(verifier.Verify({target_, "", Sha256Hex(package), path}).verified) << c.name;
    // The change falls between the check and the handover, the moment at which a path or an open
    // file could come to mean other bytes.
    c.change(path, dir.path());
    auto verified = verifier.TakeVerified();
    ASSERT_TRUE(verified) << c.name;
    std::string detail;
    // Maps the descriptor handed over, not the path, which by now leads to the changed package.
    const auto mapped = posix::MappedFile::Map(verified->fd.get(), &detail);
    ASSERT_TRUE(mapped) << detail;
    EXPECT_EQ(mapped->bytes(), package) << c.name;
    // Nobody can change the copy either, its holder included.
    EXPECT_TRUE(posix::IsSealedCopy(verified->fd.get())) << c.name;
    EXPECT_LT(::pwrite(verified->fd.get(), "x", 1, 0), 0) << c.name;
    // The copy is handed over once; a second call has nothing left to give.
    EXPECT_FALSE(verifier.TakeVerified());
  }
}

// The package identity is the service package's check alone: a Setup
// program signed by the maker passes whatever its package.json says (its
// own run checks that before it installs anything).
TEST_F(VerificationTest, OnlyTheServicePackageHasItsIdentityChecked) {
  const std::string older = BuildArchive({{"package.json", PackageJson("1.0.0")}, {"ovelin_dareduziv", "p"}});
  const std::string foreign = BuildArchive(
      {{"package.json", PackageJson("2.0.0", "ovelin-dareduziv", "00000000-0000-0000-0000-000000000000")},
       {"ovelin_dareduziv", "p"}});
  struct Case {
    const char* name;
    PackageKind kind;
    std::string package;
    std::string code;
  };
  const Case cases[] = {
      {"setup, older version", PackageKind::Setup, older, "ok"},
      {"setup, other upgrade code", PackageKind::Setup, foreign, "ok"},
      {"setup, not signed by the maker", PackageKind::Setup, "plain text", "signature_invalid"},
      {"service, older version", PackageKind::Msi, older, "msi_version_mismatch"},
      {"service, other upgrade code", PackageKind::Msi, foreign, "msi_upgrade_code_mismatch"},
  };
  for (const Case& c : cases) {
    testing::TempFolder dir;
    const std::string path = dir / "OvelinDareduziv-Setup-2.0.0.tar.gz";
    testing::WriteWhole(path, c.package);
    // The expected code also picks the signature: the row that expects signature_invalid gets one
    // made over other bytes, the rest get a matching one. The digest below is the package's own in
    // each row, so it does not decide the outcome.
    testing::WriteWhole(path + ".sig", c.code == "signature_invalid" ? Sign("other bytes") : Sign(c.package));
    posix::PosixPackageVerifier verifier(c.kind, settings_);
    const VerifyResult result = verifier.Verify({target_, "", Sha256Hex(c.package), path});
    EXPECT_EQ(result.verified ? "ok" : result.failure_code, c.code) << c.name;
    // A copy can be taken exactly when the verification passed.
    EXPECT_EQ(verifier.TakeVerified().has_value(), result.verified) << c.name;
  }
}

// Checks that an ordinary file is copied, that a sealed copy is passed on without copying it
// again, and that a file over the size limit is refused.
TEST(PrivatePackageCopy, ACopyIsMadeOnceAndTakenAsItIs) {
  testing::TempFolder dir;
  testing::WriteWhole(dir / "package", "bytes of the package");
  posix::UniqueFd file(::open((dir / "package").c_str(), O_RDONLY | O_CLOEXEC));
  // Read from the start whatever the descriptor's position.
  ASSERT_EQ(::lseek(file.get(), 6, SEEK_SET), 6);
  std::string detail;
  auto copy = posix::PrivatePackageCopy(file.get(), &detail);
  ASSERT_TRUE(copy) << detail;
  // Offset 6 is the "o" of "of the package", so a copy made from the descriptor's position would
  // lack "bytes ".
  EXPECT_EQ(copy->map.bytes(), "bytes of the package");
  EXPECT_FALSE(posix::IsSealedCopy(file.get()));
  auto again = posix::PrivatePackageCopy(copy->fd.get(), &detail);
  ASSERT_TRUE(again) << detail;
  struct stat first {}, second {};
  ASSERT_EQ(::fstat(copy->fd.get(), &first), 0);
  ASSERT_EQ(::fstat(again->fd.get(), &second), 0);
  // The same inode means that the second call gave back the same underlying file and did not make
  // another copy.
  EXPECT_EQ(first.st_ino, second.st_ino);
  // The text is 20 bytes long and the limit given here is 8.
  EXPECT_FALSE(posix::PrivatePackageCopy(file.get(), &detail, 8));
  EXPECT_EQ(detail, "package_too_large");
}

TEST_F(VerificationTest, UnreadablePackages) {
  testing::TempFolder dir;
  posix::PosixPackageVerifier verifier(PackageKind::Msi, settings_);
  const std::string package = BuildPackage("2.0.0");
  testing::WriteWhole(dir / "real", package);
  // The signature lies beside the link and not beside the real file. The link is thus refused for
  // being a link, and the real file for having no signature.
  testing::WriteWhole(dir / "link.sig", Sign(package));
  ASSERT_EQ(::symlink((dir / "real").c_str(), (dir / "link").c_str()), 0);
  // The detail names the failed call and its errno: on Linux 2 is ENOENT, and the 40 below is
  // ELOOP, which open gives for a symbolic link it was told not to follow.
  EXPECT_EQ(verifier.Verify({target_, "", "", dir / "missing"}).detail, "open:2");
  const auto link = verifier.Verify({target_, "", "", dir / "link"});
  EXPECT_EQ(link.failure_code, "package_unreadable");
  EXPECT_EQ(link.detail, "open:40");
  EXPECT_EQ(verifier.Verify({target_, "", "", dir / "real"}).failure_code, "signer_unreadable");
  // The same verifier has refused three packages by now, and none of them left a copy behind.
  EXPECT_FALSE(verifier.TakeVerified());
}

}  // namespace
}  // namespace ovelin::updater
