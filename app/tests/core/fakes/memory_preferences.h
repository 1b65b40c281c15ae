#pragma once
// The device's key-value store in memory, for tests and benchmarks; reads
// or writes throw while told to fail.
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "app/core/preferences/local_preferences.h"

namespace app::test {

class MemoryPreferences final : public LocalPreferences {
 public:
  std::optional<base::Json> read(std::string_view key) const override {
    if (failReads) throw std::runtime_error("unreadable");
    const auto found = values.find(std::string(key));
    return found == values.end() ? std::nullopt : std::optional<base::Json>(found->second);
  }
  void write(std::string_view key, base::Json value) override {
    if (failWrites) throw std::runtime_error("disk full");
    values[std::string(key)] = std::move(value);
  }
  void remove(std::string_view key) override { values.erase(std::string(key)); }
  std::vector<std::string> keys() const override {
    std::vector<std::string> out;
    for (const auto& entry : values) out.push_back(entry.first);
    return out;
  }

  std::map<std::string, base::Json> values;
  bool failReads = false;
  bool failWrites = false;
};

}  // namespace app::test
