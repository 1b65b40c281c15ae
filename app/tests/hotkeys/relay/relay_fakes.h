#pragma once
// A relay dialer whose dials the test answers, and the sockets it hands
// out: what the client wrote, how it closed them, and the relay's frames
// and end played into their subscription.
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/hotkeys/relay/relay_socket.h"

namespace app::test {

class FakeRelaySocket final : public RelaySocket {
 public:
  void listen(Handlers handlers) override { handlers_ = std::move(handlers); }
  void cancelListening() override { handlers_ = {}; }
  std::optional<std::string> sendText(const QString& text) override {
    sent.push_back(text.toStdString());
    return sendError;
  }
  void close(int code, const QString& reason) override { closedWith = std::pair(code, reason.toStdString()); }

  void text(const std::string& frame) {
    if (handlers_.text) handlers_.text(QString::fromStdString(frame));
  }
  void binary(const QByteArray& bytes) {
    if (handlers_.binary) handlers_.binary(bytes);
  }
  void end(int code, const std::string& reason) {
    if (handlers_.closed) handlers_.closed(code, QString::fromStdString(reason));
  }
  bool listened() const { return static_cast<bool>(handlers_.text); }

  std::vector<std::string> sent;
  std::optional<std::string> sendError;
  std::optional<std::pair<int, std::string>> closedWith;

 private:
  Handlers handlers_;
};

class FakeRelayDialer final : public RelayDialer {
 public:
  struct Dial {
    QUrl url;
    QByteArray authorization;
    std::function<void(Result)> done;
  };
  void dial(const QUrl& url, const QByteArray& authorization, std::function<void(Result)> done) override {
    dials.push_back({url, authorization, std::move(done)});
  }
  std::shared_ptr<FakeRelaySocket> answer(std::size_t index) {
    auto socket = std::make_shared<FakeRelaySocket>();
    dials.at(index).done({socket, {}});
    return socket;
  }
  void refuse(std::size_t index, std::string error) { dials.at(index).done({nullptr, std::move(error)}); }

  std::vector<Dial> dials;
};

}  // namespace app::test
