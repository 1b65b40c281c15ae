/*
 * Decides whether a download address lies in the expected bucket, and builds or compares the texts
 * that go with it. The address check compares bytes and decodes nothing, so `storage_base` has to
 * end with "/" for the bucket's name to follow it directly. No function keeps state between calls.
 */
#include "updater/policy/package_policy.h"

#include <array>

namespace ovelin::updater {
namespace {

bool IsUrlByte(char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  return std::string_view("%&+-./:=?_~").find(c) != std::string_view::npos;
}

char AsciiUpper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// A lone "{" stays as it is, and "{}" becomes empty, which SameGuidText then refuses.
std::string_view DropBraces(std::string_view text) {
  if (text.size() > 1 && text.front() == '{' && text.back() == '}') return text.substr(1, text.size() - 2);
  return text;
}

}  // namespace

bool IsAllowedStorageUrl(std::string_view url, std::string_view storage_base, std::string_view bucket) {
  if (url.size() > 2048 || bucket.empty() || storage_base.empty()) return false;
  if (!url.starts_with(storage_base)) return false;
  const std::string_view after_base = url.substr(storage_base.size());
  if (!after_base.starts_with(bucket)) return false;
  const std::string_view rest = after_base.substr(bucket.size());
  // The slash must follow the bucket's name at once, so bucket "rel" does not admit "release/x".
  if (rest.size() < 2 || rest.front() != '/') return false;
  for (const char c : url) {
    if (!IsUrlByte(c)) return false;
  }
  // The base has colons of its own, after the scheme and before a port, so only the text behind it
  // is searched.
  if (after_base.find(':') != std::string_view::npos) return false;
  // The refused sequences are looked for in the path alone; a query after "?" may hold "%2F".
  const std::string_view object_path = rest.substr(0, rest.find('?'));
  static constexpr std::array<std::string_view, 9> kRefused = {"/../", "/./", "//",  "%2e", "%2E",
                                                               "%2f",  "%2F", "%5c", "%5C"};
  for (const auto needle : kRefused) {
    if (object_path.find(needle) != std::string_view::npos) return false;
  }
  // Cutting the query can leave too little: "/?x" passes the length test above but its path is
  // just "/".
  return object_path.size() >= 2 && !object_path.ends_with('/');
}

std::optional<std::string> NormalizeSha256Hex(std::string_view text) {
  if (text.size() != 64) return std::nullopt;
  std::string lowered(text);
  for (char& c : lowered) {
    if (c >= 'A' && c <= 'F') c = static_cast<char>(c - 'A' + 'a');
    else if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return std::nullopt;
  }
  return lowered;
}

// The closing slash matters to ParseReleaseManifest, which uses this text as a prefix: without it,
// a folder whose name merely begins with the version's text would match too.
std::string EnterpriseReleaseFolderUrl(std::string_view storage_base, std::string_view enterprise_bucket,
                                       const AppVersion& version) {
  std::string url(storage_base);
  url += enterprise_bucket;
  url += '/';
  url += kEnterprisePrefix;
  url += FormatVersion(version);
  url += '/';
  return url;
}

std::string EnterpriseManifestUrl(std::string_view storage_base, std::string_view enterprise_bucket,
                                  const AppVersion& version) {
  return EnterpriseReleaseFolderUrl(storage_base, enterprise_bucket, version) + "manifest.json";
}

bool SameGuidText(std::string_view a, std::string_view b) {
  a = DropBraces(a);
  b = DropBraces(b);
  // Two empty texts don't count as equal, so an unset code matches nothing.
  if (a.empty() || a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (AsciiUpper(a[i]) != AsciiUpper(b[i])) return false;
  }
  return true;
}

}  // namespace ovelin::updater
