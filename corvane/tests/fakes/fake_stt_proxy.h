#pragma once
// A scripted recognition proxy for tests and benchmarks: a Beast WebSocket
// server on 127.0.0.1, on its own thread, speaking TLS with a certificate
// the test made (or plain ws when none is given).
//
// Each opening handshake takes the next verdict of the handshake list
// (accept when the list is used up): accept, refuse with an HTTP status,
// hang (read the request, never answer) or drop (read it, close the TCP
// socket). An accepted connection on "…/ws/stt" runs the next Mistral
// script, one on "…/ws/stt/assembly" the next Assembly script (the last
// script of a route repeats). A script is a list of steps run in order,
// each when its trigger holds. Everything a connection receives is recorded
// in order, timed.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "base/json.h"
#include "base/task_group.h"

namespace corvane::test {

struct FakeProxyTrigger {
  enum class Kind {
    accept,       // at once
    config,       // once the first text frame (the configuration) is in
    audio_bytes,  // once `count` audio bytes are in
    frame_type,   // once `count` text frames of `type` are in
    delay,        // `delay` after the previous step
  };
  Kind kind = Kind::accept;
  std::int64_t count = 1;
  std::string type = {};
  std::chrono::milliseconds delay{0};
  // frame_type: only frames whose "state" is this one, when not empty.
  std::string state = {};
};

struct FakeProxyAction {
  enum class Kind {
    text,           // send `text` as a text frame
    binary,         // send `bytes` as a binary frame
    answer,         // answer the newest request of type `type` (see `answer`)
    close,          // close handshake with `close_code`
    drop,           // close the TCP socket without a close frame
    stop_reading,   // read nothing after the frame being read (writes go on)
    stall,          // read (pings included) and write nothing more
  };
  enum class Answer { result, busy, error, malformed, none };
  Kind kind = Kind::text;
  std::string text = {};
  std::string bytes = {};
  std::string type = {};
  Answer answer = Answer::result;
  base::Json result = {};
  std::uint16_t close_code = 1000;
};

struct FakeProxyStep {
  FakeProxyTrigger when = {};
  FakeProxyAction action = {};
};
using FakeProxyScript = std::vector<FakeProxyStep>;

// Step builders.
FakeProxyStep on_accept(FakeProxyAction action);
FakeProxyStep on_config(FakeProxyAction action);
FakeProxyStep on_audio_bytes(std::int64_t bytes, FakeProxyAction action);
FakeProxyStep on_frame_type(std::string type, FakeProxyAction action, std::int64_t count = 1);
// Once a vad_pause frame of `state` is in (the stop's "stop", say).
FakeProxyStep on_vad_pause(std::string state, FakeProxyAction action);
FakeProxyStep after_delay(std::chrono::milliseconds delay, FakeProxyAction action);
FakeProxyAction send_json(const base::Json& frame);
FakeProxyAction send_raw_text(std::string text);
FakeProxyAction send_binary(std::string bytes);
FakeProxyAction answer_request(std::string type, FakeProxyAction::Answer answer, base::Json result = {});
FakeProxyAction close_socket(std::uint16_t code = 1000);
FakeProxyAction drop_socket();
FakeProxyAction stop_reading();
FakeProxyAction stall();

// The proxy's frames, as the tests send them.
base::Json session_created_frame(base::Json fields = base::Json::object());
base::Json status_frame(std::string state, std::string provider = "");
// Mistral's append text; `turn_audio_ms` and the rest go in `fields`.
base::Json text_delta_frame(std::string text, base::Json fields = base::Json::object());
base::Json error_frame(std::string code, std::string reason, base::Json retryable, std::string message = "",
                       base::Json fields = base::Json::object());
base::Json typed_frame(std::string type, base::Json fields = base::Json::object());

// A session whose proxy announces the hard-pause policy and ends its stream
// at the stop's "stop" report, so a stop takes no full drain: for tests
// that run a real client and are about something else.
FakeProxyScript settling_stop_script();

struct FakeProxyHandshake {
  enum class Kind { accept, refuse, hang, drop };
  Kind kind = Kind::accept;
  unsigned status = 0;  // refuse
};

// One received frame.
struct FakeProxyFrame {
  std::chrono::steady_clock::time_point at;
  bool text = false;
  std::string raw;                  // text frames; binary frames' bytes
  std::optional<base::Json> json;   // a text frame that parsed
  std::int64_t socket_offset = 0;   // binary: audio bytes received before it
  std::string type() const;         // the parsed "type", or ""
};

struct FakeProxyConnection {
  std::string route;   // "mistral" or "assembly"
  std::string target;  // the request target
  std::vector<std::pair<std::string, std::string>> headers;  // in order
  std::vector<FakeProxyFrame> frames;
  std::int64_t audio_bytes = 0;
  std::optional<std::uint16_t> close_code;  // the client's close frame
  bool ended = false;

