#include "runner/text_automation/foreground/default_browser.h"

#include <QTemporaryDir>

#include <fstream>

#include <gtest/gtest.h>

namespace {

using runner::text_automation::DesktopEntryCommand;
using runner::text_automation::FindDesktopEntry;

TEST(DefaultBrowser, TheEntrysCommandWithoutItsFieldCodes) {
  const struct {
    const char* entry;
    std::optional<std::vector<std::string>> command;
  } rows[] = {
      {"[Desktop Entry]\nName=Chromium\nExec=/usr/bin/chromium %U\n", std::vector<std::string>{"/usr/bin/chromium"}},
      {"[Desktop Entry]\r\nExec=firefox -new-window %u\r\n", std::vector<std::string>{"firefox", "-new-window"}},
      {"[Desktop Entry]\nExec=\"/opt/My Browser/run\" --flag=100%% %F\n",
       std::vector<std::string>{"/opt/My Browser/run", "--flag=100%"}},
      // Only the main group's key counts.
      {"[Desktop Action new]\nExec=other\n[Desktop Entry]\nExec=browser\n", std::vector<std::string>{"browser"}},
      {"[Desktop Entry]\nName=No command\n", std::nullopt},
      {"[Desktop Entry]\nExec=%U\n", std::nullopt},
  };
  for (const auto& row : rows) EXPECT_EQ(DesktopEntryCommand(row.entry), row.command) << row.entry;
}

TEST(DefaultBrowser, AnEntryIsFoundByItsIdInTheApplicationsFolders) {
  QTemporaryDir user, system;
  ASSERT_TRUE(user.isValid() && system.isValid());
  const std::filesystem::path first = user.path().toStdString(), second = system.path().toStdString();
  std::filesystem::create_directories(first / "applications");
  std::filesystem::create_directories(second / "applications");
  std::ofstream(second / "applications" / "browser.desktop") << "[Desktop Entry]\nExec=b\n";
  EXPECT_EQ(FindDesktopEntry("browser.desktop", {first, second}), second / "applications" / "browser.desktop");
  std::ofstream(first / "applications" / "browser.desktop") << "[Desktop Entry]\nExec=mine\n";
  EXPECT_EQ(FindDesktopEntry("browser.desktop", {first, second}), first / "applications" / "browser.desktop");
  EXPECT_EQ(FindDesktopEntry("missing.desktop", {first, second}), std::filesystem::path());
  EXPECT_EQ(FindDesktopEntry("../applications/browser.desktop", {first / "applications"}), std::filesystem::path());
  EXPECT_EQ(FindDesktopEntry("", {first}), std::filesystem::path());
}

}  // namespace
