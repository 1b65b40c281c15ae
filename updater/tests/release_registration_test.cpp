// A release registered with the development proxy: what its storage then
// holds must be what the updater's own rules accept, on both paths.
#include <optional>
#include <random>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "base/json.h"
#include "devproxy/release_storage.h"
#include "support/test_package.h"
#include "updater/layout/install_layout.h"
#include "updater/policy/installation_settings.h"
#include "updater/policy/package_policy.h"
#include "updater/policy/release_manifest.h"
#include "updater/verify/package_verification.h"

namespace ovelin::updater {
namespace {

// No slash at the end: the tests cut this many characters off a URL to get the path, which keeps
// its leading slash as the storage expects.
constexpr std::string_view kOrigin = "http://127.0.0.1:8000";

// Fetches a path that should exist. A status other than 200 is recorded with the path but does not
// stop the test, so the comparison in the caller still runs and may fail as well.
std::string Body(corvane::tools::ReleaseStorage& storage, const std::string& path) {
  const auto reply = storage.answer("GET", path, "");
  EXPECT_EQ(reply.status, 200) << path;
  return reply.body;
}

// Registers one signed release and follows it along both routes. The installer's URL is taken from
// the decision sent to the app, the enterprise manifest's address is worked out from the version,
// and both must lead to the same package and signature.
TEST(ReleaseRegistration, BothPathsServeWhatTheUpdaterAccepts) {
  // The storage gets its bucket names from the same settings the updater checks URLs against; with
  // other names the URLs below would be refused.
  const InstallationSettings& settings = BuiltInstallationSettings();
  corvane::tools::ReleaseStorage storage(settings.installers_bucket, settings.enterprise_bucket);
  const std::string package = testing::BuildPackage("1.1.0");
  const std::string signature = testing::Sign(package);
  // A leading zero names the same version.
  const auto release = storage.register_release("01.1.0", package, signature, kOrigin, settings);
  // The release carries the normalised version, not the text it was registered with, so the paths
  // and replies built from it read 1.1.0.
  EXPECT_EQ(release.version, "1.1.0");
  EXPECT_EQ(release.sha256, Sha256Hex(package));

  // The installers bucket, as the resolve reply names it.
  const base::Json decision = base::Json::parse(corvane::tools::required_update_decision(release, kOrigin));
  EXPECT_EQ(decision["action"], "REQUIRED_UPDATE");
  EXPECT_EQ(decision["target_version"], "1.1.0");
  EXPECT_EQ(decision["sha256"], release.sha256);
  const std::string url = decision["download_url"];
  // The updater's functions take the base with a slash at the end, unlike kOrigin.
  const std::string base = std::string(kOrigin) + "/";
  EXPECT_TRUE(IsAllowedStorageUrl(url, base, settings.installers_bucket)) << url;
  EXPECT_EQ(Body(storage, url.substr(kOrigin.size())), package);
  // The signature is served under the package's own path with ".sig" added, the rule the verifier
  // follows for files on disk.
  EXPECT_EQ(Body(storage, url.substr(kOrigin.size()) + ".sig"), signature);
  // Offered for the user to take: the same package, no minimum.
  const base::Json available = base::Json::parse(corvane::tools::available_update_decision(release, kOrigin));
  EXPECT_EQ(available["action"], "OPTIONAL_UPDATE");
  EXPECT_EQ(available["reason_code"], "TARGET_AVAILABLE");
  EXPECT_EQ(available["target_version"], "1.1.0");
  EXPECT_EQ(available["download_url"], url);
  EXPECT_EQ(available["sha256"], release.sha256);
  EXPECT_FALSE(available.contains("minimum_version"));
  // The required decision sets the minimum to the target itself, while the optional one leaves the
  // field out altogether.
  EXPECT_EQ(decision["minimum_version"], "1.1.0");

  // An enterprise install is told to have its service stage that version.
  const base::Json managed = base::Json::parse(corvane::tools::managed_update_decision(release));
  EXPECT_EQ(managed["action"], "MANAGED_UPDATE_REQUIRED");
  EXPECT_EQ(managed["reason_code"], "MANAGED_BELOW_MINIMUM");
  EXPECT_EQ(managed["target_version"], "1.1.0");
  // The app checks again within a minute (its shortest wait).
  EXPECT_EQ(decision["retry_after_seconds"], 60);
  EXPECT_EQ(managed["retry_after_seconds"], 60);

  // The enterprise folder, as the service finds it from the version alone.
  const AppVersion version = *ParseVersionUtf8("1.1.0");
  // The address comes from the updater's own function and not from the release object. Storage and
  // updater must therefore agree on the folder layout, or the manifest would not be found here.
  const std::string manifest_url = EnterpriseManifestUrl(base, settings.enterprise_bucket, version);
  // Parsed with the version that was asked for and the same settings and base the updater uses, so
  // a manifest the service would refuse fails here.
  const ReleaseManifest manifest =
      ParseReleaseManifest(Body(storage, manifest_url.substr(kOrigin.size())), version, settings, base);
  ASSERT_TRUE(manifest.ok) << manifest.error;
  EXPECT_EQ(manifest.sha256, release.sha256);
  EXPECT_EQ(manifest.size_bytes, package.size());
  EXPECT_EQ(Body(storage, manifest.url.substr(kOrigin.size())), package);
  EXPECT_EQ(Body(storage, manifest.url.substr(kOrigin.size()) + ".sig"), signature);
  // Joins the parts as the service would: the digest from the manifest, the served bytes and
  // signature, and the version it was told to install.
  EXPECT_TRUE(VerifyPackageBytes(package, signature, manifest.sha256, version, settings).verified);
}

// Registration checks the package before it stores anything: each row must throw, and afterwards
// neither the installer nor the manifest may be found.
TEST(ReleaseRegistration, APackageThatIsNotThatReleaseIsRefusedAndNothingIsServed) {
  const InstallationSettings& settings = BuiltInstallationSettings();
  struct Case {
    const char* name;
    std::string version;
    std::string package;
    std::string signature;
  };
  const std::string good = testing::BuildPackage("1.1.0");
  // The first row offers a sound 1.1.0 package under the name 1.2.0. The rows with 64 letters in
  // place of a signature have the right length, so it is not the length that refuses them; the
  // last row, with 63, is about the length.
  const Case cases[] = {
      {"another version", "1.2.0", good, testing::Sign(good)},
      {"not a version", "1.1", good, testing::Sign(good)},
      {"no package.json first",
       "1.1.0",
       testing::BuildArchive({{"ovelin_dareduziv", "program"}, {"package.json", testing::PackageJson("1.1.0")}}),
       std::string(64, 's')},
      {"another product", "1.1.0",
       testing::BuildArchive({{"package.json", testing::PackageJson("1.1.0", "other-product")}}),
       std::string(64, 's')},
      {"not an archive", "1.1.0", "plain text", std::string(64, 's')},
      {"a short signature", "1.1.0", good, std::string(63, 's')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new storage for each row, so nothing left by an earlier one can influence the lookups.
    corvane::tools::ReleaseStorage storage(settings.installers_bucket, settings.enterprise_bucket);
    EXPECT_THROW(storage.register_release(c.version, c.package, c.signature, kOrigin, settings), std::runtime_error);
    // The paths are written out by hand because a registration that throws returns no release to
    // take them from.
    const std::string installer = "/" + settings.installers_bucket + "/dareduziv/1.1.0/OvelinDareduziv-Setup-1.1.0.tar.gz";
    EXPECT_EQ(storage.answer("GET", installer, "").status, 404);
    const std::string manifest = "/" + settings.enterprise_bucket + "/dareduziv/enterprise/1.1.0/manifest.json";
    EXPECT_EQ(storage.answer("GET", manifest, "").status, 404);
  }
}

// --release-fault: both copies of the package are served faulty, each in a
// way the updater refuses; their signatures and the manifest are not.
TEST(ReleaseRegistration, AReleaseFaultSpoilsOnlyThePackage) {
  const InstallationSettings& settings = BuiltInstallationSettings();
  // Bytes that do not compress, so that three cut attempts still fall
  // short of the package.
  std::mt19937 bytes(7);
  // Four cuts long, so that the first piece and a resumed one together still leave part of the
  // package unsent. The generator has a fixed seed, which gives the same bytes on every run.
  std::string payload(4 * corvane::tools::kReleaseCutBytes, '\0');
  for (char& c : payload) c = static_cast<char>(bytes());
  const std::string package = testing::BuildPackage("1.1.0", payload);
  // Checks the size after packing, since the archive and not the payload is what gets cut; the
  // slices below rely on it.
  ASSERT_GT(package.size(), 3 * corvane::tools::kReleaseCutBytes);
  const std::string signature = testing::Sign(package);
  const AppVersion version = *ParseVersionUtf8("1.1.0");
  for (const char* name : {"flip-byte", "cut"}) {
    SCOPED_TRACE(name);
    corvane::tools::ReleaseStorage storage(settings.installers_bucket, settings.enterprise_bucket);
    const auto release = storage.register_release("1.1.0", package, signature, kOrigin, settings);
    // Read before the fault is set, to compare with what is served afterwards.
    const std::string manifest = Body(storage, release.enterprise_folder + "manifest.json");
    // The fault comes after the registration, which therefore sees the whole package and records
    // its true digest.
    storage.set_release_fault(release, *corvane::tools::parse_release_fault(name));
    EXPECT_EQ(Body(storage, release.enterprise_folder + "manifest.json"), manifest);
    for (const std::string& path : {release.installer_path, release.enterprise_package}) {
      SCOPED_TRACE(path);
      EXPECT_EQ(Body(storage, path + ".sig"), signature);
      const auto whole = storage.answer("GET", path, "");
      // Looks at the bytes as they go over the wire, headers included, because the faults are
      // about what a client receives.
      const std::string sent = corvane::tools::storage_reply_bytes(whole);
      // The headers end at the first blank line; the 4 skips its "\r\n\r\n".
      const std::string body = sent.substr(sent.find("\r\n\r\n") + 4);
      // The length announced is the package's either way.
      EXPECT_NE(sent.find("Content-Length: " + std::to_string(package.size()) + "\r\n"), std::string::npos);
      // A flipped byte leaves the length right, so the download looks complete and it takes the
      // digest to refuse it.
      if (std::string_view(name) == "flip-byte") {
        ASSERT_EQ(body.size(), package.size());
        std::size_t differing = 0;
        for (std::size_t i = 0; i < body.size(); ++i) differing += body[i] != package[i] ? 1 : 0;
        EXPECT_EQ(differing, 1u);
        // The signature does not fit these bytes either, yet the code is sha256_mismatch: the
        // digest is checked first.
        EXPECT_EQ(VerifyPackageBytes(body, signature, release.sha256, version, settings).failure_code,
                  "sha256_mismatch");
      } else {
        // The headers promise the whole package and the body stops after kReleaseCutBytes, which a
        // client sees as a broken transfer.
        EXPECT_EQ(body, package.substr(0, corvane::tools::kReleaseCutBytes));
        // A resumed download is cut as well.
        const std::string from = std::to_string(corvane::tools::kReleaseCutBytes);
        const auto resumed = storage.answer("GET", path, "bytes=" + from + "-");
        EXPECT_EQ(resumed.status, 206);
        const std::string again = corvane::tools::storage_reply_bytes(resumed);
        // The resumed reply starts where the first one stopped and is as short: with a cut of N
        // bytes, the first brings 0 to N and this one N to 2N.
        EXPECT_EQ(again.substr(again.find("\r\n\r\n") + 4),
                  package.substr(corvane::tools::kReleaseCutBytes, corvane::tools::kReleaseCutBytes));
      }
    }
  }
  // Fault names are matched exactly, letter case included, one at a time and without parameters.
  for (const char* bad : {"", "flip", "Cut", "cut=5", "flip-byte,cut"}) {
    EXPECT_FALSE(corvane::tools::parse_release_fault(bad)) << bad;
  }
}

// The argument is split at its first colon, so a path may hold colons of its own. Both halves have
// to be there.
TEST(ReleaseRegistration, TheArgumentNamesAVersionAndAPackage) {
  using corvane::tools::parse_release_argument;
  EXPECT_EQ(parse_release_argument("1.1.0:/tmp/p.tar.gz"),
            (std::optional<std::pair<std::string, std::string>>{{"1.1.0", "/tmp/p.tar.gz"}}));
  EXPECT_EQ(parse_release_argument("1.1.0:/tmp/a:b.tar.gz")->second, "/tmp/a:b.tar.gz");
  for (const char* bad : {"", "1.1.0", ":/tmp/p.tar.gz", "1.1.0:"}) EXPECT_FALSE(parse_release_argument(bad)) << bad;
}

}  // namespace
}  // namespace ovelin::updater
