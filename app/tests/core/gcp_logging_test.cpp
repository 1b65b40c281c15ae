// The cloud-logging client over a scripted loopback server: the token
// asked for with a signed assertion and kept until 5 minutes before its
// hour ends, the queue through failed sends and token failures, the
// entries the record listener makes, and no secret in any line it writes.
#include "app/core/logging/gcp_logging.h"

#include <QNetworkAccessManager>
#include <QTcpServer>

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/core/environment/environment.h"
#include "app/core/logging/logging_service.h"
#include "app/core/time/detached_tasks.h"
#include "app/tests/core/fakes/fake_scheduler.h"
#include "app/tests/core/fakes/scripted_http_server.h"
#include "base/jwt_rs256.h"
#include "corvane/tests/support/test_certificates.h"
#include "platform/tests/fakes/temp_dir.h"
#include "uiruntime/tests/support/event_wait.h"

namespace {

using namespace std::chrono_literals;
using app::ConsoleLevel;
using Clock = std::chrono::system_clock;

constexpr const char* kClientEmail = "logger@test-project.iam.gserviceaccount.com";

// 2026-03-02 10:00:00 UTC.
const Clock::time_point kTenOClock = Clock::time_point(std::chrono::seconds(1772445600));

base::Json credential() {
  base::Json key = base::Json::object();
  key["type"] = "service_account";
  key["client_email"] = kClientEmail;
  key["private_key"] = corvane::test::test_rsa_key_pem();
  return key;
}

app::EnvironmentSettings environmentNamed(std::string name) {
  app::EnvironmentSettings settings;
  settings.environmentName = std::move(name);
  settings.version = "0.6.82";
  return settings;
}

std::string tokenReply(const std::string& token) {
  return R"({"access_token": ")" + token + R"(", "expires_in": 3600, "token_type": "Bearer"})";
}

app::test::ScriptedReply answer(std::string body) {
  app::test::ScriptedReply reply;
  reply.body = std::move(body);
  return reply;
}

app::test::ScriptedReply closedWithoutReply() {
  app::test::ScriptedReply reply;
  reply.closeWithoutReply = true;
  return reply;
}

// A loopback port nothing listens on.
std::string refusedOrigin() {
  QTcpServer server;
  server.listen(QHostAddress::LocalHost, 0);
  const std::string origin = "http://127.0.0.1:" + std::to_string(server.serverPort());
  server.close();
  return origin;
}

QCoro::Task<bool> flushed(app::GCPLogging* sink) {
  co_await sink->flush();
  co_return true;
}

class GcpLoggingTest : public ::testing::Test {
 protected:
  GcpLoggingTest() {
    server.script("/token", answer(tokenReply("tok-1")));
    server.script("/v2/entries:write", answer("{}"));
  }

  std::shared_ptr<app::GCPLogging> make(std::optional<base::Json> key = credential(), std::string origin = {}) {
    return std::make_shared<app::GCPLogging>(app::GcpLoggingDeps{
        .projectId = "test-project",
        .credentials = std::move(key),
        .environment = environment,
        .scheduler = scheduler,
        .tasks = tasks,
        .network = network,
        .addresses = app::cloudLoggingAddresses(origin.empty() ? server.baseUrl() : origin),
        .diagFolder = diag.path() / "logs",
        .console = [this](std::string_view line) { console.emplace_back(line); },
        .clock = [this] { return now; },
        .deviceId = {}});
  }
  bool setUp(app::GCPLogging& sink) { return uiruntime::testing::awaitTask(sink.setup()).value_or(false); }
  void flush(app::GCPLogging& sink) { ASSERT_TRUE(uiruntime::testing::awaitTask(flushed(&sink)).has_value()); }
  void write(app::GCPLogging& sink, int count, int from = 0) {
    for (int i = from; i < from + count; ++i) sink.writeLog(ConsoleLevel::info, "entry " + std::to_string(i), {}, {});
  }
  std::vector<const app::test::SeenRequest*> requestsTo(const std::string& path) const {
    std::vector<const app::test::SeenRequest*> seen;
    for (const auto& request : server.requests()) {
      if (request.path == path) seen.push_back(&request);
    }
    return seen;
  }
  bool consoleHas(std::string_view text) const {
    for (const std::string& line : console) {
      if (line.find(text) != std::string::npos) return true;
    }
    return false;
  }
  std::vector<std::string> queuedMessages(const app::GCPLogging& sink) const {
    std::vector<std::string> messages;
    for (const base::Json& entry : sink.queuedEntries()) messages.push_back(entry["jsonPayload"]["message"]);
    return messages;
  }

