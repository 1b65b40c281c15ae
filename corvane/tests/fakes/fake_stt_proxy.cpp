/*
 * Runs a scripted WebSocket server on a loopback port, plain or TLS, with one io_context on a
 * thread of its own. Each upgrade request takes a verdict, and an accepted one gets a record, a
 * script and three coroutines that share a Live: the reader stores frames, the script runner turns
 * met triggers into queued actions, and the writer sends them. Test threads see the records
 * through one mutex and wait on a version counter, while their own actions are posted to the loop.
 * At the end stands a separate fake clock whose sleeps advance its time instead of waiting.
 */
#include "corvane/tests/fakes/fake_stt_proxy.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>

namespace corvane::test {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using asio::awaitable;
using asio::use_awaitable;
using Clock = std::chrono::steady_clock;
using namespace boost::asio::experimental::awaitable_operators;

FakeProxyStep on_accept(FakeProxyAction action) { return {{FakeProxyTrigger::Kind::accept}, std::move(action)}; }
FakeProxyStep on_config(FakeProxyAction action) { return {{FakeProxyTrigger::Kind::config}, std::move(action)}; }
// The count is the connection's running total, not the bytes since the previous step: steps at
// 3200 and 6400 fire 3200 bytes apart.
FakeProxyStep on_audio_bytes(std::int64_t bytes, FakeProxyAction action) {
  return {{FakeProxyTrigger::Kind::audio_bytes, bytes}, std::move(action)};
}
// Frames that came before the script reached this step count as well. Two steps in a row that each
// ask for one frame of the same type both fire on the first such frame; the second needs a count
// of 2 to wait for another.
FakeProxyStep on_frame_type(std::string type, FakeProxyAction action, std::int64_t count) {
  return {{FakeProxyTrigger::Kind::frame_type, count, std::move(type)}, std::move(action)};
}

// The first text frame, whatever its type, is answered with session_created; stream_done then
// follows once a vad_pause frame with state "stop" is on record.
FakeProxyScript settling_stop_script() {
  return {on_config(send_json(session_created_frame({{"force_endpoint_policy", "hard_pause"}}))),
          on_vad_pause("stop", send_json(typed_frame("stream_done")))};
}

// An empty state matches a vad_pause frame in any state, because trigger_holds compares the state
// only when one is given.
FakeProxyStep on_vad_pause(std::string state, FakeProxyAction action) {
  FakeProxyStep step{{FakeProxyTrigger::Kind::frame_type, 1, "vad_pause"}, std::move(action)};
  step.when.state = std::move(state);
  return step;
}
// The delay starts when the script reaches this step, which is when the previous action was
// queued, not when it was sent.
FakeProxyStep after_delay(std::chrono::milliseconds delay, FakeProxyAction action) {
  return {{FakeProxyTrigger::Kind::delay, 1, {}, delay}, std::move(action)};
}
FakeProxyAction send_json(const base::Json& frame) { return send_raw_text(frame.dump()); }
FakeProxyAction send_raw_text(std::string text) {
  FakeProxyAction action;
  action.text = std::move(text);
  return action;
}
FakeProxyAction send_binary(std::string bytes) {
  FakeProxyAction action;
  action.kind = FakeProxyAction::Kind::binary;
  action.bytes = std::move(bytes);
  return action;
}
// No id is given here: the writer looks it up when it takes the action from the outbox, so the
// request must have been received by then or nothing is sent.
FakeProxyAction answer_request(std::string type, FakeProxyAction::Answer answer, base::Json result) {
  FakeProxyAction action;
  action.kind = FakeProxyAction::Kind::answer;
  action.type = std::move(type);
  action.answer = answer;
  action.result = std::move(result);
  return action;
}
FakeProxyAction close_socket(std::uint16_t code) {
  FakeProxyAction action;
  action.kind = FakeProxyAction::Kind::close;
  action.close_code = code;
  return action;
}
FakeProxyAction drop_socket() {
  FakeProxyAction action;
  action.kind = FakeProxyAction::Kind::drop;
  return action;
}
// Only reading stops. A read already under way may still record one more frame, and queued actions
// are still sent.
FakeProxyAction stop_reading() {
  FakeProxyAction action;
  action.kind = FakeProxyAction::Kind::stop_reading;
  return action;
}
// Goes further than stop_reading: the pending read is cancelled and later actions stay in the
// outbox unsent.
FakeProxyAction stall() {
  FakeProxyAction action;
  action.kind = FakeProxyAction::Kind::stall;
  return action;
}

base::Json session_created_frame(base::Json fields) { return typed_frame("session_created", std::move(fields)); }
base::Json status_frame(std::string state, std::string provider) {
  base::Json fields = base::Json::object();
  fields["state"] = std::move(state);
  if (!provider.empty()) fields["provider"] = std::move(provider);
  return typed_frame("status", std::move(fields));
}
base::Json text_delta_frame(std::string text, base::Json fields) {
  base::Json frame = base::Json::object();
  frame["type"] = "text_delta";
  frame["text"] = std::move(text);
  for (const auto& [key, value] : fields.items()) frame[key] = value;
  return frame;
}
// A null retryable leaves the key out of the frame altogether. The extra fields are written last,
// so one that repeats a standard key replaces its value.
base::Json error_frame(std::string code, std::string reason, base::Json retryable, std::string message,
                       base::Json fields) {
  base::Json frame = base::Json::object();
  frame["type"] = "error";
  frame["code"] = std::move(code);
  frame["reason"] = std::move(reason);
  frame["message"] = std::move(message);
  if (!retryable.is_null()) frame["retryable"] = std::move(retryable);
  for (const auto& [key, value] : fields.items()) frame[key] = value;
  return frame;
}
base::Json typed_frame(std::string type, base::Json fields) {
  base::Json frame = base::Json::object();
  frame["type"] = std::move(type);
  for (const auto& [key, value] : fields.items()) frame[key] = value;
  return frame;
}

// Empty for binary frames, for text that did not parse, and for JSON that is no object or has no
// string type. A non-empty result therefore means that json holds an object.
std::string FakeProxyFrame::type() const {
  if (!json || !json->is_object()) return {};
  const auto found = json->find("type");
  return found != json->end() && found->is_string() ? found->get<std::string>() : std::string();
}

// Names are compared without regard to case and the first match wins. An absent header and one
// with an empty value both give an empty string.
std::string FakeProxyConnection::header(std::string_view name) const {
  for (const auto& [key, value] : headers) {
    if (beast::iequals(key, name)) return value;
  }
  return {};
}

// Text that failed to parse is left out, so positions here can differ from those in frames.
std::vector<base::Json> FakeProxyConnection::texts() const {
  std::vector<base::Json> out;
  for (const FakeProxyFrame& frame : frames) {
    if (frame.text && frame.json) out.push_back(*frame.json);
  }
  return out;
}

std::string FakeProxyConnection::audio() const {
  std::string out;
  for (const FakeProxyFrame& frame : frames) {
    if (!frame.text) out += frame.raw;
  }
  return out;
}

// Two kinds of state live here. What test threads can see (records, scripts, verdicts, counters)
// is guarded by the mutex; the contents of a Live are touched only on the loop's thread and need
// no lock. The options and the port are fixed before that thread starts.
struct FakeSttProxy::Impl : std::enable_shared_from_this<Impl> {
  explicit Impl(FakeSttProxyOptions options_)
      : options(std::move(options_)),
        ssl(asio::ssl::context::tls_server),
        acceptor(io, tcp::endpoint(asio::ip::address_v4::loopback(), 0)) {
    if (!options.cert_pem.empty()) {
      ssl.use_certificate_chain(asio::buffer(options.cert_pem));
      ssl.use_private_key(asio::buffer(options.key_pem), asio::ssl::context::pem);
      // No session tickets: the client may close right after its handshake.
      SSL_CTX_set_num_tickets(ssl.native_handle(), 0);
    }
    // The acceptor was bound to port 0, which lets the system pick a free port, so the real number
    // has to be read back.
    port = acceptor.local_endpoint().port();
  }

