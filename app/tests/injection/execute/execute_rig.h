#pragma once
// What the tests of the injection operations, the seam rules and plan
// execution run over: a FakeField behind the fake ui_automation host and
// the real datasource and text automation, a transcript processor, a
// ledger, an engine link that records what it is sent, and a recording log.
#include <chrono>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include <QObject>
#include <qcoro/qcorotask.h>

#include "app/injection/automation/text_automation.h"
#include "app/injection/datasources/local_text_datasource.h"
#include "app/injection/execute/injection_operations.h"
#include "app/injection/ledger/recent_edit_ledger.h"
#include "app/injection/transcript/engine_context_report.h"
#include "app/injection/transcript/transcript_processor.h"
#include "app/store/records/clock.h"
#include "app/tests/core/fakes/recording_sink.h"
#include "app/tests/dictation/fakes/field_fakes.h"
#include "app/tests/injection/fakes/fake_ui_automation_host.h"
#include "app/tests/injection/fakes/task_runs.h"

namespace app::test {

class RecordingEngineLink final : public EngineContextLink {
 public:
  QCoro::Task<Outcome<Unit>> sendCaretContext(CaretContextReport report, std::chrono::milliseconds) override {
    if (throwOnCaret) throw std::runtime_error("engine link closed");
    caretReports.push_back(std::move(report));
    return reply(failTail);
  }
  QCoro::Task<Outcome<Unit>> syncTail(Text tailText, std::chrono::milliseconds) override {
    tails.push_back(std::move(tailText));
    return reply(failTail);
  }

  std::vector<CaretContextReport> caretReports;
  std::vector<Text> tails;
  bool failTail = false;
  bool throwOnCaret = false;

 private:
  static QCoro::Task<Outcome<Unit>> reply(bool failed) {
    if (failed) co_return makeFailure<NetworkFailure>("engine did not answer");
    co_return Unit{};
  }
};

struct ExecuteRig {
  explicit ExecuteRig(Text text = {}, std::optional<std::int64_t> caret = std::nullopt) {
    field.reset(std::move(text), caret);
  }

  // The log lines of the orchestrator's tag at `level`.
  std::vector<std::string> lines(LogLevel level) const { return logging.messages(kInjectionLogTag, level); }
  bool logged(LogLevel level, const std::string& part) const {
    for (const std::string& line : lines(level)) {
      if (line.find(part) != std::string::npos) return true;
    }
    return false;
  }
  // A read of the field as the native side gives it now.
  std::optional<FocusedTextInfo> readNow() const { return field.read(std::nullopt, std::nullopt); }

  RecordedLogging logging;
  FakeField field;
  FakeUiAutomationHost host{field};
  std::shared_ptr<TextDatasource> datasource = std::make_shared<LocalTextDatasource>(host.invoke());
  TextAutomation automation{[this] { return datasource; }, logging.service};
  TranscriptProcessor transcript{logging.service};
  SystemWallClock clock;
  QObject streamContext;
  RecentEditLedger ledger{logging.service, clock, streamContext};
  RecordingEngineLink engine;
  InjectionOperations operations{{.automation = automation,
                                  .transcript = transcript,
                                  .ledger = ledger,
                                  .engine = engine,
                                  .logging = logging.service}};
};

// A task's value, or the failure it threw as FailureException.
template <class T>
using ValueOrAbort = std::variant<T, FailurePtr>;

template <class T>
QCoro::Task<ValueOrAbort<T>> catchingAbort(QCoro::Task<T> task) {
  try {
    co_return ValueOrAbort<T>(co_await std::move(task));
  } catch (const FailureException& abort) {
    co_return ValueOrAbort<T>(abort.failurePtr());
  }
}

template <class T>
ValueOrAbort<T> runCatching(QCoro::Task<T> task) {
  return runNow(catchingAbort(std::move(task)));
}

}  // namespace app::test
