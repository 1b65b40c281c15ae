// The spawn of the engine child: its environment, the start-up tee of
// dogfood builds, and its output forwarded into the app log line by line.
#include <algorithm>
#include <array>
#include <cctype>
#include <ctime>
#include <system_error>

#include "app/core/logging/app_log_record.h"
#include "app/core/logging/logging_service.h"
#include "app/engine_link/engine_crash_bookkeeper.h"
#include "app/engine_link/engine_process_internal.h"
#include "app/engine_link/log_details.h"

namespace app {

using engine_process_text::kTag;

namespace engine_process_text {

// The cast to 32 bits keeps a negative code short: -1 prints as FFFFFFFF, which fits the buffer.
std::string hex32(std::int64_t code, bool upper) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, upper ? "%X" : "%x", static_cast<unsigned>(static_cast<std::uint32_t>(code)));
  return buffer;
}

// The fraction has six digits, zero-padded: 5 ms past the second prints as ".005000". localtime_r
// fills a local struct, so no static buffer is shared.
std::string localDateTime(std::chrono::system_clock::time_point at, bool isoT) {
  const std::time_t seconds = std::chrono::system_clock::to_time_t(at);
  std::tm local{};
  localtime_r(&seconds, &local);
  char date[32];
  std::strftime(date, sizeof date, isoT ? "%Y-%m-%dT%H:%M:%S" : "%Y-%m-%d %H:%M:%S", &local);
  const auto micros =
      std::chrono::duration_cast<std::chrono::microseconds>(at.time_since_epoch()).count() % 1000000;
  char fraction[16];
  std::snprintf(fraction, sizeof fraction, ".%06lld", static_cast<long long>(micros));
  return std::string(date) + fraction;
}

}  // namespace engine_process_text

namespace {

using engine_process_text::localDateTime;

// The only variables the tee shows, and never one that looks like a secret.
bool shownInTee(const std::string& name) {
  static const std::array<std::string_view, 10> kShown = {
      "WS_PORT",          "PARENT_PID",      "ENABLE_FILE_LOGGING",     "RECORD_SESSIONS",
      "LOG_DIR",          "KRISP_NC_ENABLED", "KRISP_SUPPRESSION_LEVEL", "CORVANE_UNBUFFERED",
      "VESTREL_API_URL", "VESTREL_STT_WS_URL"};
  // The match is exact and case-sensitive; a name outside the list is hidden whatever it contains.
  if (std::find(kShown.begin(), kShown.end(), name) == kShown.end()) return false;
  std::string upper = name;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // A second barrier for names added to the list later: one containing KEY or TOKEN, in either
  // case, stays hidden even when listed.
  for (std::string_view secret : {"SECRET", "TOKEN", "KEY", "PASSWORD"}) {
    if (upper.find(secret) != std::string::npos) return false;
  }
  return true;
}

}  // namespace