  // One accepted WebSocket: its record index and the outbox its writer
  // drains.
  struct Live {
    // The same index serves records, send_times and lives, which grow together under one lock and
    // never shrink.
    std::size_t index = 0;
    std::deque<FakeProxyAction> outbox;
    // One timer per waiter: re-arming a timer cancels its waits.
    asio::steady_timer reader_wake;
    asio::steady_timer writer_wake;
    // Cancelling wakes only a wait already in place. No wake is lost, because the waiter does not
    // suspend between checking its condition and starting the wait, and everything runs on one
    // thread.
    asio::steady_timer frames_changed;
    bool reading = true;
    bool ended = false;
    explicit Live(asio::io_context& io) : reader_wake(io), writer_wake(io), frames_changed(io) {}
    void wake_all() {
      reader_wake.cancel();
      writer_wake.cancel();
      frames_changed.cancel();
    }
  };

  FakeSttProxyOptions options;
  // Before the loop: streams the loop still holds at its end use it.
  asio::ssl::context ssl;
  asio::io_context io;
  tcp::acceptor acceptor;
  int port = 0;
  std::thread thread;

  mutable std::mutex mutex;
  mutable std::condition_variable changed;
  std::deque<FakeProxyHandshake> handshakes;
  std::map<std::string, std::vector<FakeProxyScript>> scripts;
  // How many connections each route has served so far, which picks the script for the next one.
  std::map<std::string, std::size_t> script_uses;
  std::vector<FakeProxyConnection> records;
  std::vector<std::optional<Clock::time_point>> send_times;
  // The connection's coroutines own the Live. An expired entry means they have finished, and it
  // keeps its place so that later indexes stay right.
  std::vector<std::weak_ptr<Live>> lives;
  std::size_t tcp_accepts = 0;
  std::size_t accepts = 0;
  std::size_t tls_failures = 0;
  // Raised by each notify, so that wait_until can tell that something changed between its check
  // and its wait.
  std::uint64_t version = 0;

