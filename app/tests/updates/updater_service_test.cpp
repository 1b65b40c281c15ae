/*
 * The update service client is tested over a real socket path: a scripted service inside the test
 * process answers with prepared text, the transport turns one request line into a checked reply,
 * and the client turns that reply into a stage outcome, log lines and sometimes a detached process
 * start. Clock, process starter and log are fakes that the tests set or read back. A reply has to
 * be scripted before the request goes out, and table-driven tests build fresh state per case so
 * that recorded requests do not mix. The last test leaves the socket aside and reads a status file
 * from disk.
 */
#include "app/updates/updater_service.h"

#include <unistd.h>

#include <array>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/store/db/world_end.h"
#include "app/tests/core/fakes/recording_sink.h"
#include "app/tests/updates/support/scripted_updater_service.h"
#include "platform/tests/fakes/temp_dir.h"
#include "uiruntime/tests/support/event_wait.h"

namespace {

using app::test::serviceReply;
using uiruntime::testing::awaitTask;
using uiruntime::testing::waitUntil;

class FixedClock final : public app::WallClock {
 public:
  app::TimePoint now() const override { return at; }
  // Microseconds since the epoch. Time stands still until a test assigns a new value, so waiting
  // periods are crossed without sleeping.
  app::TimePoint at = app::TimePoint::local(1'700'000'000'000'000);
};

class RecordingStarter final : public app::ProcessStarter {
 public:
  bool startDetached(const std::string& program, const std::vector<std::string>& arguments) override {
    // Recorded before the result is returned, so an attempt that reports failure is counted as
    // well.
    started.emplace_back(program, arguments);
    return succeeds;
  }
  bool succeeds = true;
  std::vector<std::pair<std::string, std::vector<std::string>>> started;
};

// The scripted service in a temporary runtime folder, trusted as the
// installed service (its peer is this test program).
struct ServiceFixture {
  // Uses dir, which is therefore declared before service; destruction runs in reverse, so the
  // service is gone before its folder is.
  ServiceFixture() : service(dir.path() / "run") {}
  app::UpdaterSocketSettings settings() const {
    // The scripted service runs in this process, so the peer's process id equals our own.
    return {.socketPath = service.socketPath(),
            .trustedPeer = [](const app::UpdaterPeer& peer) { return peer.pid == ::getpid(); }};
  }
  // Two layers of optional are folded into one. The outer is empty when the task did not end in
  // time, the inner when the transport gave no usable reply. A timeout is reported as a test
  // failure here, so a caller that expects nullopt cannot mistake a hang for a refusal.
  std::optional<app::UpdaterServiceReply> request(const std::string& line) {
    app::UpdaterPipeTransport transport(settings(), &end);
    auto reply = awaitTask(transport.request(line));
    EXPECT_TRUE(reply.has_value()) << "the request never ended";
    return reply ? *reply : std::nullopt;
  }
  platform::testing::TempDir dir;
  app::test::ScriptedUpdaterService service;
  app::WorldEnd end;
};

// The update service client of an install at /opt/o over the scripted
// service.
struct StagingRig {
  ServiceFixture fixture;
  app::test::RecordedLogging logging;
  RecordingStarter starter;
  FixedClock clock;
  // Takes its settings and the address of end from fixture, and service below refers to the
  // transport, so the declaration order of these members matters.
  app::UpdaterPipeTransport transport{fixture.settings(), &fixture.end};
  app::UpdaterService service{transport, starter,
                              *app::InstallLayout::fromExecutable("/opt/o/app/1.0.0/ovelin_dareduziv"), clock,
                              logging.service};
};

TEST(UpdaterPipeTransportTest, TheReplyLineIsJoinedLimitedAndChecked) {
  struct Case {
    const char* name;
    std::vector<std::string> pieces;
    bool parses;
  };
  const std::string status = serviceReply(true, R"("state":"idle")");
  // Drops the closing brace and line feed (2), then adds 8 characters of key, the filler and 3
  // closing characters. With a status of n bytes that is n - 2 + 8 + (4000 - n - 9) + 3 = 4000,
  // which puts the line feed at index 3999.
  const std::string padded = status.substr(0, status.size() - 2) + ",\"pad\":\"" + std::string(4000 - status.size() - 9, 'x') + "\"}\n";
  const std::string full(4096, 'x');
  // The first four cases show that a reply may arrive in pieces, that bytes after the line feed
  // are ignored and that a long line still parses. The others each spoil one thing, so a failure
  // points at a single check. In the UTF-8 case, C3 opens a two-byte sequence and 28 cannot
  // continue it.
  const std::array cases{
      Case{"whole", {status}, true},
      Case{"split in a key", {status.substr(0, 9), status.substr(9, 11), status.substr(20)}, true},
      Case{"bytes after the line feed", {status + "garbage"}, true},
      Case{"line feed at byte 4000", {padded}, true},
      Case{"4096 bytes without a line feed", {full}, false},
      Case{"no line feed before the end", {status.substr(0, status.size() - 1)}, false},
      Case{"protocol 2", {R"({"ok":true,"protocol":2,"service_version":"1.0.0","state":"idle"})" "\n"}, false},
      Case{"no service version", {R"({"ok":false,"protocol":1,"state":"idle"})" "\n"}, false},
      Case{"unknown state", {serviceReply(true, R"("state":"napping")")}, false},
      Case{"bad target", {serviceReply(true, R"("state":"idle","target_version":"1.2")")}, false},
      Case{"negative time", {serviceReply(true, R"("state":"idle","updated_at":-1)")}, false},
      Case{"not UTF-8", {serviceReply(true, "\"state\":\"idle\",\"error\":\"\xC3\x28\"")}, false},
      Case{"ok not a boolean", {R"({"ok":1,"protocol":1,"service_version":"1.0.0","state":"idle"})" "\n"}, false},
  };
  for (const Case& c : cases) {
    ServiceFixture fixture;
    fixture.service.setReply(c.pieces);
    const auto reply = fixture.request("status\n");
    EXPECT_EQ(reply.has_value(), c.parses) << c.name;
    // The request arrives exactly once even when its reply is rejected, so a bad reply does not
    // cause a resend.
    EXPECT_EQ(fixture.service.requests(), std::vector<std::string>{"status\n"}) << c.name;
  }
  // Checks the padding arithmetic itself; otherwise a changed status text could quietly move the
  // line feed away from byte 4000.
  ASSERT_EQ(padded.find('\n'), 3999u);
}

TEST(UpdaterPipeTransportTest, TheReplyBecomesTheStatusAndDecision) {
  ServiceFixture fixture;
  // A refused request still carries a full status: ok is false, yet state, target and time have to
  // come through beside the error.
  fixture.service.setReply({serviceReply(
      false, R"("error":"downgrade_refused","state":"failed","target_version":"2.0.0","failure_code":"",)"
             R"("updated_at":1700000000,"decision":"downgrade_refused","urgency":"eager")")});
  const auto reply = fixture.request("target 2.0.0 eager\n");
  ASSERT_TRUE(reply);
  EXPECT_FALSE((*reply)->isAccepted);
  EXPECT_EQ((*reply)->error, U"downgrade_refused");
  EXPECT_EQ((*reply)->decision, app::UpdaterServiceDecision::downgradeRefused);
  const app::UpdaterStatus& status = *(*reply)->status;
  EXPECT_EQ(status->stage, app::UpdaterStage::failed);
  EXPECT_EQ(status->targetVersion, U"2.0.0");
  // An empty failure_code in the reply counts as no code, not as an empty text.
  EXPECT_EQ(status->failureCode, std::nullopt);
  EXPECT_EQ(status->updaterVersion, U"1.0.0");
  // The reply gives whole seconds, the client keeps microseconds: 1700000000 becomes
  // 1'700'000'000'000'000.
  EXPECT_EQ(status->updatedAt, app::TimePoint::utc(1'700'000'000'000'000));
}

TEST(UpdaterPipeTransportTest, NothingIsWrittenToAForeignServerOrThroughAnOpenFolder) {
  {
    // The installed service's own check: this test program is not it.
    ServiceFixture fixture;
    // The scripted reply is valid, so the empty result below can come only from the peer check.
    fixture.service.setReply({serviceReply(true, R"("state":"idle")")});
    app::UpdaterSocketSettings settings = fixture.settings();
    settings.trustedPeer = [](const app::UpdaterPeer& peer) { return app::isInstalledUpdaterPeer(peer, "/opt/x"); };
    app::UpdaterPipeTransport transport(settings, &fixture.end);
    const auto reply = awaitTask(transport.request("status\n"));
    ASSERT_TRUE(reply);
    EXPECT_FALSE(*reply);
    // Wait until the service has finished with the connection before counting bytes. Read earlier,
    // a count of zero would prove nothing, because data could still be on its way.
    ASSERT_TRUE(waitUntil([&] { return fixture.service.finishedConnections() == 1; }));
    EXPECT_EQ(fixture.service.bytesReceived(), 0u);
  }
  {
    ServiceFixture fixture;
    fixture.service.setReply({serviceReply(true, R"("state":"idle")")});
    ::chmod(fixture.service.folder().c_str(), 0755);
    // Mode 0755 lets other accounts read and enter the folder, which is enough for the request to
    // be refused before anything is written.
    EXPECT_FALSE(fixture.request("status\n"));
    EXPECT_TRUE(fixture.service.requests().empty());
  }
  {
    app::WorldEnd end;
    // The peer check accepts everyone here, so the missing socket is the sole reason for the empty
    // reply. The task must still end with a result instead of hanging.
    app::UpdaterPipeTransport transport({.socketPath = "/nonexistent/ovelin_dareduziv/updater.sock",
                                         .trustedPeer = [](const app::UpdaterPeer&) { return true; }},
                                        &end);
    const auto reply = awaitTask(transport.request("status\n"));
    ASSERT_TRUE(reply);
    EXPECT_FALSE(*reply);
  }
}

TEST(UpdaterServiceTest, StagingMapsEveryReplyToItsOutcome) {
  struct Case {
    const char* name;
    std::string reply;  // "" for no reply
    std::string version;
    app::StageOutcome outcome;
    const char* logged;
  };
  // An accepted reply is not always an accepted outcome: backing_off comes with ok true but maps
  // to declined, along with its failure code. A refused downgrade is declined too, while other
  // refusals become unavailable with the error as reason, or service_declined when the reply has
  // none.
  const std::array cases{
      Case{"started", serviceReply(true, R"("state":"downloading","target_version":"2.0.0","decision":"start")"),
           "2.0.0", app::StageOutcomeAccepted(), "Updater service took 2.0.0 (required): start."},
      Case{"no decision", serviceReply(true, R"("state":"idle")"), "2.0.0", app::StageOutcomeAccepted(),
           "Updater service took 2.0.0 (required): no decision."},
      Case{"downgrade", serviceReply(false, R"("error":"downgrade_refused","state":"idle","decision":"downgrade_refused")"),
           "2.0.0", app::StageOutcomeDeclined({.code = U"downgrade_refused"}), ""},
      Case{"disabled", serviceReply(false, R"("error":"disabled_by_policy","state":"idle")"), "2.0.0",
           app::StageOutcomeUnavailable({.reason = U"disabled_by_policy"}),
           "Updater service declined the target: disabled_by_policy"},
      Case{"declined without code", serviceReply(false, R"("state":"idle")"), "2.0.0",
           app::StageOutcomeUnavailable({.reason = U"service_declined"}),
           "Updater service declined the target: service_declined"},
      Case{"backing off", serviceReply(true, R"("state":"failed","decision":"backing_off","failure_code":"unreachable")"),
           "2.0.0", app::StageOutcomeDeclined({.code = U"backing_off", .failureCode = U"unreachable"}), ""},
      Case{"unreachable", "", "2.0.0", app::StageOutcomeUnavailable({.reason = U"service_unreachable"}), ""},
      Case{"bad version", serviceReply(true, R"("state":"idle")"), "2.0", 
           app::StageOutcomeUnavailable({.reason = U"invalid_version"}), ""},
  };
  for (const Case& c : cases) {
    StagingRig rig;
    // Without a scripted reply the client has to report service_unreachable.
    if (!c.reply.empty()) rig.fixture.service.setReply({c.reply});
    // The names bind to the members of StagingRig in declaration order, so adding or moving a
    // member there means changing this list too.
    auto& [fixture, logging, starter, clock, transport, service] = rig;
    const app::StageTarget target({.version = app::toText(c.version), .urgency = app::StageUrgency::required});
    const auto outcome = awaitTask(service.stage(target, false));
    ASSERT_TRUE(outcome) << c.name;
    EXPECT_EQ(*outcome, c.outcome) << c.name;
    const auto lines = logging.messages("UpdaterService", app::LogLevel::info);
    // An empty expected text means that no info line was logged; otherwise the first line is
    // compared.
    EXPECT_EQ(lines.empty() ? std::string() : lines[0], c.logged) << c.name;
    // "2.0" lacks the third part of a version and is turned down before the service hears of it.
    if (c.version == "2.0") {
      EXPECT_TRUE(fixture.service.requests().empty());
    }
    // Converting to std::string compares the characters; two plain char pointers would be compared
    // by address.
    if (c.name == std::string("started")) {
      EXPECT_EQ(fixture.service.requests(), std::vector<std::string>{"target 2.0.0 required\n"});
    }
  }
}

TEST(UpdaterServiceTest, AServiceThatCannotDownloadHasTheUserDownloadOnceInTenMinutes) {
  StagingRig rig;
  rig.fixture.service.setReply({serviceReply(true, R"("state":"needs_user_download","target_version":"2.0.0")")});
  auto& [fixture, logging, starter, clock, transport, service] = rig;
  const app::StageTarget target({.version = U"2.0.0", .urgency = app::StageUrgency::eager});
  const auto stage = [&](bool force) { return *awaitTask(service.stage(target, force)); };
  EXPECT_EQ(stage(false), app::StageOutcome(app::StageOutcomeAccepted()));
  ASSERT_EQ(starter.started.size(), 1u);
  // The updater is started from the version folder of the running app, next to its executable.
  EXPECT_EQ(starter.started[0].first, "/opt/o/app/1.0.0/ovelin_dareduziv_updater");
  EXPECT_EQ(starter.started[0].second,
            (std::vector<std::string>{"--user", "--enterprise-download", "--version", "2.0.0"}));
  // 599 seconds after the first start, one second short of the ten minutes, so the unforced call
  // below must not start a second download.
  clock.at = app::TimePoint::local(clock.at.microsecondsSinceEpoch() + 599'000'000);
  stage(false);
  EXPECT_EQ(starter.started.size(), 1u);
  // Force skips the waiting period, at the same clock time that held back the call before.
  stage(true);
  EXPECT_EQ(starter.started.size(), 2u);
  // Now 600 seconds after the forced start and 1199 after the first, so a new attempt is due. It
  // is made to fail, which turns the outcome from accepted to unavailable and logs one warning.
  clock.at = app::TimePoint::local(clock.at.microsecondsSinceEpoch() + 600'000'000);
  starter.succeeds = false;
  EXPECT_EQ(stage(false), app::StageOutcome(app::StageOutcomeUnavailable({.reason = U"user_download_launch_failed"})));
  const auto warnings = logging.messages("UpdaterService", app::LogLevel::warning);
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_EQ(warnings[0], "Could not start the user download of 2.0.0 for the updater service.");
}

TEST(UpdaterStatusFileTest, TheStatusFileNeedsAModeAndATime) {
  struct Case {
    std::string text;
    bool reads;
  };
  // The mode is matched by case, so USER is rejected, and a missing updated_at is rejected too.
  // The last text exceeds 4096 bytes through its padding.
  const std::array cases{
      Case{R"({"state":"staged","mode":"user","target_version":"2.0.0","updated_at":5,"updater_version":"1.0.0"})", true},
      Case{R"({"state":"staged","mode":"USER","updated_at":5})", false},
      Case{R"({"state":"staged","mode":"user"})", false},
      Case{R"({"state":"staged","mode":"service","updated_at":5,"pad":")" + std::string(4096, 'x') + "\"}", false},
  };
  for (const Case& c : cases) {
    platform::testing::TempDir dir;
    std::filesystem::create_directories(dir.path() / "updates");
    dir.write("updates/status.json", c.text);
    // No executable is created at this path; the layout comes from the path alone. Its root is the
    // folder above app, which is why the status file sits in updates directly under the temporary
    // folder.
    const auto layout = app::InstallLayout::fromExecutable((dir.path() / "app/1.0.0/ovelin_dareduziv").string());
    const auto status = app::readUpdaterStatusFile(*layout);
    // The message is cut to 60 characters to keep the long padding out of the test output.
    EXPECT_EQ(status.has_value(), c.reads) << c.text.substr(0, 60);
    if (status) {
      EXPECT_EQ((*status)->stage, app::UpdaterStage::staged);
      EXPECT_EQ((*status)->targetVersion, U"2.0.0");
      // As in the service reply, updated_at is in seconds: 5 becomes 5'000'000 microseconds.
      EXPECT_EQ((*status)->updatedAt, app::TimePoint::utc(5'000'000));
    }
  }
}

}  // namespace
