/*
 * Reads and writes the process environment through getenv, setenv, unsetenv and environ, and works
 * out home folders from it and the account database. The free functions forward to one
 * ProcessEnvironment object, whose methods take the same mutex and copy their results out before
 * releasing it. That mutex is not recursive, so code holding it must not call back into these
 * functions. home_dir goes through get, and expand_user builds on home_dir and home_dir_of.
 */
#include "platform/env/environment.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <mutex>
#include <vector>

extern char** environ;

namespace platform::env {
namespace {

std::mutex& env_mutex() {
  static std::mutex* mutex = new std::mutex();  // used by threads that may outlive statics
  return *mutex;
}

// A NUL would end the key early at c_str(), so "A\0B" would silently act on the variable A.
bool storable_name(std::string_view name) {
  return !name.empty() && name.find('=') == std::string_view::npos && name.find('\0') == std::string_view::npos;
}

class ProcessEnvironment final : public Environment {
 public:
  std::optional<std::string> get(std::string_view name) const override {
    if (!storable_name(name)) return std::nullopt;
    std::string key(name);
    std::lock_guard lock(env_mutex());
    const char* value = std::getenv(key.c_str());
    if (value == nullptr) return std::nullopt;
    // The copy is made while the lock is held, because a later setenv may overwrite or move the
    // text getenv points to.
    return std::string(value);
  }

  bool set(std::string_view name, std::string_view value) override {
    // setenv would store only the part of the value before a NUL, so such a value is refused
    // whole.
    if (!storable_name(name) || value.find('\0') != std::string_view::npos) return false;
    std::string key(name);
    std::string text(value);
    std::lock_guard lock(env_mutex());
    return ::setenv(key.c_str(), text.c_str(), 1) == 0;
  }

  void unset(std::string_view name) override {
    if (!storable_name(name)) return;
    std::string key(name);
    std::lock_guard lock(env_mutex());
    ::unsetenv(key.c_str());
  }

  Snapshot snapshot() const override {
    Snapshot out;
    std::lock_guard lock(env_mutex());
    for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
      std::string_view entry(*e);
      auto eq = entry.find('=');
      // The split is at the first "=", so "A=b=c" gives the name A and the value "b=c". Entries
      // with no name are skipped, and emplace keeps the first of duplicate names.
      if (eq == std::string_view::npos || eq == 0) continue;
      out.emplace(std::string(entry.substr(0, eq)), std::string(entry.substr(eq + 1)));
    }
    return out;
  }
};

std::optional<std::filesystem::path> passwd_home(const struct passwd* pw) {
  if (pw == nullptr || pw->pw_dir == nullptr || pw->pw_dir[0] == '\0') return std::nullopt;
  return std::filesystem::path(pw->pw_dir);
}

}  // namespace

Environment& process_environment() {
  static ProcessEnvironment* env = new ProcessEnvironment();
  return *env;
}

std::optional<std::string> get(std::string_view name) { return process_environment().get(name); }
bool set(std::string_view name, std::string_view value) { return process_environment().set(name, value); }
void unset(std::string_view name) { process_environment().unset(name); }
Snapshot snapshot() { return process_environment().snapshot(); }

std::filesystem::path home_dir() {
  if (auto home = get("HOME"); home && !home->empty()) return *home;
  std::vector<char> buf(16384);
  struct passwd pw {};
  struct passwd* found = nullptr;
  // A return of 0 with found still null means there is no such account; passwd_home turns that
  // into nullopt. The strings of pw lie in buf, so the path is copied before buf goes away.
  if (::getpwuid_r(::getuid(), &pw, buf.data(), buf.size(), &found) == 0) {
    if (auto dir = passwd_home(found)) return *dir;
  }
  return "/";
}

std::optional<std::filesystem::path> home_dir_of(const std::string& user) {
  std::vector<char> buf(16384);
  struct passwd pw {};
  struct passwd* found = nullptr;
  if (::getpwnam_r(user.c_str(), &pw, buf.data(), buf.size(), &found) != 0) return std::nullopt;
  return passwd_home(found);
}

std::filesystem::path expand_user(std::string_view path) {
  if (path.empty() || path.front() != '~') return std::filesystem::path(path);
  auto slash = path.find('/');
  // For "~bob/x" the slash is at 4, giving three characters, "bob"; for "~/x" it is at 1, giving
  // an empty name, which means the current user.
  std::string_view user = path.substr(1, slash == std::string_view::npos ? std::string_view::npos : slash - 1);
  std::optional<std::filesystem::path> home = user.empty() ? std::optional(home_dir()) : home_dir_of(std::string(user));
  if (!home) return std::filesystem::path(path);
  std::string out = home->string();
  // Trailing slashes of the home folder go first, so a home of "/" turns "~/x" into "/x" and not
  // "//x".
  if (slash != std::string_view::npos) {
    while (!out.empty() && out.back() == '/') out.pop_back();
    out.append(path.substr(slash));
  }
  return out.empty() ? std::filesystem::path("/") : std::filesystem::path(out);
}

}  // namespace platform::env
