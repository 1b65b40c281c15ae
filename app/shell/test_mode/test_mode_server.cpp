/*
 * Takes HTTP requests from Qt, checks their token, runs the matching route as a task and writes
 * the reply when the route is done. `handleRequest` copies the request and spawns the task;
 * `handle` does the token check, route lookup and error conversion without touching the socket.
 * Routes are looked up for each request and so may be added after the start, but start hooks must
 * be registered before it, since `start` runs through them once.
 */
#include "app/shell/test_mode/test_mode_server.h"

#include <QtHttpServer/QHttpServerRequest>
#include <QtHttpServer/QHttpServerResponder>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>

#include <exception>
#include <stdexcept>

#include "app/core/time/detached_tasks.h"
#include "app/shell/boot_log.h"
#include "base/failure.h"

namespace app {
namespace {

// The name becomes the first half of the route key, so it must be spelled as in the keys given to
// `addRoute`.
std::string methodName(QHttpServerRequest::Method method) {
  switch (method) {
    case QHttpServerRequest::Method::Get: return "GET";
    case QHttpServerRequest::Method::Put: return "PUT";
    case QHttpServerRequest::Method::Delete: return "DELETE";
    case QHttpServerRequest::Method::Post: return "POST";
    case QHttpServerRequest::Method::Head: return "HEAD";
    case QHttpServerRequest::Method::Options: return "OPTIONS";
    case QHttpServerRequest::Method::Patch: return "PATCH";
    case QHttpServerRequest::Method::Connect: return "CONNECT";
    case QHttpServerRequest::Method::Trace: return "TRACE";
    default: return "UNKNOWN";
  }
}

TestModeRequest copyOf(const QHttpServerRequest& request) {
  TestModeRequest copy;
  copy.method = methodName(request.method());
  // Only the path is kept: "/testcmd/health?x=1" finds the route of "/testcmd/health".
  copy.path = request.url().path().toStdString();
  for (const auto& [name, value] : request.headers()) {
    // HTTP header names ignore case. The first header of this name decides; later ones are not
    // looked at.
    if (name.compare("x-test-mode-token", Qt::CaseInsensitive) == 0) {
      copy.token = value.toStdString();
      break;
    }
  }
  const QByteArray body = request.body();
  // Copied by length, so a zero byte inside the body does not cut it short.
  copy.body.assign(body.constData(), static_cast<std::size_t>(body.size()));
  return copy;
}

}  // namespace

TestModeServer::TestModeServer(DetachedTasks& tasks, Print print) : tasks_(tasks), print_(std::move(print)) {}

// Spawned tasks hold their own share of this flag, so they can still read it after the server is
// gone.
TestModeServer::~TestModeServer() { *alive_ = false; }

void TestModeServer::addRoute(std::string key, TestModeRoute route) { routes_[std::move(key)] = std::move(route); }

// The token is in place before the port opens, and is dropped again if listening fails. Hooks run
// last, so a failed start never reaches them.
std::uint16_t TestModeServer::start(std::uint16_t port, const std::string& token) {
  // Without a token every request is refused.
  if (!token.empty()) token_.emplace(token);
  const quint16 bound = listen(QHostAddress::LocalHost, port);
  if (bound == 0) {
    token_.reset();
    throw std::runtime_error("cannot listen on 127.0.0.1:" + std::to_string(port));
  }
  print_("[TestMode] HTTP server listening on 127.0.0.1:" + std::to_string(bound));
  // A connection the listener fails to take is only reported.
  for (QTcpServer* listener : servers()) {
    // Passing `this` as the context ends the connection when the server is destroyed.
    QObject::connect(listener, &QTcpServer::acceptError, this, [this, listener](QAbstractSocket::SocketError) {
      print_("[TestMode] server error: " + listener->errorString().toStdString());
    });
  }
  for (const std::function<void()>& hook : startHooks_) hook();
  return bound;
}

bool TestModeServer::hasValidToken(const TestModeRequest& request) const {
  return token_ && request.token && token_->matches(*request.token);
}

// The request is taken by value so that it lives in the coroutine's frame: the route gets a
// reference to it and may be suspended for a while.
QCoro::Task<TestModeReply> TestModeServer::handle(TestModeRequest request) {
  // Comes before the lookup, so a request without the right token gets 403 whether or not its
  // route exists.
  if (!hasValidToken(request)) co_return TestModeReply::error(403, "update_routes_require_token");
  const std::string key = request.routeKey();
  const auto found = routes_.find(key);
  if (found == routes_.end()) {
    base::Json body = base::Json::object();
    body["error"] = "no_route";
    body["route"] = key;
    co_return TestModeReply::json(std::move(body), 404);
  }
  // The route is copied: a route replaced while this one waits keeps
  // running to its end.
  const TestModeRoute route = found->second;
  // Holds whatever the route threw, a body error included, so that the 500 reply is built after
  // the catch block has ended.
  std::exception_ptr failure;
  try {
    TestModeReply reply = co_await route(request);
    co_return reply;
  } catch (...) {
    failure = std::current_exception();
  }
  const std::string message = base::failure_message(failure);
  print_("[TestMode] handler crash on " + key + ": " + message + "\n");
  base::Json body = base::Json::object();
  body["error"] = message;
  // A C++ exception carries no stack trace.
  body["stack"] = "";
  co_return TestModeReply::json(std::move(body), 500);
}

bool TestModeServer::handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) {
  // The request lives with its connection and is reused by the next
  // request on it: everything the route needs is copied now.
  auto responder = std::make_shared<QHttpServerResponder>(makeResponder(request, socket));
  // Becomes null by itself when the socket is deleted, which the task tests after its wait.
  QPointer<QTcpSocket> connection(socket);
  tasks_.spawn([this, alive = alive_, copy = copyOf(request), responder, connection]() mutable -> QCoro::Task<> {
    TestModeReply reply = co_await handle(std::move(copy));
    // A client that went away gets nothing; its connection's request is
    // gone with it.
    if (!*alive || connection.isNull() || connection->state() != QAbstractSocket::ConnectedState) co_return;
    const auto status = static_cast<QHttpServerResponder::StatusCode>(reply.status);
    // A reply without a body sends the status alone; an empty JSON object would still be written
    // as "{}".
    if (!reply.body) {
      responder->write(status);
    } else {
      const std::string text = reply.body->dump();
      responder->write(QByteArray(text.data(), static_cast<qsizetype>(text.size())), "application/json", status);
    }
  });
  // Tells Qt that the request is taken, although the reply may still be pending.
  return true;
}

// Does nothing because `handleRequest` accepts every request; unknown routes get their 404 from
// `handle`.
void TestModeServer::missingHandler(const QHttpServerRequest&, QTcpSocket*) {}

void startTestModeServer(const TestModeArgs& args, TestModeStarter& server, BootLog& bootLog) {
  // Written before the attempt, so the warnings reach the log even when the start fails.
  for (const std::string& warning : args.warnings) bootLog.write(warning);
  try {
    // A missing token is passed as an empty string: the server then listens but refuses each
    // request. A failure to start is logged below and goes no further, so the caller carries on
    // without the server.
    const std::uint16_t bound = server.start(args.port, args.token.value_or(std::string()));
    bootLog.write("[Main] TestModeServer started on 127.0.0.1:" + std::to_string(bound) +
                  " (localhost only; do not enable in production builds)");
  } catch (...) {
    // No stack trace is kept with a C++ exception: the line ends after the
    // break.
    bootLog.write("[Main] TestModeServer FAILED to start: " + base::failure_message(std::current_exception()) + "\n");
  }
}

}  // namespace app
