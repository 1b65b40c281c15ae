// The streamed reply end to end over a real socket, against the development
// proxy: its chunked replies of timed pieces, scripted piece by piece where
// the bytes matter, or its stand-in's own reply under its stream faults.
// The request's headers and body, pieces split inside a character and
// between a block's "}" and its blank line, an error chunk, 503 and 401
// answers, a body cut off, and a second reply tearing down a silent first,
// which ends as interrupted. Through the repository, the six chat calls and
// the stand-in's reply reach the message store whole however it is cut.
#include <gtest/gtest.h>

#include <QNetworkAccessManager>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "app/account/assistant/assistant_sse_service.h"
#include "app/core/http/http_client.h"
#include "app/tests/account/assistant/assistant_rig.h"
#include "app/tests/store/db/support/run_task.h"
#include "base/json.h"
#include "devproxy/replay_proxy.h"

namespace app::test {
namespace {

using corvane::tools::AssistantStreamFault;
using corvane::tools::ChunkedEnd;

struct Proxy {
  // Static because it runs in the constructor's initializer, before the proxy exists.
  static corvane::tools::ReplayProxyOptions options() {
    corvane::tools::ReplayProxyOptions options;
    options.script = std::make_shared<const corvane::tools::ReplayScript>(
        corvane::tools::parse_replay_script("stretch\n100 the\n"));
    return options;
  }
  Proxy() : proxy(options()) {}
  std::int64_t account() const { return proxy.app().account().account_id; }
  std::string bearer() const { return "Bearer " + proxy.app().account().token; }
  corvane::tools::AssistantEndpoints& assistant() { return proxy.app().assistant(); }
  // The streamed reply's requests so far, with their headers.
  std::vector<corvane::tools::ProxyHttpRequest> replies() const {
    std::vector<corvane::tools::ProxyHttpRequest> out;
    for (auto& seen : proxy.http_requests()) {
      // Method and path are both checked, so the other calls to the proxy, such as creating a
      // chat, are not counted as replies.
      if (seen.method == "POST" && seen.path.ends_with("/messages")) out.push_back(std::move(seen));
    }
    return out;
  }

  corvane::tools::ReplayProxy proxy;
};

// Names are matched without regard to case, as HTTP treats them. A header that was not sent gives
// an empty string, which the tests use to show its absence.
std::string header(const corvane::tools::ProxyHttpRequest& request, std::string_view name) {
  for (const auto& [key, value] : request.headers) {
    if (QString::fromStdString(key).compare(QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())),
                                            Qt::CaseInsensitive) == 0) {
      return value;
    }
  }
  return {};
}

// Writes each event as "name|data", with "-" for an event without a name. End and failure are kept
// apart, so a test waits for over() and then checks which of the two it was.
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
  // `chat` is made on the running proxy, so `proxy` has to stay declared before it; likewise
  // `network` and `logging` before `service`.
  SseRig() : service(network, logging.service), chat(proxy.assistant().add_chat(proxy.account(), "Dose")) {}
  std::string url() const {
    return proxy.proxy.http_url() + kAssistantChatsPath + "/" + std::to_string(chat) + "/messages";
  }
  // Returns as soon as the request is handed over; the events arrive while the test waits.
  // Authorization is added after the caller's headers, and the service is the same for every call
  // on a rig, so what it remembers carries over to the next reply.
  std::shared_ptr<KeptEvents> open(HttpHeaders headers = {}) {
    headers.emplace_back("Authorization", proxy.bearer());
    auto kept = std::make_shared<KeptEvents>();
    service.connect(url(), headers,
                    assistantMessageRequest(U"hi", AssistantSupportedModel::claude, TimePoint::fromLocalFields(2025, 3, 1, 12).value(),
                                            std::nullopt),
                    kept);
    return kept;
  }
  void script(std::vector<std::string> pieces) {
    proxy.assistant().set_stream_fault({.pieces = std::move(pieces)});
  }
  std::vector<std::string> errors() { return logging.messages("AssistantSSEService", LogLevel::severe); }

  RecordedLogging logging;
  QNetworkAccessManager network;
  Proxy proxy;
  AssistantSSEService service;
  std::int64_t chat;
};

