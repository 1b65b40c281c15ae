#pragma once
// The service locator of one engine: services registered once by the boot,
// in order, under their interface type, and handed to what needs them.
// There is one registry per engine and none reachable from everywhere.
#include <memory>
#include <stdexcept>
#include <string>
#include <typeindex>
#include <unordered_map>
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
  void registerService(std::shared_ptr<Interface> service) {
    const std::type_index key(typeid(Interface));
    if (services_.contains(key)) throw std::logic_error(std::string("registered twice: ") + key.name());
    services_.emplace(key, std::shared_ptr<void>(std::move(service)));
    order_.push_back(key);
  }

  template <class Interface>
  bool isRegistered() const {
    return services_.contains(std::type_index(typeid(Interface)));
  }

  template <class Interface>
  Interface& get() const {
    const auto found = services_.find(std::type_index(typeid(Interface)));
    if (found == services_.end()) throw ServiceNotRegistered(typeid(Interface).name());
    return *static_cast<Interface*>(found->second.get());
  }

  // Null when it is not registered.
  template <class Interface>
  Interface* tryGet() const {
    const auto found = services_.find(std::type_index(typeid(Interface)));
    return found == services_.end() ? nullptr : static_cast<Interface*>(found->second.get());
  }

  // The interfaces in the order they were registered.
  const std::vector<std::type_index>& registrationOrder() const { return order_; }

  // Drops every service, the last registered first.
  void reset() {
    for (auto it = order_.rbegin(); it != order_.rend(); ++it) services_.erase(*it);
    order_.clear();
  }

  ~ServiceRegistry() { reset(); }

 private:
  std::unordered_map<std::type_index, std::shared_ptr<void>> services_;
  std::vector<std::type_index> order_;
};

}  // namespace app
