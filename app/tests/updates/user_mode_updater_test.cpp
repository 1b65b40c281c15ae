// The consumer install's updater client: what the status file says decides
// whether the updater program is started again, and a target that may not
// be handed on starts nothing.
#include "app/updates/user_mode_updater.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/store/records/clock.h"
#include "app/tests/core/fakes/recording_sink.h"
#include "app/tests/store/db/support/run_task.h"
#include "platform/tests/fakes/temp_dir.h"

namespace app {
namespace {

constexpr std::int64_t kNowSeconds = 1'700'000'000;
const std::string kDigest(64, 'a');

class AtClock final : public WallClock {
 public:
  TimePoint now() const override { return TimePoint::utc(kNowSeconds * 1'000'000); }
};

class Starter final : public ProcessStarter {
 public:
  bool startDetached(const std::string& program, const std::vector<std::string>& arguments) override {
    started.push_back(program);
    for (const std::string& argument : arguments) started.back() += " " + argument;
    return starts;
  }
  bool starts = true;
  std::vector<std::string> started;
};

class UserModeUpdaterTest : public ::testing::Test {
 protected:
  UserModeUpdaterTest() { std::filesystem::create_directories(dir.path() / "updates"); }

  // The status file as the updater program writes it, `minutesAgo` old.
  void status(const std::string& state, const std::string& version, int minutesAgo,
              const std::string& failure = "") {
    std::string text = R"({"state":")" + state + R"(","mode":"user","target_version":")" + version +
                       R"(","updated_at":)" + std::to_string(kNowSeconds - minutesAgo * 60);
    if (!failure.empty()) text += R"(,"failure_code":")" + failure + "\"";
    dir.write("updates/status.json", text + "}");
  }

  StageTarget target(StageUrgency urgency, std::string digest = kDigest,
                     std::string url = "https://storage.test/dareduziv-updates/pkg-2.0.0.tar.gz",
                     Text version = U"2.0.0") const {
    return StageTarget({.version = version,
                        .urgency = urgency,
                        .artifact = UpdateArtifact({.version = version,
                                                    .downloadUrl = toText(url),
                                                    .sha256 = toText(digest)})});
  }

  StageOutcome stage(const StageTarget& what, bool force = false) { return test::runTask(updater.stage(what, force)); }

  platform::testing::TempDir dir;
  test::RecordedLogging logging;
  AtClock clock;
  Starter starter;
  UserModeUpdater updater{*InstallLayout::fromExecutable((dir.path() / "app/1.0.0/ovelin_dareduziv").string()),
                          UpdateStorage{"https://storage.test/", "dareduziv-updates"}, starter, clock, logging.service};
};

TEST_F(UserModeUpdaterTest, TheStatusFileDecidesWhetherTheUpdaterStartsAgain) {
  struct Row {
    const char* name;
    std::optional<std::string> state;  // none: no status file
    std::string version;
    int minutesAgo;
    std::string failure;
    StageUrgency urgency;
    bool force;
    bool starts;
    StageOutcome outcome;
  };
  const StageOutcome accepted = StageOutcomeAccepted();
  const std::vector<Row> rows{
      {"no status", std::nullopt, "", 0, "", StageUrgency::eager, false, true, accepted},
      {"downloading, 10 minutes old", "downloading", "2.0.0", 10, "", StageUrgency::eager, false, false, accepted},
      {"downloading, 45 minutes old", "downloading", "2.0.0", 45, "", StageUrgency::eager, false, true, accepted},
      {"installing, written in the future", "installing", "2.0.0", -5, "", StageUrgency::eager, false, false, accepted},
      {"staged", "staged", "2.0.0", 120, "", StageUrgency::required, true, false, accepted},
      {"failed interrupted a minute ago", "failed", "2.0.0", 1, "interrupted", StageUrgency::eager, false, true,
       accepted},
      {"failed 20 minutes ago, required", "failed", "2.0.0", 20, "download_failed", StageUrgency::required, false, true,
       accepted},
      {"failed 20 minutes ago, eager", "failed", "2.0.0", 20, "download_failed", StageUrgency::eager, false, false,
       StageOutcomeDeclined({.code = U"backing_off", .failureCode = U"download_failed"})},
      {"failed 20 minutes ago, eager, forced", "failed", "2.0.0", 20, "download_failed", StageUrgency::eager, true,
       true, accepted},
      {"failed 61 minutes ago, eager", "failed", "2.0.0", 61, "download_failed", StageUrgency::eager, false, true,
       accepted},
      {"failed 4 minutes ago without a code, required", "failed", "2.0.0", 4, "", StageUrgency::required, false,
       false, StageOutcomeDeclined({.code = U"backing_off", .failureCode = U"unknown"})},
      {"another version, downloading", "downloading", "1.9.0", 1, "", StageUrgency::eager, false, true, accepted},
      {"another version, staged", "staged", "1.9.0", 1, "", StageUrgency::eager, false, true, accepted},
      {"idle", "idle", "2.0.0", 1, "", StageUrgency::eager, false, true, accepted},
      {"needs the user's download", "needs_user_download", "2.0.0", 1, "", StageUrgency::eager, false, true, accepted},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::filesystem::remove(dir.path() / "updates/status.json");
    if (row.state) status(*row.state, row.version, row.minutesAgo, row.failure);
    starter.started.clear();
    EXPECT_EQ(stage(target(row.urgency), row.force), row.outcome);
    EXPECT_EQ(starter.started.size(), row.starts ? 1u : 0u);
  }
}

