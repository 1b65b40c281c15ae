#include "app/onboarding/browser_extension_probe.h"

#include <fstream>
#include <string>

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "app/tests/core/fakes/recording_sink.h"
#include "app/tests/store/db/support/run_task.h"

namespace app {
namespace {

namespace fs = std::filesystem;
using test::runTask;
using S = ExtensionPrefsState;

const std::string kId = BrowserExtensionProbe::kDefaultExtensionId;

void write(const fs::path& file, const std::string& text) {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << text;
}

// A state entry for the extension in a preferences file.
std::string prefsWith(const std::string& entry) {
  return R"({"extensions": {"settings": {")" + kId + R"(": )" + entry + "}}}";
}

// A file of 17 MiB, larger than most profiles' own, that names the
// extension at its start: it is read whole all the same.
std::string large(const std::string& head) { return head + std::string(17u * 1024u * 1024u, ' '); }

class BrowserExtensionProbeTest : public ::testing::Test {
 protected:
  fs::path root() const { return fs::path(dir_.path().toStdString()); }
  fs::path config() const { return root() / "config"; }
  fs::path profile(const std::string& browser, const std::string& name) const { return config() / browser / name; }
  void addExtension(const fs::path& profileFolder) const {
    fs::create_directories(profileFolder / "Extensions" / kId / "1.4.0_0");
  }
  ExtensionInstall probe(std::map<std::string, std::string> environment) {
    BrowserExtensionProbe probe({.systemRoot = root() / "sys", .environment = std::move(environment)},
                                &logging_.service);
    return runTask(probe.probe());
  }
  ExtensionInstall probe() { return probe({{"XDG_CONFIG_HOME", config().string()}}); }

