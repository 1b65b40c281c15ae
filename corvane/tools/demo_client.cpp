// A scripted UI-link client for the engine's main job: connects to a running
// engine, starts a dictation session, lets the microphone run for one second,
// stops the session and shuts the engine down, printing every frame it sends
// ("->") and receives ("<-"). Exits 0 when every step got the answer it
// expects, 1 otherwise.
//
//   corvane_demo_client --port 8765 [--capture-seconds 1] [--timeout-seconds 10]
//
// CORVANE_LINK_TOKEN, when set, is sent as the link's bearer token.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <boost/asio/io_context.hpp>

#include "base/json.h"
#include "corvane/tests/support/ws_test_client.h"

namespace {

using base::Json;
using Clock = std::chrono::steady_clock;
using corvane::test::WsTestClient;

// The defaults stand for any option not given, so running with no arguments is valid and uses port
// 8765.
struct Options {
  int port = 8765;
  double capture_seconds = 1.0;
  // Applied afresh to each wait (connecting, each response, pipeline.stopped, the closing of the
  // link), so a whole run can last several times this long.
  double timeout_seconds = 10.0;
};

std::optional<Options> parse_options(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    // Each option takes a value, so a last argument standing alone fails here, whether or not its
    // name is known.
    if (i + 1 >= argc) return std::nullopt;
    const char* value = argv[++i];
    if (arg == "--port") {
      options.port = std::atoi(value);
    } else if (arg == "--capture-seconds") {
      options.capture_seconds = std::atof(value);
    } else if (arg == "--timeout-seconds") {
      options.timeout_seconds = std::atof(value);
    } else {
      return std::nullopt;
    }
  }
  // atoi gives 0 for text that is not a number, so "--port abc" is turned down by this range test
  // too.
  if (options.port <= 0 || options.port > 65535) return std::nullopt;
  return options;
}

class Script {
 public:
  Script(boost::asio::io_context& loop, Options options) : client_(loop), options_(options) {}

  bool connect() {
    std::vector<corvane::test::Header> headers;
    // A variable that is set but empty counts as unset: no Authorization header is sent.
    if (const char* token = std::getenv("CORVANE_LINK_TOKEN"); token && *token) {
      headers.emplace_back("Authorization", std::string("Bearer ") + token);
    }
    // The engine may still be binding its port.
    const auto deadline = Clock::now() + timeout();
    while (Clock::now() < deadline) {
      if (client_.connect(options_.port, headers, std::chrono::milliseconds(1000))) {
        std::printf("connected to ws://127.0.0.1:%d\n", options_.port);
        return true;
      }
      // Without this pause, connection attempts that fail at once would spin until the deadline.
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    std::printf("could not connect to ws://127.0.0.1:%d\n", options_.port);
    return false;
  }

  bool send(const Json& frame) {
    std::printf("-> %s\n", frame.dump().c_str());
    // Flushed per frame so that the log keeps up with the exchange even when stdout is a pipe or a
    // file.
    std::fflush(stdout);
    return client_.send_text(frame.dump());
  }

  // Reads and prints frames until one satisfies `done`; false on time-out.
  bool read_until(const std::function<bool(const Json&)>& done, Clock::duration within) {
    // Only frames read during this call are tested; earlier ones are reached through find and
    // index_of. A predicate that never holds makes this a timed wait that still prints and stores
    // what arrives, which is how run lets the capture time pass.
    const auto deadline = Clock::now() + within;
    while (Clock::now() < deadline) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
      // The cast drops fractions of a millisecond, and the deadline may pass after the loop test:
      // 0.4 ms left becomes 0, which is raised to 1.
      std::optional<Json> frame = client_.read_json(std::max(left, std::chrono::milliseconds(1)));
      if (!frame) {
        // No frame can follow on a closed link, so the wait ends early; otherwise an empty read
        // just means trying again until the deadline.
        if (client_.closed()) break;
        continue;
      }
      // Stored before the test, so frames passed over while waiting for another one stay available
      // for the later order checks.
      received_.push_back(*frame);
      std::printf("<- %s\n", frame->dump().c_str());
      std::fflush(stdout);
      if (done(*frame)) return true;
    }
    return false;
  }

  bool read_response(std::string_view type, const std::string& request_id) {
    // Both fields must match; a frame lacking either compares as an empty string and is passed
    // over, though still recorded.
    const bool got = read_until(
        [&](const Json& f) { return f.value("type", "") == std::string(type) && f.value("request_id", "") == request_id; },
        timeout());
    if (!got) std::printf("no %s for %s\n", std::string(type).c_str(), request_id.c_str());
    return got;
  }