  // Takes the mutex itself, so it must not be called from inside locked: the mutex is not
  // recursive.
  void notify() {
    {
      std::lock_guard lock(mutex);
      ++version;
    }
    changed.notify_all();
  }

  // The plain auto return type makes the result a copy taken under the lock, so no reference to
  // guarded state gets out.
  template <class F>
  auto locked(F&& f) {
    std::lock_guard lock(mutex);
    return f();
  }

  awaitable<void> accept_loop() {
    for (;;) {
      beast::error_code ec;
      tcp::socket socket = co_await acceptor.async_accept(asio::redirect_error(use_awaitable, ec));
      if (ec) co_return;
      // Counted before any TLS or HTTP exchange, so connections that fail or are refused later are
      // included.
      locked([&] { return ++tcp_accepts; });
      notify();
      if (options.cert_pem.empty()) {
        asio::co_spawn(io, serve(websocket::stream<beast::tcp_stream>(std::move(socket))), asio::detached);
      } else {
        asio::co_spawn(io, serve_tls(std::move(socket)), asio::detached);
      }
    }
  }

  // Any handshake error counts as a TLS failure, running past the ten seconds included.
  awaitable<void> serve_tls(tcp::socket socket) {
    websocket::stream<beast::ssl_stream<beast::tcp_stream>> ws(std::move(socket), ssl);
    beast::error_code ec;
    beast::get_lowest_layer(ws).expires_after(std::chrono::seconds(10));
    co_await ws.next_layer().async_handshake(asio::ssl::stream_base::server, asio::redirect_error(use_awaitable, ec));
    if (ec) {
      locked([&] { return ++tls_failures; });
      notify();
      co_return;
    }
    co_await serve(std::move(ws));
  }

