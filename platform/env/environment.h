#pragma once
// The process environment behind a small interface, so that code which reads
// or rewrites variables can be handed a fake in tests. The process form
// serialises its own reads and writes; code that calls getenv/setenv directly
// bypasses that lock, so engine code goes through here.
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace platform::env {

using Snapshot = std::map<std::string, std::string>;

class Environment {
 public:
  virtual ~Environment() = default;
  // The value of `name`, or nullopt when it is unset (an empty value is a value).
  virtual std::optional<std::string> get(std::string_view name) const = 0;
  // False when the name cannot be stored (empty, or holding "=" or a NUL).
  virtual bool set(std::string_view name, std::string_view value) = 0;
  virtual void unset(std::string_view name) = 0;
  virtual Snapshot snapshot() const = 0;
};

// The real process environment.
Environment& process_environment();

// Shorthands for the process environment.
std::optional<std::string> get(std::string_view name);
bool set(std::string_view name, std::string_view value);
void unset(std::string_view name);
Snapshot snapshot();

// The user's home folder: HOME when it is set and not empty, otherwise the
// account database's entry for this user, otherwise "/".
std::filesystem::path home_dir();
// The home folder of the named account, or nullopt when there is none.
std::optional<std::filesystem::path> home_dir_of(const std::string& user);

// A leading "~" or "~user" replaced by that home folder; other text unchanged.
std::filesystem::path expand_user(std::string_view path);

}  // namespace platform::env
