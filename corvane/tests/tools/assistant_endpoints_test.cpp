// The development proxy's assistant routes over its real socket: the six
// chat calls kept per account, and the streamed reply as chunked pieces read
// off the wire one chunk at a time, under each stream fault: splits inside
// characters, before blank lines and at every byte, bare objects, error
// chunks framed and bare, 401 and 503 first, silence, a close before the
// body's end, and a reply held half written until the test lets it go on.
#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/write.hpp>

#include "base/json.h"
#include "corvane/http/http_client.h"
#include "devproxy/replay_proxy.h"

namespace corvane::tools {
namespace {

using base::Json;
using namespace std::chrono_literals;

constexpr char kQuestion[] = "What is the starting dose of metformin?";

// A reply read off the socket as it came: its head, its chunks one by one,
// whether the last chunk came and whether the proxy closed the connection.
struct WireReply {
  std::string head;
  std::vector<std::string> chunks;
  bool last_chunk = false;
  bool closed = false;

  int status() const { return head.size() > 12 ? std::stoi(head.substr(9, 3)) : 0; }
  std::string body() const {
    std::string all;
    for (const std::string& chunk : chunks) all += chunk;
    return all;
  }
};

// One request on a socket of its own; the reply read until the proxy closes
// or `enough` holds (bounded).
class WireClient {
 public:
  WireClient(int port, const std::string& request) : socket_(io_) {
    socket_.connect({boost::asio::ip::address_v4::loopback(), static_cast<std::uint16_t>(port)});
    boost::asio::write(socket_, boost::asio::buffer(request));
  }

  // Reads what is there within `wait` (all of it when the proxy closes);
  // stops early once `enough` holds.
  const WireReply& read(std::chrono::milliseconds wait,
                        const std::function<bool(const WireReply&)>& enough = nullptr) {
    const auto deadline = std::chrono::steady_clock::now() + wait;
    while (!reply_.closed && !(enough && enough(reply_))) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) break;
      pollfd fd{socket_.native_handle(), POLLIN, 0};
      if (::poll(&fd, 1, static_cast<int>(left.count())) <= 0) break;
      char bytes[4096];
      const ssize_t got = ::recv(socket_.native_handle(), bytes, sizeof bytes, 0);
      if (got <= 0) {
        reply_.closed = true;
        break;
      }
      raw_.append(bytes, static_cast<std::size_t>(got));
      decode();
    }
    return reply_;
  }

 private:
  void decode() {
    if (reply_.head.empty()) {
      const std::size_t end = raw_.find("\r\n\r\n");
      if (end == std::string::npos) return;
      reply_.head = raw_.substr(0, end + 4);
      raw_.erase(0, end + 4);
      chunked_ = reply_.head.find("Transfer-Encoding: chunked") != std::string::npos;
    }
    if (!chunked_) {
      if (!raw_.empty()) reply_.chunks.push_back(std::exchange(raw_, {}));
      return;
    }
    for (;;) {
      const std::size_t line = raw_.find("\r\n");
      if (line == std::string::npos) return;
      const std::size_t size = std::stoul(raw_.substr(0, line), nullptr, 16);
      if (raw_.size() < line + 2 + size + 2) return;
      if (size == 0) {
        reply_.last_chunk = true;
      } else {
        reply_.chunks.push_back(raw_.substr(line + 2, size));
      }
      raw_.erase(0, line + 2 + size + 2);
    }
  }

  boost::asio::io_context io_;
  boost::asio::ip::tcp::socket socket_;
  std::string raw_;
  bool chunked_ = false;
  WireReply reply_;
};

