#include <filesystem>

#include <gtest/gtest.h>

#include "updater/status/status_record.h"
#include "updater/tests/support/temp_folder.h"

namespace ovelin::updater {
namespace {

TEST(UpdaterStates, NamesAndTransitions) {
  EXPECT_EQ(UpdaterStateName(static_cast<UpdaterState>(7)), "idle");
  EXPECT_EQ(ParseUpdaterStateName("needs_user_download"), UpdaterState::needs_user_download);
  EXPECT_EQ(ParseUpdaterStateName("Idle"), std::nullopt);
  using S = UpdaterState;
  using E = StagingEvent;
  for (const S from : {S::idle, S::staged, S::failed, S::needs_user_download}) {
    EXPECT_EQ(NextUpdaterState(from, E::Begin), S::downloading);
  }
  for (const S from : {S::downloading, S::verifying, S::installing}) {
    EXPECT_EQ(NextUpdaterState(from, E::Begin), std::nullopt);
    EXPECT_TRUE(IsBusyState(from));
  }
  EXPECT_EQ(NextUpdaterState(S::downloading, E::UserDownloadNeeded), S::needs_user_download);
  EXPECT_EQ(NextUpdaterState(S::needs_user_download, E::UserDownloadReceived), S::verifying);
  EXPECT_EQ(NextUpdaterState(S::verifying, E::Installed), std::nullopt);
  EXPECT_FALSE(IsBusyState(S::failed));
}

// The repair at start: an install that did not land stays installing for
// 1799 s after its last change, whether or not its setup still runs, and
// fails at 1800 s.
TEST(UpdaterStates, RecoverAtStartTable) {
  const AppVersion target{2, 0, 0};
  const AppVersion old{1, 0, 0};
  StatusRecord installing;
  installing.state = UpdaterState::installing;
  installing.target_version = target;
  installing.updated_at = 1000;
  installing.detail = "kept";
  struct Case {
    std::string name;
    StatusRecord record;
    std::optional<AppVersion> active;
    std::int64_t now;
    UpdaterState state;
    std::string code;
  };
  StatusRecord downloading;
  downloading.state = UpdaterState::downloading;
  StatusRecord verifying = downloading;
  verifying.state = UpdaterState::verifying;
  StatusRecord no_target = installing;
  no_target.target_version.reset();
  const Case cases[] = {
      {"download cut off", downloading, old, 5000, UpdaterState::failed, "interrupted"},
      {"verification cut off", verifying, old, 5000, UpdaterState::failed, "interrupted"},
      {"landed", installing, target, 1010, UpdaterState::staged, ""},
      {"10 s", installing, old, 1010, UpdaterState::installing, ""},
      {"1799 s", installing, old, 2799, UpdaterState::installing, ""},
      {"1800 s", installing, old, 2800, UpdaterState::failed, "install_did_not_land"},
      {"nothing active, 1800 s", installing, std::nullopt, 2800, UpdaterState::failed, "install_did_not_land"},
      {"no target", no_target, old, 9999, UpdaterState::installing, ""},
  };
  for (const auto& c : cases) {
    const auto repaired = RecoverStatusAtStart(c.record, c.active, c.now);
    EXPECT_EQ(repaired.state, c.state) << c.name;
    EXPECT_EQ(repaired.failure_code, c.code) << c.name;
    EXPECT_EQ(repaired.detail, c.record.detail) << c.name;
    EXPECT_EQ(repaired.updated_at, repaired == c.record ? c.record.updated_at : c.now) << c.name;
  }
}

TEST(UpdaterStates, StatusJsonForms) {
  StatusRecord fresh;
  EXPECT_EQ(FormatStatusJson(fresh), "{\"state\":\"idle\",\"mode\":\"user\",\"updater_version\":\"\",\"updated_at\":0}\n");
  StatusRecord full;
  full.state = UpdaterState::failed;
  full.mode = StatusMode::service;
  full.target_version = AppVersion{1, 4, 2};
  full.updater_version = "1.4.1";
  full.failure_code = "sha256_mismatch";
  full.detail = "line\n\"q\"";
  full.updated_at = 1735400000;
  const std::string text = FormatStatusJson(full);
  EXPECT_EQ(text,
            "{\"state\":\"failed\",\"mode\":\"service\",\"target_version\":\"1.4.2\",\"updater_version\":\"1.4.1\","
            "\"failure_code\":\"sha256_mismatch\",\"detail\":\"line\\u000a\\\"q\\\"\",\"updated_at\":1735400000}\n");
  EXPECT_EQ(ParseStatusJson(text), full);
  EXPECT_EQ(ParseStatusJson(FormatStatusJson(fresh)), fresh);
  const struct {
    std::string_view text;
    bool parses;
  } cases[] = {
      {R"({"state":"idle","mode":"user","target_version":"","updated_at":0})", true},
      {R"({"state":"idle","updated_at":0})", false},
      {R"({"state":"idle","mode":"other","updated_at":0})", false},
      {R"({"state":"Idle","mode":"user","updated_at":0})", false},
      {R"({"state":"idle","mode":"user","updated_at":-1})", false},
      {R"({"state":"idle","mode":"user","updated_at":1.5})", false},
      {R"({"state":"idle","mode":"user","updated_at":9007199254740994})", false},
      {R"({"state":"idle","mode":"user","target_version":"1.2","updated_at":0})", false},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseStatusJson(c.text).has_value(), c.parses) << c.text;
}

TEST(UpdaterStates, StatusFileLimitsAndLinks) {
  testing::TempFolder dir;
  StatusFile file(dir.path());
  EXPECT_FALSE(ReadStatusFile(file));
  StatusRecord record;
  record.state = UpdaterState::staged;
  record.updated_at = 5;
  file.Publish(record);
  EXPECT_EQ(ReadStatusFile(file), record);
  std::string padded = FormatStatusJson(record);
  padded.insert(1, kStatusFileMaxBytes - padded.size(), ' ');
  testing::WriteWhole(file.path(), padded);
  EXPECT_EQ(ReadStatusFile(file), record);
  testing::WriteWhole(file.path(), padded + " ");
  EXPECT_FALSE(ReadStatusFile(file));
  std::filesystem::remove(file.path());
  testing::WriteWhole(dir / "elsewhere", FormatStatusJson(record));
  std::filesystem::create_symlink(dir / "elsewhere", file.path());
  EXPECT_FALSE(ReadStatusFile(file));
  StatusFile missing(dir / "missing");
  missing.Publish(record);
  EXPECT_FALSE(std::filesystem::exists(dir / "missing"));
}

// Scripted steps for the staging sequence.
struct ScriptedSteps : PackageDownloader, PackageVerifier, PackageInstaller, StatusSink, Clock {
  StepResult download;
  VerifyResult verify{true, {}, {}};
  StepResult install;
  std::vector<StatusRecord> published;
  std::int64_t now = 100;

