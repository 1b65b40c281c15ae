#include "corvane/entry/bundle_self_test.h"

#include <dlfcn.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>

#include <openssl/ssl.h>
#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/asio/ssl/stream.hpp>

#include "base/json.h"
#include "base/text_forms.h"
#include "base/utf.h"
#include "corvane/audio/vad_model.h"
#include "corvane/config/env_defaults.h"
#include "corvane/config/install_paths.h"
#include "corvane/config/tls.h"
#include "platform/noise_suppression/noise_suppression.h"

namespace corvane {
namespace {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;
namespace fs = std::filesystem;

// The assets every installed engine holds, in the order they are checked.
constexpr const char* kRequiredAssets[] = {
    ".env.production",
    VAD_MODEL_RELATIVE_PATH,
    "dictionaries/medical_terms.txt",
    "dictionaries/lab_tests.txt",
    "dictionaries/drug_names.txt",
};
constexpr const char* kBundleInfoFile = "bundle-info.json";
constexpr const char* kKrispModelFile = "models/krisp-viva-tel-v2.kef";

bool is_nonempty_regular_file(const fs::path& path) {
  std::error_code ec;
  if (!fs::is_regular_file(path, ec)) return false;  // follows links
  const auto size = fs::file_size(path, ec);
  return !ec && size > 0;
}

// PortAudio's stream-callback signature: input, output, frame count, time
// information, status flags, user data. Continue is 0.
struct PaStreamCallbackTimeInfo;
using PaStreamCallback = int(const void*, void*, unsigned long, const PaStreamCallbackTimeInfo*, unsigned long, void*);

extern "C" int bundle_test_stream_callback(const void*, void*, unsigned long, const PaStreamCallbackTimeInfo*,
                                           unsigned long, void*) {
  return 0;
}

int invoke_stream_callback() {
  PaStreamCallback* callback = &bundle_test_stream_callback;
  return callback(nullptr, nullptr, 0, nullptr, 0, nullptr);
}

// Loads a shared library and resolves one of its entry points; the handle is
// kept for the life of the process.
void load_library(const char* label, const char* file, const char* entry_point) {
  void* handle = dlopen(file, RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    const char* why = dlerror();
    throw std::runtime_error(std::string(label) + " could not be loaded: " + (why ? why : file));
  }
  if (!dlsym(handle, entry_point)) {
    throw std::runtime_error(std::string(label) + " could not be loaded: " + entry_point + " is missing");
  }
}

// The voice-activity model's runtime is linked in; PortAudio is loaded.
void load_engine_libraries() {
  load_library("PortAudio", "libportaudio.so.2", "Pa_GetVersion");
}

// The noise-suppression kit is linked in; its global initialisation is the
// part that can fail.
void load_krisp_sdk() {
  platform::noise_suppression::system_kit()->global_init("", {}, platform::noise_suppression::LogLevel::warn);
}

std::string read_text_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw FileNotFoundError("No such file or directory: " + base::repr_text(path.string()));
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) throw std::runtime_error("Cannot read " + path.string());
  return text;
}

base::Json read_bundle_info(const fs::path& path) {
  const std::string text = read_text_file(path);
  if (!base::is_valid_utf8(text)) throw std::runtime_error(std::string(kBundleInfoFile) + " is not valid UTF-8");
  std::string error;
  base::Json info = base::parse_json(text, &error);
  if (info.is_discarded()) throw std::runtime_error(std::string(kBundleInfoFile) + " is not valid JSON: " + error);
  if (!info.is_object()) throw std::runtime_error(std::string(kBundleInfoFile) + " is not a JSON object");
  if (!info.contains("krisp_noise_cancellation")) {
    throw std::runtime_error(std::string(kBundleInfoFile) + " has no member 'krisp_noise_cancellation'");
  }
  return info;
}

// Runs one asynchronous step on `io` for at most `timeout`.
template <class Start, class Cancel>
void run_step(asio::io_context& io, std::chrono::milliseconds timeout, const std::string& what, Start start,
              Cancel cancel) {
  std::optional<boost::system::error_code> result;
  start([&result](boost::system::error_code ec) { result = ec; });
  io.restart();
  io.run_for(timeout);
  if (!result) {
    cancel();
    io.restart();
    io.run();
    throw boost::system::system_error(asio::error::timed_out, what);
  }
  if (*result) throw boost::system::system_error(*result, what);
}

}  // namespace

void check_tls_trust_policy(const ClientTlsContext& context, bool packaged_macos, const fs::path& ca_bundle_file,
                            const fs::path& base_dir) {
  if (!context.certificate_required() || !context.check_hostname()) {
    throw std::runtime_error("TLS certificate and hostname verification must be enabled");
  }
  if (context.ca_certificate_count() == 0) {
    throw std::runtime_error("The packaged TLS client has no trusted CA certificates");
  }
  if (!packaged_macos) return;
  std::error_code ec;
  const fs::path bundle = fs::canonical(ca_bundle_file, ec);
  if (ec) throw FileNotFoundError("No such file or directory: " + base::repr_text(ca_bundle_file.string()));
  const fs::path base = fs::canonical(base_dir, ec);
  if (ec) throw FileNotFoundError("No such file or directory: " + base::repr_text(base_dir.string()));
  const fs::path inside = bundle.lexically_relative(base);
  if (inside.empty() || *inside.begin() == "..") {
    throw std::runtime_error("The frozen macOS CA bundle must be inside the app");
  }
}