  app::AppEnvironment environment{environmentNamed("LOCAL")};
  app::test::FakeScheduler scheduler;
  app::DetachedTasks tasks;
  QNetworkAccessManager network;
  app::test::ScriptedHttpServer server;
  platform::testing::TempDir diag;
  std::vector<std::string> console;
  Clock::time_point now = kTenOClock;
};

TEST_F(GcpLoggingTest, TheTokenComesForASignedAssertionAndIsKeptUntilFiveMinutesBeforeItsHourEnds) {
  auto sink = make();
  ASSERT_TRUE(setUp(*sink));
  ASSERT_EQ(requestsTo("/token").size(), 1u);
  const app::test::SeenRequest& asked = *requestsTo("/token").front();
  EXPECT_EQ(*asked.header("Content-Type"), "application/x-www-form-urlencoded");
  const std::string prefix = "grant_type=urn%3Aietf%3Aparams%3Aoauth%3Agrant-type%3Ajwt-bearer&assertion=";
  ASSERT_EQ(asked.body.rfind(prefix, 0), 0u);
  const std::string assertion = asked.body.substr(prefix.size());
  const std::optional<base::Json> claims = base::verify_rs256_jwt(assertion, corvane::test::test_rsa_key_pem());
  ASSERT_TRUE(claims.has_value());
  const std::int64_t iat = 1772445600;
  EXPECT_EQ(*claims, base::Json::parse(R"({"iss": ")" + std::string(kClientEmail) + R"(", "sub": ")" + kClientEmail +
                                       R"(", "aud": ")" + server.baseUrl() + R"(/token", "iat": )" + std::to_string(iat) +
                                       R"(, "exp": )" + std::to_string(iat + 3600) +
                                       R"(, "scope": "https://www.googleapis.com/auth/logging.write"})"));

  now = kTenOClock + 54min + 59s;
  write(*sink, 1);
  flush(*sink);
  EXPECT_EQ(requestsTo("/token").size(), 1u);
  ASSERT_EQ(requestsTo("/v2/entries:write").size(), 1u);
  EXPECT_EQ(*requestsTo("/v2/entries:write").back()->header("Authorization"), "Bearer tok-1");

  server.script("/token", answer(tokenReply("tok-2")));
  now = kTenOClock + 55min;
  write(*sink, 1);
  flush(*sink);
  EXPECT_EQ(requestsTo("/token").size(), 2u);
  ASSERT_EQ(requestsTo("/v2/entries:write").size(), 2u);
  EXPECT_EQ(*requestsTo("/v2/entries:write").back()->header("Authorization"), "Bearer tok-2");
  EXPECT_EQ(*requestsTo("/v2/entries:write").back()->header("Content-Type"), "application/json");
  EXPECT_EQ(sink->totalSent(), 2);
  EXPECT_TRUE(consoleHas("[GCPLogging] FLUSH #2 OK: sent 1 entries (HTTP 200). logName=projects/test-project/logs/"
                         "ovelin-dictation. Total sent: 2."));

  // Neither the key, the assertion nor a token reaches a line or the file.
  std::ifstream file(diag.path() / "logs" / "gcp_logging_diag.log");
  const std::string written((std::istreambuf_iterator<char>(file)), {});
  EXPECT_NE(written.find(" SETUP OK: project=test-project, logName=ovelin-dictation, session=" + sink->sessionId() +
                         ", batchInterval=5s\n"),
            std::string::npos);
  std::string lines = written;
  for (const std::string& line : console) lines += line + "\n";
  const std::string keyBody = corvane::test::test_rsa_key_pem().substr(40, 64);
  for (const std::string& secret : {keyBody, assertion, std::string("tok-1"), std::string("tok-2")}) {
    EXPECT_EQ(lines.find(secret), std::string::npos) << secret;
  }
  EXPECT_EQ(sink->deviceId().size(), 32u);
}

TEST_F(GcpLoggingTest, WrittenWhileTheNetworkIsDownTheQueueIsRefilledToAtMostOneHundred) {
  auto sink = make();
  ASSERT_TRUE(setUp(*sink));
  server.script("/v2/entries:write", closedWithoutReply());
  write(*sink, 250);
  ASSERT_TRUE(uiruntime::testing::waitUntil([&] { return sink->totalErrors() == 2; }));
  EXPECT_EQ(sink->queuedCount(), 100u);
  // The first batch to fail (either, as their replies come) put its first
  // 50 back in front of the 50 written after both flushes began.
  const std::vector<std::string> kept = queuedMessages(*sink);
  ASSERT_EQ(kept.size(), 100u);
  const int first = kept.front() == "entry 0" ? 0 : 100;
  for (int i = 0; i < 50; ++i) EXPECT_EQ(kept[i], "entry " + std::to_string(first + i));
  for (int i = 50; i < 100; ++i) EXPECT_EQ(kept[i], "entry " + std::to_string(150 + i));
  EXPECT_TRUE(consoleHas("[GCPLogging] FLUSH #1 FAILED: "));
  EXPECT_TRUE(consoleHas(". Dropping 100 entries. Total errors: 1."));

  // The timer's flush fails the same way and keeps the queue at 100.
  scheduler.advance(5s);
  ASSERT_TRUE(uiruntime::testing::waitUntil([&] { return sink->totalErrors() == 3; }));
  EXPECT_EQ(sink->queuedCount(), 100u);
  EXPECT_EQ(sink->totalSent(), 0);
}

TEST_F(GcpLoggingTest, WithTheTokenEndpointUnreachableTheSetUpSucceedsAndEachFlushKeepsFifty) {
  auto sink = make(credential(), refusedOrigin());
  ASSERT_TRUE(setUp(*sink));
  EXPECT_TRUE(consoleHas("[GCPLogging] Failed to get access token: "));
  EXPECT_TRUE(consoleHas("[GCPLogging] SETUP OK: project=test-project"));
  EXPECT_TRUE(sink->flushTimerRunning());
  write(*sink, 120);
  ASSERT_TRUE(uiruntime::testing::waitUntil([&] { return sink->totalErrors() == 1; }));
  EXPECT_TRUE(consoleHas("[GCPLogging] FLUSH #1 FAILED: no access token. Re-queuing 100 entries."));
  EXPECT_EQ(sink->queuedCount(), 70u);
  EXPECT_EQ(queuedMessages(*sink).front(), "entry 0");
  scheduler.advance(5s);
  ASSERT_TRUE(uiruntime::testing::waitUntil([&] { return sink->totalErrors() == 2; }));
  EXPECT_EQ(sink->queuedCount(), 50u);
}

TEST_F(GcpLoggingTest, TheDisposeClosesTheClientAndAbortsTheFinalFlushStillInFlight) {
  auto sink = make();
  ASSERT_TRUE(setUp(*sink));
  app::test::ScriptedReply stalled = answer("{}");
  stalled.delayMs = 600000;
  server.script("/v2/entries:write", stalled);
  write(*sink, 3);
  QCoro::Task<> dispose = app::disposeCloudLogging(*sink, scheduler);
  ASSERT_TRUE(uiruntime::testing::waitUntil([&] { return requestsTo("/v2/entries:write").size() == 1; }));
  scheduler.advance(app::kFinalFlushBound);
  ASSERT_TRUE(uiruntime::testing::waitUntil([&] { return dispose.isReady(); }));
  EXPECT_TRUE(sink->disposed());
  EXPECT_TRUE(consoleHas("[GCPLogging] DISPOSE: final flush exceeded 1500ms"));
  // The request ends with the client, cancelled, not at its own time-out
  // while the quit goes on without it.
  ASSERT_TRUE(uiruntime::testing::waitUntil([&] { return sink->totalErrors() == 1; }));
  EXPECT_TRUE(consoleHas("[GCPLogging] FLUSH #1 FAILED: "));
  EXPECT_FALSE(consoleHas("timed out"));
  // Nothing more goes out.
  write(*sink, 1);
  scheduler.advance(5s);
  EXPECT_EQ(requestsTo("/v2/entries:write").size(), 1u);
}

// The diagnostic file is the user's alone; each run appends to it, and
// every line stays, the newest last.
TEST_F(GcpLoggingTest, TheDiagnosticFileIsTheUsersAloneAndEachRunAppendsToIt) {
  const mode_t before = ::umask(022);
  const std::filesystem::path file = diag.path() / "logs" / "gcp_logging_diag.log";
  const auto text = [&] {
    std::ifstream in(file);
    return std::string((std::istreambuf_iterator<char>(in)), {});
  };
  {
    auto sink = make(credential(), refusedOrigin());
    ASSERT_TRUE(setUp(*sink));
    EXPECT_EQ(std::filesystem::status(diag.path() / "logs").permissions(), std::filesystem::perms(0700));
    EXPECT_EQ(std::filesystem::status(file).permissions(), std::filesystem::perms(0600));
    sink->diag("the first run's line");
  }
  const std::string first = text();
  auto sink = make(credential(), refusedOrigin());
  ASSERT_TRUE(setUp(*sink));
  sink->diag("the second run's line");
  const std::string both = text();
  EXPECT_TRUE(both.starts_with(first)) << both;
  EXPECT_NE(first.find(" the first run's line\n"), std::string::npos) << first;
  EXPECT_TRUE(both.ends_with(" the second run's line\n")) << both;
  EXPECT_EQ(std::filesystem::status(file).permissions(), std::filesystem::perms(0600));
  ::umask(before);
}

TEST_F(GcpLoggingTest, AFlushSendsTheQueuedEntriesInOrderAsOneJsonBody) {
  auto sink = make();
  ASSERT_TRUE(setUp(*sink));
  write(*sink, 2);
  // A real that JSON has no form for goes as null, so the batch still reads.
  base::Json payload = base::Json::object();
  payload["ratio"] = std::numeric_limits<double>::quiet_NaN();
  payload["detail"] = "caf\u00e9 \"quoted\"";
  sink->writeLog(ConsoleLevel::warning, "entry 2", std::nullopt, payload);
  const std::vector<base::Json> queued = sink->queuedEntries();
  ASSERT_EQ(queued.size(), 3u);
  flush(*sink);
  ASSERT_EQ(requestsTo("/v2/entries:write").size(), 1u);
  base::JsonParseError error;
  const base::Json body = base::parse_outside_json(requestsTo("/v2/entries:write").front()->body, error);
  ASSERT_TRUE(body.is_object()) << error.message;
  ASSERT_EQ(body.size(), 1u);
  ASSERT_TRUE(body.contains("entries"));
  ASSERT_EQ(body["entries"], base::Json(queued));
  for (int i = 0; i < 3; ++i) EXPECT_EQ(body["entries"][i]["jsonPayload"]["message"], "entry " + std::to_string(i));
  EXPECT_TRUE(body["entries"][2]["jsonPayload"]["ratio"].is_null());
  EXPECT_EQ(body["entries"][2]["jsonPayload"]["detail"], "caf\u00e9 \"quoted\"");
  EXPECT_EQ(sink->queuedCount(), 0u);
}

TEST_F(GcpLoggingTest, BeforeTheSetUpNothingIsQueuedAndWithoutACredentialItNeverSetsUp) {
  auto sink = make();
  write(*sink, 3);
  EXPECT_EQ(sink->queuedCount(), 0u);
  EXPECT_TRUE(consoleHas("[GCPLogging] writeLog() called but _isSetup=false \u2014 dropping entry"));

  auto without = make(std::nullopt);
  EXPECT_FALSE(setUp(*without));
  EXPECT_EQ(without->lastError(), "No service account credentials provided");
  EXPECT_TRUE(consoleHas("[GCPLogging] SETUP FAILED: No service account credentials provided"));
  EXPECT_TRUE(requestsTo("/token").empty());
}

TEST_F(GcpLoggingTest, ASetUpThatFailsSaysWhyAndWhereOnTheConsoleAndInTheFile) {
  auto sink = std::make_shared<app::GCPLogging>(app::GcpLoggingDeps{
      .projectId = "test-project",
      .credentials = credential(),
      .environment = environment,
      .scheduler = scheduler,
      .tasks = tasks,
      .network = network,
      .addresses = app::cloudLoggingAddresses(server.baseUrl()),
      .diagFolder = diag.path() / "logs",
      .console = [this](std::string_view line) { console.emplace_back(line); },
      .clock = [this] { return now; },
      .deviceId = []() -> std::string { throw std::runtime_error("no host"); }});
  EXPECT_FALSE(setUp(*sink));
  EXPECT_EQ(sink->lastError(), "no host");
  EXPECT_TRUE(consoleHas("[GCPLogging] Setup failed: no host"));
  // The stack follows as frames "#0 ...", in the file after the reason.
  EXPECT_TRUE(consoleHas("[GCPLogging] Stack: #0 "));
  std::ifstream file(diag.path() / "logs" / "gcp_logging_diag.log");
  const std::string written((std::istreambuf_iterator<char>(file)), {});
  EXPECT_NE(written.find(" SETUP FAILED: no host\n#0 "), std::string::npos) << written;
}

TEST_F(GcpLoggingTest, AnEntryCarriesTheProjectTheIdentityLabelsAndForErrorsTheErrorReportingFields) {
  auto sink = make();
  ASSERT_TRUE(setUp(*sink));
  sink->setAppVersion("0.6.82");
  sink->setIdentity("jane@example.org", 1001);
  sink->setImpersonatedIdentity("support@example.org", 7);
  sink->setDictationSession("5f0c2a9e-0d1b-4c7e-9a4f-1b2c3d4e5f60");
  sink->setTargetLabel("text_target_mode", "local");
  base::Json labels = base::Json::object();
  labels["failure_signature"] = "unclassified";
  labels["app"] = "overridden";
  const base::Json entry = sink->buildEntry(ConsoleLevel::fatal, "[Audio] stopped", labels, std::nullopt);
  const std::string stamp = "2026-03-02T10:00:00.000000Z";
  const base::Json expected = base::Json::parse(R"({
      "logName": "projects/test-project/logs/ovelin-dictation",
      "resource": {"type": "global", "labels": {"project_id": "test-project"}},
      "timestamp": ")" + stamp + R"(",
      "severity": "CRITICAL",
      "labels": {"app": "overridden", "platform": "linux", "environment": "local", "build_channel": "production",
                 "device_id": ")" + sink->deviceId() + R"(", "session_id": ")" + sink->sessionId() + R"(",
                 "app_version": "0.6.82", "user_email": "jane@example.org", "tarvik_account_id": "1001",
                 "user_id": "1001", "impersonating_user_id": "7", "impersonating_user_email": "support@example.org",
                 "dareduziv_session_uuid": "5f0c2a9e-0d1b-4c7e-9a4f-1b2c3d4e5f60", "text_target_mode": "local",
                 "failure_signature": "unclassified"},
      "jsonPayload": {"message": "[Audio] stopped", "timestamp": ")" + stamp + R"(",
                      "@type": "type.googleapis.com/google.devtools.clouderrorreporting.v1beta1.ReportedErrorEvent",
                      "serviceContext": {"service": "ovelin-dictation", "version": "0.6.82"}}})");
  EXPECT_EQ(entry, expected);
  const base::Json info = sink->buildEntry(ConsoleLevel::info, "fine", std::nullopt, std::nullopt);
  EXPECT_EQ(info["severity"], "INFO");
  EXPECT_FALSE(info["jsonPayload"].contains("@type"));
}