  template <class Stream>
  awaitable<void> serve(Stream ws) {
    auto& lowest = beast::get_lowest_layer(ws);
    beast::error_code ec;
    beast::flat_buffer buffer;
    http::request<http::string_body> request;
    lowest.expires_after(std::chrono::seconds(10));
    co_await http::async_read(ws.next_layer(), buffer, request, asio::redirect_error(use_awaitable, ec));
    if (ec) co_return;
    // The deadline set for the upgrade request would otherwise stay armed and cut off a long-lived
    // WebSocket.
    lowest.expires_never();
    const std::string target(request.target());
    // Only the end of the target is compared, so a path prefix is allowed, but a query string
    // after the path matches no route.
    std::string route;
    if (target.ends_with("/ws/stt/assembly")) {
      route = "assembly";
    } else if (target.ends_with("/ws/stt")) {
      route = "mistral";
    }
    // One verdict is used up per request, in the order the requests arrive; an empty queue leaves
    // the default one.
    FakeProxyHandshake verdict = locked([&] {
      FakeProxyHandshake next;
      if (!handshakes.empty()) {
        next = handshakes.front();
        handshakes.pop_front();
      }
      return next;
    });
    // An unknown route is refused even when its verdict said otherwise, and that verdict is spent
    // all the same.
    if (route.empty()) verdict = {FakeProxyHandshake::Kind::refuse, 404};
    if (verdict.kind == FakeProxyHandshake::Kind::drop) {
      lowest.close();
      co_return;
    }
    if (verdict.kind == FakeProxyHandshake::Kind::hang) {
      // Holds the socket open, unanswered, until the proxy stops.
      asio::steady_timer forever(io, Clock::time_point::max());
      co_await forever.async_wait(asio::redirect_error(use_awaitable, ec));
      co_return;
    }
    if (verdict.kind == FakeProxyHandshake::Kind::refuse) {
      http::response<http::string_body> response{static_cast<http::status>(verdict.status), request.version()};
      response.keep_alive(false);
      response.body() = "refused\n";
      response.prepare_payload();
      co_await http::async_write(ws.next_layer(), response, asio::redirect_error(use_awaitable, ec));
      lowest.close();
      co_return;
    }
    FakeProxyConnection record;
    record.route = route;
    record.target = target;
    for (const auto& field : request) {
      record.headers.emplace_back(std::string(field.name_string()), std::string(field.value()));
    }
    co_await ws.async_accept(request, asio::redirect_error(use_awaitable, ec));
    // A failed upgrade leaves no record and takes no script, so indexes count completed WebSocket
    // handshakes only.
    if (ec) co_return;
    auto live = std::make_shared<Live>(io);
    FakeProxyScript script = locked([&] {
      live->index = records.size();
      records.push_back(std::move(record));
      send_times.emplace_back();
      lives.push_back(live);
      ++accepts;
      FakeProxyScript chosen;
      const auto found = scripts.find(route);
      if (found != scripts.end() && !found->second.empty()) {
        std::size_t& uses = script_uses[route];
        // Scripts are dealt out in order and the last one repeats: with two scripts, the first
        // three connections get scripts 0, 1 and 1.
        chosen = found->second[std::min(uses, found->second.size() - 1)];
        ++uses;
      }
      return chosen;
    });
    notify();
    asio::co_spawn(io, run_script(std::move(script), live), asio::detached);
    // The stream lives here until both of its loops are done with it.
    co_await (read_loop(ws, live) && write_loop(ws, live));
  }

  template <class Stream>
  awaitable<void> read_loop(Stream& ws, std::shared_ptr<Live> live) {
    beast::flat_buffer buffer;
    for (;;) {
      while (!live->reading && !live->ended) {
        beast::error_code ignored;
        live->reader_wake.expires_at(Clock::time_point::max());
        co_await live->reader_wake.async_wait(asio::redirect_error(use_awaitable, ignored));
      }
      if (live->ended) break;
      beast::error_code ec;
      // Each read appends to the buffer, so without this a frame would begin with the bytes of
      // those before it.
      buffer.clear();
      co_await ws.async_read(buffer, asio::redirect_error(use_awaitable, ec));
      if (ec && !live->reading) continue;  // stalled: wait, silent, until the proxy stops
      if (ec) {
        locked([&] {
          FakeProxyConnection& record = records[live->index];
          // A close code is there only if the peer sent a close frame; after a bare disconnect the
          // record keeps its initial value.
          if (ws.reason().code != websocket::close_code::none) {
            record.close_code = static_cast<std::uint16_t>(ws.reason().code);
          }
          record.ended = true;
          return 0;
        });
        break;
      }
      FakeProxyFrame frame;
      frame.at = Clock::now();
      frame.text = ws.got_text();
      frame.raw = beast::buffers_to_string(buffer.data());
      locked([&] {
        FakeProxyConnection& record = records[live->index];
        if (frame.text) {
          // Parsing without exceptions: malformed text is still recorded in raw, just without
          // json.
          base::Json parsed = base::Json::parse(frame.raw, nullptr, false);
          if (!parsed.is_discarded()) frame.json = std::move(parsed);
        } else {
          // The offset is the total before this frame: of two 3200-byte frames, the first gets 0
          // and the second 3200.
          frame.socket_offset = record.audio_bytes;
          record.audio_bytes += static_cast<std::int64_t>(frame.raw.size());
        }
        record.frames.push_back(std::move(frame));
        return 0;
      });
      notify();
      live->frames_changed.cancel();
    }
    live->ended = true;
    live->wake_all();
    notify();
  }

