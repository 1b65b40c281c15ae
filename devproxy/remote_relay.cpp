/*
 * Pairs one desktop and one phone WebSocket and forwards frames between them, with scripted faults
 * for tests. admit() judges the handshake, then serve() runs the accepted socket: it takes the
 * role's slot in State, reads until the socket ends and hands frames to the other side's Peer,
 * whose queue drain() writes out. The faults and the counters behind accepted(), ended() and
 * wait_until() are guarded by mutex_. State and Peer have no lock, so the sockets' coroutines must
 * not run in parallel.
 */
#include "devproxy/remote_relay.h"

#include <deque>
#include <stdexcept>
#include <utility>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>

#include "base/json.h"

namespace corvane::tools {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using asio::awaitable;
using asio::use_awaitable;

namespace {

// Returns the decoded value of the first pair with this key and a "=", or an empty string when
// there is none. From "/r?role=phone&device_name=My+Phone%21" the key device_name gives "My
// Phone!". The key itself is compared without decoding.
std::string query_value(std::string_view target, std::string_view key) {
  const std::size_t question = target.find('?');
  if (question == std::string_view::npos) return {};
  std::string_view query = target.substr(question + 1);
  while (!query.empty()) {
    const std::size_t amp = query.find('&');
    const std::string_view pair = query.substr(0, amp);
    const std::size_t eq = pair.find('=');
    if (pair.substr(0, eq) == key && eq != std::string_view::npos) {
      std::string out;
      const std::string_view raw = pair.substr(eq + 1);
      for (std::size_t i = 0; i < raw.size(); ++i) {
        // A "%" with fewer than two characters after it is kept as it stands.
        if (raw[i] == '%' && i + 2 < raw.size()) {
          out.push_back(static_cast<char>(std::stoi(std::string(raw.substr(i + 1, 2)), nullptr, 16)));
          i += 2;
        } else {
          out.push_back(raw[i] == '+' ? ' ' : raw[i]);
        }
      }
      return out;
    }
    if (amp == std::string_view::npos) break;
    query.remove_prefix(amp + 1);
  }
  return {};
}

}  // namespace

// One side's socket with its queue of frames: every write goes through the
// queue, so the peer's forwarding and the side's own answers never write
// at once.
struct RemoteRelay::Peer {
  // Not owned. Detached coroutines can keep the Peer alive after serve() has returned and the
  // socket is gone, so `done` has to be tested before this is used.
  Socket* ws = nullptr;
  std::string role;
  // Each entry is the binary flag and the frame's bytes.
  std::deque<std::pair<bool, std::string>> queue;
  // Code and reason of a close still to be sent. Once set, new frames are refused, while those
  // already queued still go out first.
  std::optional<std::pair<std::uint16_t, std::string>> close_with;
  bool writing = false;
  // No further write may start: a write failed, the close is being sent, or serve() has stopped
  // reading.
  bool done = false;
};

// The current peer of each role, null when absent. `sessions` only numbers the session ids.
struct RemoteRelay::State {
  std::shared_ptr<Peer> desktop;
  std::shared_ptr<Peer> phone;
  std::size_t sessions = 0;
};

namespace {

// Holds the Peer by value so that it outlives the writes. The queue is tested again after each
// write because send() may add frames while one is pending.
awaitable<void> drain(std::shared_ptr<RemoteRelay::Peer> peer) {
  peer->writing = true;
  beast::error_code ec;
  while (!peer->queue.empty() && !peer->done) {
    const bool binary = peer->queue.front().first;
    // Moved into the coroutine's frame, since the write refers to these bytes until it completes
    // and the queue entry is popped before that.
    const std::string bytes = std::move(peer->queue.front().second);
    peer->queue.pop_front();
    peer->ws->binary(binary);
    co_await peer->ws->async_write(asio::buffer(bytes), asio::redirect_error(use_awaitable, ec));
    if (ec) peer->done = true;
  }
  if (peer->close_with && !peer->done) {
    peer->done = true;
    websocket::close_reason reason;
    reason.code = peer->close_with->first;
    reason.reason = peer->close_with->second;
    co_await peer->ws->async_close(reason, asio::redirect_error(use_awaitable, ec));
  }
  peer->writing = false;
}

void send(const std::shared_ptr<RemoteRelay::Peer>& peer, bool binary, std::string bytes) {
  // A null peer is the normal case of an absent other side: the frame is dropped, not kept for a
  // later connection.
  if (!peer || peer->done || peer->close_with) return;
  peer->queue.emplace_back(binary, std::move(bytes));
  if (!peer->writing) asio::co_spawn(peer->ws->get_executor(), drain(peer), asio::detached);
}

void send_json(const std::shared_ptr<RemoteRelay::Peer>& peer, const base::Json& message) {
  send(peer, false, message.dump());
}

void close(const std::shared_ptr<RemoteRelay::Peer>& peer, std::uint16_t code, std::string reason) {
  if (!peer || peer->done || peer->close_with) return;
  peer->close_with.emplace(code, std::move(reason));
  // A writer already at work finds close_with after its last frame, so it needs no second start.
  if (!peer->writing) asio::co_spawn(peer->ws->get_executor(), drain(peer), asio::detached);
}

awaitable<void> after(std::chrono::milliseconds delay) {
  asio::steady_timer timer(co_await asio::this_coro::executor, delay);
  beast::error_code ignored;
  co_await timer.async_wait(asio::redirect_error(use_awaitable, ignored));
}

}  // namespace

// Reads comma-separated items: "ready-delay=200,error=busy" delays relay_ready by 200 ms and then
// sends an error frame. An empty plan means no faults, and a repeated key keeps its last value.
// Flags such as "no-pong" refuse a value, and an error text cannot contain a comma.
RemoteRelayFaults parse_relay_faults(std::string_view plan) {
  RemoteRelayFaults faults;
  const auto number = [](std::string_view item, std::string_view value) {
    std::size_t used = 0;
    long long parsed = -1;
    try {
      parsed = std::stoll(std::string(value), &used);
    } catch (const std::exception&) {
      used = 0;
    }
    // `used` must cover the whole value, so "12x" fails with 2 of 3 characters read. For an empty
    // value both sides are 0, and the initial -1 is what rejects it.
    if (used != value.size() || parsed < 0) throw std::invalid_argument("bad relay fault: " + std::string(item));
    return parsed;
  };
  while (!plan.empty()) {
    const std::size_t comma = plan.find(',');
    const std::string_view item = plan.substr(0, comma);
    const std::size_t eq = item.find('=');
    const std::string_view key = item.substr(0, eq);
    const std::string_view value = eq == std::string_view::npos ? std::string_view() : item.substr(eq + 1);
    if (key == "refuse") {
      faults.refuse_status = static_cast<int>(number(item, value));
    } else if (key == "no-ready" && value.empty()) {
      faults.withhold_relay_ready = true;
    } else if (key == "ready-delay") {
      faults.relay_ready_delay = std::chrono::milliseconds(number(item, value));
    } else if (key == "close-after") {
      faults.close_after = std::chrono::milliseconds(number(item, value));
    } else if (key == "no-pong" && value.empty()) {
      faults.unanswered_pings = true;
    } else if (key == "error" && eq != std::string_view::npos) {
      faults.error_frame = std::string(value);
    } else if (key == "malformed" && value.empty()) {
      faults.malformed_json = true;
    } else if (key == "oversized") {
      faults.oversized_frame = static_cast<std::size_t>(number(item, value));
    } else {
      throw std::invalid_argument("bad relay fault: " + std::string(item));
    }
    if (comma == std::string_view::npos) break;
    plan.remove_prefix(comma + 1);
  }
  return faults;
}

RemoteRelay::RemoteRelay(std::string token) : token_(std::move(token)), state_(std::make_unique<State>()) {}
// Defined here because the unique_ptr needs the complete State to destroy it.
RemoteRelay::~RemoteRelay() = default;

void RemoteRelay::set_faults(RemoteRelayFaults faults) {
  std::lock_guard lock(mutex_);
  // serve() copies the faults when a connection opens, so a change reaches later connections, not
  // those already running.
  faults_ = std::move(faults);
}

RemoteRelayFaults RemoteRelay::faults() const {
  std::lock_guard lock(mutex_);
  return faults_;
}

// Returns the HTTP status to refuse with, or 0 to go ahead. The token is judged before the role,
// and a scripted refusal hits desktops only, so a phone can still connect under it.
int RemoteRelay::admit(std::string_view target, std::string_view authorization) const {
  if (authorization != "Bearer " + token_) return 401;
  const std::string role = query_value(target, "role");
  if (role != "desktop" && role != "phone") return 400;
  const RemoteRelayFaults now = faults();
  if (now.refuse_status && role == "desktop") return *now.refuse_status;
  return 0;
}

void RemoteRelay::note(std::string_view role, bool accepted) {
  {
    std::lock_guard lock(mutex_);
    // Opened and ended are separate counters that only grow; connections still open are the
    // difference between them.
    if (role == "desktop") ++(accepted ? desktops_ : desktops_ended_);
    if (role == "phone") ++(accepted ? phones_ : phones_ended_);
  }
  changed_.notify_all();
}

std::size_t RemoteRelay::accepted(std::string_view role) const {
  std::lock_guard lock(mutex_);
  return role == "desktop" ? desktops_ : phones_;
}

std::size_t RemoteRelay::ended(std::string_view role) const {
  std::lock_guard lock(mutex_);
  return role == "desktop" ? desktops_ended_ : phones_ended_;
}

bool RemoteRelay::wait_until(const std::function<bool(const RemoteRelay&)>& pred,
                             std::chrono::milliseconds timeout) const {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  std::unique_lock lock(mutex_);
  for (;;) {
    // The predicate runs unlocked because accepted(), ended() and faults() take the same mutex.
    lock.unlock();
    const bool done = pred(*this);
    lock.lock();
    if (done) return true;
    if (changed_.wait_until(lock, deadline) == std::cv_status::timeout) {
      lock.unlock();
      // One last look at the deadline decides, so a change that arrives together with the timeout
      // still counts.
      return pred(*this);
    }
  }
}

// Expects a target that admit() has passed, and a socket that stays alive until this coroutine
// ends.
awaitable<void> RemoteRelay::serve(Socket& ws, std::string_view target, Log log) {
  auto peer = std::make_shared<Peer>();
  peer->ws = &ws;
  peer->role = query_value(target, "role");
  const std::string device = query_value(target, "device_name");
  const bool desktop = peer->role == "desktop";
  const RemoteRelayFaults faults = this->faults();
  const auto say = [&](const std::string& line) {
    if (log) log("[relay] " + line);
  };
  State& state = *state_;
  // A reference into State, so `slot == peer` further down asks whether this socket is still its
  // role's current one.
  std::shared_ptr<Peer>& slot = desktop ? state.desktop : state.phone;
  if (slot) {
    say("a newer " + peer->role + " replaces the older one");
    // The older socket's serve() goes on until its read fails, but it no longer owns the slot, so
    // its frames are not forwarded.
    close(slot, 1000, "Replaced");
  }
  slot = peer;
  note(peer->role, true);
  say(peer->role + " \"" + device + "\" opened");

  if (desktop) {
    const std::string session = "relay-session-" + std::to_string(++state.sessions);
    // Taken before any delay. A phone that opens during the delay announces itself from its own
    // serve(), so the coroutine below must not announce it again.
    const bool phone_there = state.phone != nullptr;
    // Withholding relay_ready also leaves out the scripted frames and the peer_connected that
    // would follow it.
    if (!faults.withhold_relay_ready) {
      // Runs beside the read loop, so pings are answered during the delay. The captures are copies
      // because this coroutine may outlast serve()'s locals.
      asio::co_spawn(ws.get_executor(), [peer, session, faults, phone_there]() -> awaitable<void> {
        if (faults.relay_ready_delay.count() > 0) co_await after(faults.relay_ready_delay);
        send_json(peer, {{"type", "relay_ready"}, {"session_id", session}});
        if (faults.error_frame) send_json(peer, {{"type", "error"}, {"message", *faults.error_frame}});
        // The closing brace is left out on purpose, hence send() with raw text rather than
        // send_json().
        if (faults.malformed_json) send(peer, false, "{\"type\": \"peer_connected\"");
        if (faults.oversized_frame) {
          // The number counts the padding alone; the JSON around it adds 28 bytes, so 1000 makes a
          // frame of 1028.
          send(peer, false, "{\"type\":\"padding\",\"text\":\"" + std::string(*faults.oversized_frame, 'x') + "\"}");
        }
        if (phone_there) send_json(peer, {{"type", "peer_connected"}});
      }, asio::detached);
    }
    if (faults.close_after) {
      // The time runs from the opening of the socket, not from relay_ready.
      asio::co_spawn(ws.get_executor(), [peer, delay = *faults.close_after]() -> awaitable<void> {
        co_await after(delay);
        close(peer, 1011, "Scripted close");
      }, asio::detached);
    }
  } else {
    send_json(state.desktop, {{"type", "peer_connected"}});
  }

  beast::flat_buffer buffer;
  beast::error_code ec;
  for (;;) {
    buffer.clear();
    co_await ws.async_read(buffer, asio::redirect_error(use_awaitable, ec));
    if (ec) break;
    std::string bytes = beast::buffers_to_string(buffer.data());
    // Looked up anew for each frame, so a replaced or departed other side is noticed at once.
    const std::shared_ptr<Peer>& other = desktop ? state.phone : state.desktop;
    if (ws.got_binary()) {
      if (slot == peer) send(other, true, std::move(bytes));
      continue;
    }
    base::JsonParseError parse_error;
    const base::Json message = base::parse_outside_json(bytes, parse_error);
    // The relay answers pings itself and does not forward them. Other text goes on as the bytes
    // received, not as re-serialised JSON.
    if (message.is_object() && message.contains("type") && message["type"] == "relay_ping") {
      if (!faults.unanswered_pings) send_json(peer, {{"type", "relay_pong"}});
      continue;
    }
    if (slot == peer) send(other, false, std::move(bytes));
  }
  // Stops the writer after its current frame; what is still queued is discarded.
  peer->done = true;
  // The close the other end sent (code 0 when it sent none).
  say(peer->role + " \"" + device + "\" closed (" + std::to_string(ws.reason().code) + " " +
      std::string(ws.reason().reason.c_str()) + ")");
  // A replaced socket must not clear its successor's slot. When phone B replaces phone A, the
  // desktop therefore sees a second peer_connected and no peer_disconnected. A leaving desktop is
  // not announced to the phone.
  if (slot == peer) {
    slot.reset();
    if (!desktop) send_json(state.desktop, {{"type", "peer_disconnected"}});
  }
  // The queue's writer lets go of the socket before the socket goes.
  while (peer->writing) co_await after(std::chrono::milliseconds(2));
  // Counted last, so a test that sees ended() rise knows the slot is released and the writer has
  // stopped.
  note(peer->role, false);
}

}  // namespace corvane::tools
