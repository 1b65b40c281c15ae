/*
 * Lets a test run link code without real time or a network. The factory makes a state for each
 * socket and shares it with that socket, which notes there what the link does and stores the
 * link's callbacks. The free functions play the peer by calling those callbacks, so nothing
 * arrives by itself. Time moves through advance().
 */
#pragma once
// A clock the test advances and link sockets the test drives.
#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QByteArray>

#include "app/engine_link/engine_clock.h"
#include "app/engine_link/link_socket.h"
#include "app/tests/core/fakes/fake_scheduler.h"

namespace app::test {

// The fake scheduler's clock, also as the monotonic and wall clocks.
class FakeEngineClock final : public EngineClock {
 public:
  std::chrono::steady_clock::time_point monotonicNow() const override {
    return std::chrono::steady_clock::time_point(timers_.now());
  }
  std::chrono::system_clock::time_point wallNow() const override {
    return std::chrono::system_clock::time_point(timers_.now());
  }
  void advance(std::chrono::milliseconds by) { timers_.advance(by); }

 protected:
  void schedule(std::chrono::milliseconds delay, Action action) override { timers_.after(delay, std::move(action)); }

 private:
  FakeScheduler timers_;
};

struct FakeSocketState {
  LinkSocketEvents events;
  std::optional<int> port;
  bool hadToken = false;
  bool aborted = false;
  bool closeRequested = false;
  std::vector<std::string> sent;
  // Set: every text frame is refused with this error.
  std::optional<std::string> textError;
  std::vector<QByteArray> binary;
  // The payloads of the pings sent, in order.
  std::vector<std::string> pings;
};

class FakeLinkSocket final : public LinkSocket {
 public:
  explicit FakeLinkSocket(std::shared_ptr<FakeSocketState> state) : state_(std::move(state)) {}
  // The factory keeps the state alive after the socket is gone. Clearing the callbacks keeps a
  // later openSocket() or receive() from calling into an owner that may no longer exist.
  ~FakeLinkSocket() override { state_->events = {}; }
  void setEvents(LinkSocketEvents events) override { state_->events = std::move(events); }
  void open(int port, const std::optional<base::Secret>& token) override {
    state_->port = port;
    // Keeps only whether a non-empty token was given, not its value.
    state_->hadToken = token && !token->empty();
  }
  std::optional<std::string> sendText(const std::string& utf8) override {
    // A refused frame is not added to sent.
    if (state_->textError) return state_->textError;
    state_->sent.push_back(utf8);
    return std::nullopt;
  }
  std::optional<std::string> sendBinary(const QByteArray& bytes) override {
    state_->binary.push_back(bytes);
    return std::nullopt;
  }
  std::optional<std::string> ping(const std::string& payload) override {
    state_->pings.push_back(payload);
    return std::nullopt;
  }
  // Only the request is noted; the closed event comes when the test calls closeSocket().
  void close() override { state_->closeRequested = true; }
  void abort() override {
    state_->aborted = true;
    // After an abort the helpers find empty callbacks, so no event is delivered, not even closed.
    state_->events = {};
  }

 private:
  std::shared_ptr<FakeSocketState> state_;
};

class FakeSocketFactory final : public LinkSocketFactory {
 public:
  std::unique_ptr<LinkSocket> create() override {
    sockets.push_back(std::make_shared<FakeSocketState>());
    return std::make_unique<FakeLinkSocket>(sockets.back());
  }
  // Needs at least one create(). The reference stays good when more sockets are made, as each
  // state has its own allocation.
  FakeSocketState& last() { return *sockets.back(); }
  std::vector<std::shared_ptr<FakeSocketState>> sockets;
};

inline void openSocket(FakeSocketState& s) {
  if (s.events.opened) s.events.opened();
}
inline void failSocket(FakeSocketState& s, const std::string& error, std::optional<int> status = std::nullopt) {
  if (s.events.error) s.events.error(error, status);
}
inline void closeSocket(FakeSocketState& s, int code, const std::string& reason) {
  if (s.events.closed) s.events.closed(code, reason);
}
// The peer answers the last ping.
inline void answerPing(FakeSocketState& s) {
  // Echoes the latest payload, leaving earlier pings unanswered, and does nothing if no ping was
  // sent.
  if (s.events.pong && !s.pings.empty()) s.events.pong(s.pings.back());
}
inline void receive(FakeSocketState& s, const std::string& text) {
  if (s.events.text) s.events.text(text);
}

}  // namespace app::test
