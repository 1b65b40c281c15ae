#include "runner/host/ui_runtime_project.h"

#include <utility>

namespace runner {

UiRuntimeProject makeUiRuntimeProject(const std::filesystem::path& program_path, std::vector<std::string> arguments) {
  UiRuntimeProject project;
  project.base_folder = program_path.parent_path() / "data";
  project.module_library = project.base_folder / "libapp.so";
  project.entry_arguments = std::move(arguments);
  return project;
}

}  // namespace runner