struct AssistantProxy {
  AssistantProxy() : proxy(options()) {}
  static ReplayProxyOptions options() {
    ReplayProxyOptions options;
    options.script = std::make_shared<const ReplayScript>(parse_replay_script("stretch\n100 the\n"));
    return options;
  }
  std::string token(std::size_t account = 0) const { return proxy.app().accounts()[account].token; }
  HttpResponse send(std::string method, std::string path, std::string body = {}, std::size_t account = 0) {
    HttpRequest request;
    request.method = std::move(method);
    request.url = proxy.http_url() + path;
    request.headers.emplace_back("Authorization", "Bearer " + token(account));
    request.headers.emplace_back("Content-Type", "application/json");
    request.body = std::move(body);
    request.timeout_s = 10.0;
    return client.send(request);
  }
  std::int64_t create_chat(const std::string& title = "Dose", std::size_t account = 0) {
    const HttpResponse created = send("POST", std::string(kAssistantChatsPath), Json{{"title", title}}.dump(), account);
    EXPECT_EQ(created.status, 200) << created.body;
    return Json::parse(created.body)["chat_id"].get<std::int64_t>();
  }
  // The streamed reply's request as the app sends it.
  std::unique_ptr<WireClient> ask(std::int64_t chat, const std::string& question = kQuestion) {
    const std::string body =
        Json{{"user_message", question}, {"model", "CLAUDE"}, {"product", "DAREDUZIV"}, {"sent_ts", "2025-03-01T12:00:00.120Z"}}
            .dump();
    const std::string request = "POST " + std::string(kAssistantChatsPath) + "/" + std::to_string(chat) +
                                "/messages HTTP/1.1\r\nHost: 127.0.0.1\r\nAccept: text/event-stream\r\nConnection: close\r\n"
                                "Authorization: Bearer " + token() + "\r\nContent-Type: application/json\r\n"
                                "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
    return std::make_unique<WireClient>(proxy.port(), request);
  }
  ReplayProxy proxy;
  BlockingHttpClient client;
};

// The JSON chunks of a body, framed ("data: …" blocks) or bare (one a line);
// "[DONE]" as the text "[DONE]".
std::vector<Json> chunks_of(const std::string& body, bool bare) {
  std::vector<Json> out;
  const std::string separator = bare ? "\n" : "\n\n";
  std::size_t at = 0;
  for (std::size_t end; (end = body.find(separator, at)) != std::string::npos; at = end + separator.size()) {
    std::string block = body.substr(at, end - at);
    if (!bare) {
      EXPECT_TRUE(block.starts_with("data: ")) << block;
      block.erase(0, 6);
    }
    out.push_back(block == "[DONE]" ? Json("[DONE]") : Json::parse(block));
  }
  EXPECT_EQ(at, body.size()) << "a piece of the body is no whole block: " << body.substr(at);
  return out;
}

std::string kinds_of(const std::vector<Json>& chunks) {
  std::string kinds;
  for (const Json& chunk : chunks) {
    if (!kinds.empty()) kinds += " ";
    kinds += chunk.is_string() ? chunk.get<std::string>() : chunk["type"].get<std::string>();
    if (chunk.is_object() && chunk.contains("chunk") && chunk["chunk"].contains("status_type")) {
      kinds += ":" + chunk["chunk"]["status_type"].get<std::string>();
    }
  }
  return kinds;
}

std::string text_of(const std::vector<Json>& chunks) {
  std::string text;
  for (const Json& chunk : chunks) {
    if (chunk.is_object() && (chunk["type"] == "text" || chunk["type"] == "text_final")) {
      text += chunk["chunk"]["text"].get<std::string>();
    }
  }
  return text;
}

bool is_lead(char c) { return static_cast<unsigned char>(c) >= 0xC0; }
bool is_continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

