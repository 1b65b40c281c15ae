#pragma once
// The rules that decide which download addresses the updater fetches and
// the text forms that go with them: the storage allow-list, the SHA-256
// text, the enterprise release folder and its manifest address.
#include <optional>
#include <string>
#include <string_view>

#include "updater/layout/install_layout.h"

namespace ovelin::updater {

inline constexpr std::string_view kEnterprisePrefix = "dareduziv/enterprise/";

// The URL starts with `storage_base` + `bucket` and "/", holds only the
// allowed bytes, no ":" after the base, at most 2048 bytes, and its object
// path holds no "/../", "/./", "//" or encoded dot, slash or backslash and
// does not end with "/".
bool IsAllowedStorageUrl(std::string_view url, std::string_view storage_base, std::string_view bucket);

// Exactly 64 hexadecimal digits, returned in lower case.
std::optional<std::string> NormalizeSha256Hex(std::string_view text);

std::string EnterpriseReleaseFolderUrl(std::string_view storage_base, std::string_view enterprise_bucket,
                                       const AppVersion& version);
std::string EnterpriseManifestUrl(std::string_view storage_base, std::string_view enterprise_bucket,
                                  const AppVersion& version);

// Braces around either side dropped; same non-zero length, equal ignoring
// letter case.
bool SameGuidText(std::string_view a, std::string_view b);

}  // namespace ovelin::updater
