#pragma once
// The service locator of one engine: services registered once by the boot,
// in order, under their interface type (and, for one entry, an instance
// name), and handed to what needs them. Three kinds of entry: an eager
// instance, a lazy singleton built by its factory at the first lookup and
// kept, and a factory that builds a new instance at every lookup. There is
// one registry per engine and none reachable from everywhere.
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <typeindex>
#include <utility>
#include <vector>

namespace app {

class ServiceNotRegistered : public std::logic_error {
 public:
  using std::logic_error::logic_error;
};

class ServiceRegistry {
 public:
  template <class Interface>
  using Factory = std::function<std::shared_ptr<Interface>(ServiceRegistry&)>;

  struct Key {
    std::type_index type;
    std::string name;
    bool operator==(const Key&) const = default;
  };

  template <class Interface>
  void registerService(std::shared_ptr<Interface> service, std::string name = {}) {
    add(Key{typeid(Interface), std::move(name)}, Kind::eager, std::shared_ptr<void>(std::move(service)), {});
  }

  template <class Interface>
  void registerLazy(Factory<Interface> factory, std::string name = {}) {
    add(Key{typeid(Interface), std::move(name)}, Kind::lazy, {}, erase(std::move(factory)));
  }

  // A new instance at every lookup.
  template <class Interface>
  void registerFactory(Factory<Interface> factory) {
    add(Key{typeid(Interface), {}}, Kind::factory, {}, erase(std::move(factory)));
  }

  template <class Interface>
  bool isRegistered(std::string_view name = {}) const {
    return find(typeid(Interface), name) != nullptr;
  }

  // Whether the entry holds its instance (an eager one, or a lazy one that
  // was looked up).
  template <class Interface>
  bool isBuilt(std::string_view name = {}) const {
    const Entry* entry = find(typeid(Interface), name);
    return entry != nullptr && entry->instance != nullptr;
  }

  // The instance: the one kept, or for a factory entry a new one. Throws
  // ServiceNotRegistered, or what the factory throws (the entry stays
  // unbuilt, so a later lookup tries again).
  template <class Interface>
  std::shared_ptr<Interface> shared(std::string_view name = {}) {
    return std::static_pointer_cast<Interface>(resolve(typeid(Interface), name));
  }

  // The kept instance of an eager or lazy entry.
  template <class Interface>
  Interface& get(std::string_view name = {}) {
    Entry& entry = require(typeid(Interface), name);
    if (entry.kind == Kind::factory) throw std::logic_error(std::string("a factory entry has no one instance: ") + entry.key.type.name());
    return *static_cast<Interface*>(resolve(typeid(Interface), name).get());
  }

  // Null when it is not registered or not built yet; never builds.
  template <class Interface>
  Interface* tryGet(std::string_view name = {}) const {
    const Entry* entry = find(typeid(Interface), name);
    return entry == nullptr ? nullptr : static_cast<Interface*>(entry->instance.get());
  }

  // The entries in the order they were registered.
  std::vector<Key> registrationOrder() const;

  // Drops every instance, the last registered first.
  void reset();

  ServiceRegistry() = default;
  ServiceRegistry(const ServiceRegistry&) = delete;
  ServiceRegistry& operator=(const ServiceRegistry&) = delete;
  ~ServiceRegistry() { reset(); }

 private:
  enum class Kind { eager, lazy, factory };
  using ErasedFactory = std::function<std::shared_ptr<void>(ServiceRegistry&)>;

  struct Entry {
    Key key;
    Kind kind;
    std::shared_ptr<void> instance;
    ErasedFactory factory;
    bool building = false;
  };

  template <class Interface>
  static ErasedFactory erase(Factory<Interface> factory) {
    return [factory = std::move(factory)](ServiceRegistry& registry) -> std::shared_ptr<void> {
      return factory(registry);
    };
  }

  void add(Key key, Kind kind, std::shared_ptr<void> instance, ErasedFactory factory);
  const Entry* find(std::type_index type, std::string_view name) const;
  Entry& require(std::type_index type, std::string_view name);
  std::shared_ptr<void> resolve(std::type_index type, std::string_view name);

  // Held by pointer: a factory that registers others while it builds keeps
  // its own entry in place.
  std::vector<std::unique_ptr<Entry>> entries_;
};

}  // namespace app
