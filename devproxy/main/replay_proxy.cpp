// The development proxy for the main job (scripts/run.sh): a loopback
// server that speaks the proxy's recognition protocol on both providers'
// paths and answers from a transcript script, and on the same
// port the spellcheck endpoints from a misspelling table and the pre-inject
// stand-in (pre_inject_standin.h). It replays that
// script in step with the audio it receives and never recognises speech.
//
//   corvane_replay_proxy --script FILE [--port N] [--speech-dbfs D] [--end-silence-ms MS]
//                        [--misspellings FILE] [--spellcheck-status N] [--spellcheck-delay-ms MS]
//                        [--account-token TOKEN]
//                        [--pre-inject-faults PLAN] [--pre-inject-socket on|off]
//                        [--sync-config FILE] [--sync-delay N:MS]... [--sync-fail N:STATUS]...
//                        [--shed-assembly SECONDS] [--warm-segments on|off]
//                        [--diagnostics-ca FILE [--diagnostics-port N] [--upload-dir DIR]]
//                        [--release-dir DIR [--storage-tls CAFILE]]
//                        [--release VERSION:PACKAGE [--release-fault flip-byte|cut]]
//                        [--logging-credential FILE]
//
// The app's endpoints answer for one test account; --account-token sets the
// bearer token it signs in with (the printed default otherwise). The
// desktop program built for LOCAL talks to http://127.0.0.1:8000: start the
// proxy with --port 8000 for it.
//
// --spellcheck-status makes every spellcheck answer that status;
// --spellcheck-delay-ms makes every spellcheck answer that late;
// --pre-inject-faults gives the pre-inject requests their faults in order
// (parse_pre_inject_faults, e.g. "hang,hang,ok,kill=Off for now");
// --pre-inject-socket on offers the hop on the recognition socket too;
// --shed-assembly makes the assembly route shed every configuration with
// that sticky_s (the shared "…/ws/stt" route answers as the second
// provider all the same); --warm-segments on lets one assembly socket serve
// press after press (segment_done, then segment_start).
// --sync-config FILE is the JSON object the sync settings request gets ({}
// otherwise); --sync-delay N:MS holds the reply to each session's nth slice
// that long, --sync-fail N:STATUS answers it with that status (both may be
// given more than once).
//
// --diagnostics-ca FILE also opens the loopback HTTPS listener for signed-URL
// uploads and crash envelopes (--diagnostics-port, any free port by
// default), writing the run's CA certificate to FILE for SSL_CERT_FILE;
// --upload-dir keeps each uploaded file there. The same listener is the
// identity provider's page of the single sign-on account (the SSO check
// names it) and an IP echo.
// --release-dir DIR serves the files below DIR/<bucket>/ of the updater's
// two buckets as the release storage (release_storage.h), at
// /<bucket>/<path> on the proxy's port; --storage-tls CAFILE serves it on the
// loopback HTTPS listener as well (the one of --diagnostics-ca, whose CA is
// written to CAFILE when no --diagnostics-ca names another file).
// --release VERSION:PACKAGE registers that release once: the package
// (refused unless its first entry is the package.json of this product and
// exactly VERSION) and PACKAGE.sig go into the installers bucket and the
// enterprise folder of VERSION with its manifest, and the update-resolve
// route offers it as a required update, naming its address and digest (an
// enterprise install's resolve: a managed update below the minimum).
// --release-fault serves both copies of that package faulty (their
// signatures and the manifest as they are): flip-byte changes one byte, so
// it no longer has the digest the resolve answer and the manifest name; cut
// ends every reply of it, a resumed one too, after its first 64 KiB.
// --logging-credential FILE serves the cloud-logging token and entries:write
// routes (cloud_logging_endpoints.h) for the service account of that key
// file, the one the app is given: the app sends its log entries there when
// OVELIN_BACKEND_BASE_URL names this proxy, and each batch it keeps is a
// line.
//
// Prints one "listening on" line with the URL to configure the engine with,
// then a line per event, until SIGINT or SIGTERM.
#include <signal.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <exception>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>

#include "base/json.h"
#include "devproxy/diagnostics_receiver.h"
#include "devproxy/release_storage.h"
#include "devproxy/pre_inject_standin.h"
#include "devproxy/replay_proxy.h"
#include "devproxy/replay_script.h"
#include "devproxy/sync_replay.h"
#include "updater/policy/installation_settings.h"

