#pragma once
// Sets or unsets process environment variables for one test and puts the
// previous values back when it goes out of scope.
#include <map>
#include <optional>
#include <string>

#include "platform/env/environment.h"

namespace platform::env {

class ScopedEnv {
 public:
  ScopedEnv() = default;
  ~ScopedEnv() {
    for (const auto& [name, old] : saved_) {
      if (old) {
        set(name, *old);
      } else {
        unset(name);
      }
    }
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

  // nullopt unsets the variable.
  void put(const std::string& name, const std::optional<std::string>& value) {
    saved_.try_emplace(name, get(name));
    if (value) {
      set(name, *value);
    } else {
      unset(name);
    }
  }

 private:
  std::map<std::string, std::optional<std::string>> saved_;
};

}  // namespace platform::env
