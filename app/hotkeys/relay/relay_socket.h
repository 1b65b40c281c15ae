#pragma once
// The relay connection as the phone relay client sees it: one dial that
// ends in a socket or an error, and a socket that delivers text and binary
// frames and its end to the one subscription it holds. The program's form
// is over QWebSocket (qt_relay_socket.h); tests script their own.
#include <QByteArray>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace app {

class RelaySocket {
 public:
  struct Handlers {
    std::function<void(const QString&)> text;
    std::function<void(const QByteArray&)> binary;
    // The relay or the network ended the connection (code, reason).
    std::function<void(int, const QString&)> closed;
    // The socket failed; it ends as a close afterwards.
    std::function<void(const QString&)> error;
  };

  virtual ~RelaySocket() = default;
  // Replaces the subscription; frames and the end go to `handlers`.
  virtual void listen(Handlers handlers) = 0;
  // Nothing reaches the subscription any more, the end included.
  virtual void cancelListening() = 0;
  // One text frame; the error text when it could not be written.
  virtual std::optional<std::string> sendText(const QString& text) = 0;
  // The closing handshake with code and reason, bounded by the socket.
  virtual void close(int code, const QString& reason) = 0;
};

class RelayDialer {
 public:
  struct Result {
    std::shared_ptr<RelaySocket> socket;
    // Why no socket came (refused upgrade, network error).
    std::string error;
  };
  virtual ~RelayDialer() = default;
  // Opens the WebSocket with the Authorization header; `done` runs once,
  // however late.
  virtual void dial(const QUrl& url, const QByteArray& authorization, std::function<void(Result)> done) = 0;
};

}  // namespace app
