#pragma once
// An in-memory environment for tests of code that reads or rewrites
// variables; it never touches the process environment.
#include <string>
#include <utility>

#include "platform/env/environment.h"

namespace platform::env {

class FakeEnvironment final : public Environment {
 public:
  FakeEnvironment() = default;
  explicit FakeEnvironment(Snapshot vars) : vars_(std::move(vars)) {}

  std::optional<std::string> get(std::string_view name) const override {
    auto it = vars_.find(std::string(name));
    if (it == vars_.end()) return std::nullopt;
    return it->second;
  }
  bool set(std::string_view name, std::string_view value) override {
    if (name.empty() || name.find('=') != std::string_view::npos) return false;
    vars_[std::string(name)] = std::string(value);
    return true;
  }
  void unset(std::string_view name) override { vars_.erase(std::string(name)); }
  Snapshot snapshot() const override { return vars_; }

 private:
  Snapshot vars_;
};

}  // namespace platform::env