  QTemporaryDir dir_;
  test::RecordedLogging logging_;
};

TEST_F(BrowserExtensionProbeTest, ForceInstallPoliciesNameTheIdInAnyLetterCase) {
  struct Row {
    const char* name;
    const char* folder;
    std::string content;
    bool installed;
  };
  std::string upper = kId;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  const Row rows[] = {
      {"upper-case id in Edge's list", "etc/opt/edge/policies/managed",
       R"({"ExtensionInstallForcelist": [")" + upper + R"(;https://clients2.google.com/service/update2/crx"]})", true},
      {"Chromium's list", "etc/chromium/policies/managed", R"({"ExtensionInstallForcelist": ["a", ")" + kId + R"("]})",
       true},
      {"another extension only", "etc/opt/chrome/policies/managed",
       R"({"ExtensionInstallForcelist": ["aaaabbbbccccddddeeeeffffgggghhhh"]})", false},
      {"the list as a string", "etc/opt/chrome/policies/managed", R"({"ExtensionInstallForcelist": ")" + kId + R"("})",
       false},
      {"entries of another kind", "etc/opt/chrome/policies/managed", R"({"ExtensionInstallForcelist": [7, {}]})", false},
      {"not JSON", "etc/opt/chrome/policies/managed", "{\"ExtensionInstallForcelist\": [\"" + kId + "\"", false},
      {"a top-level list", "etc/opt/chrome/policies/managed", "[\"" + kId + "\"]", false},
      {"a large file", "etc/opt/chrome/policies/managed",
       large(R"({"ExtensionInstallForcelist": [")" + kId + R"("]})"), true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const fs::path sys = root() / row.name;
    write(sys / row.folder / "policy.json", row.content);
    EXPECT_EQ(BrowserExtensionProbe::isForceInstalledByPolicy(sys, kId), row.installed);
  }
  // Only .json files are policies.
  write(root() / "other" / "etc/opt/chrome/policies/managed" / "policy.json.bak",
        R"({"ExtensionInstallForcelist": [")" + kId + R"("]})");
  EXPECT_FALSE(BrowserExtensionProbe::isForceInstalledByPolicy(root() / "other", kId));
}

TEST_F(BrowserExtensionProbeTest, APolicyAnswersInstalledWithoutAnyProfile) {
  write(root() / "sys/etc/opt/chrome/policies/managed/orbisk.json",
        R"({"ExtensionInstallForcelist": [")" + kId + R"("]})");
  EXPECT_EQ(probe(), ExtensionInstall::installed);
  EXPECT_EQ(probe({}), ExtensionInstall::installed);
}

TEST_F(BrowserExtensionProbeTest, ProfileFoldersAreDefaultAndNumberedProfilesChromeFirst) {
  for (const char* name : {"Profile 3", "Default", "System Profile", "Guest Profile", "Profile", "Crashpad"}) {
    fs::create_directories(profile("google-chrome", name));
  }
  fs::create_directories(profile("microsoft-edge", "Default"));
  fs::create_directories(profile("chromium", "Profile 1"));
  write(profile("google-chrome", "Profile 9"), "a file, not a folder");
  EXPECT_EQ(BrowserExtensionProbe::profileFolders(config()),
            (std::vector<fs::path>{profile("google-chrome", "Default"), profile("google-chrome", "Profile 3"),
                                   profile("chromium", "Profile 1"), profile("microsoft-edge", "Default")}));
}

TEST_F(BrowserExtensionProbeTest, PreferencesEntryGivesTheExtensionState) {
  struct Row {
    const char* name;
    std::string content;
    S expected;
  };
  const Row rows[] = {
      {"empty disable_reasons, state 1", prefsWith(R"({"state": 1, "disable_reasons": []})"), S::enabled},
      {"disable_reasons 4", prefsWith(R"({"state": 1, "disable_reasons": 4})"), S::disabled},
      {"disable_reasons [1]", prefsWith(R"({"disable_reasons": [1]})"), S::disabled},
      {"disable_reasons 0", prefsWith(R"({"disable_reasons": 0})"), S::enabled},
      {"state 0", prefsWith(R"({"state": 0})"), S::disabled},
      {"state of another kind", prefsWith(R"({"state": "0"})"), S::enabled},
      {"disable_reasons of another kind", prefsWith(R"({"disable_reasons": "4"})"), S::enabled},
      {"entry not an object", prefsWith("1"), S::noInformation},
      {"other extensions only", R"({"extensions": {"settings": {"other": {"state": 0}}}})", S::noInformation},
      {"settings a list", R"({"extensions": {"settings": []}})", S::noInformation},
      {"a top-level list", "[1, 2]", S::noInformation},
      {"not JSON", "{\"extensions\": ", S::noInformation},
      {"nested past the limit", std::string(200, '[') + std::string(200, ']'), S::noInformation},
      {"a large file", large(prefsWith(R"({"state": 0})")), S::disabled},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const fs::path file = root() / row.name / "Preferences";
    write(file, row.content);
    EXPECT_EQ(BrowserExtensionProbe::readExtensionState(file, kId), row.expected);
  }
  EXPECT_EQ(BrowserExtensionProbe::readExtensionState(root() / "missing" / "Preferences", kId), S::noInformation);
}

TEST_F(BrowserExtensionProbeTest, TheFirstPreferencesFileWithInformationDecidesForAProfile) {
  struct Row {
    const char* name;
    std::optional<std::string> secure;
    std::optional<std::string> plain;
    bool extensionFolder;
    bool enabled;
  };
  const Row rows[] = {
      {"secure silent, plain state 0", R"({"extensions": {}})", prefsWith(R"({"state": 0})"), true, false},
      {"secure not JSON, plain enabled", "{", prefsWith(R"({"state": 1})"), true, true},
      {"secure disabled over plain enabled", prefsWith(R"({"state": 0})"), prefsWith(R"({"state": 1})"), true, false},
      {"folder alone", std::nullopt, std::nullopt, true, true},
      {"enabled but no extension folder", prefsWith(R"({"state": 1})"), std::nullopt, false, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const fs::path folder = root() / row.name / "Default";
    fs::create_directories(folder);
    if (row.extensionFolder) addExtension(folder);
    if (row.secure) write(folder / "Secure Preferences", *row.secure);
    if (row.plain) write(folder / "Preferences", *row.plain);
    EXPECT_EQ(BrowserExtensionProbe::isEnabledIn(folder, kId), row.enabled);
  }
}

TEST_F(BrowserExtensionProbeTest, ProbeAnswersOverAllProfiles) {
  // No browser folder at all: the probe cannot tell.
  fs::create_directories(config() / "unrelated");
  EXPECT_EQ(probe(), ExtensionInstall::unknown);
  EXPECT_EQ(probe({}), ExtensionInstall::unknown);

  // A browser with a profile but no extension.
  fs::create_directories(profile("google-chrome", "Default"));
  EXPECT_EQ(probe(), ExtensionInstall::notInstalled);

  // Disabled in Chrome: still not installed.
  addExtension(profile("google-chrome", "Default"));
  write(profile("google-chrome", "Default") / "Preferences", prefsWith(R"({"state": 0})"));
  EXPECT_EQ(probe(), ExtensionInstall::notInstalled);

  // Enabled in an Edge profile: installed; found through HOME as well.
  addExtension(profile("microsoft-edge", "Profile 2"));
  EXPECT_EQ(probe(), ExtensionInstall::installed);
  fs::create_directories(root() / "home");
  fs::rename(config(), root() / "home" / ".config");
  EXPECT_EQ(probe({{"HOME", (root() / "home").string()}, {"XDG_CONFIG_HOME", ""}}), ExtensionInstall::installed);
  EXPECT_TRUE(logging_.messages(BrowserExtensionProbe::kLogTag, LogLevel::warning).empty());
}

}  // namespace
}  // namespace app
