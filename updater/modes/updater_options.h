#pragma once
// The updater program's command line: one of five modes and its options.
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "updater/layout/install_layout.h"

namespace ovelin::updater {

enum class UpdaterCommand : std::uint32_t {
  none = 0,
  user = 1,
  enterprise_download = 2,
  service = 3,
  register_service = 4,
  unregister_service = 5,
};

struct UpdaterOptions {
  UpdaterCommand command = UpdaterCommand::none;
  AppVersion version;
  std::string url;
  std::string sha256;
  std::string error;
};

struct SplitArguments {
  std::set<std::string> switches;
  std::map<std::string, std::string> options;
  std::string error;
};

SplitArguments SplitUpdaterArguments(const std::vector<std::string>& arguments);

// Every byte printable ASCII (32 to 126).
bool IsPrintableAscii(std::string_view text);

// `storage_base` and `installers_bucket`: where a user-stage "--url" must
// point.
UpdaterOptions ParseUpdaterOptions(const std::vector<std::string>& arguments, std::string_view storage_base,
                                   std::string_view installers_bucket);

}  // namespace ovelin::updater
