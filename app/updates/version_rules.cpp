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