  // Judges the whole record so far, not only what came since the last step. Accept and delay
  // triggers hold at once; run_script has already waited out the delay before asking.
  bool trigger_holds(const FakeProxyTrigger& when, std::size_t index) {
    return locked([&] {
      const FakeProxyConnection& record = records[index];
      switch (when.kind) {
        case FakeProxyTrigger::Kind::config:
          return std::any_of(record.frames.begin(), record.frames.end(), [](const auto& f) { return f.text; });
        case FakeProxyTrigger::Kind::audio_bytes:
          return record.audio_bytes >= when.count;
        case FakeProxyTrigger::Kind::frame_type:
          return std::count_if(record.frames.begin(), record.frames.end(), [&](const FakeProxyFrame& f) {
                   return f.type() == when.type &&
                          (when.state.empty() || (f.json && f.json->value("state", "") == when.state));
                 }) >= when.count;
        default:
          return true;
      }
    });
  }

  awaitable<void> run_script(FakeProxyScript script, std::shared_ptr<Live> live) {
    for (FakeProxyStep& step : script) {
      beast::error_code ec;
      if (step.when.kind == FakeProxyTrigger::Kind::delay) {
        asio::steady_timer timer(io, step.when.delay);
        co_await timer.async_wait(asio::redirect_error(use_awaitable, ec));
      }
      // Each recorded frame wakes this wait and the trigger is tested again; the end of the
      // connection wakes it too, and the rest of the script is then dropped.
      while (!live->ended && !trigger_holds(step.when, live->index)) {
        live->frames_changed.expires_at(Clock::time_point::max());
        co_await live->frames_changed.async_wait(asio::redirect_error(use_awaitable, ec));
      }
      if (live->ended) co_return;
      // The script does not wait for the action to be sent, so the next step's trigger may hold
      // while this one is still queued.
      live->outbox.push_back(std::move(step.action));
      live->writer_wake.cancel();
    }
  }

  // Answers the newest frame of the given type that carries a string id. Without such a frame the
  // result is empty and the writer sends nothing.
  std::optional<std::string> answer_text(const FakeProxyAction& action, std::size_t index) {
    const std::optional<std::string> id = locked([&]() -> std::optional<std::string> {
      const FakeProxyConnection& record = records[index];
      for (auto it = record.frames.rbegin(); it != record.frames.rend(); ++it) {
        if (it->type() == action.type && it->json->contains("id") && (*it->json)["id"].is_string()) {
          return (*it->json)["id"].get<std::string>();
        }
      }
      return std::nullopt;
    });
    if (!id || action.answer == FakeProxyAction::Answer::none) return std::nullopt;
    std::string type = action.type;
    // The suffix is eight characters long: "spellcheck_request" becomes "spellcheck_result". A
    // type without it is echoed unchanged.
    if (type.ends_with("_request")) type = type.substr(0, type.size() - 8) + "_result";
    base::Json frame = base::Json::object();
    frame["type"] = type;
    frame["id"] = *id;
    switch (action.answer) {
      case FakeProxyAction::Answer::result: frame["result"] = action.result; break;
      case FakeProxyAction::Answer::busy: frame["error"] = "busy"; break;
      case FakeProxyAction::Answer::error: frame["error"] = "upstream_error"; break;
      case FakeProxyAction::Answer::malformed: frame["result"] = "not an object"; break;
      case FakeProxyAction::Answer::none: break;
    }
    return frame.dump();
  }

