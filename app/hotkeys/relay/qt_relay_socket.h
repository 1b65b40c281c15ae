#pragma once
// The program's relay dialer over QWebSocket: incoming messages and frames
// of at most 1 MiB (a larger one closes the socket with 1009), a protocol
// ping every 20 s that closes the socket with 1001 when its pong does not
// come within 20 s, and a closing handshake bounded by 2 s.
#include "app/hotkeys/relay/relay_socket.h"

namespace app {

class LoggingService;

class QtRelayDialer final : public RelayDialer {
 public:
  static constexpr qint64 kMaxIncomingBytes = 1024 * 1024;

  explicit QtRelayDialer(LoggingService& logging) : logging_(logging) {}
  void dial(const QUrl& url, const QByteArray& authorization, std::function<void(Result)> done) override;

 private:
  LoggingService& logging_;
};

}  // namespace app
