#pragma once
// The backend a sign-in end to end runs against: the development proxy in
// the test's own process, its app endpoints for the test account, the
// single sign-on account and the support account, and its HTTPS listener
// as the identity provider's page and the recordings' upload storage (its
// certificate authority written for the browser and the engine to trust). The program is pointed at it through the backend
// override; the test revokes tokens and reads the requests it answered.
#include <QString>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "devproxy/app_endpoints.h"
#include "devproxy/cloud_logging_endpoints.h"
#include "devproxy/diagnostics_receiver.h"
#include "devproxy/release_storage.h"
#include "devproxy/replay_proxy.h"
#include "devproxy/scripted_faults.h"

namespace runner::testing {

// What a run may add to the proxy: the cloud-logging routes for one
// credential, recognition sessions that ask for the turns' lifecycle rows,
// and a release storage.
struct SignInBackendExtras {
  std::shared_ptr<corvane::tools::CloudLoggingEndpoints> cloud_logging = {};
  bool turn_lifecycle_telemetry = false;
  // The release storage the program downloads an update from; none: not
  // served.
  std::shared_ptr<corvane::tools::ReleaseStorage> storage = {};
};

class SignInBackend {
 public:
  // `folder` is made and holds the proxy's script and the CA file.
  // `script`: the recognition transcript the proxy replays (a replay
  // script's text); empty for a run where nobody dictates. `misspellings`:
  // the spellcheck's table file (devproxy/misspellings.txt); none when empty.
  // `port`: the proxy's port (a program keeps its sign-in for one backend
  // address); 0 takes a free one. `account`: the test account, its flags
  // among it.
  explicit SignInBackend(const QString& folder, const std::string& script = {}, const std::string& misspellings = {},
                         std::uint16_t port = 0, corvane::tools::TestAccount account = {},
                         SignInBackendExtras extras = {});
  SignInBackend(const SignInBackend&) = delete;
  SignInBackend& operator=(const SignInBackend&) = delete;

  // Empty when the proxy and its HTTPS listener are up; else what failed.
  const std::string& problem() const { return problem_; }
  // "http://127.0.0.1:<port>": the value of OVELIN_BACKEND_BASE_URL.
  QString baseUrl() const;
  // "https://127.0.0.1:<port>/sso/login": where single sign-on sends the
  // browser.
  QString identityProviderPage() const;
  // The run's certificate authority (PEM): the engine trusts the HTTPS
  // listener through SSL_CERT_FILE. By its full path: the programs a test
  // hands it to may run in another folder than the one the test named it from.
  QString caFile() const { return ca_file_; }
  // The recordings uploaded to the HTTPS listener so far (the addresses the
  // signed-URL answer gives point there).
  std::vector<corvane::tools::DiagnosticsReceipt> uploads() const;
  corvane::tools::AppEndpoints& app() const { return proxy_->app(); }
  // The personal dictionary's routes (each account's entries).
  corvane::tools::DictionaryEndpoints& dictionary() const { return proxy_->dictionary(); }
  // The cloud-logging routes; none unless the extras gave them.
  const corvane::tools::CloudLoggingEndpoints* cloudLogging() const { return cloud_logging_.get(); }
  // Faults scripted per path, answered until cleared.
  corvane::tools::ScriptedFaults& faults() const { return proxy_->faults(); }

  std::vector<corvane::tools::ProxyHttpRequest> requests() const { return proxy_->http_requests(); }
  // Requests answered so far that carried `Authorization: Bearer <token>`.
  std::size_t requestsWithBearer(const std::string& token) const;
  // Whether a request to `path` was answered with `status` at or after the
  // request numbered `from` (0: the first).
  bool answered(const std::string& path, int status, std::size_t from = 0) const;

  // What the recognition paths do with an upgrade without credentials
  // from the next one on (refused 401 at first).
  // Dictations that begin from now on hear `script` (a replay script's
  // text) replayed; throws when it cannot be read.
  void replay(const std::string& script) const;

  void setAnonymousUpgrade(corvane::tools::AnonymousUpgrade answer) const { proxy_->set_anonymous_upgrade(answer); }

  // Ends the proxy as a kill ends it: every connection it holds drops at
  // once, without a closing frame, and its port refuses from then on (the
  // identity provider's listener stays). After it, baseUrl() still answers;
  // app() and the requests no longer do.
  void killProxy();

 private:
  std::string problem_;
  QString ca_file_;
  std::unique_ptr<corvane::tools::ReplayProxy> proxy_;
  std::unique_ptr<corvane::tools::DiagnosticsReceiver> identity_provider_;
  QString killed_url_;
  std::shared_ptr<corvane::tools::CloudLoggingEndpoints> cloud_logging_;
};

}  // namespace runner::testing
