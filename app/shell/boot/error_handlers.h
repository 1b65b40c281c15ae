#pragma once
// The two last-resort error handlers and their chaining. The toolkit
// handler gets what the UI framework reports (Qt's messages of warning
// level and above); the platform handler gets failures that escaped every
// asynchronous task. Each chaining wraps what was installed before, so the
// boot's first chaining (no callback) keeps the default presentation and
// the second one (logging) adds itself in front.
#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace app {

struct ErrorDetails {
  std::string error;
  std::optional<std::string> stackTrace;
  // The process ends once the handlers return (a Qt fatal message,
  // std::terminate): what they report must be out before they do.
  bool fatal = false;
};

// The first words of the two handlers' log lines.
inline constexpr std::string_view kToolkitErrorLabel = "Unhandled Skein error";
inline constexpr std::string_view kPlatformErrorLabel = "Unhandled platform error";

using ToolkitHandler = std::function<void(const ErrorDetails&)>;
// True when the failure counts as handled.
using PlatformHandler = std::function<bool(const ErrorDetails&)>;
using ErrorCallback = std::function<void(std::string_view message, const ErrorDetails& details)>;

// The handlers in force for one process (held by the boot's state).
struct ErrorHandlerSet {
  ToolkitHandler toolkit;
  PlatformHandler platform;
  // The runtime's default presentation when no toolkit handler came before.
  std::function<void(const ErrorDetails&)> presentDefault;
};

// The known keyboard-state assertion of the runtime, dropped everywhere.
bool isBenignKeyboardAssertion(std::string_view error);

void installErrorHandlers(ErrorHandlerSet& handlers, ErrorCallback callback = {});

// The detached tasks' failure hook: a failure that escaped a task goes to
// handlers.platform.
std::function<void(const std::exception_ptr&)> platformFailureHook(ErrorHandlerSet& handlers);

// Routes Qt's messages of warning level and above to handlers.toolkit. A
// message raised while the chain runs (the logging callback's own) goes to
// the Qt handler that was installed before, never into the chain again.
// Qt's hook is one for the process, while every engine of the process (the
// main window's, the overlay's) keeps its own chain: each message reaches
// every chain alive, the newest first, and one engine's chain going leaves
// the others in place. The previous Qt handler is restored when the last
// goes.
class QtToolkitMessages {
 public:
  explicit QtToolkitMessages(ErrorHandlerSet& handlers);
  ~QtToolkitMessages();
  QtToolkitMessages(const QtToolkitMessages&) = delete;
  QtToolkitMessages& operator=(const QtToolkitMessages&) = delete;

 private:
  ErrorHandlerSet* handlers_;
};

// Routes std::terminate to handlers.platform as a fatal error (the escaping
// exception's message, when there is one) and then ends the process as the
// handler installed before would. One chain for the process (the main
// engine's); the previous handler is restored when it goes.
class TerminateReports {
 public:
  explicit TerminateReports(ErrorHandlerSet& handlers);
  ~TerminateReports();
  TerminateReports(const TerminateReports&) = delete;
  TerminateReports& operator=(const TerminateReports&) = delete;
};

}  // namespace app
