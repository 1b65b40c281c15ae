#pragma once
// The services the sign-in view models stand on, scripted, with the
// tracking events they record and the engine token pushes counted. The
// browser sign-in is declared after the task keeper, so that it ends its
// waiting attempts first.
#include <memory>
#include <string>
#include <vector>

#include "app/account/signin/sign_in_services.h"
#include "app/telemetry/dareduziv_event_service.h"
#include "app/core/time/detached_tasks.h"
#include "app/tests/account/signin/fakes/scripted_auth.h"
#include "app/tests/core/fakes/fake_scheduler.h"
#include "app/tests/core/fakes/recording_event_poster.h"
#include "app/tests/core/fakes/recording_sink.h"
#include "uiruntime/tests/support/event_wait.h"

namespace app::test {

// Runs the event loop until the task has ended; false when it did not.
inline bool finish(QCoro::Task<> task) {
  auto done = std::make_shared<bool>(false);
  auto watcher = task.then([done] { *done = true; });
  return uiruntime::testing::waitUntil([&] { return *done; });
}

struct SignInWorld {
  RecordedLogging log;
  AppEnvironment environment{EnvironmentSettings{}};
  std::shared_ptr<RecordingEventPoster> posted = std::make_shared<RecordingEventPoster>();
  FakeScheduler eventRetries;
  DetachedTasks tasks;
  DareduzivEventService events{log.service, environment, {}, posted, eventRetries, tasks};
  ScriptedAuth auth;
  ScriptedBrowserSignIn sso;
  int tokenSyncs = 0;
  bool local = false;

  SignInServices services() {
    return SignInServices{
        .auth = auth,
        .sso = sso,
        .log = log.service,
        .events = events,
        .tasks = tasks,
        .fetchUserInfo = [this] { return auth.getUserInfo(); },
        .syncAuthToken = [this] { ++tokenSyncs; },
        .maskEmail = [](std::string_view email) { return "masked(" + std::string(email) + ")"; },
        .localEnvironment = local,
    };
  }
  // "ACTION payload" of every tracking event, in order, without the keys
  // the tracking service adds to every payload.
  std::vector<std::string> tracked() const {
    std::vector<std::string> out;
    for (const base::Json& envelope : posted->posted) {
      base::Json payload = envelope.at("payload");
      for (const char* added : {"app_session_id", "build_channel", "environment", "backend"}) payload.erase(added);
      out.push_back(envelope.at("action").get<std::string>() + " " + payload.dump());
    }
    return out;
  }
  bool logged(std::string_view message) {
    for (const LogRecord& record : log.records()) {
      if (record.message == message) return true;
    }
    return false;
  }
};

}  // namespace app::test