// The target and session labels: on every entry while set, the last value
// of each, gone once cleared; the logout's clearing of the identity keeps
// them.
TEST_F(GcpLoggingTest, TheTargetAndSessionLabelsRideOnEveryEntryWhileSetAndOutliveTheLogout) {
  auto sink = make();
  ASSERT_TRUE(setUp(*sink));
  const auto labelsNow = [&] { return sink->buildEntry(ConsoleLevel::info, "x", std::nullopt, std::nullopt)["labels"]; };
  EXPECT_FALSE(labelsNow().contains("text_target_mode"));
  sink->setTargetLabel("text_target_mode", "local");
  sink->setTargetLabel("meditech_extension_build", "2.4.1");
  sink->setTargetLabel("text_target_mode", "meditech_bridge");
  sink->setDictationSession("session-a");
  sink->setDictationSession("session-b");
  sink->setIdentity("jane@example.org", 1001);
  sink->clearUserContext();
  base::Json labels = labelsNow();
  EXPECT_EQ(labels["dareduziv_session_uuid"], "session-b");
  EXPECT_EQ(labels["text_target_mode"], "meditech_bridge");
  EXPECT_EQ(labels["meditech_extension_build"], "2.4.1");
  EXPECT_FALSE(labels.contains("user_email"));
  sink->setTargetLabel("meditech_extension_build", std::nullopt);
  sink->setDictationSession(std::nullopt);
  labels = labelsNow();
  EXPECT_FALSE(labels.contains("meditech_extension_build"));
  EXPECT_FALSE(labels.contains("dareduziv_session_uuid"));
  EXPECT_EQ(labels["text_target_mode"], "meditech_bridge");
}

