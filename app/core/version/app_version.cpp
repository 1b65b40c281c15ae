#include "app/core/version/app_version.h"

#include <string>

#include "updater/layout/program_version.h"

namespace app {
namespace {

// Volatile, so that the tag and the version stay one piece of the
// library's data, where packaging and setup find them.
const volatile char kVersionStamp[] = OVELIN_PROGRAM_VERSION_TAG APP_VERSION;

}  // namespace

std::string_view builtAppVersion() {
  static const std::string version = [] {
    std::string text;
    for (std::size_t i = ovelin::updater::kProgramVersionTag.size(); kVersionStamp[i] != '\0'; ++i) {
      text += kVersionStamp[i];
    }
    return text;
  }();
  return version;
}

}  // namespace app