TEST(AssistantEndpoints, TheChatCallsKeepEachAccountsChats) {
  AssistantProxy p;
  const std::int64_t chat = p.create_chat("What is the starting dose of metformin");
  const std::string messages = std::string(kAssistantChatsPath) + "/" + std::to_string(chat) + "/messages";
  WireReply streamed = p.ask(chat)->read(10s);
  ASSERT_TRUE(streamed.last_chunk);

  // The list answers the chat, the messages the question and the answer
  // under numeric ids, the answer with its tool step done.
  const Json chats = Json::parse(p.send("GET", std::string(kAssistantChatsPath) + "?offset=0&limit=50").body);
  ASSERT_EQ(chats.size(), 1u);
  EXPECT_EQ(chats[0]["id"], chat);
  EXPECT_EQ(chats[0]["status"], "active");
  EXPECT_EQ(chats[0]["user_id"], p.proxy.app().account().account_id);
  const Json saved = Json::parse(p.send("GET", messages + "?offset=0&limit=50").body);
  ASSERT_EQ(saved.size(), 2u);
  EXPECT_EQ(saved[0]["sender"], "USER");
  EXPECT_EQ(saved[0]["content"], kQuestion);
  EXPECT_TRUE(saved[1]["id"].is_number_integer());
  EXPECT_EQ(saved[1]["sender"], "ASSISTANT");
  EXPECT_EQ(saved[1]["content"], assistant_stand_in_answer(kQuestion));
  EXPECT_EQ(saved[1]["tool_states"][0]["status"], "done");
  EXPECT_EQ(Json::parse(p.send("GET", messages + "?offset=1&limit=50").body).size(), 1u);

  // The server's title comes from the first question.
  const HttpResponse titled = p.send("POST", std::string(kAssistantChatsPath) + "/" + std::to_string(chat) + "/title",
                                     Json{{"assistant_message", saved[1]["content"]}}.dump());
  ASSERT_EQ(titled.status, 200) << titled.body;
  EXPECT_EQ(Json::parse(titled.body)["title"], assistant_stand_in_title(kQuestion));
  EXPECT_EQ(p.proxy.app().assistant().chats(p.proxy.app().account().account_id)[0]["title"],
            assistant_stand_in_title(kQuestion));

  // Feedback with ids as text lands on the answer.
  const Json feedback{{"message_ids", Json::array({std::to_string(saved[1]["id"].get<std::int64_t>())})},
                      {"good_response", false},
                      {"feedback", "too short"},
                      {"feedback_category", "Incomplete"}};
  ASSERT_EQ(p.send("PUT", messages + "/feedback", feedback.dump()).status, 200);
  const Json rated = Json::parse(p.send("GET", messages + "?offset=0&limit=50").body);
  EXPECT_EQ(rated[1]["good_response"], false);
  EXPECT_EQ(rated[1]["feedback_category"], "Incomplete");
  EXPECT_EQ(p.proxy.app().assistant().feedback_requests().size(), 1u);

  // Another account has none of them, and a request without a bearer is refused.
  EXPECT_TRUE(Json::parse(p.send("GET", std::string(kAssistantChatsPath) + "?offset=0&limit=50", {}, 1).body).empty());
  EXPECT_EQ(p.send("GET", messages, {}, 1).status, 404);
  HttpRequest anonymous;
  anonymous.url = p.proxy.http_url() + std::string(kAssistantChatsPath);
  anonymous.timeout_s = 10.0;
  EXPECT_EQ(p.client.send(anonymous).status, 401);

  // Bodies of another shape.
  EXPECT_EQ(p.send("POST", std::string(kAssistantChatsPath), R"({"title": 3})").status, 422);
  EXPECT_EQ(p.send("PUT", messages + "/feedback", R"({"message_ids": []})").status, 422);
  EXPECT_EQ(p.send("POST", messages, R"({"user_message": "x"})").status, 422);

  ASSERT_EQ(p.send("DELETE", std::string(kAssistantChatsPath) + "/" + std::to_string(chat)).status, 200);
  EXPECT_EQ(p.send("GET", messages).status, 404);
  EXPECT_TRUE(Json::parse(p.send("GET", std::string(kAssistantChatsPath)).body).empty());
}

