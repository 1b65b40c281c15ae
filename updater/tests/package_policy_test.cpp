/*
 * Covers the rules that decide where a package may come from and what a release manifest must say.
 * Addresses are tested first: the allow list, the manifest address of a release and the loopback
 * override of the storage base. The manifest tests then start from one valid text, change a single
 * spot per row and compare the resulting error code. They build on the address, hash and
 * identifier rules checked before them.
 */
#include <gtest/gtest.h>

#include "updater/policy/installation_settings.h"
#include "updater/policy/package_policy.h"
#include "updater/policy/release_manifest.h"
#include "updater/tests/support/test_settings.h"

namespace ovelin::updater {
namespace {

constexpr std::string_view kBase = testing::kTestStorageBase;

TEST(StorageUrl, AllowListTable) {
  const std::string ok = std::string(kBase) + "updates/dareduziv/1.2.3/setup.tar.gz";
  std::string exactly_2048 = std::string(kBase) + "updates/";
  // Pads to exactly 2048 characters, the longest address allowed; the table adds one more to cross
  // the limit.
  exactly_2048 += std::string(2048 - exactly_2048.size(), 'a');
  struct Case {
    std::string url;
    bool allowed;
  };
  // The base must match with nothing added, so even the default port 443 is refused, and "updates"
  // must be a whole path segment with something after it. Escaped slashes, dots and backslashes
  // are refused in the path, since a server may decode them into separators or parent steps. In
  // the query they are accepted, as "?sig=%2Fx" shows.
  const Case cases[] = {
      {ok, true},
      {ok + "?sig=%2Fx&e=1", true},
      {exactly_2048, true},
      {exactly_2048 + "a", false},
      {"https://storage.example.test:443/updates/a/b", false},
      {"https://storage.example.test/updates:8/a", false},
      {"https://other.example.test/updates/a/b", false},
      {"http://storage.example.test/updates/a/b", false},
      {std::string(kBase) + "enterprise/a/b", false},
      {std::string(kBase) + "updatesx/a/b", false},
      {std::string(kBase) + "updates?/a", false},
      {std::string(kBase) + "updates/", false},
      {std::string(kBase) + "updates/a/./b", false},
      {std::string(kBase) + "updates/a/../b", false},
      {std::string(kBase) + "updates/a//b", false},
      {std::string(kBase) + "updates/a%2Fb", false},
      {std::string(kBase) + "updates/a%2eb", false},
      {std::string(kBase) + "updates/a%5cb", false},
      {std::string(kBase) + "updates/a/", false},
      {std::string(kBase) + "updates/a b", false},
      {std::string(kBase) + "updates/a#b", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsAllowedStorageUrl(c.url, kBase, "updates"), c.allowed) << c.url;
  EXPECT_FALSE(IsAllowedStorageUrl(ok, kBase, ""));
}

TEST(StorageUrl, Sha256AndReleaseAddresses) {
  const std::string upper(64, 'A');
  // The result is in lower case, so hashes written in either case can be compared as text.
  EXPECT_EQ(NormalizeSha256Hex(upper), std::string(64, 'a'));
  EXPECT_EQ(NormalizeSha256Hex(std::string(63, 'a')), std::nullopt);
  EXPECT_EQ(NormalizeSha256Hex(std::string(65, 'a')), std::nullopt);
  EXPECT_EQ(NormalizeSha256Hex(std::string(63, 'a') + "g"), std::nullopt);
  EXPECT_EQ(EnterpriseManifestUrl(kBase, "enterprise", {1, 4, 2}),
            std::string(kBase) + "enterprise/dareduziv/enterprise/1.4.2/manifest.json");
  // Braces and letter case do not matter, but the digits must be complete: the last line below is
  // one short.
  EXPECT_TRUE(SameGuidText("{6f1d3a52-9c4e-4b7a-8e21-5d0c7b3f9a64}", "6F1D3A52-9C4E-4B7A-8E21-5D0C7B3F9A64"));
  EXPECT_FALSE(SameGuidText("{}", ""));
  EXPECT_FALSE(SameGuidText("6F1D3A52-9C4E-4B7A-8E21-5D0C7B3F9A6", "6F1D3A52-9C4E-4B7A-8E21-5D0C7B3F9A64"));
}

TEST(StorageUrl, LoopbackBaseForTheRun) {
  std::vector<std::string> refused;
  // Collects one line for each override turned down, which the size check at the end relies on.
  const auto note = [&](const std::string& line) { refused.push_back(line); };
  EXPECT_EQ(StorageBaseForRun(std::nullopt, "https://b/", note), "https://b/");
  // An override needs http or https, a loopback host and an explicit port from 1 to 65535. A
  // missing final slash is added, so paths can be appended directly.
  EXPECT_EQ(StorageBaseForRun("http://127.0.0.1:8123", "https://b/", note), "http://127.0.0.1:8123/");
  EXPECT_EQ(StorageBaseForRun("https://localhost:9/", "https://b/", note), "https://localhost:9/");
  EXPECT_EQ(StorageBaseForRun("http://[::1]:65535", "https://b/", note), "http://[::1]:65535/");
  EXPECT_TRUE(refused.empty());
  for (const char* bad : {"http://example.com:80", "http://127.0.0.1", "http://127.0.0.1:0", "ftp://127.0.0.1:8",
                          "http://127.0.0.1:8/x", "http://127.0.0.1:8?q", "http://127.0.0.1.evil:8"}) {
    // A refused override is not fatal: the run falls back to the regular base. "127.0.0.1.evil"
    // shows that the host must match as a whole and not just by its beginning.
    EXPECT_EQ(StorageBaseForRun(std::string(bad), "https://b/", note), "https://b/") << bad;
  }
  EXPECT_EQ(refused.size(), 7u);
}

class ManifestTest : public ::testing::Test {
 protected:
  InstallationSettings settings_ = testing::TestSettings();
  AppVersion version_{1, 2, 3};

  // Returns the valid manifest with the first occurrence of replace_from exchanged, so the search
  // text must be long enough to hit the intended spot: "{" alone hits the outermost brace.
  std::string Manifest(const std::string& replace_from = "", const std::string& replace_to = "") const {
    std::string text = R"({
      "schema_version": 1,
      "product": "ovelin-dareduziv",
      "install_type": "enterprise",
      "version": "1.2.3",
      "msi": {"upgrade_code": "{6f1d3a52-9c4e-4b7a-8e21-5d0c7b3f9a64}"},
      "artifacts": {"msi": {
        "url": "https://storage.example.test/enterprise/dareduziv/enterprise/1.2.3/OvelinDareduziv-1.2.3.tar.gz",
        "sha256": "ABCDEF0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF0123456789",
        "size_bytes": 2147483648}},
      "extra": [1, 2, {"x": null}]
    })";
    if (!replace_from.empty()) {
      const auto at = text.find(replace_from);
      EXPECT_NE(at, std::string::npos) << replace_from;
      // If the text was not found, at is npos and replace throws std::out_of_range, so a row that
      // no longer matches cannot pass on an unchanged manifest.
      text.replace(at, replace_from.size(), replace_to);
    }
    return text;
  }

