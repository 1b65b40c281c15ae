// The streamed reply end to end over a real socket: a loopback HTTP
// stand-in answers the reply's request with a chunked body whose pieces
// the test sends one by one. The request's headers and body, pieces split
// inside a character and between a block's "}" and its blank line, an
// error chunk, 503 and 401 answers, a body cut off, and a second reply
// tearing down the first, which ends as interrupted. Through the
// repository, tool steps and saved messages reach the message store.
#include <gtest/gtest.h>

#include <QNetworkAccessManager>
#include <QTcpServer>
#include <QTcpSocket>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "app/account/assistant/assistant_sse_service.h"
#include "app/core/http/http_client.h"
#include "app/tests/account/assistant/assistant_rig.h"
#include "app/tests/store/db/support/run_task.h"
#include "base/json.h"

namespace app::test {
namespace {

// One connection at a time: its request kept, its reply written on demand.
class StreamStandIn {
 public:
  StreamStandIn() {
    server_.listen(QHostAddress::LocalHost);
    QObject::connect(&server_, &QTcpServer::newConnection, [this] {
      while (QTcpSocket* socket = server_.nextPendingConnection()) {
        sockets_.push_back(socket);
        requests.emplace_back();
        const std::size_t index = requests.size() - 1;
        QObject::connect(socket, &QTcpSocket::readyRead, socket,
                         [this, socket, index] { requests[index] += socket->readAll().toStdString(); });
      }
    });
  }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(server_.serverPort()) + "/chats/9/messages"; }
  bool requestArrived(std::size_t n = 1) {
    return waitUntil([&] {
      if (requests.size() < n) return false;
      const std::string& r = requests[n - 1];
      const std::size_t head = r.find("\r\n\r\n");
      if (head == std::string::npos) return false;
      const std::size_t length = r.find("Content-Length: ");
      return length == std::string::npos ||
             r.size() - head - 4 >= std::stoul(r.substr(length + 16, r.find("\r\n", length) - length - 16));
    });
  }
  void head(int status = 200) {
    write("HTTP/1.1 " + std::to_string(status) + " X\r\nContent-Type: text/event-stream\r\n"
          "Transfer-Encoding: chunked\r\nConnection: close\r\n\r\n");
  }
  void piece(const std::string& bytes) {
    char size[16];
    std::snprintf(size, sizeof size, "%zx\r\n", bytes.size());
    write(size + bytes + "\r\n");
  }
  void end() {
    write("0\r\n\r\n");
    sockets_.back()->disconnectFromHost();
  }
  void cut() { sockets_.back()->abort(); }

  std::vector<std::string> requests;

 private:
  void write(const std::string& bytes) {
    sockets_.back()->write(bytes.data(), static_cast<qint64>(bytes.size()));
    sockets_.back()->flush();
  }
  QTcpServer server_;
  std::vector<QTcpSocket*> sockets_;
};

class KeptEvents final : public SseListener {
 public:
  void onEvent(const SSEEvent& event) override {
    lines.push_back((event->event ? toUtf8(*event->event) : std::string("-")) + "|" + toUtf8(event->data));
  }
  void onFailure(const std::string& f) override { failure = f; }
  void onEnd() override { ended = true; }
  bool over() const { return ended || failure.has_value(); }

  std::vector<std::string> lines;
  std::optional<std::string> failure;
  bool ended = false;
};

struct SseRig {
  SseRig() : service(network, logging.service) {}
  std::shared_ptr<KeptEvents> open(const HttpHeaders& headers = {}) {
    auto kept = std::make_shared<KeptEvents>();
    service.connect(standIn.url(), headers, base::Json::parse(R"({"user_message":"hi"})"), kept);
    return kept;
  }
  std::vector<std::string> errors() { return logging.messages("AssistantSSEService", LogLevel::severe); }

