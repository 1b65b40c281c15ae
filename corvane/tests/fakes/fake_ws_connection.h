#pragma once
// A WsConnection without a socket: it records the frames and close requests
// it is given and completes each send when the test says so.
#include <cstdint>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "corvane/link/ws_connection.h"

namespace corvane::test {

class FakeWsConnection : public WsConnection {
 public:
  explicit FakeWsConnection(std::uint64_t id = 1) : id_(id) {}

  std::uint64_t id() const override { return id_; }

  void send_text(std::shared_ptr<const std::string> text, SendDone done) override {
    frames.push_back(*text);
    pending.push_back(std::move(done));
  }

  void close(std::uint16_t code, std::string_view reason) override {
    if (throw_on_close) throw std::runtime_error("socket already torn down");
    closes.emplace_back(code, std::string(reason));
  }

  // Completes every send still waiting, oldest first, with `result`.
  void complete_all(const SendResult& result = {}) {
    auto waiting = std::move(pending);
    pending.clear();
    for (auto& done : waiting) {
      if (done) done(result);
    }
  }

  std::vector<std::string> frames;
  std::vector<SendDone> pending;
  std::vector<std::pair<std::uint16_t, std::string>> closes;
  bool throw_on_close = false;

 private:
  std::uint64_t id_;
};

}  // namespace corvane::test
