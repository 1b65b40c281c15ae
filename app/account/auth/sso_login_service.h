#pragma once
// Single sign-on through the browser: the organisation's sign-on page opens
// in the default browser with `RelayState` naming a loopback listener, and
// the browser comes back to "/callback" (or "/login") with the user's
// token. Storing the token is the caller's business.
//
// The listener is a QTcpServer on 127.0.0.1, port 0, with the small
// HTTP/1.1 request reader below: Qt NetworkAuth's reply handler answers one
// fixed page on one path and leaves every other request unanswered, which
// gives neither the error page, nor the 404, nor the second callback path.
//
// Each call has its own listener, port and wait, and cannot be cancelled:
// it ends with the browser's callback or the five-minute time-out, and its
// outcome is delivered also when its caller has moved on (whoever applies
// it decides whether it still counts). Two calls at once do not interfere.
// Only the service's end closes the listeners still waiting.
#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <QObject>
#include <QString>
#include <qcoro/qcorotask.h>

#include "app/core/failures/failures.h"
#include "base/secret.h"

namespace app {

class LoggingService;
class Scheduler;
class UrlLauncherService;
class WorldEnd;

inline constexpr std::chrono::seconds kSsoCallbackWait{300};
// The longest request head the listener reads; a longer one is refused.
inline constexpr std::size_t kSsoRequestHeadLimit = 32 * 1024;
inline constexpr std::string_view kSsoServiceClosedMessage = "SSO platform error: SSO login service closed";

// The request line of one request to the listener; the query is kept apart
// from the path since it carries the token and is never logged.
struct CallbackRequestHead {
  std::string method;
  std::string path;
  std::string query;  // without the '?'
};

enum class CallbackHeadStatus {
  incomplete,  // the blank line that ends the head has not arrived yet
  complete,
  malformed,   // not an HTTP/1.x request line
  tooLarge,    // no end within kSsoRequestHeadLimit bytes; method and path as far as read
};

struct CallbackHeadParse {
  CallbackHeadStatus status = CallbackHeadStatus::incomplete;
  CallbackRequestHead head;
};

// Reads the head of the bytes a connection sent so far.
CallbackHeadParse parseCallbackRequestHead(std::string_view bytes);

// The reply to one request and what it decides: a token, a failure, or
// nothing (the wait goes on).
struct CallbackAnswer {
  int status = 404;
  std::string contentType;
  std::string body;
  std::optional<base::Secret> token;
  FailurePtr failure;
  // Why a callback was refused, for the log (never the query itself).
  std::string refusal;
};

// "/callback" and "/login", whatever the method, take a `token` of
// [A-Za-z0-9._~+/=-] (after percent-decoding; the token goes into request
// headers, so a line break or a quote is never taken): the success page and
// the token. Any other request to them (no token, an empty one, other
// characters, a longer head than the reader takes) gets the error page and
// SsoTokenNotFoundFailure; every other path 404 "Not found", and what is no
// HTTP request 400 "Bad request"; neither decides anything.
CallbackAnswer answerCallbackRequest(const CallbackHeadParse& parse);

class SSOLoginService {
 public:
  // `end` may be null (tests); at the world's end a waiting login unwinds
  // with WorldEnded after closing its listener.
  SSOLoginService(UrlLauncherService& launcher, LoggingService& log, Scheduler& scheduler, WorldEnd* end = nullptr,
                  std::chrono::milliseconds callbackWait = kSsoCallbackWait);
  ~SSOLoginService();
  SSOLoginService(const SSOLoginService&) = delete;
  SSOLoginService& operator=(const SSOLoginService&) = delete;

  // Opens `url` (an https sign-on page) in the browser and waits for the
  // callback: the token, or a failure (SsoInvalidUrlFailure,
  // SsoTokenNotFoundFailure, SsoPlatformFailure). Never throws except
  // WorldEnded. Calls still waiting go on.
  QCoro::Task<Outcome<base::Secret>> login(QString url);
  // Whether a call is waiting for its callback.
  bool waiting() const;

  struct Attempt;

 private:
  UrlLauncherService& launcher_;
  LoggingService& log_;
  Scheduler& scheduler_;
  WorldEnd* end_;
  std::chrono::milliseconds callbackWait_;
  // The calls' attempts, for the service's end.
  std::vector<std::weak_ptr<Attempt>> attempts_;
  // Connections whose reply is still being written; they close themselves
  // once it is out, and go with the service at the latest.
  QObject replying_;
};

}  // namespace app
