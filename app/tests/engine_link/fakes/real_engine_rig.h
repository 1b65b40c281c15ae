#pragma once
// What the tests over the real engine child stand on: the programs they
// run with their output kept, an isolated environment, the short passage
// made and read as 16 kHz samples, the development proxy replaying its
// transcript, the engine link's settings pointing the engine at it, and a
// pacer that feeds samples in real time.
#include <signal.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <QTimer>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/engine_link/engine_link_world.h"
#include "base/secret.h"
#include "corvane/tests/support/wav_pcm.h"
#include "uiruntime/tests/support/event_wait.h"

namespace app::test {

// The bound of every wait on the engine child, the proxy and the link: a
// hang guard, never a pace. A sanitized engine on a loaded machine starts,
// answers, drains and stops many times slower than on an idle one; a met
// wait ends at once.
inline constexpr std::chrono::milliseconds kEngineDeadline{90000};

// A program the test runs, with its output kept.
class Program {
 public:
  Program(const QString& path, const QStringList& arguments, const std::map<std::string, std::string>& env) {
    QProcessEnvironment environment;
    for (const auto& [name, value] : env) environment.insert(QString::fromStdString(name), QString::fromStdString(value));
    process_.setProcessEnvironment(environment);
    process_.setProcessChannelMode(QProcess::MergedChannels);
    QObject::connect(&process_, &QProcess::readyRead, &process_, [this] { output_ += process_.readAll().toStdString(); });
    process_.start(path, arguments);
  }
  ~Program() {
    if (process_.state() != QProcess::NotRunning) {
      process_.kill();
      process_.waitForFinished(5000);
    }
  }
  // The rest of the line after `marker`, once it was printed.
  std::optional<std::string> waitForLine(const std::string& marker) {
    if (!uiruntime::testing::waitUntil(
            [&] { return output_.find(marker) != std::string::npos || process_.state() == QProcess::NotRunning; },
            kEngineDeadline)) {
      return std::nullopt;
    }
    const std::size_t at = output_.find(marker);
    if (at == std::string::npos) return std::nullopt;
    const std::size_t end = output_.find('\n', at);
    return output_.substr(at + marker.size(), end == std::string::npos ? std::string::npos : end - at - marker.size());
  }
  bool running() const { return process_.state() != QProcess::NotRunning; }
  const std::string& output() const { return output_; }

 private:
  QProcess process_;
  std::string output_;
};

inline std::map<std::string, std::string> isolatedEnvironment(const std::filesystem::path& home) {
  return {{"PATH", "/usr/bin:/bin"},        {"HOME", home.string()},
          {"CORVANE_SKIP_DOTENV", "1"},     {"ENABLE_FILE_LOGGING", "0"},
          {"XDG_STATE_HOME", (home / "state").string()}, {"XDG_DATA_HOME", (home / "data").string()}};
}

// 16 kHz 16-bit mono samples of a 16-bit mono WAV file, resampled linearly.
inline std::vector<std::int16_t> readPcm16k(const std::filesystem::path& wav) {
  return corvane::test::read_pcm_16k(wav);
}

// Feeds 16 kHz samples to `sink` in 20 ms chunks as the clock goes, the
// way a phone streams them; done() once the last chunk went.
class PcmPacer {
 public:
  static constexpr std::size_t kChunk = 320;

  PcmPacer(const std::vector<std::int16_t>& pcm, std::function<void(const QByteArray&)> sink)
      : pcm_(pcm), sink_(std::move(sink)) {
    elapsed_.start();
    QObject::connect(&timer_, &QTimer::timeout, &timer_, [this] { feed(); });
    timer_.start(10);
  }
  bool done() const { return sent_ == pcm_.size(); }
  std::size_t chunks() const { return (pcm_.size() + kChunk - 1) / kChunk; }
  std::chrono::milliseconds duration() const { return std::chrono::milliseconds(pcm_.size() / 16); }

 private:
  void feed() {
    const std::size_t due = std::min(pcm_.size(), static_cast<std::size_t>(elapsed_.elapsed()) * 16);
    while (sent_ + kChunk <= due || (due == pcm_.size() && sent_ < pcm_.size())) {
      const std::size_t n = std::min(kChunk, pcm_.size() - sent_);
      sink_(QByteArray(reinterpret_cast<const char*>(pcm_.data() + sent_), static_cast<qsizetype>(n * 2)));
      sent_ += n;
    }
    if (done()) timer_.stop();
  }

