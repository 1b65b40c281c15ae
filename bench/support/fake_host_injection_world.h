#pragma once
// The program's injection side over the fake desktop host, for the
// benchmarks that time it app side: a field the host answers at once, the
// app-wide text automation on it, an engine that takes every caret report
// and a scheduler whose timers never fire (the clean paths wait for none).
#include <chrono>
#include <functional>
#include <memory>

#include <qcoro/qcorotask.h>

#include "app/core/logging/logging_service.h"
#include "app/core/time/scheduler.h"
#include "app/injection/datasources/local_text_datasource.h"
#include "app/injection/orchestrator/injection_world.h"
#include "app/tests/dictation/fakes/field_fakes.h"
#include "app/tests/injection/fakes/fake_ui_automation_host.h"

namespace corvane::bench {

class AnsweringEngine final : public app::EngineContextLink {
 public:
  QCoro::Task<app::Outcome<app::Unit>> sendCaretContext(app::CaretContextReport,
                                                        std::chrono::milliseconds) override {
    return done();
  }
  QCoro::Task<app::Outcome<app::Unit>> syncTail(app::Text, std::chrono::milliseconds) override { return done(); }

 private:
  static QCoro::Task<app::Outcome<app::Unit>> done() { co_return app::Unit{}; }
};

class NoTimers final : public app::Scheduler {
 public:
  void after(std::chrono::milliseconds, std::function<void()>) override {}
};

struct FakeHostInjectionWorld {
  app::LogFacility facility{[] { return std::chrono::system_clock::time_point{}; }};
  app::LoggingService logging{facility};
  app::test::FakeField field;
  app::test::FakeUiAutomationHost host{field};
  std::shared_ptr<app::TextDatasource> desktop = std::make_shared<app::LocalTextDatasource>(host.invoke());
  app::TextAutomation automation{[desktop = desktop] { return desktop; }, logging};
  app::TranscriptProcessor transcript{logging};
  AnsweringEngine engine;
  NoTimers timers;
  app::InjectionWorld world{
      {.automation = automation, .transcript = transcript, .engine = engine, .logging = logging, .scheduler = timers}};
};

}  // namespace corvane::bench