// The record listener, over a writer that keeps what it is given.
class RecordingWriter : public app::CloudEntryWriter {
 public:
  struct Written {
    ConsoleLevel severity;
    std::string message;
    std::optional<base::Json> labels;
    std::optional<base::Json> payload;
  };
  void writeLog(ConsoleLevel severity, std::string message, std::optional<base::Json> labels,
                std::optional<base::Json> payload) override {
    written.push_back({severity, std::move(message), std::move(labels), std::move(payload)});
  }
  std::vector<Written> written;
};

struct ListenerRig {
  explicit ListenerRig(bool production) {
    facility.attach(std::make_shared<app::CloudRecordListener>(writer, production, [this] { return now; }));
  }
  std::shared_ptr<RecordingWriter> writer = std::make_shared<RecordingWriter>();
  Clock::time_point now = kTenOClock;
  app::LogFacility facility{[this] { return now; }};
  app::LoggingService logging{facility};
};

TEST(CloudRecordListener, TwelveIdenticalErrorsInTwoSecondsGiveTenAndTheNextAfterTheWindowTellsOfTwo) {
  ListenerRig rig(false);
  for (int i = 0; i < 12; ++i) {
    rig.logging.error("Upload failed", "History", {});
    rig.now += 150ms;
  }
  EXPECT_EQ(rig.writer->written.size(), 10u);
  // The key is the level and the signature: a warning is another key,
  // another error without a code or an error is the same one
  // ("unclassified"), and one with a code is another.
  rig.logging.warning("Upload failed", "History", {});
  rig.logging.error("Download failed", "History", {});
  rig.logging.error("Download failed", "History", app::LogDetails{.code = "download_failed", .context = {}, .data = {}, .error = {}, .stackTrace = {}});
  EXPECT_EQ(rig.writer->written.size(), 12u);

  rig.now = kTenOClock + 5s;
  rig.logging.error("Upload failed", "History", {});
  ASSERT_EQ(rig.writer->written.size(), 13u);
  const RecordingWriter::Written& next = rig.writer->written.back();
  EXPECT_EQ(next.severity, ConsoleLevel::error);
  ASSERT_TRUE(next.payload.has_value());
  EXPECT_EQ((*next.payload)["suppressed_count"], 3);
  EXPECT_EQ((*next.payload)["suppressed_window_s"], 5);
}