  // Folds the result into one string, so accepted and refused manifests fit the same table.
  std::string Code(const std::string& text) const {
    const auto manifest = ParseReleaseManifest(text, version_, settings_, testing::kTestStorageBase);
    return manifest.ok ? "ok" : manifest.error;
  }
};

TEST_F(ManifestTest, AcceptsTheManifestAsWritten) {
  const auto manifest = ParseReleaseManifest(Manifest(), version_, settings_, testing::kTestStorageBase);
  ASSERT_TRUE(manifest.ok) << manifest.error;
  EXPECT_EQ(manifest.sha256, "abcdef0123456789abcdef0123456789abcdef0123456789abcdef0123456789");
  // 2^31 bytes is the largest size accepted, one more than a signed 32-bit integer holds. The
  // table below refuses 2147483649.
  EXPECT_EQ(manifest.size_bytes, 2147483648u);
  EXPECT_TRUE(manifest.url.ends_with("/1.2.3/OvelinDareduziv-1.2.3.tar.gz"));
}

TEST_F(ManifestTest, RulesTable) {
  const std::string url = "https://storage.example.test/enterprise/dareduziv/enterprise/1.2.3/";
  struct Case {
    std::string from, to, code;
  };
  // A missing or mistyped member gives the code of the rule it breaks, not one of its own: without
  // "artifacts" there is no address, so the answer is manifest_url_not_allowlisted. Renaming
  // "extra" to "product" creates a repeated name, which already fails in the JSON reader. Values
  // are compared by meaning where they have one, so schema 1.0 and version 01.2.3 pass, but
  // product and install type must match in case. The address is held tighter than the general
  // allow list: a query is refused, and so is the folder of another version.
  const Case cases[] = {
      {"\"schema_version\": 1,", "\"schema_version\": 1.0,", "ok"},
      {"\"version\": \"1.2.3\"", "\"version\": \"01.2.3\"", "ok"},
      {"{6f1d3a52-9c4e-4b7a-8e21-5d0c7b3f9a64}", "6F1D3A52-9C4E-4B7A-8E21-5D0C7B3F9A64", "ok"},
      {"{", "[", "manifest_malformed"},
      {"\"extra\"", "\"product\"", "manifest_malformed"},
      {"\"schema_version\": 1,", "\"schema_version\": \"1\",", "manifest_schema_unsupported"},
      {"\"schema_version\": 1,", "\"schema_version\": 2,", "manifest_schema_unsupported"},
      {"\"schema_version\": 1,", "", "manifest_schema_unsupported"},
      {"\"ovelin-dareduziv\"", "\"Ovelin-Dareduziv\"", "manifest_wrong_product"},
      {"\"enterprise\",", "\"Enterprise\",", "manifest_wrong_product"},
      {"\"version\": \"1.2.3\"", "\"version\": \"1.2.4\"", "manifest_version_mismatch"},
      {"\"version\": \"1.2.3\"", "\"version\": 1", "manifest_version_mismatch"},
      {"9a64}", "9a6}", "manifest_upgrade_code_mismatch"},
      {"\"msi\": {\"upgrade_code\"", "\"package\": {\"upgrade_code\"", "manifest_upgrade_code_mismatch"},
      {"1.2.3/OvelinDareduziv-1.2.3.tar.gz", "1.2.3/OvelinDareduziv-1.2.3.tar.gz?x=1", "manifest_url_not_allowlisted"},
      {"1.2.3/OvelinDareduziv-1.2.3.tar.gz", "1.2.4/OvelinDareduziv-1.2.3.tar.gz", "manifest_url_not_allowlisted"},
      {"storage.example.test/enterprise", "other.example.test/enterprise", "manifest_url_not_allowlisted"},
      {"\"artifacts\"", "\"artefacts\"", "manifest_url_not_allowlisted"},
      {"\"artifacts\": {\"msi\"", "\"artifacts\": {\"package\"", "manifest_url_not_allowlisted"},
      {"ABCDEF0123456789\",", "ABCDEF012345678\",", "manifest_sha256_invalid"},
      {"ABCDEF0123456789\",", "ABCDEF01234567890\",", "manifest_sha256_invalid"},
      {"ABCDEF0123456789\",", "ABCDEF012345678G\",", "manifest_sha256_invalid"},
      {"2147483648}", "2147483649}", "manifest_size_invalid"},
      {"2147483648}", "0}", "manifest_size_invalid"},
      {"2147483648}", "1.5}", "manifest_size_invalid"},
      {"2147483648}", "\"12\"}", "manifest_size_invalid"},
  };
  for (const auto& c : cases) EXPECT_EQ(Code(Manifest(c.from, c.to)), c.code) << c.from << " -> " << c.to;
  // Seventeen levels are one more than the JSON reader takes.
  EXPECT_EQ(Code(std::string(17, '[') + std::string(17, ']')), "manifest_malformed");
  // Trailing blanks are valid JSON, so only the total size, above 65536 bytes, makes this fail.
  EXPECT_EQ(Code(Manifest() + std::string(65536, ' ')), "manifest_malformed");
}

}  // namespace
}  // namespace ovelin::updater
