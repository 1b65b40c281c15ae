#pragma once
// The program's relay dialer over QWebSocket: a protocol ping every 20 s that closes the socket with 1001 when its pong does not
// come within 20 s, and a closing handshake bounded by 2 s.
#include "app/hotkeys/relay/relay_socket.h"

namespace app {

class LoggingService;

class QtRelayDialer final : public RelayDialer {
 public:
  explicit QtRelayDialer(LoggingService& logging) : logging_(logging) {}
  void dial(const QUrl& url, const QByteArray& authorization, std::function<void(Result)> done) override;

 private:
  LoggingService& logging_;
};

}  // namespace app