  // The received frame of that type (response or event), if any.
  const Json* find(std::string_view type) const {
    // The result points into received_, and a later read that appends a frame can leave it
    // dangling. Use it before reading again.
    for (const Json& frame : received_) {
      if (frame.value("type", "") == std::string(type)) return &frame;
    }
    return nullptr;
  }
  // Index of the first received frame of that type, or -1.
  int index_of(std::string_view type) const {
    for (std::size_t i = 0; i < received_.size(); ++i) {
      if (received_[i].value("type", "") == std::string(type)) return static_cast<int>(i);
    }
    return -1;
  }

  WsTestClient& client() { return client_; }
  Clock::duration timeout() const {
    return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(options_.timeout_seconds));
  }
  const Options& options() const { return options_; }

 private:
  // Built on the caller's io_context, which must outlive this object.
  WsTestClient client_;
  Options options_;
  // In arrival order and never cleared, so an index here tells which of two frames came first.
  std::vector<Json> received_;
};

// Hands the verdict back so that the caller can fold it into its overall result; a failure prints
// but stops nothing.
bool check(bool ok, const char* what) {
  std::printf("%s: %s\n", ok ? "ok" : "FAILED", what);
  return ok;
}

// Two kinds of failure: a request that cannot be sent or gets no response ends the run at once
// with 1, while a failed check only clears ok, so the script still goes on to stop the session and
// shut the engine down.
int run(Script& script) {
  if (!script.connect()) return 1;
  bool ok = true;

  ok &= check(script.read_until([](const Json& f) { return f.value("type", "") == "session.created"; },
                                script.timeout()),
              "session.created received first");

  Json start = Json::object();
  start["type"] = "session.start";
  start["request_id"] = "demo-start";
  start["start_attempt_id"] = "demo-attempt-1";
  start["dareduziv_uuid"] = "demo_session_1";
  if (!script.send(start) || !script.read_response("session.start.response", "demo-start")) return 1;
  const Json* started = script.find("session.start.response");
  // A response without a success field counts as a failure.
  ok &= check(started && started->value("success", false), "session.start succeeded");
  // With session.created at 0, pipeline.started at 1 and the response at 2, this holds. The first
  // test is needed because a missing pipeline.started gives -1, which would also be less than 2.
  ok &= check(script.index_of("pipeline.started") >= 0 &&
                  script.index_of("pipeline.started") < script.index_of("session.start.response"),
              "pipeline.started arrived before the session.start response");

  // The microphone captures while the session runs.
  script.read_until([](const Json&) { return false; },
                    std::chrono::duration_cast<Clock::duration>(
                        std::chrono::duration<double>(script.options().capture_seconds)));

  Json stop = Json::object();
  stop["type"] = "session.stop";
  stop["request_id"] = "demo-stop";
  if (!script.send(stop) || !script.read_response("session.stop.response", "demo-stop")) return 1;
  // Begins after the stop response has been read, so it is met by a pipeline.stopped that arrives
  // later than that response.
  ok &= check(script.read_until([](const Json& f) { return f.value("type", "") == "pipeline.stopped"; },
                                script.timeout()),
              "pipeline.stopped received");

  Json shutdown = Json::object();
  shutdown["type"] = "engine.shutdown";
  shutdown["request_id"] = "demo-shutdown";
  if (!script.send(shutdown) || !script.read_response("engine.shutdown.response", "demo-shutdown")) return 1;
  const bool closed = script.client().wait_closed(std::chrono::duration_cast<std::chrono::milliseconds>(script.timeout()));
  ok &= check(closed, "the engine closed the link");
  if (closed && script.client().close_code()) {
    std::printf("link closed by the engine with code %u\n", static_cast<unsigned>(*script.client().close_code()));
  }
  return ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  const std::optional<Options> options = parse_options(argc, argv);
  if (!options) {
    std::fprintf(stderr,
                 "usage: corvane_demo_client --port N [--capture-seconds S] [--timeout-seconds S]\n");
    // Distinct from the script's 1: the arguments were not usable and no connection was tried.
    return 2;
  }
  // Declared before script so that it is destroyed after the client that refers to it.
  boost::asio::io_context loop;
  Script script(loop, *options);
  const int status = run(script);
  std::printf("demo client finished with status %d\n", status);
  return status;
}