TEST(CloudRecordListener, ProductionSendsInfoAndAboveOnlyAndCriticalIsNeverDeduplicated) {
  ListenerRig production(true);
  production.logging.info("Signed in", "Auth");
  production.logging.debug("Token refreshed", "Auth");
  for (int i = 0; i < 15; ++i) production.logging.critical("Engine lost", {}, std::nullopt, "Engine");
  ASSERT_EQ(production.writer->written.size(), 16u);
  EXPECT_EQ(production.writer->written.front().message, "[Auth] Signed in");
  EXPECT_EQ(production.writer->written.front().labels, std::nullopt);
  EXPECT_EQ(production.writer->written.back().severity, ConsoleLevel::fatal);

  ListenerRig local(false);
  local.logging.debug("Token refreshed", "Auth");
  ASSERT_EQ(local.writer->written.size(), 1u);
  EXPECT_EQ(local.writer->written.front().severity, ConsoleLevel::debug);
}

TEST_F(GcpLoggingTest, TheListenerQueuesOnlyOnceSetUpAndCriticalEntriesCarryTheErrorReportingFields) {
  auto sink = make();
  app::LogFacility facility([this] { return now; });
  app::LoggingService logging(facility);
  sink->forwardLogRecords(facility);
  sink->forwardLogRecords(facility);
  logging.critical("Engine lost", {}, std::nullopt, "Engine");
  EXPECT_EQ(sink->queuedCount(), 0u);
  ASSERT_TRUE(setUp(*sink));
  logging.critical("Engine lost", {}, std::nullopt, "Engine");
  ASSERT_EQ(sink->queuedCount(), 1u);
  const base::Json entry = sink->queuedEntries().front();
  EXPECT_EQ(entry["severity"], "CRITICAL");
  EXPECT_EQ(entry["labels"]["failure_signature"], "unclassified");
  EXPECT_EQ(entry["labels"]["tag"], "Engine");
  EXPECT_TRUE(entry["jsonPayload"].contains("@type"));
  EXPECT_EQ(entry["jsonPayload"]["serviceContext"]["service"], "ovelin-dictation");
}

