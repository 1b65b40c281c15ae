/*
 * Checks the process environment functions, the expansion of a leading tilde and the XDG folder
 * lookups. The first two tests change real process variables, so each holds a ScopedEnv that puts
 * the old values back. The XDG functions get their variables through a lookup function passed in,
 * which lets those tests run on made-up values.
 */
#include "platform/env/environment.h"

#include <gtest/gtest.h>

#include "platform/env/xdg_dirs.h"
#include "platform/tests/fakes/scoped_env.h"

namespace platform::env {
namespace {

TEST(ProcessEnvironment, SetGetUnsetAndSnapshot) {
  ScopedEnv scope;
  // Unsets the variable and also records its old value, so the direct set and unset calls below
  // are undone at the end of the scope.
  scope.put("PLATFORM_ENV_TEST", std::nullopt);
  EXPECT_EQ(get("PLATFORM_ENV_TEST"), std::nullopt);
  EXPECT_TRUE(set("PLATFORM_ENV_TEST", ""));
  EXPECT_EQ(get("PLATFORM_ENV_TEST"), "");  // empty is a value
  EXPECT_TRUE(set("PLATFORM_ENV_TEST", "a=b c"));
  EXPECT_EQ(snapshot().at("PLATFORM_ENV_TEST"), "a=b c");
  unset("PLATFORM_ENV_TEST");
  EXPECT_EQ(get("PLATFORM_ENV_TEST"), std::nullopt);
  EXPECT_FALSE(set("BAD=NAME", "x"));
  EXPECT_FALSE(set("", "x"));
  // The explicit length 3 keeps the zero byte in the view; built from the bare literal it would
  // stop after "a" and be accepted.
  EXPECT_FALSE(set("PLATFORM_ENV_TEST", std::string_view("a\0b", 3)));
  EXPECT_EQ(get("BAD=NAME"), std::nullopt);
}

TEST(ExpandUser, ReplacesOnlyALeadingTilde) {
  ScopedEnv scope;
  scope.put("HOME", "/home/ana/");
  EXPECT_EQ(expand_user("~"), "/home/ana/");
  EXPECT_EQ(expand_user("~/logs"), "/home/ana/logs");
  EXPECT_EQ(expand_user("/x/~/y"), "/x/~/y");
  EXPECT_EQ(expand_user("rel"), "rel");
  EXPECT_EQ(expand_user("~no-such-user-here/x"), "~no-such-user-here/x");
  // The home folder of root depends on the machine, so the expected path is looked up too.
  EXPECT_EQ(expand_user("~root/x"), home_dir_of("root").value_or("?") / "x");
}

TEST(XdgDirs, UseAbsoluteVariablesOtherwiseTheDefaults) {
  struct Case {
    std::optional<std::string> value;
    std::string state;
    std::string data;
  };
  for (const auto& c : {Case{std::nullopt, "/h/.local/state", "/h/.local/share"},
                        Case{"", "/h/.local/state", "/h/.local/share"},
                        Case{"relative", "/h/.local/state", "/h/.local/share"},
                        Case{"/xdg", "/xdg", "/xdg"}}) {
    // Ignores the name asked for, so both functions see the same value.
    Lookup lookup = [&](std::string_view) { return c.value; };
    EXPECT_EQ(xdg_state_home(lookup, "/h"), c.state);
    EXPECT_EQ(xdg_data_home(lookup, "/h"), c.data);
  }
}

TEST(XdgDirs, ConfigFolders) {
  const auto with = [](std::optional<std::string> value) {
    return Lookup([value](std::string_view) { return value; });
  };
  EXPECT_EQ(xdg_config_home(with(std::nullopt), "/h"), "/h/.config");
  EXPECT_EQ(xdg_config_home(with("/c"), "/h"), "/c");
  using Dirs = std::vector<std::filesystem::path>;
  EXPECT_EQ(xdg_config_dirs(with(std::nullopt)), Dirs{"/etc/xdg"});
  EXPECT_EQ(xdg_config_dirs(with("")), Dirs{"/etc/xdg"});
  // The relative and the empty entry are dropped and the order is kept. When nothing is left, as
  // in the next check, the default folder returns.
  EXPECT_EQ(xdg_config_dirs(with("/a:relative::/b")), (Dirs{"/a", "/b"}));
  EXPECT_EQ(xdg_config_dirs(with("relative")), Dirs{"/etc/xdg"});
}

}  // namespace
}  // namespace platform::env
