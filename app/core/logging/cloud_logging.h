#pragma once
// The cloud-logging sink as the module uses it: set up once (a token
// request), ready or not, its last set-up error, the app-version label and
// the hand-over of the facility's records. The null form is the sink of an
// installation without a service-account credential: never ready, it
// drops what it is given.
#include <optional>
#include <string>

#include <qcoro/qcorotask.h>

#include "app/core/logging/cloud_logging_retry.h"
#include "base/json.h"

namespace app {

class LogFacility;

class CloudLogging : public CloudLogSink {
 public:
  virtual bool ready() const = 0;
  // The first set-up; true when ready afterwards.
  virtual QCoro::Task<bool> setUp() = 0;
  virtual void forwardLogRecords(LogFacility& facility) = 0;
  virtual void setAppVersion(std::string version) = 0;
  virtual void dispose() = 0;
};

class NullCloudLogging final : public CloudLogging {
 public:
  bool ready() const override { return false; }
  QCoro::Task<bool> setUp() override { co_return false; }
  QCoro::Task<bool> retrySetup() override { co_return false; }
  std::string lastError() const override { return {}; }
  bool disposed() const override { return disposed_; }
  void forwardLogRecords(LogFacility&) override {}
  void setAppVersion(std::string) override {}
  void dispose() override { disposed_ = true; }

 private:
  bool disposed_ = false;
};

// Where the service-account credential comes from (built in, else a file
// beside the program). Never fails: none when there is nothing readable.
using CloudCredentialLoader = std::function<QCoro::Task<std::optional<base::Json>>()>;
// Makes the sink for a project, with the credential or without one.
using CloudLoggingFactory =
    std::function<std::shared_ptr<CloudLogging>(const std::string& projectId, std::optional<base::Json> credential)>;

}  // namespace app
