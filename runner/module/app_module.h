#pragma once
// The user-interface module, loaded from its shared library at run time. The
// host never links the module: it finds the entry points by name. A loaded
// module stays loaded for the life of the process (its QML types and screens
// are registered with Qt while it is loaded).
#include <filesystem>
#include <memory>
#include <string>

#include "uiruntime/engine/entry_point.h"

namespace runner {

class AppModule {
 public:
  // The module at `path`, or null with `error` naming what was missing.
  static std::unique_ptr<AppModule> load(const std::filesystem::path& path, std::string& error);

  // The entry point, or null with `error` naming the missing symbol.
  uiruntime::UiEntryPoint entryPoint(uiruntime::EntryPointName name, std::string& error) const;

  const std::filesystem::path& path() const { return path_; }

 private:
  AppModule(std::filesystem::path path, void* handle) : path_(std::move(path)), handle_(handle) {}

  std::filesystem::path path_;
  void* handle_;
};

}  // namespace runner