  std::string header(std::string_view name) const;  // "" when absent
  // The text frames that parsed, in order.
  std::vector<base::Json> texts() const;
  // Every binary frame's bytes, joined.
  std::string audio() const;
};

struct FakeSttProxyOptions {
  // PEM of the leaf certificate and its key; plain ws when empty.
  std::string cert_pem = {};
  std::string key_pem = {};
};

class FakeSttProxy {
 public:
  explicit FakeSttProxy(FakeSttProxyOptions options = {});
  ~FakeSttProxy();
  FakeSttProxy(const FakeSttProxy&) = delete;
  FakeSttProxy& operator=(const FakeSttProxy&) = delete;

  int port() const;
  bool tls() const;
  // "wss://127.0.0.1:<port>" (or "ws://…") followed by `path`.
  std::string url(std::string_view path = "/v1/tarvik/dareduziv/ws/stt") const;

  // Call before the client connects (or between attempts).
  void set_handshakes(std::vector<FakeProxyHandshake> verdicts);
  void refuse_next(std::size_t attempts, unsigned status);
  void add_script(std::string route, FakeProxyScript script);

  // TCP connections accepted, handshakes accepted, TLS handshakes that
  // failed (the client refused the certificate).
  std::size_t tcp_accepts() const;
  std::size_t accepts() const;
  std::size_t tls_failures() const;

  std::vector<FakeProxyConnection> connections() const;
  std::optional<FakeProxyConnection> connection(std::size_t index) const;
  // The audio bytes accepted connection `index` has received (0 before it
  // exists), without copying its record: cheap enough to poll.
  std::int64_t audio_bytes(std::size_t index) const;

  // Sends a text frame on accepted connection `index` now, from any
  // thread; last_send_time gives the time its write started, once written.
  void send_text(std::size_t index, std::string text);
  // Runs `action` on accepted connection `index` now (a drop, say).
  void act(std::size_t index, FakeProxyAction action);
  std::optional<std::chrono::steady_clock::time_point> last_send_time(std::size_t index) const;

  // Waits (bounded) until `done` holds over the recorded state. The bound
  // guards against a hang: a busy machine may take long to get there.
  bool wait_until(const std::function<bool(const FakeSttProxy&)>& done,
                  std::chrono::milliseconds timeout = std::chrono::seconds(60)) const;

  struct Impl;

 private:
  std::shared_ptr<Impl> impl_;
};

// The recognition client's clock and stop waits for tests: each stop wait
// moves the clock on by its length and ends at once, without giving the loop
// a turn, unless a hold keeps a wait of that length open until the hold's
// condition holds (bounded, cancellable), so a test can deliver frames
// during the response drain. Loop thread only.
class FakeStopClock {
 public:
  FakeStopClock();
  double now() const;
  void set_now(double seconds);
  // The lengths of the stop waits so far, in order.
  std::vector<double> waits() const;
  void hold_waits_of(double seconds, std::function<bool()> release);
  std::function<double()> monotonic();
  std::function<boost::asio::awaitable<void>(double, base::CancelToken)> sleeper();

  struct State;

 private:
  std::shared_ptr<State> state_;
};

}  // namespace corvane::test
