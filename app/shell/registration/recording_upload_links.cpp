#include "app/shell/registration/recording_upload_links.h"

#include <QByteArray>
#include <QCryptographicHash>

#include <optional>

#include "app/core/failures/api_runner.h"
#include "app/core/http/http_client.h"
#include "app/shell/registration/engine_link_start.h"
#include "app/store/db/secure_storage.h"
#include "base/json.h"

namespace app {

bool recordingUploadEnabled(const BuildFlags& flags) {
  return flagOn(flags.record_sessions) && !flagOn(flags.record_but_dont_upload_sessions);
}

RecordingUploadLinks recordingUploadLinks(HttpClient& http, ApiRunner& runner, SecureStorage& storage,
                                          bool uploadsEnabled) {
  RecordingUploadLinks links;
  links.postSignedUrls = [http = &http, runner = &runner](base::Json body) -> QCoro::Task<Outcome<base::Json>> {
    HttpRequest request{.method = "POST", .path = "/v1/tarvik/generate_signed_urls", .headers = {},
                        .body = body.dump(), .networkTimingStart = {}};
    request.setHeader("Content-Type", "application/json");
    const DeferredTask<base::Json> call = runner->run<base::Json>(
        [http, request]() -> QCoro::Task<base::Json> {
          const HttpResponse response = co_await http->send(request);
          co_return base::Json::parse(response.body, nullptr, false);
        },
        std::string("getRecordingSignedUrls"));
    co_return co_await call.run();
  };
  // The token itself stays out of the comparison text: its digest tells
  // one token from another all the same. Without a token nobody asks.
  links.uploadIdentity = [storage = &storage] {
    const std::optional<base::Secret> token = readActiveJwt(*storage);
    if (!token) return std::string();
    const std::string account = storage->read("tarvik_account_id").value_or(std::string());
    const QByteArray digest = QCryptographicHash::hash(QByteArray::fromStdString(token->reveal()),
                                                       QCryptographicHash::Sha256);
    return account + ":" + digest.toHex().toStdString();
  };
  links.uploadsEnabled = [uploadsEnabled] { return uploadsEnabled; };
  return links;
}

}  // namespace app