// Builds the environment, opens the tee if wanted, wires the callbacks, and only then launches,
// since output or an exit may come as soon as the child runs. The result is the child or an error
// text; a tee that can't be opened is logged and does not stop the launch.
QCoro::Task<EngineChildLauncher::Started> EngineProcess::spawn(const EngineLaunchSpec& spec,
                                                               EnvironmentEntries built,
                                                               std::shared_ptr<Spawned> spawned) {
  EngineEnvironment environment;
  if (options_.inheritedEnvironment) {
    for (auto& [name, value] : options_.inheritedEnvironment()) environment.set(name, std::move(value));
  }
  for (auto& [name, value] : built) environment.set(name, std::move(value));
  // Order matters: inherited variables first, built ones after, this one last, so neither list can
  // set it afterwards.
  environment.set("CORVANE_UNBUFFERED", "1");

  if (options_.dogfoodBuild) {
    const std::string* logDir = environment.find("LOG_DIR");
    // An absent or empty LOG_DIR falls back to "logs" in the engine's working directory.
    const std::filesystem::path folder =
        logDir && !logDir->empty() ? std::filesystem::path(*logDir) : spec.workingDirectory / "logs";
    std::string stamp = localDateTime(services_.clock.wallNow(), true);
    // Makes the time fit for a file name: 03:04:05.678000 becomes 03-04-05-678000.
    for (char& c : stamp) {
      if (c == ':' || c == '.') c = '-';
    }
    const std::filesystem::path file = folder / ("engine_startup_" + stamp + ".log");
    std::unique_ptr<std::ofstream> tee;
    std::string failure;
    try {
      tee = openPrivateLog(file);
    } catch (const std::exception& error) {
      failure = error.what();
    }
    // Covers both ways to fail: an exception leaves the pointer null, a failed open leaves the
    // stream in a bad state.
    if (!tee || !*tee) {
      services_.logging.warning("Failed to open engine startup tee log: " + (failure.empty() ? file.string() : failure),
                                kTag, logDetails());
    } else {
      std::string arguments;
      for (const std::string& argument : spec.arguments) arguments += (arguments.empty() ? "" : " ") + argument;
      *tee << "=== Engine startup log opened at " << localDateTime(services_.clock.wallNow(), false) << " ===\n"
           << "executable:   " << spec.executable.string() << "\n"
           << "arguments:    " << arguments << "\n"
           << "workingDir:   " << spec.workingDirectory.string() << "\n"
           << "sanitized env:\n";
      for (const auto& [name, value] : environment.entries()) {
        if (shownInTee(name)) *tee << "  " << name << "=" << value << "\n";
      }
      *tee << std::string(60, '-') << "\n";
      // Flushed before the launch, so the header is in the file even if the start fails.
      tee->flush();
      spawned->tee = std::move(tee);
      services_.logging.info("Engine startup tee → " + file.string(), kTag);
    }
  }

  // The callbacks can fire after this object is destroyed; they hold the shared flag and read it
  // before touching `this`.
  const std::shared_ptr<bool> alive = alive_;
  std::weak_ptr<Spawned> weak = spawned;
  // The line splitters belong to Spawned, so a shared_ptr in their callbacks would be a cycle that
  // never frees it. The plain pointer is enough, because a splitter lives no longer than its
  // owner. The tee is looked up again for every line, so lines after its reset find null.
  Spawned* own = spawned.get();
  spawned->standardOutput = std::make_unique<EngineOutputLines>([this, alive, own](const std::string& line) {
    if (*alive) onOutputLine("stdout", line, false, own->tee.get());
  });
  spawned->standardError = std::make_unique<EngineOutputLines>([this, alive, own](const std::string& line) {
    if (*alive) onOutputLine("stderr", line, true, own->tee.get());
  });
  // The exit callback needs the child, which exists only once the start has returned; this slot is
  // filled then. It is weak so that the callback does not keep its own child alive.
  auto held = std::make_shared<std::weak_ptr<EngineChild>>();
  EngineChildEvents events;
  events.standardOutput = [weak](std::string_view bytes) {
    if (auto s = weak.lock()) s->standardOutput->feed(bytes);
  };
  events.standardError = [weak](std::string_view bytes) {
    if (auto s = weak.lock()) s->standardError->feed(bytes);
  };
  // Holds Spawned strongly, unlike the output callbacks, so the exit is still recorded after the
  // manager has dropped its reference.
  events.exited = [this, alive, spawned, held](std::int64_t code) {
    // Pushes out a last line without a newline before the exit is logged and the tee closed. This
    // may run before the alive check, because the line callbacks test the flag themselves.
    spawned->standardOutput->flush();
    spawned->standardError->flush();
    if (!*alive) return;
    const auto ran = std::chrono::duration_cast<std::chrono::milliseconds>(services_.clock.monotonicNow() -
                                                                           spawned->spawnedAt);
    // Whole seconds here, milliseconds in the tee: a run of 4999 ms is logged as "4s" and
    // "4999ms".
    services_.logging.warning("Engine process exited (pid=" + std::to_string(spawned->pid) +
                                  ", code=" + std::to_string(code) + " / 0x" +
                                  engine_process_text::hex32(code, true) + ", ran for " +
                                  std::to_string(ran.count() / 1000) + "s)",
                              kTag, logDetails());
    if (spawned->tee) {
      *spawned->tee << "[" << localDateTime(services_.clock.wallNow(), false) << "] === Engine exited code=" << code
                    << " (0x" << engine_process_text::hex32(code, true) << ") after " << ran.count() << "ms ===\n";
      spawned->tee->flush();
      spawned->tee.reset();
    }
    // Wakes whoever waits in waitForExit. The restart logic behind onProcessExit runs only if the
    // child object still exists and the start had already filled `held`.
    spawned->exit.set(code);
    if (std::shared_ptr<EngineChild> child = held->lock()) onProcessExit(child, code);
  };

  auto starting = services_.launcher.start(spec, environment.entries(), std::move(events));
  EngineChildLauncher::Started started = co_await starting;
  // The start may end after the engine link's world went; the caller then
  // drops the child, and nothing of this object is left to touch.
  if (!*alive) co_return started;
  // The error is prefixed in place and returned as the same variant, so the caller has one result
  // to inspect.
  if (auto* error = std::get_if<std::string>(&started)) {
    *error = "Failed to start engine process: " + *error;
    co_return started;
  }
  const std::shared_ptr<EngineChild>& child = std::get<std::shared_ptr<EngineChild>>(started);
  *held = child;
  // Known only after the launch; the exit callback reads both for its run time and log text.
  spawned->spawnedAt = services_.clock.monotonicNow();
  spawned->pid = child->pid();
  if (spawned->tee) {
    *spawned->tee << "[" << localDateTime(services_.clock.wallNow(), false)
                  << "] === Engine spawned, pid=" << child->pid() << " ===\n";
  }
  co_return started;
}

