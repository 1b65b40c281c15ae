#pragma once
// What the host hands the UI runtime: where the module is, which entry point
// the main engine runs and with which arguments.
#include <filesystem>
#include <string>
#include <vector>

#include "uiruntime/engine/entry_point.h"

namespace runner {

struct UiRuntimeProject {
  // "data" beside the program.
  std::filesystem::path base_folder;
  // The module: base_folder/libapp.so.
  std::filesystem::path module_library;
  // The module's default entry point.
  uiruntime::EntryPointName entry = uiruntime::EntryPointName::Main;
  std::vector<std::string> entry_arguments;
};

UiRuntimeProject makeUiRuntimeProject(const std::filesystem::path& program_path, std::vector<std::string> arguments);

}  // namespace runner