TEST(AssistantEndpoints, TheStreamedReplyUnderEachFault) {
  struct Row {
    const char* name;
    AssistantStreamFault fault;
    int status;
    // The chunks' kinds in order ("" for a reply with no stream).
    std::string kinds;
    bool last_chunk;
    bool kept;
    // What each piece on the wire must hold.
    std::function<bool(const WireReply&)> pieces;
  };
  const std::string all = "tool_status tool_status:SUCCESS text text messages_saved text text_final [DONE]";
  const auto one_block_each = [](const WireReply& r) {
    return std::all_of(r.chunks.begin(), r.chunks.end(), [](const std::string& c) { return c.ends_with("\n\n"); });
  };
  const Row rows[] = {
      {"the stand-in's reply, one block a piece", {}, 200, all, true, true, one_block_each},
      {"split inside every character",
       {.split_inside_characters = true},
       200,
       all,
       true,
       true,
       [](const WireReply& r) {
         bool split = false;
         for (const std::string& c : r.chunks) {
           for (std::size_t i = 0; i + 1 < c.size(); ++i) {
             if (is_lead(c[i]) && is_continuation(c[i + 1])) return false;
           }
           split = split || is_lead(c.back());
         }
         return split;
       }},
      {"split between each \"}\" and its blank line",
       {.split_before_blank_lines = true},
       200,
       all,
       true,
       true,
       [](const WireReply& r) {
         return std::none_of(r.chunks.begin(), r.chunks.end(),
                             [](const std::string& c) { return c.find("}\n\n") != std::string::npos; }) &&
                std::count(r.chunks.begin(), r.chunks.end(), "\n\n") == 7;
       }},
      {"split at every byte",
       {.piece_bytes = 1, .piece_delay = 0ms},
       200,
       all,
       true,
       true,
       [](const WireReply& r) {
         return std::all_of(r.chunks.begin(), r.chunks.end(), [](const std::string& c) { return c.size() == 1; });
       }},
      {"bare objects",
       {.bare_objects = true},
       200,
       "tool_status tool_status:SUCCESS text text messages_saved text text_final",
       true,
       true,
       [](const WireReply& r) { return r.body().find("data:") == std::string::npos; }},
      {"a framed error chunk after the first text",
       {.error_chunk = Json{{"type", "error"}, {"code", 429}, {"message", "Too many requests"}}},
       200,
       "tool_status tool_status:SUCCESS text error",
       true,
       false,
       one_block_each},
      {"a bare error chunk after the first text",
       {.bare_objects = true, .error_chunk = Json{{"type", "error"}}},
       200,
       "tool_status tool_status:SUCCESS text error",
       true,
       false,
       nullptr},
      {"a close before the body's end",
       {.end = ChunkedEnd::close},
       200,
       "tool_status tool_status:SUCCESS text",
       false,
       false,
       one_block_each},
      {"401 first", {.status = 401, .detail = "Not authenticated"}, 401, "", false, false, nullptr},
      {"503 first", {.status = 503, .detail = "Service Unavailable"}, 503, "", false, false, nullptr},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    AssistantProxy p;
    const std::int64_t chat = p.create_chat();
    p.proxy.app().assistant().set_stream_fault(row.fault);
    const WireReply reply = p.ask(chat)->read(20s);
    ASSERT_TRUE(reply.closed);
    EXPECT_EQ(reply.status(), row.status);
    EXPECT_EQ(reply.last_chunk, row.last_chunk);
    if (row.kinds.empty()) {
      EXPECT_EQ(reply.head.find("chunked"), std::string::npos);
      EXPECT_EQ(Json::parse(reply.body())["detail"], row.fault.detail);
    } else {
      EXPECT_NE(reply.head.find("Content-Type: text/event-stream"), std::string::npos);
      const std::vector<Json> chunks = chunks_of(reply.body(), row.fault.bare_objects);
      EXPECT_EQ(kinds_of(chunks), row.kinds);
      if (row.kept) {
        EXPECT_EQ(text_of(chunks), assistant_stand_in_answer(kQuestion));
        // The saved messages carry numeric ids.
        const Json& saved = chunks[4]["messages"];
        ASSERT_EQ(saved.size(), 2u);
        EXPECT_TRUE(saved[0]["id"].is_number_integer());
        EXPECT_TRUE(saved[1]["id"].is_number_integer());
        EXPECT_EQ(saved[1]["status"], "streaming");
      }
    }
    if (row.pieces) {
      EXPECT_TRUE(row.pieces(reply));
    }
    const std::int64_t account = p.proxy.app().account().account_id;
    EXPECT_EQ(p.proxy.app().assistant().messages(account, chat).size(), row.kept ? 2u : 0u);
  }
}