  const std::vector<std::int16_t>& pcm_;
  std::function<void(const QByteArray&)> sink_;
  std::size_t sent_ = 0;
  QElapsedTimer elapsed_;
  QTimer timer_;
};

// The short passage (its WAV and the transcript script the proxy replays)
// made in `work`; the make script's error output when it failed.
inline std::optional<std::string> makeShortPassage(const std::filesystem::path& work) {
  const std::filesystem::path repo = APP_TEST_REPO_DIR;
  QProcess make;
  make.start("/bin/bash", {QString::fromStdString((repo / "scripts/make-passage.sh").string()), "short",
                           QString::fromStdString(work.string())});
  if (!make.waitForFinished(120000) || make.exitCode() != 0) return make.readAllStandardError().toStdString();
  return std::nullopt;
}

// The formatted text the short passage ends as in a field, its final
// revisions included.
inline std::string shortPassageText() {
  std::ifstream in(std::filesystem::path(APP_TEST_REPO_DIR) / "scripts/passage/short.expected.txt");
  std::string text((std::istreambuf_iterator<char>(in)), {});
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

// The development proxy replaying `script`, with its two addresses.
// `extra`: more of its arguments (the test account's token, ...).
struct ReplayProxy {
  ReplayProxy(const std::filesystem::path& script, const std::filesystem::path& home, const QStringList& extra = {})
      : program(APP_TEST_REPLAY_PROXY_PATH,
                QStringList{"--script", QString::fromStdString(script.string()), "--misspellings",
                            QString::fromStdString(
                                (std::filesystem::path(APP_TEST_REPO_DIR) / "devproxy/misspellings.txt").string())} +
                    extra,
                isolatedEnvironment(home)) {
    if (const auto line = program.waitForLine("listening on ")) wsUrl = line->substr(0, line->find(' '));
    if (const auto line = program.waitForLine("HTTP endpoints on ")) apiUrl = line->substr(0, line->find(' '));
  }
  bool ready() const { return !wsUrl.empty() && !apiUrl.empty(); }

  Program program;
  std::string wsUrl;
  std::string apiUrl;
};

// The program's engine link world as built here, its engine found in the
// build tree and pointed at the proxy, in `folder`. `extraEnv` joins the
// engine's environment.
inline EngineLinkSettings realEngineSettings(const std::filesystem::path& folder, const std::filesystem::path& home,
                                             const std::string& proxyUrl, const std::string& apiUrl, int stalePort,
                                             LoggingService& logging,
                                             std::map<std::string, std::string> extraEnv = {}) {
  EngineLinkSettings s;
  s.dataFolder = folder / "appdata";
  s.appVersion = "0.6.82";
  s.process.paths.installedExecutable = folder / "no-install" / "engine" / "corvane";
  s.process.paths.developmentExecutable = APP_TEST_ENGINE_PATH;
  s.process.stalePort = stalePort;
  std::map<std::string, std::string> env = isolatedEnvironment(home);
  env.insert(extraEnv.begin(), extraEnv.end());
  s.process.inheritedEnvironment = [env] { return EnvironmentEntries(env.begin(), env.end()); };
  s.process.buildEnvironment = [&logging, proxyUrl, apiUrl, env, home] {
    std::map<std::string, std::string> own = env;
    own["VESTREL_STT_WS_URL"] = proxyUrl;
    own["VESTREL_API_URL"] = apiUrl;
    EngineEnvironmentInputs inputs;
    inputs.appEnv = [own](std::string_view name) -> std::optional<std::string> {
      auto it = own.find(std::string(name));
      if (it == own.end()) return std::nullopt;
      return it->second;
    };
    inputs.parentPid = ::getpid();
    inputs.buildChannel = "dev";
    inputs.environmentName = "local";
    inputs.appVersion = "0.6.82";
    inputs.activeJwt = base::Secret("development");
    inputs.deviceId = computeDeviceId();
    inputs.homeDir = home;
    return Outcome<EngineEnvironment>(buildEngineEnvironment(inputs, logging));
  };
  s.link.readActiveJwt = [] { return std::optional<base::Secret>(base::Secret("development")); };
  return s;
}

}  // namespace app::test
