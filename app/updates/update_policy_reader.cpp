/*
 * Looks through an ordered list of configuration folders for the policy file, parses the first one
 * present and turns its four values into an UpdatePolicy. read() reports malformed content as a
 * failure, while readOrDefault() turns that failure into a warning and the default policy. The two
 * value readers fill a Values struct through out parameters, so a missing key stays distinct from
 * a zero until the policy is built. Nothing is kept between calls, so an edited file counts from
 * the next read on.
 */
#include "app/updates/update_policy_reader.h"

#include <sys/stat.h>

#include <cstdint>
#include <optional>
#include <string>

#include "app/core/logging/logging_service.h"
#include "base/ascii.h"
#include "base/json.h"
#include "platform/env/environment.h"
#include "platform/env/xdg_dirs.h"
#include "updater/files/updater_files.h"
#include "updater/policy/update_policy.h"

namespace app {
namespace {

// The failure text in read() spells out this number, so the two have to change together.
constexpr std::uint64_t kPolicyFileMaxBytes = 65536;

FailurePtr policyFailure(std::string_view kind, std::string_view name, std::string_view error) {
  std::string message = "Failed to read managed update policy ";
  message += kind;
  message += ' ';
  message += name;
  message += ": ";
  message += error;
  return makeFailure<UpdatePolicyFailure>(message);
}

// The raw values before defaults are applied. An empty optional means the key was missing or null,
// or, for a text, empty.
struct Values {
  std::optional<std::string> installType;
  std::optional<std::uint64_t> enableAutoUpdate;
  std::optional<std::string> updateChannel;
  std::optional<std::uint64_t> disableUpdaterService;
};

// A DWORD value: absent, or a whole number that fits in 32 bits.
bool readDword(const base::Json& policy, const char* name, std::optional<std::uint64_t>& out, FailurePtr& failure) {
  const auto found = policy.find(name);
  if (found == policy.end() || found->is_null()) return true;
  // 4294967295 passes here; 4294967296 does not and must not be returned as a success by the
  // branch below either, which is why that one tests the range again.
  if (found->is_number_unsigned() && found->get<std::uint64_t>() <= 0xFFFFFFFFULL) {
    out = found->get<std::uint64_t>();
    return true;
  }
  if (found->is_number_integer() && found->get<std::int64_t>() >= 0) {
    // The range is tested after the assignment, so out can hold a number that is too large when
    // false is returned. read() drops all the values on a failure.
    out = static_cast<std::uint64_t>(found->get<std::int64_t>());
    if (*out <= 0xFFFFFFFFULL) return true;
  }
  failure = policyFailure("DWORD", name, "not a whole number from 0 to 4294967295");
  return false;
}

// A string value: absent when missing, null or empty.
bool readString(const base::Json& policy, const char* name, std::optional<std::string>& out, FailurePtr& failure) {
  const auto found = policy.find(name);
  if (found == policy.end() || found->is_null()) return true;
  if (!found->is_string()) {
    failure = policyFailure("string", name, "not a text");
    return false;
  }
  // Leaving out untouched makes "InstallType": "" read the same as a missing key.
  if (!found->get<std::string>().empty()) out = found->get<std::string>();
  return true;
}

std::string shown(const std::optional<std::string>& value) { return value ? *value : "(absent)"; }
std::string shown(const std::optional<std::uint64_t>& value) {
  return value ? std::to_string(*value) : "(absent)";
}

}  // namespace

UpdatePolicy defaultUpdatePolicy() { return UpdatePolicy({.autoUpdateEnabled = true}); }

Outcome<UpdatePolicy> UpdatePolicyReader::read() const {
  std::optional<std::string> text;
  std::filesystem::path found;
  for (const std::filesystem::path& folder : folders_()) {
    const std::filesystem::path file = folder / std::string(ovelin::updater::kUpdatePolicyFile);
    struct stat info {};
    // lstat does not follow links, so even a dangling link counts as present and ends the search
    // at this folder.
    if (::lstat(file.c_str(), &info) != 0) continue;
    found = file;
    text = ovelin::updater::posix::ReadSmallFile(file.string(), kPolicyFileMaxBytes);
    // A file that is present but unreadable is a failure rather than a reason to try the next
    // folder; otherwise a less important folder would quietly replace the policy of a more
    // important one.
    if (!text) return policyFailure("file", file.string(), "not a regular file of at most 65536 bytes");
    break;
  }
  if (!text) return defaultUpdatePolicy();
  base::JsonParseError parseError;
  const base::Json policy = base::parse_outside_json(*text, parseError);
  if (policy.is_discarded() || !policy.is_object()) {
    return policyFailure("file", found.string(), "not a JSON object");
  }
  Values values;
  FailurePtr failure;
  // The chain stops at the first bad value, so with several bad ones the order here decides which
  // the failure names.
  if (!readString(policy, "InstallType", values.installType, failure) ||
      !readDword(policy, "EnableAutoUpdate", values.enableAutoUpdate, failure) ||
      !readString(policy, "UpdateChannel", values.updateChannel, failure) ||
      !readDword(policy, "DisableUpdaterService", values.disableUpdaterService, failure)) {
    return failure;
  }
  const bool enterprise = values.installType && base::equals_ascii_ignoring_case(*values.installType, "Enterprise");
  // A file that sets nothing but UpdateChannel writes no log line; the channel is appended when
  // one of the other values calls for the line.
  if (enterprise || values.enableAutoUpdate || values.disableUpdaterService) {
    std::string line = "Managed update policy: InstallType=" + shown(values.installType) +
                       ", EnableAutoUpdate=" + shown(values.enableAutoUpdate) +
                       ", DisableUpdaterService=" + shown(values.disableUpdaterService);
    if (values.updateChannel) line += ", UpdateChannel=" + *values.updateChannel;
    logging_.info(line, "UpdatePolicy");
  }
  std::optional<Text> channel;
  if (values.updateChannel) channel = toText(*values.updateChannel);
  // The two numbers have opposite defaults: a missing EnableAutoUpdate means on, a missing
  // DisableUpdaterService means allowed. So {} gives updates on and the service allowed, while
  // "EnableAutoUpdate": 0 turns updates off and a 2 counts like a 1.
  return UpdatePolicy({.autoUpdateEnabled = !values.enableAutoUpdate || *values.enableAutoUpdate != 0,
                       .isEnterpriseInstall = enterprise,
                       .updateChannel = channel,
                       .updaterServiceDisabled = values.disableUpdaterService && *values.disableUpdaterService != 0});
}

UpdatePolicy UpdatePolicyReader::readOrDefault() const {
  const Outcome<UpdatePolicy> policy = read();
  if (policy.ok()) return policy.value();
  logging_.warning("Update policy unreadable; using the default policy: " + toUtf8(policy.failure().message()),
                   "UpdatePolicy", {});
  return defaultUpdatePolicy();
}

std::vector<std::filesystem::path> processConfigFolders() {
  return platform::env::xdg_config_dirs([](std::string_view name) { return platform::env::get(name); });
}

}  // namespace app