// What the early start-up's console logger writes (before the logging
// service exists) reaches the cloud log too, once the client is set up.
TEST_F(GcpLoggingTest, TheConsoleLoggersOutputBecomesOneEntryPerEventOnceSetUp) {
  std::vector<std::string> printed;
  app::ConsoleLogger console(false, [&](std::string_view line) { printed.emplace_back(line); }, [this] { return now; });
  auto sink = make();
  sink->forwardConsoleOutput(console);
  sink->forwardConsoleOutput(console);
  console.log(ConsoleLevel::info, "[Boot]: before the set-up");
  EXPECT_EQ(sink->queuedCount(), 0u);
  ASSERT_TRUE(setUp(*sink));
  printed.clear();
  console.log(ConsoleLevel::warning, "[SecureStorage]: key missing",
              std::make_exception_ptr(std::runtime_error("the keyring is locked")));
  ASSERT_EQ(sink->queuedCount(), 1u);
  const base::Json entry = sink->queuedEntries().front();
  EXPECT_EQ(entry["severity"], "WARNING");
  ASSERT_EQ(printed.size(), 2u);
  EXPECT_EQ(entry["jsonPayload"]["message"], printed[0] + "\n" + printed[1]);
  EXPECT_EQ(entry["jsonPayload"].size(), 2u);  // the message and the timestamp
  EXPECT_FALSE(entry["labels"].contains("failure_signature"));
}

