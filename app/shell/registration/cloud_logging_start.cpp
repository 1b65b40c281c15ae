/*
 * Sets up remote logging in stages and leaves a sink registered even when the credential is
 * missing or loading it fails. Only a sink made with a credential goes on to be set up and
 * connected to the log records; if it is not ready, a background retry is scheduled.
 * CloudLoggingStatus is registered before the first wait, so it can be looked up while the start
 * is still under way.
 */
#include "app/shell/registration/cloud_logging_start.h"

#include <exception>
#include <utility>

#include "app/core/config/runtime_config_loader.h"
#include "app/core/logging/logging_service.h"
#include "app/core/services/service_registry.h"
#include "base/failure.h"

namespace app {

namespace {

constexpr std::string_view kTag = "ServiceLocator";

}  // namespace

QCoro::Task<> startCloudLogging(CloudLoggingStart start, ServiceRegistry& registry, LoggingService& logging,
                                LogFacility& facility, Scheduler& scheduler) {
  auto status = std::make_shared<CloudLoggingStatus>();
  registry.registerService<CloudLoggingStatus>(status);
  std::shared_ptr<CloudLogging> sink;
  try {
    RuntimeConfigLoader* config = registry.tryGet<RuntimeConfigLoader>();
    // A project id given by the caller wins; the configuration only fills in an empty one.
    if (start.projectId.empty() && config != nullptr) start.projectId = config->loggingProjectId();
    const std::string projectId = start.projectId;
    std::optional<base::Json> credential;
    if (start.loadCredential) {
      credential = co_await start.loadCredential();
    } else if (config != nullptr) {
      credential = config->loadLoggingCredentials();
    }
    if (!credential) {
      logging.warning("GCP service account not found - remote logging disabled", kTag, {});
      registry.registerService<CloudLogging>(start.makeSink(projectId, std::nullopt));
      co_return;
    }
    sink = start.makeSink(projectId, std::move(credential));
    registry.registerService<CloudLogging>(sink);
  } catch (...) {
    logging.error("Failed to initialize GCP logging", kTag, LogDetails{{}, {}, {}, std::current_exception(), {}});
    // The failure may have come after a sink was registered, so the fallback is added only if
    // there is none.
    if (!registry.isRegistered<CloudLogging>()) {
      registry.registerService<CloudLogging>(start.makeSink(start.defaultProjectId, std::nullopt));
    }
    co_return;
  }
  // The app's console output reaches the sink once its set-up ran; a set-up
  // that threw (it wrote why on the console) leaves it unconnected.
  bool ready = false;
  try {
    ready = co_await sink->setUp();
    // Reached even when setUp returns false: console output is then forwarded and plumbed is true,
    // yet the retry below still runs. If setUp throws, plumbed stays false.
    if (start.console != nullptr) sink->forwardConsoleOutput(*start.console);
    status->plumbed = true;
  } catch (...) {
    ready = false;
  }
  // Done whether or not the set-up succeeded, so a sink waiting for its retry is already connected
  // to the log records.
  sink->forwardLogRecords(facility);
  sink->setAppVersion(start.appVersion);
  if (ready) {
    logging.info("GCP logging initialized for project: " + start.projectId, kTag);
    co_return;
  }
  logging.error("GCP logging FAILED for project: " + start.projectId + " \u2014 " + sink->lastError() +
                    ". Will retry in background.",
                kTag, {});
  // The status owns the retry and is itself held by the registry, so the retry lives on after this
  // coroutine has ended.
  status->retry = std::make_unique<CloudLoggingRetry>(*sink, logging, scheduler);
  status->retry->schedule();
}

}  // namespace app
