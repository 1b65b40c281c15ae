/*
 * Finds out whether a browser extension is installed by reading policy and profile files on a
 * worker. The scan asks the managed policies first, then looks through the profile folders under
 * the user's config folder until one has the extension enabled. Missing or unreadable files count
 * as no information, while an exception becomes the unknown answer with an error text that probe()
 * logs.
 */
#include "app/onboarding/browser_extension_probe.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <exception>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <system_error>

#include "app/core/logging/logging_service.h"
#include "app/updates/worker_call.h"
#include "base/json.h"

namespace app {
namespace fs = std::filesystem;

namespace {

// Managed policies of Chrome, Chromium and Edge, under the system root.
constexpr std::array<const char*, 3> kPolicyFolders{"etc/opt/chrome/policies/managed",
                                                    "etc/chromium/policies/managed", "etc/opt/edge/policies/managed"};
constexpr std::array<const char*, 3> kProfileRoots{"google-chrome", "chromium", "microsoft-edge"};
constexpr std::array<const char*, 2> kPreferenceFiles{"Secure Preferences", "Preferences"};

std::string lowered(std::string text) {
  // The lambda takes unsigned char because std::tolower is undefined for negative values, which a
  // plain char can hold for non-ASCII bytes.
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

// The file's text, or none when it is missing, not a regular file or
// unreadable.
std::optional<std::string> readFileText(const fs::path& file) {
  // The error_code overload reports a failed check as false instead of throwing.
  std::error_code error;
  if (!fs::is_regular_file(file, error)) return std::nullopt;
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return std::nullopt;
  return text;
}

std::optional<base::Json> readJsonFile(const fs::path& file) {
  const std::optional<std::string> text = readFileText(file);
  if (!text) return std::nullopt;
  base::JsonParseError error;
  base::Json value = base::parse_outside_json(*text, error);
  // Text that does not parse gives none, just like an unreadable file, so callers have one case to
  // handle.
  if (value.is_discarded()) return std::nullopt;
  return value;
}

// The id must already be in lower case, since only the entries are lowered here.
bool forceListNames(const base::Json& policy, const std::string& id) {
  if (!policy.is_object()) return false;
  const auto list = policy.find("ExtensionInstallForcelist");
  if (list == policy.end() || !list->is_array()) return false;
  for (const base::Json& entry : *list) {
    // An entry is "<id>;<update address>"; the id is compared as text in
    // any letter case.
    if (entry.is_string() && lowered(entry.get<std::string>()).find(id) != std::string::npos) return true;
  }
  return false;
}

// The entries of the folder that `keep` takes, in name order; none when it
// is not a folder or cannot be listed.
std::vector<fs::path> sortedEntries(const fs::path& dir, const std::function<bool(const fs::directory_entry&)>& keep) {
  std::vector<fs::path> out;
  std::error_code error;
  if (!fs::is_directory(dir, error)) return out;
  // A failed step sets the error and ends the loop; the entries collected so far are still
  // returned.
  for (fs::directory_iterator it(dir, error), end; !error && it != end; it.increment(error)) {
    if (keep(*it)) out.push_back(it->path());
  }
  // Directory iteration has no fixed order, so sorting makes the result repeatable.
  std::sort(out.begin(), out.end());
  return out;
}

// Searching backwards from position 0 can match only at the start: "Profile 1" passes, "My Profile
// 1" does not.
bool isProfileName(const std::string& name) { return name == "Default" || name.rfind("Profile ", 0) == 0; }

}  // namespace

bool BrowserExtensionProbe::isForceInstalledByPolicy(const fs::path& systemRoot, const std::string& extensionId) {
  const std::string id = lowered(extensionId);
  // The policy folders are relative paths on purpose: joining an absolute one would replace
  // systemRoot.
  for (const char* folder : kPolicyFolders) {
    const auto isJson = [](const fs::directory_entry& entry) { return entry.path().extension() == ".json"; };
    for (const fs::path& file : sortedEntries(systemRoot / folder, isJson)) {
      const std::optional<base::Json> policy = readJsonFile(file);
      if (policy && forceListNames(*policy, id)) return true;
    }
  }
  return false;
}

// An empty variable counts as unset. With no XDG_CONFIG_HOME and HOME as /home/u the result is
// /home/u/.config.
std::optional<fs::path> BrowserExtensionProbe::configHome(const std::map<std::string, std::string>& environment) {
  const auto xdg = environment.find("XDG_CONFIG_HOME");
  if (xdg != environment.end() && !xdg->second.empty()) return fs::path(xdg->second);
  const auto home = environment.find("HOME");
  if (home != environment.end() && !home->second.empty()) return fs::path(home->second) / ".config";
  return std::nullopt;
}

std::vector<fs::path> BrowserExtensionProbe::profileFolders(const fs::path& configHome) {
  std::vector<fs::path> out;
  const auto isProfile = [](const fs::directory_entry& entry) {
    // An entry whose type cannot be read is left out instead of ending the listing.
    std::error_code kind;
    return entry.is_directory(kind) && isProfileName(entry.path().filename().string());
  };
  // Browsers keep the order of the array; within one, names sort as text, so "Profile 10" comes
  // before "Profile 2".
  for (const char* root : kProfileRoots) {
    const std::vector<fs::path> found = sortedEntries(configHome / root, isProfile);
    out.insert(out.end(), found.begin(), found.end());
  }
  return out;
}

ExtensionPrefsState BrowserExtensionProbe::readExtensionState(const fs::path& preferencesFile,
                                                              const std::string& extensionId) {
  const std::optional<base::Json> prefs = readJsonFile(preferencesFile);
  // From here each missing or wrongly typed level down to the extension's own entry gives
  // noInformation, which lets isEnabledIn try the next file.
  if (!prefs || !prefs->is_object()) return ExtensionPrefsState::noInformation;
  const auto extensions = prefs->find("extensions");
  if (extensions == prefs->end() || !extensions->is_object()) return ExtensionPrefsState::noInformation;
  const auto settings = extensions->find("settings");
  if (settings == extensions->end() || !settings->is_object()) return ExtensionPrefsState::noInformation;
  const auto entry = settings->find(extensionId);
  if (entry == settings->end() || !entry->is_object()) return ExtensionPrefsState::noInformation;

  bool hasReasons = false;
  const auto reasons = entry->find("disable_reasons");
  if (reasons != entry->end()) {
    // The reasons may be a list or a number; an empty list, 0 or another type means no reason.
    hasReasons = (reasons->is_array() && !reasons->empty()) || (reasons->is_number() && reasons->get<double>() != 0);
  }
  const auto state = entry->find("state");
  // A state of 0 disables even without reasons. With another state, or none, the reasons decide.
  if (state != entry->end() && state->is_number() && state->get<double>() == 0) return ExtensionPrefsState::disabled;
  return hasReasons ? ExtensionPrefsState::disabled : ExtensionPrefsState::enabled;
}

bool BrowserExtensionProbe::isEnabledIn(const fs::path& profileFolder, const std::string& extensionId) {
  std::error_code error;
  // Without the extension's folder in the profile, the preferences are not consulted at all.
  if (!fs::is_directory(profileFolder / "Extensions" / extensionId, error)) return false;
  for (const char* name : kPreferenceFiles) {
    // The first file with information decides, so "Preferences" counts only when "Secure
    // Preferences" says nothing.
    switch (readExtensionState(profileFolder / name, extensionId)) {
      case ExtensionPrefsState::disabled: return false;
      case ExtensionPrefsState::enabled: return true;
      case ExtensionPrefsState::noInformation: break;
    }
  }
  // The folder exists and neither file speaks against it, so the extension counts as enabled.
  return true;
}

BrowserExtensionProbe::Scan BrowserExtensionProbe::scan(const Settings& settings) {
  try {
    // A policy hit answers for the whole machine, so no profile is read.
    if (isForceInstalledByPolicy(settings.systemRoot, settings.extensionId)) return {ExtensionInstall::installed, {}};
    const std::optional<fs::path> home = configHome(settings.environment);
    if (!home) return {};
    const std::vector<fs::path> profiles = profileFolders(*home);
    if (profiles.empty()) return {};
    // One enabled profile is enough, and the search stops there.
    const bool enabled = std::any_of(profiles.begin(), profiles.end(), [&settings](const fs::path& profile) {
      return isEnabledIn(profile, settings.extensionId);
    });
    return {enabled ? ExtensionInstall::installed : ExtensionInstall::notInstalled, {}};
  } catch (const std::exception& e) {
    // Exceptions end here as data, so the error text reaches probe() as part of the result.
    return {ExtensionInstall::unknown, std::string(e.what())};
  } catch (...) {
    return {ExtensionInstall::unknown, std::string("unknown error")};
  }
}

QCoro::Task<ExtensionInstall> BrowserExtensionProbe::probe() const {
  // The worker owns its copy: the probe may be gone before the scan ends.
  std::function<Scan()> work = [settings = settings_] { return scan(settings); };
  // Copied to a local before the wait, so the code after it does not read the member through a
  // probe that may be gone. The logging service itself must still be alive then.
  LoggingService* const logging = logging_;
  auto scanning = runOnWorker<Scan>(std::move(work), nullptr);
  std::optional<Scan> done = co_await scanning;
  // A worker that ends without a value is turned into an unknown answer with its own error text,
  // so it is logged like a failed scan.
  const Scan result = done.value_or(Scan{ExtensionInstall::unknown, std::string("the scan ended without an answer")});
  if (result.error && logging != nullptr) {
    logging->warning("Ovelin Orbisk extension check failed: " + *result.error, kLogTag, LogDetails{});
  }
  // The caller gets the answer alone; the error text goes no further than the log.
  co_return result.answer;
}

}  // namespace app