TEST(ForwardConsoleLoggerOutput, InProductionADebugEventIsNotSent) {
  struct Case {
    bool production;
    ConsoleLevel level;
    bool sent;
  };
  const Case cases[] = {{true, ConsoleLevel::debug, false},
                        {true, ConsoleLevel::info, true},
                        {false, ConsoleLevel::debug, true},
                        {false, ConsoleLevel::trace, true}};
  for (const Case& c : cases) {
    RecordingWriter writer;
    app::forwardConsoleLoggerOutput(writer, c.production, app::ConsoleOutput{.level = c.level, .lines = {"a", "b"}});
    ASSERT_EQ(writer.written.size(), c.sent ? 1u : 0u) << c.production << static_cast<int>(c.level);
    if (!c.sent) continue;
    EXPECT_EQ(writer.written.front().severity, c.level);
    EXPECT_EQ(writer.written.front().message, "a\nb");
    EXPECT_EQ(writer.written.front().labels, std::nullopt);
    EXPECT_EQ(writer.written.front().payload, std::nullopt);
  }
}

TEST(CloudLoggingAddresses, GooglesPublishedAddressesUnlessALoopbackOriginIsGiven) {
  const app::CloudLoggingAddresses google = app::cloudLoggingAddresses(std::nullopt);
  EXPECT_EQ(google.tokenUrl, "https://oauth2.googleapis.com/token");
  EXPECT_EQ(google.entriesUrl, "https://logging.googleapis.com/v2/entries:write");
  const app::CloudLoggingAddresses proxy = app::cloudLoggingAddresses("http://127.0.0.1:8000/");
  EXPECT_EQ(proxy.tokenUrl, "http://127.0.0.1:8000/token");
  EXPECT_EQ(proxy.entriesUrl, "http://127.0.0.1:8000/v2/entries:write");
}

}  // namespace
