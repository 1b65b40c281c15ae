/*
 * Runs the managed update policy from a JSON file on disk to the decision on an update operation.
 * PolicyFolders lays out temporary configuration folders and builds a reader over them, and the
 * reader turns the file into a policy or a failure. The authorizer then asks that reader and
 * allows or denies a check, download or install. A wrong file fails read(), but readOrDefault()
 * and the authorizer carry on as if nothing were managed, so a damaged policy does not block
 * updates.
 */
#include "app/updates/update_policy_reader.h"

#include <array>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "app/tests/core/fakes/recording_sink.h"
#include "app/updates/update_authorizer.h"
#include "platform/tests/fakes/temp_dir.h"

namespace {

using app::LogLevel;
using app::UpdateOperation;

// Two configuration folders; the policy file goes in the second unless
// told otherwise, so that the first folder without one is passed over.
struct PolicyFolders {
  // Without a text the folders are made but no file is written, which stands for a machine without
  // a policy. With inFirst the file goes in folder "one", and folder "two" keeps its empty
  // subfolder.
  explicit PolicyFolders(std::optional<std::string> text, bool inFirst = false) {
    std::filesystem::create_directories(dir.path() / "one");
    std::filesystem::create_directories(dir.path() / "two/ovelin_dareduziv");
    if (inFirst) std::filesystem::create_directories(dir.path() / "one/ovelin_dareduziv");
    if (text) dir.write(std::string(inFirst ? "one" : "two") + "/ovelin_dareduziv/update_policy.json", *text);
  }
  // The folders are listed in the order in which they are searched. The callback keeps a pointer
  // to this object, so the PolicyFolders has to outlive the reader it returns.
  app::UpdatePolicyReader reader(app::LoggingService& logging) const {
    return app::UpdatePolicyReader([this] { return std::vector{dir.path() / "one", dir.path() / "two"}; }, logging);
  }
  platform::testing::TempDir dir;
};

TEST(UpdatePolicyReaderTest, TheFileSetsTheFourValuesAndAWrongKindFailsTheRead) {
  struct Case {
    std::optional<std::string> file;
    bool ok;
    bool autoUpdate, enterprise, serviceDisabled;
    std::optional<std::u32string> channel;
    const char* logged;  // the UpdatePolicy line, "" for none
  };
  // Numbers act as switches: 0 is off, and 2 disables the service as any non-zero number would.
  // 4294967296 is one more than 32 unsigned bits can hold and fails the read, as do a string, a
  // fraction or a root that is not an object. InstallType is matched without regard to case but
  // not trimmed, so " Enterprise" is an ordinary install. Failed rows expect the default values.
  const std::array cases{
      Case{std::nullopt, true, true, false, false, std::nullopt, ""},
      Case{"{}", true, true, false, false, std::nullopt, ""},
      Case{R"({"InstallType":"ENTERPRISE"})", true, true, true, false, std::nullopt,
           "Managed update policy: InstallType=ENTERPRISE, EnableAutoUpdate=(absent), "
           "DisableUpdaterService=(absent)"},
      Case{R"({"InstallType":" Enterprise"})", true, true, false, false, std::nullopt, ""},
      Case{R"({"EnableAutoUpdate":0,"UpdateChannel":"dogfood"})", true, false, false, false, U"dogfood",
           "Managed update policy: InstallType=(absent), EnableAutoUpdate=0, DisableUpdaterService=(absent), "
           "UpdateChannel=dogfood"},
      Case{R"({"DisableUpdaterService":2,"UpdateChannel":""})", true, true, false, true, std::nullopt,
           "Managed update policy: InstallType=(absent), EnableAutoUpdate=(absent), DisableUpdaterService=2"},
      Case{R"({"EnableAutoUpdate":"0"})", false, true, false, false, std::nullopt, ""},
      Case{R"({"EnableAutoUpdate":1.5})", false, true, false, false, std::nullopt, ""},
      Case{R"({"DisableUpdaterService":4294967296})", false, true, false, false, std::nullopt, ""},
      Case{R"({"InstallType":1})", false, true, false, false, std::nullopt, ""},
      Case{"[1]", false, true, false, false, std::nullopt, ""},
      Case{"{", false, true, false, false, std::nullopt, ""},
  };
  for (const Case& c : cases) {
    PolicyFolders folders(c.file);
    app::test::RecordedLogging logging;
    const auto read = folders.reader(logging.service).read();
    ASSERT_EQ(read.ok(), c.ok) << c.file.value_or("(none)");
    // Reads the file a second time, so a failed read is also seen to end in the defaults:
    // automatic updates on, no enterprise install, updater service enabled.
    const app::UpdatePolicy policy = folders.reader(logging.service).readOrDefault();
    EXPECT_EQ(policy->autoUpdateEnabled, c.autoUpdate) << c.file.value_or("(none)");
    EXPECT_EQ(policy->isEnterpriseInstall, c.enterprise) << c.file.value_or("(none)");
    EXPECT_EQ(policy->updaterServiceDisabled, c.serviceDisabled) << c.file.value_or("(none)");
    EXPECT_EQ(policy->updateChannel, c.channel) << c.file.value_or("(none)");
    const auto lines = logging.messages("UpdatePolicy", LogLevel::info);
    if (*c.logged == '\0') {
      EXPECT_TRUE(lines.empty()) << c.file.value_or("(none)");
    } else {
      // The file is read twice with the same log, so the line may be there more than once. Only
      // its presence and the first text are checked.
      ASSERT_FALSE(lines.empty());
      EXPECT_EQ(lines[0], c.logged);
    }
  }
}

TEST(UpdatePolicyReaderTest, TheFirstFolderHoldingTheFileDecidesAndALinkIsRefused) {
  PolicyFolders first(R"({"EnableAutoUpdate":0})", true);
  // An empty object would leave automatic updates on, so the false below can only come from the
  // first folder's file.
  first.dir.write("two/ovelin_dareduziv/update_policy.json", "{}");
  app::test::RecordedLogging logging;
  EXPECT_FALSE(first.reader(logging.service).readOrDefault()->autoUpdateEnabled);

  // Makes the subfolder in folder "one" without a policy file, leaving the name free for the link.
  PolicyFolders linked(std::nullopt, true);
  // The target holds a valid policy, so the failure comes from the link itself and not from the
  // content behind it. The read also fails outright instead of going on to the second folder.
  const auto target = linked.dir.write("elsewhere.json", R"({"EnableAutoUpdate":0})");
  std::filesystem::create_symlink(target, linked.dir.path() / "one/ovelin_dareduziv/update_policy.json");
  const auto read = linked.reader(logging.service).read();
  ASSERT_FALSE(read.ok());
  EXPECT_TRUE(read.failure().message().starts_with(U"Failed to read managed update policy file "));
}

TEST(UpdateAuthorizerTest, AnEnterpriseInstallIsAlwaysDeniedAndAnUnreadablePolicyAllows) {
  struct Case {
    std::optional<std::string> file;
    UpdateOperation operation;
    bool allowed;
    LogLevel level;
    const char* logged;  // the UpdateAuthorization line, "" for none
  };
  // The enterprise identity is enough to deny, whatever EnableAutoUpdate says. The log adds
  // "(EnableAutoUpdate ignored)" in the row where that setting alone would have allowed the
  // operation, and leaves it out where the setting is 0. The last row allows the install but
  // leaves a warning, so the unreadable policy can be noticed.
  const std::array cases{
      Case{R"({"InstallType":"Enterprise"})", UpdateOperation::check, false, LogLevel::info,
           "Enterprise install identity denied OTA operation: check (EnableAutoUpdate ignored)."},
      Case{R"({"InstallType":"Enterprise","EnableAutoUpdate":0})", UpdateOperation::install, false, LogLevel::info,
           "Enterprise install identity denied OTA operation: install."},
      Case{R"({"EnableAutoUpdate":0})", UpdateOperation::download, false, LogLevel::info,
           "Managed update policy denied operation: download."},
      Case{R"({"EnableAutoUpdate":1})", UpdateOperation::download, true, LogLevel::info, ""},
      Case{std::nullopt, UpdateOperation::check, true, LogLevel::info, ""},
      Case{R"({"EnableAutoUpdate":"no"})", UpdateOperation::install, true, LogLevel::warning,
           "Update policy resolution failed; allowing install."},
  };
  for (const Case& c : cases) {
    PolicyFolders folders(c.file);
    app::test::RecordedLogging logging;
    const app::UpdatePolicyReader reader = folders.reader(logging.service);
    const app::UpdateAuthorizer authorizer(reader, logging.service);
    const app::UpdateAuthorization authorization = authorizer.authorize(c.operation);
    EXPECT_EQ(app::isAllowed(authorization), c.allowed) << c.file.value_or("(none)");
    std::u32string denial;
    // Only one of the two callbacks runs: the first gives true for an allowed operation, the
    // second stores the denial text and fold gives false.
    const bool folded = app::fold(authorization, [] { return true; }, [&](const app::Text& m) { denial = m; });
    EXPECT_EQ(folded, c.allowed);
    // The user sees the same text for each denial. Whether the enterprise identity or the setting
    // was the reason is told only in the log.
    EXPECT_EQ(denial, c.allowed ? U"" : U"Updates are managed by your organization.");
    const auto lines = logging.messages("UpdateAuthorization", c.level);
    if (*c.logged == '\0') {
      EXPECT_TRUE(lines.empty()) << c.file.value_or("(none)");
    } else {
      ASSERT_EQ(lines.size(), 1u) << c.file.value_or("(none)");
      EXPECT_EQ(lines[0], c.logged);
    }
  }
}

}  // namespace