// The accented letter is there because it takes two bytes in UTF-8 (C3 A9), which gives a place to
// split inside a character.
const std::string kHi = R"({"type":"text","chunk":{"text":"Hé"}})";

TEST(AssistantSseServiceTest, PiecesBecomeEventsWhereverTheBodyIsSplit) {
  SseRig rig;
  const std::string framed = "id: 7\ndata: " + kHi + "\n\n";
  // Inside the two bytes of "é", and between the "}" and its blank line.
  const std::size_t accent = framed.find("\xC3") + 1;
  // The first piece ends on byte C3 and the second starts with A9 and stops one byte before the
  // end. The lone "\n" then completes the blank line that closes the block. After it come two
  // objects back to back with no "data:" or line break at all, and last the end mark.
  rig.script({framed.substr(0, accent), framed.substr(accent, framed.size() - 1 - accent), "\n", kHi + kHi,
              "data: [DONE]\n\n"});
  auto kept = rig.open({{"x-caller-service-name", "TARVIK"}});
  ASSERT_TRUE(waitUntil([&] { return kept->over(); }));
  EXPECT_TRUE(kept->ended);
  // One event from the framed block and two from the bare objects. Each carries the chunk's text
  // rather than its JSON, under a name the body never gave, and the [DONE] mark ends the reply
  // without becoming an event.
  EXPECT_EQ(kept->lines, (std::vector<std::string>{"copilot-chunk|Hé", "copilot-chunk|Hé", "copilot-chunk|Hé"}));
  EXPECT_EQ(rig.service.state(), SSEConnectionState::completed);

  const std::vector<corvane::tools::ProxyHttpRequest> sent = rig.proxy.replies();
  ASSERT_EQ(sent.size(), 1U);
  EXPECT_EQ(header(sent[0], "Accept"), "text/event-stream");
  // Qt asks for compressed bodies by itself unless the request sets this header; identity asks for
  // the plain bytes.
  EXPECT_EQ(header(sent[0], "Accept-Encoding"), "identity");
  EXPECT_EQ(header(sent[0], "Cache-Control"), "no-cache");
  EXPECT_EQ(header(sent[0], "x-caller-service-name"), "TARVIK");
  EXPECT_EQ(header(sent[0], "Content-Type"), "application/json");
  EXPECT_EQ(sent[0].authorization, rig.proxy.bearer());
  EXPECT_EQ(base::Json::parse(sent[0].body)["user_message"], "hi");
  // No event id had been seen when this request went out.
  EXPECT_EQ(header(sent[0], "Last-Event-ID"), "");

  // The next reply names the last event id seen.
  auto next = rig.open();
  ASSERT_TRUE(waitUntil([&] { return next->over(); }));
  ASSERT_EQ(rig.proxy.replies().size(), 2U);
  // The id came with the framed block; the bare objects after it had none and did not clear it.
  // The listener is a new one, so it is the service that remembers the id between replies.
  EXPECT_EQ(header(rig.proxy.replies()[1], "Last-Event-ID"), "7");
}

