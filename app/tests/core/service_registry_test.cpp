// The registry's three kinds of entry: eager, lazy (built once at its first
// lookup) and factory (built at every lookup), named entries, and the
// failures of a lookup.
#include "app/core/services/service_registry.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using app::ServiceRegistry;

struct Counter {
  virtual ~Counter() = default;
  int id = 0;
};
struct Other {
  std::string name;
};

TEST(ServiceRegistry, LazyEntriesAreBuiltOnceAtTheFirstLookupAndFactoriesAtEveryLookup) {
  ServiceRegistry registry;
  int built = 0;
  registry.registerLazy<Counter>([&built](ServiceRegistry&) {
    auto counter = std::make_shared<Counter>();
    // The count goes up before it is stored, so the single build gets id 1; the factory below
    // reads that id through the registry it is handed, hence "made after 1".
    counter->id = ++built;
    return counter;
  });
  registry.registerFactory<Other>([&built](ServiceRegistry& r) {
    return std::make_shared<Other>(Other{"made after " + std::to_string(r.get<Counter>().id)});
  });
  EXPECT_FALSE(registry.isBuilt<Counter>());
  // tryGet does not trigger the lazy build: it gives null here and the count stays 0.
  EXPECT_EQ(registry.tryGet<Counter>(), nullptr);
  EXPECT_EQ(built, 0);

  Counter& first = registry.get<Counter>();
  EXPECT_EQ(&registry.get<Counter>(), &first);
  EXPECT_EQ(built, 1);
  EXPECT_TRUE(registry.isBuilt<Counter>());

  const auto a = registry.shared<Other>();
  const auto b = registry.shared<Other>();
  EXPECT_NE(a, b);
  EXPECT_EQ(a->name, "made after 1");
  EXPECT_FALSE(registry.isBuilt<Other>());
  // A factory's instance is reached through shared, which gives the caller an owning pointer; get,
  // which returns a reference, throws for such an entry.
  EXPECT_THROW(registry.get<Other>(), std::logic_error);
}

TEST(ServiceRegistry, NamedEntriesAreSeparateFromTheUnnamedOne) {
  ServiceRegistry registry;
  registry.registerService(std::make_shared<Other>(Other{"main"}));
  registry.registerService(std::make_shared<Other>(Other{"update"}), "updateDio");
  EXPECT_EQ(registry.get<Other>().name, "main");
  EXPECT_EQ(registry.get<Other>("updateDio").name, "update");
  EXPECT_FALSE(registry.isRegistered<Other>("other"));
  // Type and name together make the key, so a second Other under "updateDio" is refused, even
  // though "main" and "update" could coexist.
  EXPECT_THROW(registry.registerService(std::make_shared<Other>(), "updateDio"), std::logic_error);
  const auto order = registry.registrationOrder();
  ASSERT_EQ(order.size(), 2u);
  EXPECT_EQ(order[1].name, "updateDio");
}

TEST(ServiceRegistry, LookupFailures) {
  ServiceRegistry registry;
  EXPECT_THROW(registry.get<Counter>(), app::ServiceNotRegistered);

  int attempts = 0;
  registry.registerLazy<Counter>([&attempts](ServiceRegistry&) -> std::shared_ptr<Counter> {
    // The builder's own exception comes out of get unchanged and leaves the entry unbuilt, so the
    // next lookup runs the builder again: two attempts in all.
    if (++attempts == 1) throw std::runtime_error("not yet");
    return std::make_shared<Counter>();
  });
  EXPECT_THROW(registry.get<Counter>(), std::runtime_error);
  EXPECT_FALSE(registry.isBuilt<Counter>());
  EXPECT_NO_THROW(registry.get<Counter>());
  EXPECT_EQ(attempts, 2);

  // This builder asks for the very entry it is building; the lookup has to end in an exception
  // instead of recursing without end.
  registry.registerLazy<Other>([](ServiceRegistry& r) {
    r.get<Other>();
    return std::make_shared<Other>();
  });
  EXPECT_THROW(registry.get<Other>(), std::logic_error);
}

TEST(ServiceRegistry, ResetDropsTheLastRegisteredFirst) {
  // Declared outside the registry's scope because the destructors write to it while the registry
  // is being destroyed.
  std::vector<std::string> dropped;
  struct Tracked {
    Tracked(std::vector<std::string>* log, std::string name) : log(log), name(std::move(name)) {}
    ~Tracked() { log->push_back(name); }
    std::vector<std::string>* log;
    std::string name;
  };
  // Two distinct types, so that both can be registered without a name.
  struct First : Tracked {
    using Tracked::Tracked;
  };
  struct Second : Tracked {
    using Tracked::Tracked;
  };
  {
    ServiceRegistry registry;
    registry.registerService(std::make_shared<First>(&dropped, "first"));
    registry.registerLazy<Second>(
        [&dropped](ServiceRegistry&) { return std::make_shared<Second>(&dropped, "second"); });
    // Without this lookup no Second would exist, and only "first" would be logged.
    registry.get<Second>();
  }
  EXPECT_EQ(dropped, (std::vector<std::string>{"second", "first"}));
}

}  // namespace