  // All data frames go out through this one loop, since a Beast stream allows only one write in
  // progress at a time.
  template <class Stream>
  awaitable<void> write_loop(Stream& ws, std::shared_ptr<Live> live) {
    bool writing = true;
    while (!live->ended) {
      // A stalled writer waits here even with actions queued, and goes on only to notice that the
      // connection has ended.
      if (live->outbox.empty() || !writing) {
        beast::error_code ignored;
        live->writer_wake.expires_at(Clock::time_point::max());
        co_await live->writer_wake.async_wait(asio::redirect_error(use_awaitable, ignored));
        continue;
      }
      FakeProxyAction action = std::move(live->outbox.front());
      live->outbox.pop_front();
      beast::error_code ec;
      std::optional<std::string> text;
      switch (action.kind) {
        case FakeProxyAction::Kind::text: text = action.text; break;
        case FakeProxyAction::Kind::answer: text = answer_text(action, live->index); break;
        case FakeProxyAction::Kind::binary:
          ws.binary(true);
          co_await ws.async_write(asio::buffer(action.bytes), asio::redirect_error(use_awaitable, ec));
          break;
        case FakeProxyAction::Kind::close:
          // After a completed close the loop carries on until the reader's failed read marks the
          // connection as ended.
          co_await ws.async_close(websocket::close_reason(action.close_code), asio::redirect_error(use_awaitable, ec));
          break;
        case FakeProxyAction::Kind::drop:
          // The TCP connection goes without a close frame, so the client sees an abrupt loss.
          beast::get_lowest_layer(ws).close();
          break;
        case FakeProxyAction::Kind::stop_reading:
          live->reading = false;
          live->reader_wake.cancel();
          break;
        case FakeProxyAction::Kind::stall: {
          // The pending read goes too, so not even a ping is answered; the
          // TCP connection stays open.
          live->reading = false;
          writing = false;
          beast::error_code ignored;
          beast::get_lowest_layer(ws).socket().cancel(ignored);
          break;
        }
      }
      if (text) {
        ws.text(true);
        // Taken before the write, so a delay measured from it includes the sending. It is stored
        // only after the write, so a client may have the frame slightly before last_send_time
        // shows it.
        const Clock::time_point started = Clock::now();
        co_await ws.async_write(asio::buffer(*text), asio::redirect_error(use_awaitable, ec));
        locked([&] { return send_times[live->index] = started; });
        notify();
      }
      if (ec) break;
    }
    // A failed write ends the connection for the reader too.
    live->ended = true;
    live->wake_all();
    beast::error_code ignored;
    // Closing the socket makes a read still pending fail, which lets the reader finish and serve
    // release the stream.
    beast::get_lowest_layer(ws).socket().close(ignored);
  }
};

FakeSttProxy::FakeSttProxy(FakeSttProxyOptions options) : impl_(std::make_shared<Impl>(std::move(options))) {
  // The accept loop is queued before the thread starts, because run returns at once when it has no
  // work.
  asio::co_spawn(impl_->io, impl_->accept_loop(), asio::detached);
  impl_->thread = std::thread([impl = impl_] { impl->io.run(); });
}

// Stopping the loop abandons whatever still waits, hung and stalled connections among them, and
// the join makes sure that no handler runs any more.
FakeSttProxy::~FakeSttProxy() {
  impl_->io.stop();
  if (impl_->thread.joinable()) impl_->thread.join();
}

int FakeSttProxy::port() const { return impl_->port; }
bool FakeSttProxy::tls() const { return !impl_->options.cert_pem.empty(); }

std::string FakeSttProxy::url(std::string_view path) const {
  return std::string(tls() ? "wss" : "ws") + "://127.0.0.1:" + std::to_string(impl_->port) + std::string(path);
}

// Replaces the verdicts not yet used instead of adding to them.
void FakeSttProxy::set_handshakes(std::vector<FakeProxyHandshake> verdicts) {
  impl_->locked([&] {
    impl_->handshakes.assign(verdicts.begin(), verdicts.end());
    return 0;
  });
}

// After refuse_next(2, 503) the next two requests get a 503 and the third the default verdict;
// verdicts queued earlier are lost.
void FakeSttProxy::refuse_next(std::size_t attempts, unsigned status) {
  set_handshakes(std::vector<FakeProxyHandshake>(attempts, {FakeProxyHandshake::Kind::refuse, status}));
}

// The route must be "assembly" or "mistral", the names serve looks up. A connection picks its
// script when accepted, so scripts added later do not reach it.
void FakeSttProxy::add_script(std::string route, FakeProxyScript script) {
  impl_->locked([&] {
    impl_->scripts[std::move(route)].push_back(std::move(script));
    return 0;
  });
}

std::size_t FakeSttProxy::tcp_accepts() const { return impl_->locked([&] { return impl_->tcp_accepts; }); }
std::size_t FakeSttProxy::accepts() const { return impl_->locked([&] { return impl_->accepts; }); }
std::size_t FakeSttProxy::tls_failures() const { return impl_->locked([&] { return impl_->tls_failures; }); }

std::vector<FakeProxyConnection> FakeSttProxy::connections() const {
  return impl_->locked([&] { return impl_->records; });
}

std::optional<FakeProxyConnection> FakeSttProxy::connection(std::size_t index) const {
  return impl_->locked([&]() -> std::optional<FakeProxyConnection> {
    if (index >= impl_->records.size()) return std::nullopt;
    return impl_->records[index];
  });
}

// An unknown index gives 0, just like a connection that has sent no audio yet.
std::int64_t FakeSttProxy::audio_bytes(std::size_t index) const {
  return impl_->locked([&]() -> std::int64_t {
    return index < impl_->records.size() ? impl_->records[index].audio_bytes : 0;
  });
}

void FakeSttProxy::send_text(std::size_t index, std::string text) { act(index, send_raw_text(std::move(text))); }

// Posted to the loop because the outbox has no lock. The action joins the same queue as the
// script's, and is dropped silently if the index is unknown or the connection has finished.
void FakeSttProxy::act(std::size_t index, FakeProxyAction action) {
  asio::post(impl_->io, [impl = impl_, index, action = std::move(action)]() mutable {
    std::shared_ptr<Impl::Live> live;
    {
      std::lock_guard lock(impl->mutex);
      if (index < impl->lives.size()) live = impl->lives[index].lock();
    }
    if (!live) return;
    live->outbox.push_back(std::move(action));
    live->writer_wake.cancel();
  });
}

std::optional<Clock::time_point> FakeSttProxy::last_send_time(std::size_t index) const {
  return impl_->locked([&]() -> std::optional<Clock::time_point> {
    if (index >= impl_->send_times.size()) return std::nullopt;
    return impl_->send_times[index];
  });
}

bool FakeSttProxy::wait_until(const std::function<bool(const FakeSttProxy&)>& done,
                              std::chrono::milliseconds timeout) const {
  const auto deadline = Clock::now() + timeout;
  for (;;) {
    // The version is read before the check, so a change that lands during the check ends the wait
    // below at once instead of being missed.
    std::uint64_t seen = impl_->locked([&] { return impl_->version; });
    if (done(*this)) return true;
    std::unique_lock lock(impl_->mutex);
    if (!impl_->changed.wait_until(lock, deadline, [&] { return impl_->version != seen; })) {
      // The accessors that done calls take this same mutex, so it must be free before the last
      // check.
      lock.unlock();
      return done(*this);
    }
  }
}

// Held by shared pointer in the clock and in the functions it hands out, so these stay valid after
// the clock is gone. Nothing here is locked.
struct FakeStopClock::State {
  double now = 100.0;
  std::vector<double> waits;
  std::optional<double> held;
  std::function<bool()> release;
};

FakeStopClock::FakeStopClock() : state_(std::make_shared<State>()) {}
double FakeStopClock::now() const { return state_->now; }
void FakeStopClock::set_now(double seconds) { state_->now = seconds; }
std::vector<double> FakeStopClock::waits() const { return state_->waits; }

// Only sleeps of exactly this length are held, compared as doubles without tolerance. A second
// call replaces the first.
void FakeStopClock::hold_waits_of(double seconds, std::function<bool()> release) {
  state_->held = seconds;
  state_->release = std::move(release);
}

std::function<double()> FakeStopClock::monotonic() {
  return [state = state_] { return state->now; };
}

// A sleep takes no real time unless held: one of 0.5 s started at 100.0 moves the clock to 100.5.
// The coroutine reaches the state through the closure, so the returned function must outlive the
// sleeps it starts.
std::function<asio::awaitable<void>(double, base::CancelToken)> FakeStopClock::sleeper() {
  return [state = state_](double seconds, base::CancelToken token) -> asio::awaitable<void> {
    // Recorded before the token is checked, so a cancelled sleep shows up in waits although it
    // never moves the time.
    state->waits.push_back(seconds);
    token.throw_if_cancelled();
    if (state->held && *state->held == seconds && state->release) {
      asio::steady_timer timer(co_await asio::this_coro::executor);
      // A hold is polled every millisecond of real time and given up after ten seconds, when the
      // sleep ends as if released.
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
      while (!state->release() && std::chrono::steady_clock::now() < deadline) {
        timer.expires_after(std::chrono::milliseconds(1));
        co_await timer.async_wait(asio::use_awaitable);
        token.throw_if_cancelled();
      }
    }
    state->now += seconds;
  };
}

}  // namespace corvane::test