// An error reply's body is told by its shape: a gateway may echo the
// request, the user's question and all. A server error is still told
// from what the body says.
TEST(AssistantSseServiceTest, FailedRepliesEndWithTheirFailure) {
  struct Case {
    const char* name;
    AssistantStreamFault fault;
    std::string failure;
    std::string logged;
    // Text that no severe log line may contain; left empty where the case has nothing to keep out.
    std::string neverLogged;
  };
  // An HTTP error's detail is told only by type and length: "busy" gives string(4), and the 40
  // characters of the gateway's sentence give string(40). An error chunk inside the stream has its
  // own code and message used, as in 429 "Slow down"; one with neither becomes a 500 with the
  // general message.
  const Case cases[] = {
      {"503", {.status = 503, .detail = "busy"}, R"(HTTP 503: {"detail": string(4)})",
       R"(Server error detected, failing immediately: HTTP 503: {"detail": string(4)})", "busy"},
      {"401", {.status = 401, .detail = "no"}, R"(HTTP 401: {"detail": string(2)})",
       "SSE connection failed permanently after 0 retries", "\"no\""},
      {"520 naming a bad gateway", {.status = 520, .detail = "Bad Gateway for: chest pain since Monday"},
       R"(HTTP 520: {"detail": string(40)})",
       R"(Server error detected, failing immediately: HTTP 520: {"detail": string(40)})", "chest pain"},
      {"a framed error chunk", {.pieces = std::vector<std::string>{"data: {\"type\":\"error\"}\n\n"}},
       "HTTP 500: Error in generating message, please try again later!",
       "SSE stream error: HTTP 500: Error in generating message, please try again later!", ""},
      {"the stand-in's bare error chunk after its first text",
       {.bare_objects = true, .error_chunk = base::Json{{"type", "error"}, {"code", 429}, {"message", "Slow down"}}},
       "HTTP 429: Slow down", "SSE stream error: HTTP 429: Slow down", ""},
  };
  for (const Case& c : cases) {
    // A new rig for each case, so that log lines and the service's state come from this case
    // alone.
    SseRig rig;
    rig.proxy.assistant().set_stream_fault(c.fault);
    auto kept = rig.open();
    ASSERT_TRUE(waitUntil([&] { return kept->over(); })) << c.name;
    // A reply that did not fail holds no value here and compares unequal, so this also proves that
    // there was a failure.
    EXPECT_EQ(kept->failure, c.failure) << c.name;
    const std::vector<std::string> errors = rig.errors();
    // The whole line must match, while the check below looks for its text anywhere in each line.
    EXPECT_NE(std::find(errors.begin(), errors.end(), c.logged), errors.end()) << c.name;
    if (!c.neverLogged.empty()) {
      for (const std::string& line : errors) EXPECT_EQ(line.find(c.neverLogged), std::string::npos) << line;
    }
    EXPECT_EQ(rig.service.state(), SSEConnectionState::error) << c.name;
  }
}

TEST(AssistantSseServiceTest, ABodyCutOffIsNoFinishedReply) {
  SseRig rig;
  // The connection closes without the regular end of a chunked body, which is how the service can
  // tell a cut reply from a finished one.
  rig.proxy.assistant().set_stream_fault({.end = ChunkedEnd::close});
  auto kept = rig.open();
  ASSERT_TRUE(waitUntil([&] { return kept->over(); }));
  EXPECT_FALSE(kept->ended);
  ASSERT_TRUE(kept->failure.has_value());
  // The text that came before the cut was still passed on, so a failure does not mean that the
  // listener heard nothing.
  EXPECT_TRUE(std::any_of(kept->lines.begin(), kept->lines.end(),
                          [](const std::string& l) { return l.starts_with("copilot-chunk|"); }));
}

TEST(AssistantSseServiceTest, PlainHttpGoesOnlyToLoopback) {
  SseRig rig;
  auto kept = std::make_shared<KeptEvents>();
  // The host decides here, not the path or the body: this address has the same form as the proxy's
  // but is not on this machine.
  rig.service.connect("http://example.org/v1/chats/9/messages", {}, base::Json::object(), kept);
  ASSERT_TRUE(waitUntil([&] { return kept->over(); }));
  ASSERT_TRUE(kept->failure.has_value());
  // The failure is the service's own refusal and not a network error, which would not carry these
  // words.
  EXPECT_NE(kept->failure->find("refused address"), std::string::npos);
  EXPECT_TRUE(rig.proxy.replies().empty());
}

