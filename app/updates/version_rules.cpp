#include "app/updates/version_rules.h"

#include "app/updates/install_integrity.h"
#include "base/ascii.h"
#include "updater/layout/install_layout.h"

namespace app {

bool isVersionText(std::string_view text) { return ovelin::updater::ParseVersionUtf8(text).has_value(); }

std::optional<int> compareVersions(std::string_view a, std::string_view b) {
  const auto left = ovelin::updater::ParseVersionUtf8(a);
  const auto right = ovelin::updater::ParseVersionUtf8(b);
  if (!left || !right) return std::nullopt;
  return ovelin::updater::CompareVersions(*left, *right);
}

bool isNewerVersion(std::string_view a, std::string_view b) { return compareVersions(a, b) == 1; }

std::string versionNumericPrefix(std::string_view text) {
  std::size_t end = 0;
  while (end < text.size() && ((text[end] >= '0' && text[end] <= '9') || text[end] == '.')) ++end;
  return std::string(text.substr(0, end));
}

std::optional<std::vector<long long>> parseVersionParts(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return std::nullopt;
  text = text.substr(first);
  const auto digit = [](char c) { return c >= '0' && c <= '9'; };
  std::vector<long long> parts;
  std::size_t at = 0;
  while (at < text.size() && digit(text[at])) {
    std::size_t end = at;
    while (end < text.size() && digit(text[end])) ++end;
    if (end - at > 18) return std::nullopt;
    parts.push_back(std::stoll(std::string(text.substr(at, end - at))));
    // A dot continues the version only when a digit follows it.
    if (end + 1 < text.size() && text[end] == '.' && digit(text[end + 1])) {
      at = end + 1;
    } else {
      break;
    }
  }
  if (parts.empty()) return std::nullopt;
  if (parts.size() < 3) parts.resize(3, 0);
  return parts;
}

bool isVersionNewer(std::string_view target, std::string_view current) {
  const auto newer = parseVersionParts(target);
  const auto old = parseVersionParts(current);
  if (!newer || !old) return false;
  for (std::size_t i = 0; i < 3; ++i) {
    if ((*newer)[i] != (*old)[i]) return (*newer)[i] > (*old)[i];
  }
  return false;
}

std::string normalizeVersionForResolve(std::string_view text) { return normalizeVersion(text); }

std::string resolveUpdateChannel(std::string_view buildChannel, const std::optional<std::string>& policyChannel) {
  if (policyChannel) {
    std::string_view channel = *policyChannel;
    const auto first = channel.find_first_not_of(" \t\r\n");
    channel = first == std::string_view::npos ? std::string_view()
                                              : channel.substr(first, channel.find_last_not_of(" \t\r\n") - first + 1);
    if (base::equals_ascii_ignoring_case(channel, "DOGFOOD")) return "DOGFOOD";
    if (base::equals_ascii_ignoring_case(channel, "PRODUCTION")) return "PRODUCTION";
  }
  const std::string build = base::ascii_lower(buildChannel);
  return build == "dogfood" || build == "dev" ? "DOGFOOD" : "PRODUCTION";
}

}  // namespace app
