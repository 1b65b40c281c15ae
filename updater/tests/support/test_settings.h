#pragma once
// Installation settings for tests: a storage base and buckets of their own
// and the development signing key the test packages are signed with.
#include <string>

#include "updater/policy/installation_settings.h"

namespace ovelin::updater::testing {

inline constexpr const char* kTestStorageBase = "https://storage.example.test/";

inline InstallationSettings TestSettings() {
  InstallationSettings settings = BuiltInstallationSettings();
  settings.storage_base = kTestStorageBase;
  settings.installers_bucket = "updates";
  settings.enterprise_bucket = "enterprise";
  return settings;
}

}  // namespace ovelin::updater::testing
