#pragma once
// The engine child process as EngineProcess sees it, and the launcher that
// starts it. The child leads its own process group, so that the whole tree
// can be ended at once. A death by signal is reported as 128 + the signal.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include <qcoro/qcorotask.h>

namespace app {

struct EngineLaunchSpec {
  std::filesystem::path executable;
  std::vector<std::string> arguments;
  std::filesystem::path workingDirectory;
};

struct EngineChildEvents {
  std::function<void(std::string_view bytes)> standardOutput;
  std::function<void(std::string_view bytes)> standardError;
  std::function<void(std::int64_t code)> exited;
};

class EngineChild {
 public:
  virtual ~EngineChild() = default;
  virtual std::int64_t pid() const = 0;
  // SIGTERM and SIGKILL to the child itself.
  virtual void terminate() = 0;
  virtual void kill() = 0;
  virtual std::optional<std::int64_t> exitCode() const = 0;
};

using EnvironmentEntries = std::vector<std::pair<std::string, std::string>>;

class EngineChildLauncher {
 public:
  using Started = std::variant<std::shared_ptr<EngineChild>, std::string>;
  virtual ~EngineChildLauncher() = default;
  // The child, or why it could not be started. `environment` is the whole
  // environment of the child.
  virtual QCoro::Task<Started> start(const EngineLaunchSpec& spec, const EnvironmentEntries& environment,
                                     EngineChildEvents events) = 0;
};

// QProcess, in a new session (setsid), no shell.
class QtEngineChildLauncher final : public EngineChildLauncher {
 public:
  QCoro::Task<Started> start(const EngineLaunchSpec& spec, const EnvironmentEntries& environment,
                             EngineChildEvents events) override;
};

// The app's own process environment.
EnvironmentEntries currentProcessEnvironment();

}  // namespace app
