/*
 * Finds out whether a policy file turns the service off, taking the text of the first one that can
 * be read.
 */
#include "updater/policy/update_policy.h"

#include "updater/files/updater_files.h"
#include "updater/json/json_value.h"

namespace ovelin::updater {

bool PolicyDisablesService(std::string_view policy_text) {
  const auto document = ParseJson(policy_text, kUpdaterJsonLimits);
  if (!document) return false;
  const auto value = AsUnsigned(FindMember(*document, "DisableUpdaterService"));
  return value && *value >= 1 && *value <= 4294967295ULL;
}

bool ReadUpdaterServicePolicy(const std::vector<std::filesystem::path>& config_dirs) {
  for (const auto& dir : config_dirs) {
    const auto text = posix::ReadSmallFile((dir / kUpdatePolicyFile).string(), kUpdaterJsonLimits.max_bytes);
    // Ends the search even when the text doesn't parse; the service then stays on and later
    // folders are not read.
    if (text) return PolicyDisablesService(*text);
  }
  return false;
}

}  // namespace ovelin::updater