namespace {

using corvane::tools::ReplayProxy;
using corvane::tools::ReplayProxyOptions;

struct Options {
  std::string script;
  int port = 0;
  double speech_dbfs = corvane::tools::StretchOptions{}.speech_dbfs;
  long end_silence_ms = corvane::tools::StretchOptions{}.end_silence_ms;
  std::string misspellings;
  std::optional<int> spellcheck_status;
  long spellcheck_delay_ms = 0;
  std::string account_token;
  std::string pre_inject_faults;
  bool pre_inject_socket = false;
  std::string sync_config;
  corvane::tools::SyncSliceKnobs sync = {};
  std::optional<double> shed_assembly_s;
  bool warm_segments = false;
  std::string diagnostics_ca;
  int diagnostics_port = 0;
  std::string upload_dir;
  std::string relay_faults;
  std::string release_dir;
  std::string storage_tls;
  std::string release;
  std::optional<corvane::tools::StorageFault> release_fault;
  std::string release_fault_name;
  std::string logging_credential;
};

std::optional<Options> parse_options(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (i + 1 >= argc) return std::nullopt;
    const char* value = argv[++i];
    if (arg == "--script") {
      options.script = value;
    } else if (arg == "--port") {
      options.port = std::atoi(value);
    } else if (arg == "--speech-dbfs") {
      options.speech_dbfs = std::atof(value);
    } else if (arg == "--end-silence-ms") {
      options.end_silence_ms = std::atol(value);
    } else if (arg == "--misspellings") {
      options.misspellings = value;
    } else if (arg == "--spellcheck-status") {
      options.spellcheck_status = std::atoi(value);
      if (*options.spellcheck_status < 100 || *options.spellcheck_status > 599) return std::nullopt;
    } else if (arg == "--account-token") {
      options.account_token = value;
      if (options.account_token.empty()) return std::nullopt;
    } else if (arg == "--pre-inject-faults") {
      options.pre_inject_faults = value;
    } else if (arg == "--pre-inject-socket") {
      options.pre_inject_socket = std::string_view(value) == "on";
    } else if (arg == "--sync-config") {
      options.sync_config = value;
    } else if (arg == "--sync-delay" || arg == "--sync-fail") {
      const auto knob = corvane::tools::parse_slice_knob(value);
      if (!knob) return std::nullopt;
      if (arg == "--sync-delay") {
        options.sync.delays[knob->first] = std::chrono::milliseconds(knob->second);
      } else {
        if (knob->second < 100 || knob->second > 599) return std::nullopt;
        options.sync.failures[knob->first] = static_cast<int>(knob->second);
      }
    } else if (arg == "--shed-assembly") {
      char* end = nullptr;
      const double seconds = std::strtod(value, &end);
      if (end == value || *end != '\0' || !std::isfinite(seconds) || seconds < 0.0) return std::nullopt;
      options.shed_assembly_s = seconds;
    } else if (arg == "--warm-segments") {
      options.warm_segments = std::string_view(value) == "on";
    } else if (arg == "--diagnostics-ca") {
      options.diagnostics_ca = value;
    } else if (arg == "--diagnostics-port") {
      options.diagnostics_port = std::atoi(value);
      if (options.diagnostics_port < 0 || options.diagnostics_port > 65535) return std::nullopt;
    } else if (arg == "--relay-faults") {
      options.relay_faults = value;
    } else if (arg == "--storage-tls") {
      options.storage_tls = value;
    } else if (arg == "--release") {
      if (!corvane::tools::parse_release_argument(value) || !options.release.empty()) return std::nullopt;
      options.release = value;
    } else if (arg == "--release-fault") {
      options.release_fault = corvane::tools::parse_release_fault(value);
      options.release_fault_name = value;
      if (!options.release_fault) return std::nullopt;
    } else if (arg == "--release-dir") {
      options.release_dir = value;
    } else if (arg == "--logging-credential") {
      options.logging_credential = value;
    } else if (arg == "--upload-dir") {
      options.upload_dir = value;
    } else if (arg == "--spellcheck-delay-ms") {
      options.spellcheck_delay_ms = std::atol(value);
      if (options.spellcheck_delay_ms < 0) return std::nullopt;
    } else {
      return std::nullopt;
    }
  }
  if (options.script.empty() || options.port < 0 || options.port > 65535 || options.end_silence_ms <= 0 ||
      (options.release_fault && options.release.empty())) {
    return std::nullopt;
  }
  return options;
}