  RecordedLogging logging;
  QNetworkAccessManager network;
  StreamStandIn standIn;
  AssistantSSEService service;
};

const std::string kHi = R"({"type":"text","chunk":{"text":"Hé"}})";

TEST(AssistantSseServiceTest, PiecesBecomeEventsWhereverTheBodyIsSplit) {
  SseRig rig;
  auto kept = rig.open({{"Authorization", "Bearer t"}, {"x-caller-service-name", "TARVIK"}});
  ASSERT_TRUE(rig.standIn.requestArrived());
  const std::string& request = rig.standIn.requests[0];
  EXPECT_NE(request.find("Accept: text/event-stream\r\n"), std::string::npos);
  EXPECT_NE(request.find("Accept-Encoding: identity\r\n"), std::string::npos);
  EXPECT_NE(request.find("Authorization: Bearer t\r\n"), std::string::npos);
  EXPECT_NE(request.find("Content-Type: application/json\r\n"), std::string::npos);
  EXPECT_NE(request.find(R"({"user_message":"hi"})"), std::string::npos);
  EXPECT_EQ(request.find("Last-Event-ID"), std::string::npos);

  rig.standIn.head();
  const std::string framed = "id: 7\ndata: " + kHi + "\n\n";
  // Inside the two bytes of "é", and between the "}" and its blank line.
  const std::size_t accent = framed.find("\xC3") + 1;
  rig.standIn.piece(framed.substr(0, accent));
  ASSERT_TRUE(waitUntil([&] { return rig.service.state() == SSEConnectionState::connected; }));
  rig.standIn.piece(framed.substr(accent, framed.size() - 1 - accent));
  rig.standIn.piece("\n");
  ASSERT_TRUE(waitUntil([&] { return kept->lines.size() == 1; }));
  rig.standIn.piece(kHi + kHi);
  ASSERT_TRUE(waitUntil([&] { return kept->lines.size() == 3; }));
  rig.standIn.piece("data: [DONE]\n\n");
  rig.standIn.end();
  ASSERT_TRUE(waitUntil([&] { return kept->over(); }));
  EXPECT_TRUE(kept->ended);
  EXPECT_EQ(kept->lines, (std::vector<std::string>{"copilot-chunk|Hé", "copilot-chunk|Hé", "copilot-chunk|Hé"}));
  EXPECT_EQ(rig.service.state(), SSEConnectionState::completed);

  // The next reply names the last event id seen.
  rig.open();
  ASSERT_TRUE(rig.standIn.requestArrived(2));
  EXPECT_NE(rig.standIn.requests[1].find("Last-Event-ID: 7\r\n"), std::string::npos);
}

TEST(AssistantSseServiceTest, FailedRepliesEndWithTheirFailure) {
  struct Case {
    const char* name;
    int status;
    std::vector<std::string> pieces;
    bool cut;
    std::string failure;
    std::string logged;
  };
  const Case cases[] = {
      {"503", 503, {"busy"}, false, "HTTP 503: busy", "Server error detected, failing immediately: HTTP 503: busy"},
      {"401", 401, {"no"}, false, "HTTP 401: no", "SSE connection failed permanently after 0 retries"},
      {"520", 520, {"odd"}, false, "HTTP 520: odd", "SSE connection failed permanently after 0 retries"},
      {"an error chunk", 200, {"data: {\"type\":\"error\"}\n\n"}, false,
       "HTTP 500: Error in generating message, please try again later!",
       "SSE stream error: HTTP 500: Error in generating message, please try again later!"},
  };
  for (const Case& c : cases) {
    SseRig rig;
    auto kept = rig.open();
    ASSERT_TRUE(rig.standIn.requestArrived()) << c.name;
    rig.standIn.head(c.status);
    for (const std::string& p : c.pieces) rig.standIn.piece(p);
    rig.standIn.end();
    ASSERT_TRUE(waitUntil([&] { return kept->over(); })) << c.name;
    EXPECT_EQ(kept->failure, c.failure) << c.name;
    const std::vector<std::string> errors = rig.errors();
    EXPECT_NE(std::find(errors.begin(), errors.end(), c.logged), errors.end()) << c.name;
    EXPECT_EQ(rig.service.state(), SSEConnectionState::error) << c.name;
  }
}

TEST(AssistantSseServiceTest, ABodyCutOffIsNoFinishedReply) {
  SseRig rig;
  auto kept = rig.open();
  ASSERT_TRUE(rig.standIn.requestArrived());
  rig.standIn.head();
  rig.standIn.piece("data: " + kHi + "\n\n");
  ASSERT_TRUE(waitUntil([&] { return !kept->lines.empty(); }));
  rig.standIn.cut();
  ASSERT_TRUE(waitUntil([&] { return kept->over(); }));
  EXPECT_FALSE(kept->ended);
  ASSERT_TRUE(kept->failure.has_value());
}

TEST(AssistantSseServiceTest, PlainHttpGoesOnlyToLoopback) {
  SseRig rig;
  auto kept = std::make_shared<KeptEvents>();
  rig.service.connect("http://example.org/v1/chats/9/messages", {}, base::Json::object(), kept);
  ASSERT_TRUE(waitUntil([&] { return kept->over(); }));
  ASSERT_TRUE(kept->failure.has_value());
  EXPECT_NE(kept->failure->find("refused address"), std::string::npos);
  EXPECT_TRUE(rig.standIn.requests.empty());
}

TEST(AssistantSseServiceTest, ASecondReplyInterruptsTheFirst) {
  SseRig rig;
  auto first = rig.open();
  ASSERT_TRUE(rig.standIn.requestArrived());
  rig.standIn.head();
  rig.standIn.piece("data: " + kHi + "\n\n");
  ASSERT_TRUE(waitUntil([&] { return !first->lines.empty(); }));
  auto second = rig.open();
  EXPECT_EQ(first->failure, std::string(kReplyInterrupted));
  EXPECT_FALSE(first->ended);
  ASSERT_TRUE(rig.standIn.requestArrived(2));
  rig.standIn.head();
  rig.standIn.piece("data: " + kHi + "\n\n");
  rig.standIn.end();
  ASSERT_TRUE(waitUntil([&] { return second->over(); }));
  EXPECT_TRUE(second->ended);
  EXPECT_EQ(first->lines.size(), 1U);
}

TEST(AssistantSseServiceTest, TheRepositoryFeedsTheStoreThroughTheStream) {
  SseRig rig;
  StoreRig store;
  store.store.initialize();
  store.store.addOptimisticMessage(AssistantMessage({.id = U"u-local", .chatId = U"9", .content = U"dose?",
                                                     .role = AssistantMessageRole::user, .isOptimistic = true}));
  store.store.addOptimisticMessage(AssistantMessage({.id = U"a-local", .chatId = U"9", .isOptimistic = true}));
  const std::string base = rig.standIn.url().substr(0, rig.standIn.url().find("/chats"));
  HttpClientSettings settings;
  settings.baseUrl = base;
  HttpClient client(settings, rig.network);
  HttpAssistantRepository repository(client, rig.service, store.store,
                                     [] { return std::optional<base::Secret>(base::Secret("tok")); },
                                     rig.logging.service, store.clock);
  bool completed = false;
  std::optional<std::string> failed;
  store.store.startStreaming(U"a-local", repository.streamMessage(U"9", AssistantSupportedModel::claude, U"dose?", std::nullopt),
                             [&] { completed = true; }, [&](const std::string& e) { failed = e; });
  ASSERT_TRUE(rig.standIn.requestArrived());
  EXPECT_NE(rig.standIn.requests[0].find("POST /v1/tarvik/copilot_v2/chats/9/messages"), std::string::npos);
  EXPECT_NE(rig.standIn.requests[0].find("Authorization: Bearer tok\r\n"), std::string::npos);
  EXPECT_NE(rig.standIn.requests[0].find("x-caller-service-state: /\r\n"), std::string::npos);
  rig.standIn.head();
  rig.standIn.piece(R"(data: {"type":"tool_status","chunk":{"status":"Searching"}})" "\n\n");
  rig.standIn.piece(R"(data: {"type":"tool_status","chunk":{"status":"Found","status_type":"SUCCESS"}})" "\n\n");
  rig.standIn.piece("data: " + kHi + "\n\n");
  rig.standIn.piece(R"(data: {"type":"messages_saved","messages":[{"id":31,"chat_id":9,"sender":"USER","content":"dose?"},)"
                    R"({"id":32,"chat_id":9,"sender":"ASSISTANT","content":"Hé","status":"streaming"}]})" "\n\n");
  rig.standIn.piece("data: " + kHi + "\n\n");
  rig.standIn.piece("data: [DONE]\n\n");
  rig.standIn.end();
  ASSERT_TRUE(waitUntil([&] { return completed || failed.has_value(); }));
  EXPECT_TRUE(completed);
  const MessageList list = store.store.getMessages(U"9");
  ASSERT_EQ(list.size(), 2U);
  EXPECT_EQ(list[0]->id, U"31");
  EXPECT_EQ(list[1]->id, U"32");
  EXPECT_EQ(list[1]->content, U"HéHé");
  EXPECT_EQ(list[1]->status, MessageStatus::complete);
  ASSERT_TRUE(list[1]->toolStates.has_value());
  ASSERT_EQ(list[1]->toolStates->size(), 1U);
  EXPECT_EQ((*list[1]->toolStates)[0]->message, U"Searching");
  EXPECT_EQ((*list[1]->toolStates)[0]->status, ToolStateStatus::done);
}

}  // namespace
}  // namespace app::test
