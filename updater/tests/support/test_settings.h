#pragma once
// Installation settings for tests: a storage base and buckets of their own
// and the tests' own signing key, which this program trusts.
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
