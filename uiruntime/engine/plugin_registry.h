#pragma once
// The plug-ins registered on one engine, found by name. The host registers
// them (through a list of registrars, in its fixed order) before the entry
// point runs; the module looks up what it uses. A lookup names the type it
// expects, and a name registered with another type is not found.
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <typeinfo>
#include <vector>

namespace uiruntime {

class Engine;

class PluginRegistry {
 public:
  // Registers `plugin` under `name`, replacing an earlier one of that name.
  template <class T>
  void add(std::string name, std::shared_ptr<T> plugin) {
    addErased(std::move(name), typeid(T).name(), std::shared_ptr<void>(std::move(plugin)));
  }

  // The plug-in registered under `name` as a T, or null.
  template <class T>
  std::shared_ptr<T> find(std::string_view name) const {
    return std::static_pointer_cast<T>(findErased(name, typeid(T).name()));
  }

  // Names in the order they were first registered.
  std::vector<std::string> names() const;

 private:
  struct Entry {
    std::string name;
    // Compared as text: the module and the host are separate shared
    // objects, and type names are what both agree on.
    std::string type;
    std::shared_ptr<void> plugin;
  };

  void addErased(std::string name, std::string type, std::shared_ptr<void> plugin);
  std::shared_ptr<void> findErased(std::string_view name, std::string_view type) const;

  std::vector<Entry> entries_;
};

// Registers one plug-in (or a group of them) on an engine.
using PluginRegistrar = std::function<void(Engine& engine)>;

}  // namespace uiruntime
