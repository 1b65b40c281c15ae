/*
 * Runs a replay proxy and an HTTPS listener in the calling process, sharing one set of app
 * endpoints and one set of scripted faults. The constructor starts both, then gives the proxy's
 * app the listener's address for sign-in and uploads. A failure is kept in problem_ instead of
 * thrown, so check that before the other calls, most of which go straight through the two servers.
 * The query methods filter what the servers have recorded, and killProxy ends the proxy alone.
 */
#include "runner/tests/integration/sign_in_backend.h"

#include <QDir>
#include <QFileInfo>

#include <exception>
#include <utility>

#include "devproxy/proxy_http.h"
#include "devproxy/replay_script.h"

namespace runner::testing {

SignInBackend::SignInBackend(const QString& folder, const std::string& script, const std::string& misspellings,
                             std::uint16_t port, corvane::tools::TestAccount account, SignInBackendExtras extras)
    : ca_file_(QFileInfo(folder + "/run-ca.pem").absoluteFilePath()), cloud_logging_(std::move(extras.cloud_logging)) {
  // mkpath also succeeds when the folder is already there, so a run may reuse one.
  if (!QDir().mkpath(folder)) {
    problem_ = "no folder for the proxy";
    return;
  }
  try {
    corvane::tools::ReplayProxyOptions options;
    // Where nobody dictates, the engine's recognition address needs a script
    // all the same.
    options.script = std::make_shared<const corvane::tools::ReplayScript>(
        corvane::tools::parse_replay_script(script.empty() ? "stretch\n420 patient\n" : script));
    if (!misspellings.empty()) options.http.misspellings = corvane::tools::load_misspelling_table(misspellings);
    options.port = port;
    options.app = std::make_shared<corvane::tools::AppEndpoints>(std::move(account));
    options.faults = std::make_shared<corvane::tools::ScriptedFaults>();
    options.cloud_logging = cloud_logging_;
    options.turn_lifecycle_telemetry = extras.turn_lifecycle_telemetry;
    options.storage = extras.storage;
    corvane::tools::DiagnosticsReceiverOptions listener;
    listener.ca_file = ca_file_.toStdString();
    // The app and the faults are taken from options here because the proxy's construction below
    // moves options away.
    listener.app = options.app;
    listener.faults = options.faults;
    proxy_ = std::make_unique<corvane::tools::ReplayProxy>(std::move(options));
    identity_provider_ = std::make_unique<corvane::tools::DiagnosticsReceiver>(std::move(listener));
    // The listener's address can be asked for only once it is up, so the app learns it after both
    // servers are built.
    proxy_->app().set_identity_provider(identity_provider_->url());
    proxy_->app().set_upload_base(identity_provider_->url());
  } catch (const std::exception& error) {
    // If the listener is what failed, proxy_ is already set and baseUrl() still answers; only an
    // empty problem_ means that both are up.
    problem_ = std::string("the development proxy did not come up: ") + error.what();
  }
}

void SignInBackend::replay(const std::string& script) const {
  // The text is parsed before the swap, so a script that cannot be read throws and leaves the
  // current one in place.
  proxy_->replace_script(
      std::make_shared<const corvane::tools::ReplayScript>(corvane::tools::parse_replay_script(script)));
}

QString SignInBackend::baseUrl() const {
  return proxy_ ? QString::fromStdString(proxy_->http_url()) : killed_url_;
}

void SignInBackend::killProxy() {
  if (!proxy_) return;
  // Saved before the reset, since baseUrl() reads the address from the living proxy. A second kill
  // returns early and keeps it.
  killed_url_ = baseUrl();
  proxy_.reset();
}

std::vector<corvane::tools::DiagnosticsReceipt> SignInBackend::uploads() const {
  std::vector<corvane::tools::DiagnosticsReceipt> uploads;
  for (corvane::tools::DiagnosticsReceipt& receipt : identity_provider_->receipts()) {
    if (receipt.kind == "upload") uploads.push_back(std::move(receipt));
  }
  return uploads;
}

QString SignInBackend::identityProviderPage() const {
  return QString::fromStdString(identity_provider_->url() + std::string(corvane::tools::kIdentityProviderPath));
}

std::size_t SignInBackend::requestsWithBearer(const std::string& token) const {
  const std::string header = "Bearer " + token;
  std::size_t count = 0;
  for (const corvane::tools::ProxyHttpRequest& request : proxy_->http_requests()) {
    // The whole header must match, so a token that merely begins with the given one is not
    // counted.
    if (request.authorization == header) ++count;
  }
  return count;
}

bool SignInBackend::answered(const std::string& path, int status, std::size_t from) const {
  const std::vector<corvane::tools::ProxyHttpRequest> seen = proxy_->http_requests();
  // Passing the number of requests seen before an action limits the search to later ones: with 3
  // seen, from = 3 starts at the fourth. A value past the end gives false.
  for (std::size_t i = from; i < seen.size(); ++i) {
    if (seen[i].path == path && seen[i].status == status) return true;
  }
  return false;
}

}  // namespace runner::testing