// The settings file must hold one JSON object.
base::Json load_sync_config(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read the sync config " + path);
  std::ostringstream text;
  text << in.rdbuf();
  base::JsonParseError error;
  base::Json config = base::parse_outside_json(text.str(), error);
  if (config.is_discarded() || !config.is_object()) {
    throw std::runtime_error("the sync config " + path + " is not a JSON object");
  }
  return config;
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

void print_line(const std::string& line) {
  static std::mutex mutex;
  const auto now = std::chrono::system_clock::now();
  const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
  std::tm local{};
  localtime_r(&seconds, &local);
  std::lock_guard lock(mutex);
  std::printf("%02d:%02d:%02d.%03lld %s\n", local.tm_hour, local.tm_min, local.tm_sec, static_cast<long long>(ms),
              line.c_str());
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  const std::optional<Options> options = parse_options(argc, argv);
  if (!options) {
    std::fprintf(stderr,
                 "usage: corvane_replay_proxy --script FILE [--port N] [--speech-dbfs D] [--end-silence-ms MS]\n"
                 "                            [--misspellings FILE] [--spellcheck-status N] "
                 "[--spellcheck-delay-ms MS]\n"
                 "                            [--account-token TOKEN]\n"
                 "                            [--pre-inject-faults PLAN] [--pre-inject-socket on|off]\n"
                 "                            [--sync-config FILE] [--sync-delay N:MS]... [--sync-fail N:STATUS]...\n"
                 "                            [--shed-assembly SECONDS] [--warm-segments on|off]\n"
                 "                            [--diagnostics-ca FILE [--diagnostics-port N] [--upload-dir DIR]]\n"
                 "                            [--relay-faults PLAN] [--release-dir DIR [--storage-tls CAFILE]]\n"
                 "                            [--release VERSION:PACKAGE [--release-fault flip-byte|cut]]\n"
                 "                            [--logging-credential FILE]\n");
    return 2;
  }
  // Blocked before the proxy's thread starts, so only sigwait sees them.
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGINT);
  sigaddset(&stop_signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);
  try {
    auto script = std::make_shared<const corvane::tools::ReplayScript>(corvane::tools::load_replay_script(options->script));
    std::size_t words = 0;
    for (const auto& stretch : script->stretches) words += stretch.words.size();
    ReplayProxyOptions proxy_options;
    proxy_options.script = script;
    proxy_options.port = static_cast<std::uint16_t>(options->port);
    proxy_options.stretches.speech_dbfs = options->speech_dbfs;
    proxy_options.stretches.end_silence_ms = options->end_silence_ms;
    proxy_options.log = print_line;
    if (!options->misspellings.empty()) {
      proxy_options.http.misspellings = corvane::tools::load_misspelling_table(options->misspellings);
    }
    proxy_options.http.spellcheck_status = options->spellcheck_status;
    proxy_options.http.spellcheck_delay = std::chrono::milliseconds(options->spellcheck_delay_ms);
    corvane::tools::TestAccount account;
    if (!options->account_token.empty()) account.token = options->account_token;
    proxy_options.app = std::make_shared<corvane::tools::AppEndpoints>(account);
    proxy_options.faults = std::make_shared<corvane::tools::ScriptedFaults>();
    proxy_options.http.pre_inject = std::make_shared<corvane::tools::PreInjectPlan>(
        corvane::tools::parse_pre_inject_faults(options->pre_inject_faults), options->pre_inject_socket);
    proxy_options.sync = options->sync;
    if (!options->sync_config.empty()) proxy_options.sync.config = load_sync_config(options->sync_config);
    proxy_options.assembly_shed_sticky_s = options->shed_assembly_s;
    proxy_options.warm_segments = options->warm_segments;
    const std::size_t misspellings = proxy_options.http.misspellings.size();
    const auto proxy_options_app = proxy_options.app;
    const auto proxy_options_faults = proxy_options.faults;
    proxy_options.relay = std::make_shared<corvane::tools::RemoteRelay>(account.token);
    proxy_options.relay->set_faults(corvane::tools::parse_relay_faults(options->relay_faults));
    const ovelin::updater::InstallationSettings& installation = ovelin::updater::BuiltInstallationSettings();
    if (!options->release_dir.empty() || !options->release.empty()) {
      proxy_options.storage = std::make_shared<corvane::tools::ReleaseStorage>(installation.installers_bucket,
                                                                              installation.enterprise_bucket);
    }
    if (!options->release_dir.empty()) proxy_options.storage->load_release_dir(options->release_dir);
    const auto storage = proxy_options.storage;
    if (!options->logging_credential.empty()) {
      proxy_options.cloud_logging = std::make_shared<corvane::tools::CloudLoggingEndpoints>(
          corvane::tools::load_logging_credential(options->logging_credential));
    }
    const auto cloud_logging = proxy_options.cloud_logging;
    ReplayProxy proxy(std::move(proxy_options));
    print_line("replay proxy listening on " + proxy.url() + " (replaying " + options->script + ": " +
               std::to_string(script->stretches.size()) + " stretches, " + std::to_string(words) + " words)");
    print_line("proxy HTTP endpoints on " + proxy.http_url() + " (" +
               std::to_string(misspellings) + " misspellings)");
    print_line("app endpoints for the test account " + account.email + " (id " +
               std::to_string(account.account_id) + ", bearer token " +
               (options->account_token.empty() ? account.token : std::string("as given")) + ")");
    print_line("phone relay on " + proxy.socket_base_url() + std::string(corvane::tools::kRemoteRelayPath) +
               (options->relay_faults.empty() ? std::string() : " (faults " + options->relay_faults + ")"));
    if (cloud_logging) {
      print_line("cloud logging for " + cloud_logging->client_email() + ": token " + proxy.http_url() +
                 std::string(corvane::tools::kCloudTokenPath) + ", entries " + proxy.http_url() +
                 std::string(corvane::tools::kCloudEntriesPath));
    }
    for (const corvane::tools::TestAccount& other : proxy.app().accounts()) {
      if (other.account_id == account.account_id) continue;
      print_line("app endpoints for the " + std::string(other.sso ? "single sign-on" : "support") + " account " +
                 other.email + " (id " + std::to_string(other.account_id) + ", bearer token " + other.token + ")");
    }
    if (!options->release.empty()) {
      const auto [version, package_path] = *corvane::tools::parse_release_argument(options->release);
      const auto release = storage->register_release(version, read_file(package_path), read_file(package_path + ".sig"),
                                                     proxy.http_url(), installation);
      proxy.app().set_resolve_decision(corvane::tools::required_update_decision(release, proxy.http_url()));
      proxy.app().set_enterprise_resolve_decision(corvane::tools::managed_update_decision(release));
      if (options->release_fault) storage->set_release_fault(release, *options->release_fault);
      print_line("release " + release.version + " offered as required: " + proxy.http_url() +
                 release.installer_path + " (sha256 " + release.sha256 + "), enterprise folder " +
                 proxy.http_url() + release.enterprise_folder +
                 (options->release_fault ? ", its package served with the fault " + options->release_fault_name : ""));
    }
    std::unique_ptr<corvane::tools::DiagnosticsReceiver> diagnostics;
    const std::string ca_file = options->diagnostics_ca.empty() ? options->storage_tls : options->diagnostics_ca;
    if (!ca_file.empty()) {
      corvane::tools::DiagnosticsReceiverOptions receiver;
      receiver.port = static_cast<std::uint16_t>(options->diagnostics_port);
      receiver.ca_file = ca_file;
      if (!options->storage_tls.empty()) receiver.storage = storage;
      receiver.upload_dir = options->upload_dir;
      receiver.print = print_line;
      receiver.app = proxy_options_app;
      receiver.faults = proxy_options_faults;
      diagnostics = std::make_unique<corvane::tools::DiagnosticsReceiver>(std::move(receiver));
      proxy.app().set_identity_provider(diagnostics->url());
      proxy.app().set_upload_base(diagnostics->url());
      print_line("diagnostics HTTPS on " + diagnostics->url() + " (CA " + ca_file +
                 "), identity provider page " + diagnostics->url() + std::string(corvane::tools::kIdentityProviderPath));
    }
    int received = 0;
    sigwait(&stop_signals, &received);
    print_line(std::string("replay proxy stopping on ") + (received == SIGINT ? "SIGINT" : "SIGTERM"));
  } catch (const std::exception& error) {
    std::fprintf(stderr, "corvane_replay_proxy: %s\n", error.what());
    return 1;
  }
  return 0;
}
