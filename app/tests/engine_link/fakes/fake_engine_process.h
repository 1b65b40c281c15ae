/*
 * Records what the code under test asks for and lets a test decide when and how the answer comes.
 * The launcher takes the event callbacks of a start, builds a child around them and keeps a shared
 * pointer to it, so the test can make that same child print or exit. Starts and crash reports can
 * stay suspended on a OneShot until the test sets it, which exposes the states in between.
 */
#pragma once
// Scripted stand-ins for what EngineProcess drives: the child and its
// launcher, the fresh-socket shutdown sender and the killer.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/engine_link/engine_child.h"
#include "app/engine_link/engine_crash_reporter.h"
#include "app/engine_link/engine_process_killer.h"
#include "app/engine_link/engine_shutdown_sender.h"
#include "app/engine_link/one_shot.h"

namespace app::test {

class FakeEngineChild final : public EngineChild {
 public:
  FakeEngineChild(std::int64_t pid, EngineChildEvents events) : pid_(pid), events_(std::move(events)) {}
  std::int64_t pid() const override { return pid_; }
  void terminate() override {
    terminated = true;
    // With the flag off the child ignores the request and runs on until kill() or the test ends
    // it. 128 + 15 stands for SIGTERM.
    if (exitOnTerminate) exit(128 + 15);
  }
  void kill() override {
    killed = true;
    exit(128 + 9);
  }
  std::optional<std::int64_t> exitCode() const override { return code_; }
  void exit(std::int64_t code) {
    // The first exit wins, so the exited event fires at most once, even when kill() follows a
    // terminate() that already ended the child. The code is stored before the event, so the
    // callback can read it through exitCode().
    if (code_) return;
    code_ = code;
    if (events_.exited) events_.exited(code);
  }
  void output(std::string_view bytes, bool fromStderr) {
    auto& sink = fromStderr ? events_.standardError : events_.standardOutput;
    if (sink) sink(bytes);
  }

  bool terminated = false;
  bool killed = false;
  bool exitOnTerminate = true;

 private:
  std::int64_t pid_;
  EngineChildEvents events_;
  std::optional<std::int64_t> code_;
};

class FakeEngineLauncher final : public EngineChildLauncher {
 public:
  QCoro::Task<Started> start(const EngineLaunchSpec& spec, const EnvironmentEntries& environment,
                             EngineChildEvents events) override {
    // Recorded before the gate and the failure check, so launches() also counts starts that are
    // still held or that fail.
    specs.push_back(spec);
    environments.push_back(environment);
    if (held) {
      // The process's start answers only once the test releases it.
      OneShot<bool> gate = *held;
      auto released = gate.wait();
      co_await released;
    }
    if (failNext > 0) {
      --failNext;
      co_return std::string("exec format error");
    }
    // Pids follow the children made so far: 1000, then 1001. A failed start uses none up.
    children.push_back(std::make_shared<FakeEngineChild>(1000 + static_cast<std::int64_t>(children.size()),
                                                         std::move(events)));
    co_return std::shared_ptr<EngineChild>(children.back());
  }
  std::size_t launches() const { return specs.size(); }
  // Holds the next starts until release().
  void hold() { held.emplace(); }
  void release() {
    OneShot<bool> gate = *held;
    // Needs an earlier hold(). The hold is cleared before the gate is set, so a start made by the
    // code this resumes is not caught by it.
    held.reset();
    gate.set(true);
  }

  std::optional<OneShot<bool>> held;

  int failNext = 0;
  std::vector<EngineLaunchSpec> specs;
  std::vector<EnvironmentEntries> environments;
  std::vector<std::shared_ptr<FakeEngineChild>> children;
};

class FakeShutdownSender final : public EngineShutdownSender {
 public:
  using EngineShutdownSender::EngineShutdownSender;
  QCoro::Task<Outcome<Unit>> sendShutdown(int port) override {
    ports.push_back(port);
    // Runs before the send has answered, so a test can change things in the middle of a shutdown,
    // such as ending the child.
    if (onSend) onSend();
    if (fail) co_return makeFailure<EngineProcessFailure>("Shutdown command failed: 401 Unauthorized");
    co_return Unit{};
  }
  std::vector<int> ports;
  bool fail = false;
  std::function<void()> onSend;
};

class FakeKiller final : public EngineProcessKiller {
 public:
  Outcome<Unit> killTree(long pid) override {
    trees.push_back(pid);
    return Unit{};
  }
  Outcome<PortListeners> killEnginesListeningOn(int port, const std::vector<std::filesystem::path>&) override {
    listenerPorts.push_back(port);
    return PortListeners{.killed = 1, .leftAlone = {}};
  }
  std::vector<long> trees;
  std::vector<int> listenerPorts;
};

// A crash-report sender whose sends finish when the test says.
class HeldCrashSender final : public EngineCrashReportSender {
 public:
  QCoro::Task<Outcome<Unit>> send(const EngineCrashReport& report) override {
    reports.push_back(report);
    OneShot<bool> release;
    // The copy shares the signal, so setting releases[i] resumes the send of reports[i]: true
    // succeeds, false fails as offline.
    releases.push_back(release);
    auto waiter = release.wait();
    const bool ok = co_await waiter;
    if (!ok) co_return makeFailure<EngineProcessFailure>("Engine crash report failed: offline");
    co_return Unit{};
  }
  std::vector<EngineCrashReport> reports;
  std::vector<OneShot<bool>> releases;
};

}  // namespace app::test
