#include "app/shell/test_mode/routes_update.h"

#include <memory>
#include <stdexcept>

#include "app/core/logging/logging_service.h"
#include "app/core/time/bounded_wait.h"
#include "app/core/time/detached_tasks.h"
#include "app/shell/test_mode/close_drop_hook.h"
#include "app/shell/test_mode/test_mode_server.h"
#include "app/shell/window/app_exit.h"

namespace app {

void addUpdateRoutes(TestModeServer& server, TestModeUpdateRouteDeps deps) {
  auto shared = std::make_shared<TestModeUpdateRouteDeps>(std::move(deps));
  server.addRoute("POST /testcmd/update/drop-next-close",
                  [shared](const TestModeRequest&) -> QCoro::Task<TestModeReply> {
                    const Outcome<std::int64_t> dropped = dropNextClose(shared->closeHook());
                    if (!dropped.ok()) co_return TestModeReply::error(409, "close_not_droppable");
                    base::Json body = base::Json::object();
                    body["droppedCloseRequests"] = dropped.value();
                    co_return TestModeReply::json(std::move(body));
                  });
  server.addRoute("POST /testcmd/update/quit", [shared](const TestModeRequest&) -> QCoro::Task<TestModeReply> {
    AppExit* exit = shared->exit();
    if (exit == nullptr) throw std::runtime_error("the app's quit is not installed yet");
    base::Json body = base::Json::object();
    body["quit"] = "requested";
    body["isQuitting"] = exit->state()->isQuitting;
    // After the reply has gone: the test client hears it before the app
    // begins to close.
    shared->tasks.spawn([shared]() -> QCoro::Task<> {
      co_await sleepFor(shared->scheduler, kTestModeQuitDelay);
      AppExit* later = shared->exit();
      if (later == nullptr) co_return;
      const Outcome<Unit> quit = later->requestQuit();
      LoggingService* logging = shared->logging();
      if (!quit.ok() && logging != nullptr) {
        logging->error("Quit for the test-mode request failed: " + toUtf8(quit.failure().message()),
                       "TestModeUpdateRoutes", LogDetails{});
      }
    });
    co_return TestModeReply::json(std::move(body));
  });
}

}  // namespace app
