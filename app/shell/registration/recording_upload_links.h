#pragma once
// What the dictation controller needs to have a session's recording
// uploaded: the backend request for the signed upload addresses (the API
// operation "getRecordingSignedUrls"), who asks (the account and the token
// it acts with, so that a change drops addresses fetched for someone else)
// and whether this build uploads its recordings at all.
#include <functional>
#include <string>

#include <qcoro/qcorotask.h>

#include "app/core/failures/failures.h"
#include "app/shell/build_flags.h"
#include "base/json_fwd.h"

namespace app {

class ApiRunner;
class HttpClient;
class SecureStorage;

struct RecordingUploadLinks {
  std::function<QCoro::Task<Outcome<base::Json>>(base::Json body)> postSignedUrls;
  std::function<std::string()> uploadIdentity;
  std::function<bool()> uploadsEnabled;
};

// The recording switch on and the opt-out switch not.
bool recordingUploadEnabled(const BuildFlags& flags);

// Over the app's authenticated backend client; `http`, `runner` and
// `storage` outlive what this gives.
RecordingUploadLinks recordingUploadLinks(HttpClient& http, ApiRunner& runner, SecureStorage& storage,
                                          bool uploadsEnabled);

}  // namespace app