TEST_F(UserModeUpdaterTest, AStartHandsTheTargetToTheInstalledProgramAndLogsIt) {
  const std::string upper = "  " + std::string(32, 'A') + std::string(32, 'b') + "\n";
  EXPECT_EQ(stage(target(StageUrgency::required, upper)), StageOutcome(StageOutcomeAccepted()));
  ASSERT_EQ(starter.started.size(), 1u);
  EXPECT_EQ(starter.started[0], (dir.path() / "app/1.0.0/ovelin_dareduziv_updater").string() +
                                    " --user --version 2.0.0 --url https://storage.test/dareduziv-updates/"
                                    "pkg-2.0.0.tar.gz --sha256 " +
                                    std::string(32, 'a') + std::string(32, 'b'));
  EXPECT_EQ(logging.messages("UserModeUpdater", LogLevel::info),
            std::vector<std::string>{"Started the user-mode updater for 2.0.0 (required)."});

  starter.starts = false;
  EXPECT_EQ(stage(target(StageUrgency::eager)), StageOutcome(StageOutcomeUnavailable({.reason = U"updater_launch_failed"})));
}

TEST_F(UserModeUpdaterTest, ATargetThatMayNotBeHandedOnStartsNothing) {
  struct Row {
    const char* name;
    StageTarget what;
    std::string code;
  };
  const std::vector<Row> rows{
      {"no artifact", StageTarget({.version = U"2.0.0"}), "missing_artifact"},
      {"a version of six digits",
       target(StageUrgency::eager, kDigest, "https://storage.test/dareduziv-updates/p.tar.gz", U"123456.0.0"),
       "invalid_version"},
      {"a bad version before a bad digest",
       target(StageUrgency::eager, "xyz", "https://storage.test/dareduziv-updates/p.tar.gz", U"2.0"),
       "invalid_version"},
      {"63 hex digits", target(StageUrgency::eager, std::string(63, 'a')), "invalid_sha256"},
      {"a digest that is no hex", target(StageUrgency::eager, std::string(63, 'a') + "g"), "invalid_sha256"},
      {"another host", target(StageUrgency::eager, kDigest, "https://elsewhere.test/dareduziv-updates/p.tar.gz"),
       "url_not_allowlisted"},
      {"plain http", target(StageUrgency::eager, kDigest, "http://storage.test/dareduziv-updates/p.tar.gz"),
       "url_not_allowlisted"},
      {"another bucket", target(StageUrgency::eager, kDigest, "https://storage.test/other/p.tar.gz"),
       "url_not_allowlisted"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    logging.records().clear();
    EXPECT_EQ(stage(row.what), StageOutcome(StageOutcomeUnavailable({.reason = toText(row.code)})));
    const std::vector<LogRecord>& lines = logging.records();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].level, LogLevel::warning);
    EXPECT_EQ(lines[0].message, "Not staging " + toUtf8(row.what->version) + ": " + row.code);
    ASSERT_TRUE(lines[0].object.has_value());
    EXPECT_EQ(lines[0].object->code, "update_stage_failed");
    EXPECT_EQ(lines[0].object->context, (LogData{{"reason", row.code}, {"updater_mode", "user"}}));
  }
  EXPECT_TRUE(starter.started.empty());
}

}  // namespace
}  // namespace app
