#include "app/placeholders/edit_coordinator.h"

#include "app/core/logging/logging_service.h"
#include "base/failure.h"

namespace app {

namespace {

constexpr std::string_view kTag = "EditCoord";

}  // namespace

Text commitEditLabel(const Text& commitId) {
  Text label = U"commit[";
  label += commitId.empty() ? Text(U"anon") : commitId;
  label += U"]";
  return label;
}

EditCoordinator::EditCoordinator(LoggingService& logging, const WallClock& wallClock, Stopwatch stopwatch)
    : logging_(logging), wallClock_(wallClock), stopwatch_(std::move(stopwatch)) {}

std::int64_t EditCoordinator::millisecondsSince(std::chrono::steady_clock::time_point start) const {
  return std::chrono::duration_cast<std::chrono::milliseconds>(stopwatch_() - start).count();
}

void EditCoordinator::logStarting(const std::string& label, std::int64_t waitedMs) {
  std::string line = label;
  line += ": starting (waited ";
  line += std::to_string(waitedMs);
  line += "ms)";
  logging_.debug(line, kTag);
}

void EditCoordinator::logFailed(const std::string& label, std::int64_t elapsedMs, const Text& message) {
  std::string line = label;
  line += ": failed after ";
  line += std::to_string(elapsedMs);
  line += "ms \u2014 ";
  line += toUtf8(message);
  logging_.warning(line, kTag, LogDetails{});
}

void EditCoordinator::logDone(const std::string& label, std::int64_t elapsedMs) {
  std::string line = label;
  line += ": done in ";
  line += std::to_string(elapsedMs);
  line += "ms";
  logging_.debug(line, kTag);
}

FailurePtr EditCoordinator::bodyThrew(const Text& label, std::int64_t elapsedMs, const std::exception_ptr& error) {
  const std::string text = base::failure_message(error);
  std::string line = toUtf8(label);
  line += ": body threw before producing Either after ";
  line += std::to_string(elapsedMs);
  line += "ms \u2014 ";
  line += text;
  logging_.warning(line, kTag, LogDetails{.code = {}, .context = {}, .data = {}, .error = error, .stackTrace = {}});

  Text message = U"EditCoordinator ";
  message += label;
  message += U" body threw: ";
  message += toText(text);
  return std::make_shared<const TextAutomationFailure>(std::move(message));
}

}  // namespace app
