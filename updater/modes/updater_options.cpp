#include "updater/modes/updater_options.h"

#include "updater/policy/package_policy.h"

namespace ovelin::updater {
namespace {

const std::set<std::string> kSwitches = {"--user", "--enterprise-download", "--service", "--register-service",
                                         "--unregister-service"};
const std::set<std::string> kOptionNames = {"--version", "--url", "--sha256"};

UpdaterOptions Refused(std::string error) {
  UpdaterOptions options;
  options.error = std::move(error);
  return options;
}

}  // namespace

bool IsPrintableAscii(std::string_view text) {
  for (const char c : text) {
    if (c < 32 || c > 126) return false;
  }
  return true;
}

SplitArguments SplitUpdaterArguments(const std::vector<std::string>& arguments) {
  SplitArguments split;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    if (kSwitches.count(argument) != 0) {
      if (!split.switches.insert(argument).second) {
        split.error = "repeated switch";
        return split;
      }
    } else if (kOptionNames.count(argument) != 0) {
      if (i + 1 == arguments.size()) {
        split.error = "missing value";
        return split;
      }
      if (!split.options.emplace(argument, arguments[i + 1]).second) {
        split.error = "repeated option";
        return split;
      }
      ++i;
    } else {
      split.error = "unknown argument";
      return split;
    }
  }
  return split;
}

UpdaterOptions ParseUpdaterOptions(const std::vector<std::string>& arguments, std::string_view storage_base,
                                   std::string_view installers_bucket) {
  const SplitArguments split = SplitUpdaterArguments(arguments);
  if (!split.error.empty()) return Refused(split.error);
  std::set<std::string> option_names;
  for (const auto& [name, value] : split.options) option_names.insert(name);
  using Names = std::set<std::string>;
  UpdaterOptions options;
  if (split.switches == Names{"--user"} && option_names == Names{"--version", "--url", "--sha256"}) {
    options.command = UpdaterCommand::user;
  } else if (split.switches == Names{"--user", "--enterprise-download"} && option_names == Names{"--version"}) {
    options.command = UpdaterCommand::enterprise_download;
  } else if (split.switches == Names{"--service"} && option_names.empty()) {
    options.command = UpdaterCommand::service;
  } else if (split.switches == Names{"--register-service"} && option_names.empty()) {
    options.command = UpdaterCommand::register_service;
  } else if (split.switches == Names{"--unregister-service"} && option_names.empty()) {
    options.command = UpdaterCommand::unregister_service;
  } else {
    return Refused("unsupported argument combination");
  }
  if (options.command == UpdaterCommand::user || options.command == UpdaterCommand::enterprise_download) {
    const std::string& text = split.options.at("--version");
    const auto version = IsPrintableAscii(text) ? ParseVersionUtf8(text) : std::nullopt;
    if (!version) return Refused("invalid version");
    options.version = *version;
  }
  if (options.command == UpdaterCommand::user) {
    const std::string& url = split.options.at("--url");
    if (!IsPrintableAscii(url) || !IsAllowedStorageUrl(url, storage_base, installers_bucket)) {
      return Refused("download url not allowlisted");
    }
    options.url = url;
    const auto sha = NormalizeSha256Hex(split.options.at("--sha256"));
    if (!sha) return Refused("invalid sha256");
    options.sha256 = *sha;
  }
  return options;
}

}  // namespace ovelin::updater
