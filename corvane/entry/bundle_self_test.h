#pragma once
// Self-tests that the build pipeline runs on a packaged engine:
// --bundle-self-test (offline: libraries, start-up, TLS trust policy, audio
// callback path, installed assets, voice-activity model, noise-cancellation
// model) and --bundle-tls-self-test (one TLS handshake with the backend API
// host, nothing sent over it). Neither starts the server, opens an audio
// device or contacts a transcription service.
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

#include "base/json_fwd.h"

namespace corvane {

class ClientTlsContext;

// A file the installed layout requires is missing, is not a regular file, or
// is empty.
class FileNotFoundError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The trust policy every engine TLS context must meet: certificate and
// host-name verification on, at least one trusted CA certificate and, on a
// packaged macOS build (`packaged_macos`), the CA bundle file inside the
// engine base folder (both resolved through links). Throws
// std::runtime_error on a violation and FileNotFoundError when the bundle
// file is missing.
void check_tls_trust_policy(const ClientTlsContext& context, bool packaged_macos,
                            const std::filesystem::path& ca_bundle_file, const std::filesystem::path& base_dir);

// create_client_ssl_context after check_tls_trust_policy for this host.
std::unique_ptr<ClientTlsContext> checked_tls_context();

// The production backend API host, a build setting (CORVANE_BACKEND_API_HOST);
// empty when the build sets none.
std::string default_tls_probe_host();
inline constexpr int TLS_PROBE_PORT = 443;
inline constexpr std::chrono::milliseconds TLS_PROBE_TIMEOUT{10'000};

// One TCP connection and TLS client handshake with `hostname` (sent as SNI
// and verified against the certificate). `timeout` bounds name resolution,
// the connect and the handshake, each. Returns {status, tls_handshake,
// tls_hostname, tls_version, tls_ca_certificates}; throws on any failure.
base::Json check_tls_connection(const std::string& hostname, int port = TLS_PROBE_PORT,
                                std::chrono::milliseconds timeout = TLS_PROBE_TIMEOUT);
// With the default host and port; throws when the build names no host.
base::Json check_tls_connection();

// The steps of check_bundle that touch the machine, so that tests can run
// the rest against a folder they lay out.
struct BundleSelfTestSteps {
  std::function<void()> load_runtime_libraries;                    // ONNX Runtime, then PortAudio
  std::function<void()> apply_startup_defaults;                    // the defaults file, as at a normal start
  std::function<std::unique_ptr<ClientTlsContext>()> tls_context;  // checked_tls_context
  std::function<int()> invoke_audio_callback;                      // the stream callback's result
  std::function<std::filesystem::path()> base_dir;                 // engine_base_dir
  std::function<void(const std::filesystem::path& model)> run_vad_inference;
  std::function<void()> load_krisp_sdk;
};
// The engine's own steps.
BundleSelfTestSteps engine_bundle_steps();

// Runs the offline self-test; the first failure ends it (thrown). Returns
// {status, vad_inference, audio_callback, tls_trust: "passed",
// tls_ca_certificates} followed by every member of bundle-info.json (which
// replace fixed members of the same name).
base::Json check_bundle(const BundleSelfTestSteps& steps);
base::Json check_bundle();

// The printed form of a result: canonical JSON and a line feed.
std::string self_test_output_line(const base::Json& result);

// The two command-line modes: print the result line on standard output and
// return the exit status 0, whatever the result reports. A failure is thrown
// and nothing is printed.
int run_bundle_self_test();
int run_bundle_tls_self_test();

}  // namespace corvane
