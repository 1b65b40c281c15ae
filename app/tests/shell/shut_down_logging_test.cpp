// The quit's logging step: the cloud sink's final flush bounded at 1500 ms
// (the DISPOSE line past it), the app log written and closed after it, and
// file logging itself.
#include "app/shell/quit/shut_down_logging.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/core/logging/cloud_logging.h"
#include "app/core/logging/logging_service.h"
#include "app/core/services/service_registry.h"
#include "app/tests/core/fakes/fake_scheduler.h"
#include "app/tests/core/fakes/manual_gate.h"
#include "uiruntime/tests/support/event_wait.h"

namespace app::test {
namespace {

using namespace std::chrono_literals;

// How the sink's last flush ends: at once, not until the gate opens, or with an exception.
enum class Flush { quick, hangs, fails };

// A cloud sink whose flush follows the script and which notes what the quit step does to it. The
// setup and identity calls do nothing, as this test does not look at them.
class ScriptedSink final : public CloudLogging {
 public:
  explicit ScriptedSink(Flush flush) : flush_(flush) {}
  bool ready() const override { return true; }
  QCoro::Task<bool> setUp() override { co_return true; }
  QCoro::Task<bool> retrySetup() override { co_return true; }
  std::string lastError() const override { return {}; }
  bool disposed() const override { return closed; }
  void forwardLogRecords(LogFacility&) override {}
  void forwardConsoleOutput(ConsoleLogger&) override {}
  void setAppVersion(std::string) override {}
  void setIdentity(std::optional<std::string>, std::optional<std::int64_t>) override {}
  void setImpersonatedIdentity(std::optional<std::string>, std::optional<std::int64_t>) override {}
  void setDictationSession(std::optional<std::string>) override {}
  void setTargetLabel(std::string_view, std::optional<std::string>) override {}
  void startBatchTimer() override {}
  void stopPeriodicFlush() override { timerStopped = true; }
  // A quick flush passes both conditions and ends. The exception is thrown inside the coroutine,
  // so it reaches whoever awaits the task and not the plain call.
  QCoro::Task<> flushQueued() override {
    if (flush_ == Flush::hangs) co_await gate.wait();
    if (flush_ == Flush::fails) throw std::runtime_error("network down");
  }
  // A fixed count, which the timeout's line repeats as "dropping 7 buffered entries".
  std::size_t queuedCount() const override { return 7; }
  void diagnostic(std::string_view line) override { diagnostics.emplace_back(line); }
  void close() override { closed = true; }

  ManualGate gate;
  std::vector<std::string> diagnostics;
  bool timerStopped = false;
  bool closed = false;

 private:
  Flush flush_;
};

// Joins the files directly inside the folder in whatever order the directory gives them, so the
// result suits searching for a text but not checking the order across files.
std::string readAll(const std::filesystem::path& folder) {
  std::string text;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    std::ifstream in(entry.path());
    std::stringstream all;
    all << in.rdbuf();
    text += all.str();
  }
  return text;
}

// Each way the flush can end must lead to the same finish: batch timer stopped, sink closed, log
// file closed. Only the diagnostic line differs, and a quick flush leaves none.
TEST(ShutDownLogging, TheFinalFlushIsBoundedAndTheAppLogIsClosedAfterIt) {
  struct Case {
    const char* name;
    Flush flush;
    std::vector<std::string> diagnostics;
  };
  const Case cases[] = {
      {"quick flush", Flush::quick, {}},
      {"slow flush", Flush::hangs,
       {"DISPOSE: final flush exceeded 1500ms \u2014 dropping 7 buffered entries to avoid blocking shutdown."}},
      {"failed flush", Flush::fails, {"DISPOSE: final flush failed: network down"}},
  };
  for (const Case& c : cases) {
    // Declared first so that it goes last, after the logging that writes into a folder below it.
    QTemporaryDir root;
    const std::filesystem::path logs = root.filePath("logs").toStdString();
    LogFacility facility([] { return std::chrono::system_clock::time_point{}; });
    auto logging = std::make_shared<LoggingService>(facility, LogFileOptions{.enabled = true, .folder = logs, .folderIsFallback = false, .now = {}, .print = {}});
    logging->startFileLogging();
    // The file need not be open when the start call returns, so the case waits for it before
    // logging anything it later looks for.
    ASSERT_TRUE(uiruntime::testing::waitUntil([&] { return logging->fileLoggingOpen(); })) << c.name;
    auto sink = std::make_shared<ScriptedSink>(c.flush);
    FakeScheduler scheduler;
    ServiceRegistry registry;
    registry.registerService<LoggingService>(logging);
    registry.registerService<CloudLogging>(sink);

    logging->info("before the quit", "AppShutdown");
    bool done = false;
    // The coroutine gets pointers as parameters, which its frame keeps. They point to locals
    // declared before the task, so these outlive it.
    auto run = [](ServiceRegistry* r, FakeScheduler* s, bool* finished) -> QCoro::Task<> {
      co_await shutDownLogging(*r, *s);
      *finished = true;
    };
    QCoro::Task<> task = run(&registry, &scheduler, &done);
    if (c.flush == Flush::hangs) {
      // Lets the step reach its bounded wait before the fake clock moves; time advanced earlier
      // would not count towards the bound.
      uiruntime::testing::drainEvents();
      EXPECT_FALSE(done) << c.name;
      // Pins the bound from both sides: at 1499 ms the step is still waiting, and one more
      // millisecond makes 1500 and ends it.
      scheduler.advance(1499ms);
      EXPECT_FALSE(done) << c.name;
      scheduler.advance(1ms);
    }
    // The quick and failed cases get here without the fake clock moving, so neither may depend on
    // the timeout to finish.
    ASSERT_TRUE(uiruntime::testing::waitUntil([&] { return done; })) << c.name;
    EXPECT_EQ(sink->diagnostics, c.diagnostics) << c.name;
    EXPECT_TRUE(sink->timerStopped && sink->closed) << c.name;
    EXPECT_FALSE(logging->fileLoggingOpen()) << c.name;
    // Logging after the close must be harmless, and the line must not turn up in the file.
    logging->info("after the quit", "AppShutdown");
    const std::string written = readAll(logs);
    // Expects the logger's name in brackets to end one line and the message to follow on the next,
    // indented by three spaces.
    EXPECT_NE(written.find("[AppShutdown]\n   before the quit\n"), std::string::npos) << c.name;
    EXPECT_EQ(written.find("after the quit"), std::string::npos) << c.name;
    // A flush the timeout gave up on may still be waiting, so it is let go while the sink and its
    // gate exist. In the other cases nobody waits here.
    sink->gate.open();
  }
}

}  // namespace
}  // namespace app::test