// Handles one complete line in turn: check for a missing library, hand it to the crash bookkeeper,
// write it to the app log, copy it to the tee.
void EngineProcess::onOutputLine(std::string_view stream, const std::string& line, bool fromStderr,
                                 std::ofstream* tee) {
  const std::string text = "[engine/" + std::string(stream) + "] " + line;
  if (fromStderr && !native_dependency_reported_ &&
      line.find("error while loading shared libraries") != std::string::npos) {
    // The loader's complaint can span several lines; the flag keeps it to one error record and one
    // user message.
    native_dependency_reported_ = true;
    services_.logging.error(
        "Engine failed to load a native dependency — a required shared library is missing or incompatible", kTag,
        logDetails("engine_native_dependency_failed",
                   {{"engine_dir", options_.paths.installedExecutable.string()}, {"stderr", line}}));
    // Passes the current status back in, so this adds a message without declaring a crash; the
    // exit is handled on its own path.
    setState(state_->status,
             "Ovelin Dareduziv could not load a required system component. Reinstall the app to repair it. If the "
             "problem continues, contact support.");
  }
  // The bookkeeper gets the bare line, without the "[engine/...]" prefix used in the app log.
  services_.bookkeeper.captureOutputLine(stream, line, fromStderr);
  switch (engineLogLevelOf(line, fromStderr)) {
    case EngineChildProcessLogLevel::debug: services_.logging.debug(text, kTag); break;
    case EngineChildProcessLogLevel::info: services_.logging.info(text, kTag); break;
    case EngineChildProcessLogLevel::warning: services_.logging.warning(text, kTag, logDetails()); break;
    case EngineChildProcessLogLevel::error: services_.logging.error(text, kTag, logDetails()); break;
  }
  // Null when the build is not a dogfood one, when the tee could not be opened, or after the exit
  // closed it.
  if (tee) {
    *tee << "[" << engine_process_text::localDateTime(services_.clock.wallNow(), true) << "] " << stream << " "
         << line << "\n";
  }
}

}  // namespace app
