#include "runner/module/app_module.h"

#include <dlfcn.h>

#include <utility>

namespace runner {

std::unique_ptr<AppModule> AppModule::load(const std::filesystem::path& path, std::string& error) {
  dlerror();
  void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
  if (handle == nullptr) {
    const char* why = dlerror();
    error = "Cannot load the user-interface module " + path.string() + ": " + (why != nullptr ? why : "unknown error");
    return nullptr;
  }
  return std::unique_ptr<AppModule>(new AppModule(path, handle));
}

uiruntime::UiEntryPoint AppModule::entryPoint(uiruntime::EntryPointName name, std::string& error) const {
  const std::string symbol(uiruntime::entryPointSymbol(name));
  dlerror();
  void* found = ::dlsym(handle_, symbol.c_str());
  if (found == nullptr) {
    error = "The user-interface module " + path_.string() + " has no entry point " + symbol;
    return nullptr;
  }
  return reinterpret_cast<uiruntime::UiEntryPoint>(found);
}

}  // namespace runner