std::unique_ptr<ClientTlsContext> checked_tls_context() {
  auto context = create_client_ssl_context();
  check_tls_trust_policy(*context, host_trust() == HostTrust::bundled_ca_file, macos_ca_bundle_path(),
                         engine_base_dir());
  return context;
}

std::string default_tls_probe_host() {
#ifdef CORVANE_BACKEND_API_HOST
  return CORVANE_BACKEND_API_HOST;
#else
  return {};
#endif
}

base::Json check_tls_connection(const std::string& hostname, int port, std::chrono::milliseconds timeout) {
  std::unique_ptr<ClientTlsContext> context = checked_tls_context();

  asio::io_context io(1);
  // asio's context shares the SSL_CTX: it takes a reference of its own.
  SSL_CTX_up_ref(context->native_handle());
  asio::ssl::context ssl_context(context->native_handle());
  asio::ssl::stream<tcp::socket> stream(io, ssl_context);
  tcp::resolver resolver(io);
  const std::string target = hostname + ":" + std::to_string(port);

  tcp::resolver::results_type endpoints;
  run_step(
      io, timeout, "cannot resolve " + target,
      [&](auto done) {
        resolver.async_resolve(hostname, std::to_string(port),
                               [&endpoints, done](boost::system::error_code ec, tcp::resolver::results_type found) {
                                 endpoints = std::move(found);
                                 done(ec);
                               });
      },
      [&] { resolver.cancel(); });
  run_step(
      io, timeout, "cannot connect to " + target,
      [&](auto done) {
        asio::async_connect(stream.lowest_layer(), endpoints,
                            [done](boost::system::error_code ec, const tcp::endpoint&) { done(ec); });
      },
      [&] { stream.lowest_layer().close(); });
  context->prepare_connection(stream.native_handle(), hostname);
  run_step(
      io, timeout, "TLS handshake with " + target + " failed",
      [&](auto done) {
        stream.async_handshake(asio::ssl::stream_base::client, [done](boost::system::error_code ec) { done(ec); });
      },
      [&] { stream.lowest_layer().close(); });

  base::Json result = base::Json::object();
  result["status"] = "passed";
  result["tls_handshake"] = "passed";
  result["tls_hostname"] = hostname;
  result["tls_version"] = SSL_get_version(stream.native_handle());
  result["tls_ca_certificates"] = context->ca_certificate_count();
  // Nothing is sent beyond the handshake: the socket is closed as it is.
  boost::system::error_code ignored;
  stream.lowest_layer().close(ignored);
  return result;
}

base::Json check_tls_connection() {
  const std::string host = default_tls_probe_host();
  if (host.empty()) {
    throw std::runtime_error("This engine build names no backend API host (build setting CORVANE_BACKEND_API_HOST)");
  }
  return check_tls_connection(host);
}

BundleSelfTestSteps engine_bundle_steps() {
  BundleSelfTestSteps steps;
  steps.load_runtime_libraries = load_engine_libraries;
  steps.apply_startup_defaults = apply_engine_defaults;
  steps.tls_context = checked_tls_context;
  steps.invoke_audio_callback = invoke_stream_callback;
  steps.base_dir = engine_base_dir;
  steps.run_vad_inference = run_vad_inference_check;
  steps.load_krisp_sdk = load_krisp_sdk;
  return steps;
}

base::Json check_bundle(const BundleSelfTestSteps& steps) {
  steps.load_runtime_libraries();
  steps.apply_startup_defaults();
  const std::unique_ptr<ClientTlsContext> context = steps.tls_context();
  if (steps.invoke_audio_callback() != 0) throw std::runtime_error("PortAudio callback trampoline failed");

  const fs::path base = steps.base_dir();
  for (const char* asset : kRequiredAssets) {
    if (!is_nonempty_regular_file(base / asset)) {
      throw FileNotFoundError(std::string("Required bundled asset missing: ") + asset);
    }
  }
  steps.run_vad_inference(base / VAD_MODEL_RELATIVE_PATH);

  const base::Json info = read_bundle_info(base / kBundleInfoFile);
  const base::Json& krisp = info.at("krisp_noise_cancellation");
  if (krisp.is_string() && krisp.get<std::string>() == "available") {
    steps.load_krisp_sdk();
    std::error_code ec;
    if (!fs::is_regular_file(base / kKrispModelFile, ec)) throw FileNotFoundError("Bundled Krisp model is missing");
  }

  base::Json result = base::Json::object();
  result["status"] = "passed";
  result["vad_inference"] = "passed";
  result["audio_callback"] = "passed";
  result["tls_trust"] = "passed";
  result["tls_ca_certificates"] = context->ca_certificate_count();
  for (const auto& [key, value] : info.items()) result[key] = value;
  return result;
}

base::Json check_bundle() { return check_bundle(engine_bundle_steps()); }

std::string self_test_output_line(const base::Json& result) { return base::canonical_json(result) + "\n"; }

namespace {
int print_result(const base::Json& result) {
  const std::string line = self_test_output_line(result);
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fflush(stdout);
  return 0;
}
}  // namespace

int run_bundle_self_test() { return print_result(check_bundle()); }

int run_bundle_tls_self_test() { return print_result(check_tls_connection()); }

}  // namespace corvane
