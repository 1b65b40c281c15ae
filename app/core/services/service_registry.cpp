#include "app/core/services/service_registry.h"

namespace app {

void ServiceRegistry::add(Key key, Kind kind, std::shared_ptr<void> instance, ErasedFactory factory) {
  if (find(key.type, key.name) != nullptr) {
    throw std::logic_error(std::string("registered twice: ") + key.type.name() + (key.name.empty() ? "" : " " + key.name));
  }
  entries_.push_back(std::make_unique<Entry>(Entry{std::move(key), kind, std::move(instance), std::move(factory)}));
}

const ServiceRegistry::Entry* ServiceRegistry::find(std::type_index type, std::string_view name) const {
  for (const auto& entry : entries_) {
    if (entry->key.type == type && entry->key.name == name) return entry.get();
  }
  return nullptr;
}

ServiceRegistry::Entry& ServiceRegistry::require(std::type_index type, std::string_view name) {
  const Entry* entry = find(type, name);
  if (entry == nullptr) throw ServiceNotRegistered(std::string(type.name()) + (name.empty() ? "" : " " + std::string(name)));
  return const_cast<Entry&>(*entry);
}

std::shared_ptr<void> ServiceRegistry::resolve(std::type_index type, std::string_view name) {
  Entry& entry = require(type, name);
  if (entry.kind == Kind::eager || entry.instance) return entry.instance;
  if (entry.building) throw std::logic_error(std::string("service depends on itself: ") + type.name());
  entry.building = true;
  std::shared_ptr<void> built;
  try {
    built = entry.factory(*this);
  } catch (...) {
    entry.building = false;
    throw;
  }
  entry.building = false;
  if (!built) throw std::logic_error(std::string("factory built nothing: ") + type.name());
  if (entry.kind == Kind::lazy) entry.instance = built;
  return built;
}

std::vector<ServiceRegistry::Key> ServiceRegistry::registrationOrder() const {
  std::vector<Key> order;
  order.reserve(entries_.size());
  for (const auto& entry : entries_) order.push_back(entry->key);
  return order;
}

void ServiceRegistry::reset() {
  // Instances first, last registered first, so that a service never
  // outlives what it was built from; then the entries.
  for (auto it = entries_.rbegin(); it != entries_.rend(); ++it) (*it)->instance.reset();
  entries_.clear();
}

}  // namespace app