TEST(AssistantEndpoints, ASilentReplyKeepsTheConnectionAndAHeldOneGoesOnWhenLetGo) {
  const auto texts = [](const WireReply& r) {
    return std::count_if(r.chunks.begin(), r.chunks.end(),
                         [](const std::string& c) { return c.find("\"type\":\"text") != std::string::npos; });
  };
  {
    AssistantProxy p;
    const std::int64_t chat = p.create_chat();
    p.proxy.app().assistant().set_stream_fault({.end = ChunkedEnd::silence});
    std::unique_ptr<WireClient> client = p.ask(chat);
    ASSERT_EQ(texts(client->read(20s, [&](const WireReply& r) { return texts(r) == 1; })), 1);
    // Nothing more comes, and the connection stays open.
    const WireReply& after = client->read(100ms);
    EXPECT_FALSE(after.closed);
    EXPECT_FALSE(after.last_chunk);
    EXPECT_EQ(texts(after), 1);
  }
  AssistantProxy p;
  const std::int64_t chat = p.create_chat();
  auto gate = std::make_shared<ReplyGate>();
  p.proxy.app().assistant().set_stream_fault({.hold = gate, .hold_after = 2});
  std::unique_ptr<WireClient> client = p.ask(chat);
  ASSERT_EQ(texts(client->read(20s, [&](const WireReply& r) { return texts(r) == 2; })), 2);
  EXPECT_EQ(texts(client->read(300ms)), 2);
  EXPECT_FALSE(client->read(0ms).closed);
  gate->open();
  const WireReply& done = client->read(20s);
  EXPECT_TRUE(done.last_chunk);
  EXPECT_EQ(texts(done), 4);
  EXPECT_EQ(text_of(chunks_of(done.body(), false)), assistant_stand_in_answer(kQuestion));
}

// A chat's creation held by a scripted fault: the chat is made when the
// request comes, the reply waits until the test lets it go, and a request
// after the fault was cleared is not held.
TEST(AssistantEndpoints, AHeldCreationIsMadeAtOnceAndAnsweredWhenLetGo) {
  AssistantProxy p;
  auto gate = std::make_shared<ReplyGate>();
  p.proxy.faults().set(std::string(kAssistantChatsPath),
                       ScriptedFault{.status = std::nullopt, .detail = std::monostate{}, .hold = gate});
  const std::string body = Json{{"title", "Held"}}.dump();
  WireClient held(p.proxy.port(), "POST " + std::string(kAssistantChatsPath) +
                                      " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\nAuthorization: Bearer " +
                                      p.token() + "\r\nContent-Type: application/json\r\nContent-Length: " +
                                      std::to_string(body.size()) + "\r\n\r\n" + body);
  const auto made = [&] { return p.proxy.app().assistant().chats(p.proxy.app().account().account_id).size() == 1; };
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  while (!made() && std::chrono::steady_clock::now() < deadline) held.read(20ms);
  ASSERT_TRUE(made()) << "the held creation made no chat";
  p.proxy.faults().clear(kAssistantChatsPath);
  EXPECT_EQ(p.send("GET", std::string(kAssistantChatsPath) + "?offset=0&limit=20").status, 200)
      << "a request after the clear was held";
  EXPECT_TRUE(held.read(200ms).head.empty()) << "the held reply went before the gate opened";
  gate->open();
  const WireReply& answered = held.read(20s);
  EXPECT_EQ(answered.status(), 200);
  EXPECT_EQ(Json::parse(answered.body())["title"], "Held");
}

}  // namespace
}  // namespace corvane::tools