TEST(AssistantSseServiceTest, ASecondReplyClosesTheFirstWithoutAnErrorAndWithTheTextItHad) {
  SseRig rig;
  // The reply is left open after its pieces, so nothing but the second request can end it.
  rig.proxy.assistant().set_stream_fault({.end = ChunkedEnd::silence});
  auto first = rig.open();
  // Waits for the first text, so that the reply is interrupted midway and not before it began.
  ASSERT_TRUE(waitUntil([&] {
    return std::any_of(first->lines.begin(), first->lines.end(),
                       [](const std::string& l) { return l.starts_with("copilot-chunk|"); });
  }));
  // Cleared before the second request, which would otherwise fall silent too and never be over.
  rig.proxy.assistant().clear_stream_fault();
  const std::size_t heard = first->lines.size();
  auto second = rig.open();
  // Checked without waiting in between: the first listener gets its end during the second connect
  // call, before that returns.
  EXPECT_EQ(first->failure, std::nullopt) << "the earlier reply ended as a failure";
  EXPECT_TRUE(first->ended);
  ASSERT_TRUE(waitUntil([&] { return second->over(); }));
  EXPECT_TRUE(second->ended);
  // Compared only after the second reply has finished, so a piece sent on to the wrong listener
  // would show up here.
  EXPECT_EQ(first->lines.size(), heard);
}

// The repository over the app's HTTP client and the stream service, against
// the proxy's stand-in.
struct RepositoryRig {
  // The client and the repository are built on the rig's proxy, network and service and on the
  // store, so those two members come first in the struct.
  RepositoryRig()
      : client(settings(rig.proxy), rig.network),
        repository(client, rig.service, store.store, [this] { return std::optional<base::Secret>(token()); },
                   rig.logging.service, store.clock) {
    // The store is made ready here, before a test adds its messages.
    store.store.initialize();
  }
  static HttpClientSettings settings(const Proxy& proxy) {
    HttpClientSettings s;
    s.baseUrl = proxy.proxy.http_url();
    // The HTTP client gets its authorization as a fixed header with "Bearer " in front; the
    // repository is given a callback that returns the bare token.
    s.headers = {{"Authorization", proxy.bearer()}};
    return s;
  }
  base::Secret token() const { return base::Secret(rig.proxy.proxy.app().account().token); }

  // The question asked in the chat; whether the reply completed.
  bool ask(const Text& chatId, const Text& question) {
    // Both messages are in the store before the stream starts: the question, and an empty reply
    // under "a-local" for startStreaming to fill.
    store.store.addOptimisticMessage(AssistantMessage({.id = U"u-local", .chatId = chatId, .content = question,
                                                       .role = AssistantMessageRole::user, .isOptimistic = true}));
    store.store.addOptimisticMessage(AssistantMessage({.id = U"a-local", .chatId = chatId, .isOptimistic = true}));
    bool completed = false;
    std::optional<std::string> failed;
    store.store.startStreaming(U"a-local",
                               repository.streamMessage(chatId, AssistantSupportedModel::claude, question, std::nullopt),
                               [&] { completed = true; }, [&](const std::string& e) { failed = e; });
    // Either callback ends the wait, so a failed reply returns false at once instead of running
    // into the time limit.
    EXPECT_TRUE(waitUntil([&] { return completed || failed.has_value(); }));
    return completed;
  }

  SseRig rig;
  StoreRig store;
  HttpClient client;
  HttpAssistantRepository repository;
};

