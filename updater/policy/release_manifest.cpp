/*
 * Checks an enterprise manifest step by step and returns either the package's address, digest and
 * size or an error code. The first check that fails names the code, so their order decides what is
 * reported. The expected product, upgrade code and bucket come from the settings, while the rules
 * for addresses and digests are those of the package policy. The result is filled in only after
 * the last check.
 */
#include "updater/policy/release_manifest.h"

#include "updater/json/json_value.h"
#include "updater/policy/installation_settings.h"
#include "updater/policy/package_policy.h"

namespace ovelin::updater {
namespace {

// Leaves the other fields at their defaults, so a refused manifest has `ok` false, no address and
// size 0.
ReleaseManifest Refused(std::string code) {
  ReleaseManifest manifest;
  manifest.error = std::move(code);
  return manifest;
}

char AsciiUpper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// Braces are dropped from the manifest's text only; `expected` has to be the bare 36 characters,
// or nothing matches.
bool MatchesUpgradeCode(std::string_view text, std::string_view expected) {
  if (text.size() >= 2 && text.front() == '{' && text.back() == '}') text = text.substr(1, text.size() - 2);
  if (text.size() != 36 || expected.size() != 36) return false;
  for (std::size_t i = 0; i < 36; ++i) {
    if (AsciiUpper(text[i]) != AsciiUpper(expected[i])) return false;
  }
  return true;
}

// Gives null for a null parent, a missing member or one that is no object, so lookups can be
// nested without a check between them.
const JsonValue* ObjectMember(const JsonValue* parent, std::string_view name) {
  if (parent == nullptr) return nullptr;
  const JsonValue* member = FindMember(*parent, name);
  return member != nullptr && member->kind == JsonKind::Object ? member : nullptr;
}

}  // namespace

ReleaseManifest ParseReleaseManifest(std::string_view text, const AppVersion& requested,
                                     const InstallationSettings& settings, std::string_view storage_base) {
  const auto document = ParseJson(text, kUpdaterJsonLimits);
  if (!document || document->kind != JsonKind::Object) return Refused("manifest_malformed");
  // The member pointers found below lead into `document`, which must therefore live until the
  // function returns.
  const JsonValue& root = *document;

  // A missing or unusable member gives an empty optional, which never equals 1 and is refused as
  // well.
  if (AsUnsigned(FindMember(root, "schema_version")) != 1u) return Refused("manifest_schema_unsupported");

  const auto product = AsString(FindMember(root, "product"));
  const auto install_type = AsString(FindMember(root, "install_type"));
  if (!product || *product != settings.product_id || !install_type || *install_type != "enterprise") {
    return Refused("manifest_wrong_product");
  }

  const auto version_text = AsString(FindMember(root, "version"));
  const auto version = version_text ? ParseVersionUtf8(*version_text) : std::nullopt;
  if (!version || *version != requested) return Refused("manifest_version_mismatch");

  const JsonValue* identity = ObjectMember(&root, "msi");
  const auto upgrade_code = identity == nullptr ? std::nullopt : AsString(FindMember(*identity, "upgrade_code"));
  if (!upgrade_code || !MatchesUpgradeCode(*upgrade_code, settings.upgrade_code)) {
    return Refused("manifest_upgrade_code_mismatch");
  }

  const JsonValue* package = ObjectMember(ObjectMember(&root, "artifacts"), "msi");
  const auto url = package == nullptr ? std::nullopt : AsString(FindMember(*package, "url"));
  // The allow-list admits the whole bucket and permits a query. The second test narrows the
  // address to the requested version's folder, and the third rules the query out.
  if (!url || !IsAllowedStorageUrl(*url, storage_base, settings.enterprise_bucket) ||
      !url->starts_with(EnterpriseReleaseFolderUrl(storage_base, settings.enterprise_bucket, requested)) ||
      url->find('?') != std::string::npos) {
    return Refused("manifest_url_not_allowlisted");
  }

  // `package` can't be null here: without it `url` is empty and the check above has returned.
  const auto sha_text = AsString(FindMember(*package, "sha256"));
  const auto sha256 = sha_text ? NormalizeSha256Hex(*sha_text) : std::nullopt;
  if (!sha256) return Refused("manifest_sha256_invalid");

  const auto size = AsUnsigned(FindMember(*package, "size_bytes"));
  // Both ends are allowed: 1 byte and exactly 2147483648 bytes pass.
  if (!size || *size < 1 || *size > kLargestEnterprisePackage) return Refused("manifest_size_invalid");

  ReleaseManifest manifest;
  manifest.ok = true;
  manifest.url = *url;
  manifest.sha256 = *sha256;
  manifest.size_bytes = *size;
  return manifest;
}

}  // namespace ovelin::updater
