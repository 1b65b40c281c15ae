#pragma once
// Sets or unsets process environment variables for one test and puts the
// previous values back when it goes out of scope.
#include <map>
#include <optional>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "platform/env/environment.h"

namespace platform::env {

class ScopedEnv {
 public:
  using Vars = std::vector<std::pair<std::string, std::optional<std::string>>>;

  ScopedEnv() = default;
  // Puts every (name, value) pair at once; nullopt unsets the variable.
  ScopedEnv(std::initializer_list<std::pair<std::string, std::optional<std::string>>> vars) {
    for (const auto& [name, value] : vars) put(name, value);
  }
  explicit ScopedEnv(const Vars& vars) {
    for (const auto& [name, value] : vars) put(name, value);
  }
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
