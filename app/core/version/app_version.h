#pragma once
// The version this build of the program reports ("0.6.82"). It is the one
// translation unit that reads the build's version, built into a library of
// its own (lib/libapp_version.so, updater/layout/program_version.h), where
// packaging and setup read it too: the build makes that library again for
// each further version it packages, and nothing else differs.
#include <string_view>

namespace app {

__attribute__((visibility("default"))) std::string_view builtAppVersion();

}  // namespace app