  StepResult Download(const std::string&, const std::string&) override { return download; }
  VerifyResult Verify(const StagingRequest&) override { return verify; }
  StepResult Install(const StagingRequest&) override { return install; }
  void Publish(const StatusRecord& record) override { published.push_back(record); }
  std::int64_t Now() override { return ++now; }

  std::vector<std::string> States() const {
    std::vector<std::string> states;
    for (const auto& r : published) states.emplace_back(UpdaterStateName(r.state));
    return states;
  }
};

TEST(StagingSequence, OutcomesTable) {
  struct Case {
    std::string name;
    StepResult download;
    VerifyResult verify;
    StepResult install;
    bool user_download_allowed;
    std::vector<std::string> states;
    std::string code;
  };
  const Case cases[] = {
      {"staged", {0, "", ""}, {true, "", ""}, {0, "", ""}, false,
       {"downloading", "verifying", "installing", "staged"}, ""},
      {"handed off", {0, "", ""}, {true, "", ""}, {1, "", "setup_pid_7"}, false,
       {"downloading", "verifying", "installing"}, ""},
      {"unreachable, user download", {1, "download_unreachable", "curl_easy_perform:7"}, {}, {}, true,
       {"downloading", "needs_user_download"}, ""},
      {"unreachable, no user download", {1, "", "x"}, {}, {}, false, {"downloading", "failed"},
       "download_unreachable"},
      {"failed download", {2, "", ""}, {}, {}, false, {"downloading", "failed"}, "download_failed"},
      {"refused package", {0, "", ""}, {false, "signature_invalid", ""}, {}, false,
       {"downloading", "verifying", "failed"}, "signature_invalid"},
      {"failed install", {0, "", ""}, {true, "", ""}, {2, "", ""}, false,
       {"downloading", "verifying", "installing", "failed"}, "install_failed"},
      {"installer exit", {0, "", ""}, {true, "", ""}, {2, "installer_exit_4", ""}, false,
       {"downloading", "verifying", "installing", "failed"}, "installer_exit_4"},
  };
  for (const auto& c : cases) {
    ScriptedSteps steps;
    steps.download = c.download;
    steps.verify = c.verify;
    steps.install = c.install;
    StagingStateMachine machine(steps, steps, steps, steps, steps, StatusRecord{}, c.user_download_allowed);
    const auto record = machine.Stage({{2, 0, 0}, "u", "", "p"});
    EXPECT_EQ(steps.States(), c.states) << c.name;
    EXPECT_EQ(record.failure_code, c.code) << c.name;
    EXPECT_EQ(record.target_version, (AppVersion{2, 0, 0})) << c.name;
    EXPECT_EQ(record, steps.published.back()) << c.name;
  }
}

TEST(StagingSequence, BusyRecordsAndUserDownloads) {
  ScriptedSteps steps;
  StatusRecord busy;
  busy.state = UpdaterState::installing;
  busy.target_version = AppVersion{1, 0, 0};
  StagingStateMachine refused(steps, steps, steps, steps, steps, busy, true);
  const auto record = refused.Stage({{2, 0, 0}, "u", "", "p"});
  EXPECT_EQ(record.failure_code, "invalid_state_transition");
  EXPECT_EQ(record.target_version, (AppVersion{2, 0, 0}));

  StatusRecord waiting;
  waiting.state = UpdaterState::needs_user_download;
  waiting.target_version = AppVersion{2, 0, 0};
  waiting.detail = "http_403";
  StagingStateMachine machine(steps, steps, steps, steps, steps, waiting, true);
  EXPECT_FALSE(machine.AcceptUserDownload({{2, 0, 1}, "", "", "p"}));
  EXPECT_EQ(machine.record(), waiting);
  EXPECT_TRUE(machine.AcceptUserDownload({{2, 0, 0}, "", "", "p"}));
  EXPECT_EQ(machine.record().state, UpdaterState::staged);
  EXPECT_EQ(machine.record().detail, "");

  EXPECT_EQ(RecordUserDownloadFailure(waiting, {2, 0, 0}, false, 50)->failure_code, "user_download_unreachable");
  EXPECT_EQ(RecordUserDownloadFailure(waiting, {2, 0, 0}, true, 50)->detail, "http_403");
  EXPECT_FALSE(RecordUserDownloadFailure(waiting, {2, 0, 1}, true, 50));
}

}  // namespace
}  // namespace ovelin::updater