TEST(AssistantSseServiceTest, TheRepositoryFeedsTheStoreHoweverTheReplyIsCut) {
  struct Case {
    const char* name;
    AssistantStreamFault fault;
  };
  // The same answer cut in different ways. In the byte-by-byte case the delay between pieces is
  // zero, since one for each byte would add up over the whole reply.
  const Case cases[] = {
      {"one block a piece", {}},
      {"split inside characters and before blank lines",
       {.split_inside_characters = true, .split_before_blank_lines = true}},
      {"split at every byte", {.piece_bytes = 1, .piece_delay = std::chrono::milliseconds(0)}},
      {"bare objects", {.bare_objects = true}},
  };
  const std::string question = "What is the starting dose of metformin?";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RepositoryRig r;
    r.rig.proxy.assistant().set_stream_fault(c.fault);
    const CreateChatResponse created = runTask(r.repository.createChat(deriveChatTitle(toText(question))));
    ASSERT_TRUE(r.ask(created.id, toText(question)));
    // The proxy's own record is what the store is compared with. It keys chats by number while the
    // app holds ids as text, hence the conversion.
    const base::Json saved = r.rig.proxy.assistant().messages(r.rig.proxy.account(), std::stoll(toUtf8(created.id)));
    ASSERT_EQ(saved.size(), 2U);
    const MessageList list = r.store.store.getMessages(created.id);
    ASSERT_EQ(list.size(), 2U);
    // The messages went in as "u-local" and "a-local"; by the end of the reply both must carry the
    // ids the server saved them under.
    EXPECT_EQ(list[0]->id, toText(std::to_string(saved[0]["id"].get<std::int64_t>())));
    EXPECT_EQ(list[1]->id, toText(std::to_string(saved[1]["id"].get<std::int64_t>())));
    // Compared whole, so a character lost, doubled or broken at a cut fails the test.
    EXPECT_EQ(toUtf8(list[1]->content), corvane::tools::assistant_stand_in_answer(question));
    EXPECT_EQ(list[1]->status, MessageStatus::complete);
    ASSERT_TRUE(list[1]->toolStates.has_value());
    // The reply's one tool step must be kept once, however many pieces it came in, and be done
    // once the reply is.
    ASSERT_EQ(list[1]->toolStates->size(), 1U);
    EXPECT_EQ(toUtf8((*list[1]->toolStates)[0]->message), corvane::tools::kStandInToolStep);
    EXPECT_EQ((*list[1]->toolStates)[0]->status, ToolStateStatus::done);
  }
}

TEST(AssistantSseServiceTest, TheChatCallsReachTheProxyAsSent) {
  RepositoryRig r;
  const std::string question = "Which dose for a child?";
  const CreateChatResponse created = runTask(r.repository.createChat(U"Which dose for a child"));
  EXPECT_EQ(created.title, U"Which dose for a child");
  ASSERT_TRUE(r.ask(created.id, toText(question)));

  // The call sends the reply's text, message 1 of the chat, yet the expected title is worked out
  // from the question.
  const GenerateTitleResponse titled =
      runTask(r.repository.generateTitle(created.id, r.store.store.getMessages(created.id)[1]->content));
  EXPECT_EQ(toUtf8(titled.title), corvane::tools::assistant_stand_in_title(question));
  // Newest first, after the rig's own chat.
  const std::vector<AssistantChat> chats = runTask(r.repository.listChats());
  ASSERT_EQ(chats.size(), 2U);
  EXPECT_EQ(chats[0]->id, created.id);
  // The generated title has taken the place of the one the chat was created with.
  EXPECT_EQ(chats[0]->title, titled.title);
  EXPECT_EQ(chats[0]->status, ChatStatus::active);

  // Asked from the server and not read from the store, so these are the messages as the proxy kept
  // them.
  const std::vector<AssistantMessage> messages = runTask(r.repository.listMessages(created.id));
  ASSERT_EQ(messages.size(), 2U);
  EXPECT_EQ(messages[0]->role, AssistantMessageRole::user);
  EXPECT_EQ(toUtf8(messages[0]->content), question);
  EXPECT_EQ(toUtf8(messages[1]->content), corvane::tools::assistant_stand_in_answer(question));
  // The arguments are the chat, the user's words, the category, the mark and the ids it is for;
  // the id is the server's, taken from the list above.
  runTask(r.repository.submitFeedback(created.id, Text(U"too short"), Text(U"Incomplete"), false, {messages[1]->id}));
  // Listed anew, so the mark seen is one the server has stored.
  EXPECT_EQ(runTask(r.repository.listMessages(created.id))[1]->goodResponse, false);
  ASSERT_EQ(r.rig.proxy.assistant().feedback_requests().size(), 1U);
  const base::Json feedback = base::Json::parse(r.rig.proxy.assistant().feedback_requests()[0]);
  EXPECT_EQ(feedback["feedback_category"], "Incomplete");

  runTask(r.repository.deleteChat(created.id));
  // Only the chat that the rig made for itself is left.
  EXPECT_EQ(runTask(r.repository.listChats()).size(), 1U);
  // Asking for a deleted chat's messages is an error, not an empty list, and runTask passes the
  // exception on to the test.
  EXPECT_THROW(runTask(r.repository.listMessages(created.id)), std::exception);
}

}  // namespace
}  // namespace app::test
