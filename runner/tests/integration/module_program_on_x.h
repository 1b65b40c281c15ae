#pragma once
// The real program, laid out in a folder of its own with the overlay test
// module as its module (tests/support/overlay_test_module.cpp): the
// module's main engine plays the test's calls and its engines record what
// reaches them. On the test desktop, the session's lock from a fake logind
// on the run's bus. The suites that drive the program through the module
// derive from this fixture.
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcessEnvironment>
#include <QString>
#include <QTemporaryDir>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "runner/tests/fakes/fake_logind.h"
#include "runner/tests/integration/host_program.h"
#include "runner/tests/integration/test_desktop.h"
#include "runner/tests/integration/x_display.h"
#include "uiruntime/tests/support/event_wait.h"

namespace runner::testing {

class ModuleProgramOnX : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    desktop_ = new TestDesktop();
    // The program reads the session's lock from logind on its system bus:
    // here the run's own bus, where the test serves logind.
    logind_ = new FakeLogind(QDBusConnection::sessionBus(), true);
  }
  static void TearDownTestSuite() {
    delete logind_;
    logind_ = nullptr;
    delete desktop_;
    desktop_ = nullptr;
  }

  void SetUp() override {
    ASSERT_TRUE(desktop_->ready()) << desktop_->problem();
    ASSERT_TRUE(logind_->registered) << "the fake logind owns org.freedesktop.login1 on the run's bus";
    logind_->session.locked_hint = false;
    ASSERT_TRUE(display_.connected());
    ASSERT_TRUE(folders_.valid() && install_.isValid());
    const QString folder = install_.path();
    ASSERT_TRUE(QDir().mkpath(folder + "/data") && QFile::copy(RUNNER_PROGRAM, folder + "/ovelin_dareduziv") &&
                QFile::link(RUNNER_OVERLAY_TEST_MODULE, folder + "/data/libapp.so"));
    script_ = folder + "/script.jsonl";
    record_ = folder + "/record.jsonl";
    QFile(script_).open(QIODevice::WriteOnly);
  }

  // The host's settings beside the program (its secrets.json), before
  // start().
  bool writeHostSettings(const QJsonObject& settings) {
    QFile file(install_.path() + "/secrets.json");
    return file.open(QIODevice::WriteOnly) && file.write(QJsonDocument(settings).toJson()) > 0;
  }

  // Starts the program, on the test's display unless `display` names one.
  void start(const QString& display = {}) {
    QProcessEnvironment environment = folders_.environment();
    environment.insert("OVERLAY_TEST_SCRIPT", script_);
    environment.insert("OVERLAY_TEST_RECORD", record_);
    environment.insert("DBUS_SYSTEM_BUS_ADDRESS", qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS"));
    if (!display.isEmpty()) environment.insert("DISPLAY", display);
    program_ = std::make_unique<HostProgram>(install_.path() + "/ovelin_dareduziv", QStringList{}, environment,
                                             install_.path());
  }

  // One call for the module to play: from the main engine, or as the
  // overlay engine on its actions channel.
  // `channel`: another of the engine's channels than its own. `await`
  // false: the module goes on to the next call without waiting for this
  // one's answer.
  void play(const char* engine, const char* method, const QJsonObject& arguments = {},
            const char* channel = nullptr, bool await = true) {
    QFile file(script_);
    ASSERT_TRUE(file.open(QIODevice::Append));
    QJsonObject step{{"engine", engine}, {"method", method}, {"arguments", arguments}};
    if (channel != nullptr) step["channel"] = channel;
    if (!await) step["await"] = false;
    file.write(QJsonDocument(step).toJson(QJsonDocument::Compact) + "\n");
  }

  std::vector<QJsonObject> records() const {
    std::vector<QJsonObject> out;
    QFile file(record_);
    if (!file.open(QIODevice::ReadOnly)) return out;
    for (const QByteArray& line : file.readAll().split('\n')) {
      if (!line.trimmed().isEmpty()) out.push_back(QJsonDocument::fromJson(line).object());
    }
    return out;
  }
  int count(const QString& engine, const QString& method) const {
    int n = 0;
    for (const QJsonObject& r : records()) n += r["engine"] == engine && r["method"] == method ? 1 : 0;
    return n;
  }
  // Plays the call and waits for its answer; the answer's result.
  std::optional<QJsonObject> call(const char* engine, const char* method, const QJsonObject& arguments = {},
                                  const char* channel = nullptr) {
    const int before = answers(method);
    play(engine, method, arguments, channel);
    if (!uiruntime::testing::waitUntil([&] { return answers(method) > before || !program_->running(); },
                                       kDesktopDeadline)) {
      return std::nullopt;
    }
    for (auto r = records(); !r.empty(); r.pop_back()) {
      if (r.back()["answered"] == method) return r.back()["result"].toObject();
    }
    return std::nullopt;
  }
  int answers(const char* method) const {
    int n = 0;
    for (const QJsonObject& r : records()) n += r["answered"] == method ? 1 : 0;
    return n;
  }
  // The window of the title, once the window manager holds it active.
  std::optional<std::uint32_t> activeWindowTitled(const std::string& title) {
    std::optional<std::uint32_t> window;
    uiruntime::testing::waitUntil([&] {
      window = display_.findWindow(title);
      return window && TestDesktop::activeWindow() == window;
    });
    if (!window || TestDesktop::activeWindow() != window) return std::nullopt;
    return window;
  }
  void screenshot(const QString& name) {
    ASSERT_TRUE(QDir().mkpath(RUNNER_ARTIFACTS_DIR));
    display_.grab(display_.root()).save(QString(RUNNER_ARTIFACTS_DIR "/") + name);
  }
  std::string diagnosis() const {
    return program_ ? program_->ending() + "\n" + program_->err().toStdString() : std::string("not started");
  }

  static inline TestDesktop* desktop_ = nullptr;
  static inline FakeLogind* logind_ = nullptr;
  XDisplay display_;
  UserFolders folders_;
  QTemporaryDir install_;
  QString script_;
  QString record_;
  std::unique_ptr<HostProgram> program_;
};

}  // namespace runner::testing
