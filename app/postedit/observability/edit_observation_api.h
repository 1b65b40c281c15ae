#pragma once
// An edit-observation batch as it travels, and the one call that sends it:
// POST /v1/tarvik/dareduziv/edit_observations/batch through the runner, the
// reply's body unread. The edit metrics are worked out when the wire form
// is built.
#include <string>
#include <string_view>

#include <qcoro/qcorotask.h>

#include "app/core/failures/api_runner.h"
#include "app/store/records/edit_observation_records.h"
#include "base/json.h"

namespace app {

class HttpClient;

inline constexpr std::string_view kEditObservationBatchPath = "/v1/tarvik/dareduziv/edit_observations/batch";

// What the batch's observations say about the build that sent them.
struct EditObservationBuild {
  std::string appVersion;
  // "dogfood", "dev" or "production".
  std::string buildChannel;
};

base::Json editObservationBatchJson(const EditObservationBatch& batch, const EditObservationBuild& build);

// Where batches go; the controller's one way out.
class EditObservationUploader {
 public:
  virtual ~EditObservationUploader() = default;
  // Never throws: a transport or HTTP error comes back as the failure.
  virtual DeferredTask<Unit> postBatch(EditObservationBatch batch) = 0;
};

class EditObservationApi final : public EditObservationUploader {
 public:
  EditObservationApi(HttpClient& client, ApiRunner& runner, EditObservationBuild build)
      : client_(client), runner_(runner), build_(std::move(build)) {}

  DeferredTask<Unit> postBatch(EditObservationBatch batch) override;

 private:
  HttpClient& client_;
  ApiRunner& runner_;
  EditObservationBuild build_;
};

}  // namespace app
