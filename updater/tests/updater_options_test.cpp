#include <gtest/gtest.h>

#include "updater/modes/updater_options.h"

namespace ovelin::updater {
namespace {

constexpr const char* kBase = "https://storage.example.test/";

TEST(UpdaterCommandLine, Table) {
  const std::string url = std::string(kBase) + "updates/dareduziv/1.4.2/OvelinDareduziv-Setup-1.4.2.tar.gz";
  const std::string sha(64, 'A');
  using C = UpdaterCommand;
  struct Case {
    std::vector<std::string> args;
    C command;
    std::string error;
  };
  const Case cases[] = {
      {{"--service"}, C::service, ""},
      {{"--register-service"}, C::register_service, ""},
      {{"--unregister-service"}, C::unregister_service, ""},
      {{"--user", "--version", "1.4.2", "--url", url, "--sha256", sha}, C::user, ""},
      {{"--sha256", sha, "--url", url, "--version", "1.4.2", "--user"}, C::user, ""},
      {{"--version", "1.4.2", "--enterprise-download", "--user"}, C::enterprise_download, ""},
      {{}, C::none, "unsupported argument combination"},
      {{"--service", "--service"}, C::none, "repeated switch"},
      {{"--version", "1", "--version", "2"}, C::none, "repeated option"},
      {{"--user", "--version"}, C::none, "missing value"},
      {{"--SERVICE"}, C::none, "unknown argument"},
      {{"--version=1.4.2"}, C::none, "unknown argument"},
      {{"--user", "--version", "1.4.2", "--url", url, "--sha256", sha, "--service"}, C::none,
       "unsupported argument combination"},
      {{"--service", "--version", "1.4.2"}, C::none, "unsupported argument combination"},
      {{"--enterprise-download", "--version", "1.4.2"}, C::none, "unsupported argument combination"},
      {{"--user", "--version", "--url", url}, C::none, "unknown argument"},
      {{"--user", "--enterprise-download", "--version", "1.4"}, C::none, "invalid version"},
      {{"--user", "--enterprise-download", "--version", "1.4.\x01"}, C::none, "invalid version"},
      {{"--user", "--version", "1.4.2", "--url", "https://evil.test/updates/x/y", "--sha256", sha}, C::none,
       "download url not allowlisted"},
      {{"--user", "--version", "1.4.2", "--url", url + "\xC3\xA9", "--sha256", sha}, C::none,
       "download url not allowlisted"},
      {{"--user", "--version", "1.4.2", "--url", url, "--sha256", sha.substr(1)}, C::none, "invalid sha256"},
      {{"--user", "--version", "1.4.2", "--url", url, "--sha256", sha + "a"}, C::none, "invalid sha256"},
  };
  for (const auto& c : cases) {
    const auto options = ParseUpdaterOptions(c.args, kBase, "updates");
    EXPECT_EQ(options.command, c.command) << (c.args.empty() ? "" : c.args[0]) << " " << c.error;
    EXPECT_EQ(options.error, c.error) << (c.args.empty() ? "" : c.args[0]);
  }
  EXPECT_EQ(ParseUpdaterOptions(cases[3].args, kBase, "updates").sha256, std::string(64, 'a'));
}

}  // namespace
}  // namespace ovelin::updater
