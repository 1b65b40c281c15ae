#pragma once
// A loopback HTTP/1.1 server for the client's tests: per path a scripted
// status and body, a delay before the reply, a body cut short, or a close
// without a reply. It keeps every request it saw, headers as they arrived.
#include <QTcpServer>

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace app::test {

struct ScriptedReply {
  int status = 200;
  std::string body;
  int delayMs = 0;
  bool closeWithoutReply = false;
  std::string location;  // a Location header, for redirects
  std::vector<std::pair<std::string, std::string>> headers = {};  // more headers of the reply
  // The connection closes after this many bytes of the body, its whole
  // length announced (none: the whole body).
  std::optional<std::size_t> cutAfter = std::nullopt;
};

struct SeenRequest {
  std::string method;
  std::string path;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;

  const std::string* header(const std::string& name) const;
};

class ScriptedHttpServer {
 public:
  ScriptedHttpServer();
  ~ScriptedHttpServer();

  void script(const std::string& path, ScriptedReply reply) { replies_[path] = std::move(reply); }
  std::string baseUrl() const;
  const std::vector<SeenRequest>& requests() const { return requests_; }

 private:
  void serve(class QTcpSocket* socket);

  QTcpServer server_;
  std::map<std::string, ScriptedReply> replies_;
  std::vector<SeenRequest> requests_;
};

}  // namespace app::test
