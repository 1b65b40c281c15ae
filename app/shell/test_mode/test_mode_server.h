#pragma once
// The local test-automation server ("--test-mode"): HTTP on 127.0.0.1 only,
// every request carrying the configured token in "x-test-mode-token"
// (compared in constant time before anything else is read), dispatched by
// its method and path to the routes given to it. A route runs as a task on
// the UI thread and may wait; other requests are served meanwhile. A route
// that throws is answered 500 with the error's text.
#include <QtHttpServer/QAbstractHttpServer>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <qcoro/qcorotask.h>

#include "app/shell/test_mode/test_mode_args.h"
#include "app/shell/test_mode/test_mode_http.h"
#include "app/shell/test_mode/test_mode_list_normaliser.h"
#include "base/secret.h"

namespace app {

class BootLog;
class DetachedTasks;

// What the boot starts: binds 127.0.0.1 only; answers the bound port or
// throws.
class TestModeStarter {
 public:
  virtual ~TestModeStarter() = default;
  virtual std::uint16_t start(std::uint16_t port, const std::string& token) = 0;
};

using TestModeRoute = std::function<QCoro::Task<TestModeReply>(const TestModeRequest&)>;

class TestModeServer final : public QAbstractHttpServer, public TestModeStarter {
 public:
  // Lines for the console only ("[TestMode] ...").
  using Print = std::function<void(std::string_view)>;

  TestModeServer(DetachedTasks& tasks, Print print);
  ~TestModeServer() override;

  // The route of one method and path ("POST /testcmd/reset"); a later one
  // of the same key replaces it.
  void addRoute(std::string key, TestModeRoute route);

  std::uint16_t start(std::uint16_t port, const std::string& token) override;
  // Run once the server listens, in the order given (what the routes
  // follow from then on).
  void whenStarted(std::function<void()> hook) { startHooks_.push_back(std::move(hook)); }

  // One request from the token check to its reply.
  QCoro::Task<TestModeReply> handle(TestModeRequest request);

  // The spoken lists of the text route, shared by every request until a
  // reset.
  TestModeListNormaliser& listNormaliser() { return lists_; }

 protected:
  bool handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) override;
  void missingHandler(const QHttpServerRequest& request, QTcpSocket* socket) override;

 private:
  bool hasValidToken(const TestModeRequest& request) const;

  DetachedTasks& tasks_;
  Print print_;
  std::optional<base::Secret> token_;
  std::map<std::string, TestModeRoute, std::less<>> routes_;
  std::vector<std::function<void()>> startHooks_;
  TestModeListNormaliser lists_;
  // Cleared when the server goes, so that a reply finished later writes
  // nowhere.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// Starts the server with the arguments' port and token, writing the boot
// lines of the outcome (the arguments' warnings first).
void startTestModeServer(const TestModeArgs& args, TestModeStarter& server, BootLog& bootLog);

}  // namespace app
