/*
 * Sends real HTTP requests through the flow mapper and the contextual edit classifier, first to a
 * development proxy process and then to a scripted local server. Both clients share one
 * HttpClient, which carries the base address, the bearer token and the receive limit. The proxy
 * test covers whole answers and a refused token; the scripted test covers replies that cannot be
 * used, and reduces each call to one text so that a table can compare them.
 */
#include <QNetworkAccessManager>

#include <array>
#include <string>

#include <gtest/gtest.h>

#include "app/core/http/http_client.h"
#include "app/dictation/contextual_edit/classifier_client.h"
#include "app/dictation/flow/flow_mapper_client.h"
#include "app/tests/core/fakes/scripted_http_server.h"
#include "app/tests/dictation/fakes/dev_proxy_process.h"
#include "app/tests/store/db/support/run_task.h"
#include "base/json.h"

namespace app {
namespace {

using namespace std::chrono_literals;

// The token goes into a bearer Authorization header that belongs to the client's settings, so
// testing another token takes another HttpClient.
HttpClientSettings settingsFor(const std::string& baseUrl, const std::string& token,
                               std::chrono::milliseconds receiveTimeout = 30s) {
  return {.baseUrl = baseUrl, .headers = {{"Authorization", "Bearer " + token}}, .receiveTimeout = receiveTimeout};
}

test::ScriptedReply reply(int status, std::string body, int delayMs = 0) {
  test::ScriptedReply out;
  out.status = status;
  out.body = std::move(body);
  out.delayMs = delayMs;
  return out;
}

std::vector<FlowFieldRequest> twoFields() { return {{.label = U"BP", .order = 0}, {.label = U"Plan", .order = 1}}; }

// Returns empty both when the label is missing and when its mapping has no content; the callers
// here compare against a text, so either case fails them.
std::optional<Text> valueOf(const FlowMappingReply& reply, TextView label) {
  for (const auto& mapping : reply.mappings) {
    if (mapping->fieldId == label) return mapping->content;
  }
  return std::nullopt;
}

TEST(ModelClientsTest, OverTheDevelopmentProxy) {
  test::DevProxyProcess proxy("model-clients-token");
  // An empty address means the proxy did not come up. The test stops here and prints the process
  // output, since every later call would fail for that reason alone.
  ASSERT_FALSE(proxy.httpUrl().empty()) << proxy.output();
  QNetworkAccessManager network;
  HttpClient client(settingsFor(proxy.httpUrl(), proxy.token()), network);

  FlowMapperClient mapper(client);
  const FlowMappingReply reply =
      test::runTask(mapper.mapFields(U"BP 120 over 80 plan rest and fluids", twoFields(), U"BP: {{BP}} Plan: {{Plan}}"));
  EXPECT_EQ(reply.model, U"vestrel/flow_mode");
  EXPECT_EQ(valueOf(reply, U"BP"), Text(U"120 over 80"));
  EXPECT_EQ(valueOf(reply, U"Plan"), Text(U"rest and fluids"));

  ContextualEditClassifierClient classifier(client);
  EXPECT_EQ(test::runTask(classifier.classify(U"turn these into bullets", U"a\nb"))->op, U"format_bullets");
  const ContextualEditOperation replace = test::runTask(classifier.classify(U"replace pain with ache", U"pain"));
  EXPECT_EQ(replace->op, U"replace_all");
  // Comparing the dumped text checks the order of the keys as well as their values.
  EXPECT_EQ(replace->args.get().dump(), R"({"from":"pain","to":"ache"})");

  // Someone else's token is refused with the proxy's status.
  HttpClient stranger(settingsFor(proxy.httpUrl(), "not-the-token"), network);
  FlowMapperClient refusedMapper(stranger);
  ContextualEditClassifierClient refusedClassifier(stranger);
  // Each pass expects an exception from one client. Without ADD_FAILURE, a call that went through
  // would leave the loop without any check.
  for (int which = 0; which < 2; ++which) {
    try {
      if (which == 0) {
        test::runTask(refusedMapper.mapFields(U"BP 1", twoFields(), U""));
      } else {
        test::runTask(refusedClassifier.classify(U"bullets", U"a"));
      }
      ADD_FAILURE() << "no error for a foreign token";
    } catch (const HttpError& error) {
      EXPECT_EQ(error.info().status, 401);
    }
  }
}

// What a client's call ended in: "ok", the reader's failure text, or
// "http <status or transport kind>".
template <class Call>
std::string outcomeOf(Call call) {
  try {
    test::runTask(call());
    return "ok";
  } catch (const HttpError& error) {
    return error.info().status ? "http " + std::to_string(*error.info().status)
                               : "http transport " + std::to_string(static_cast<int>(error.info().type));
  } catch (const std::exception& error) {
    return error.what();
  }
}

TEST(ModelClientsTest, RepliesThatAreNotAnswers) {
  struct Case {
    const char* name;
    bool flow;
    test::ScriptedReply reply;
    std::string outcome;
  };
  // Built from the enum value so that the expected text follows the enumeration if its numbers
  // change.
  const std::string receiveTimeout =
      "http transport " + std::to_string(static_cast<int>(TransportErrorType::receiveTimeout));
  // The flag in each row picks the client and with it the path that is scripted. In the delayed
  // row the server waits 3000 ms against a client limit of 300 ms, so the limit ends the call and
  // there is no HTTP status to report.
  const std::array cases{
      Case{"fenced mappings", true,
           reply(200, R"({"content": "```json\n{\"mappings\": {\"BP\": \"1\"}}\n```"})"), "ok"},
      Case{"mappings as a list", true, reply(200, R"({"content": "{\"mappings\": []}"})"),
           "Response missing \"mappings\" object"},
      Case{"no content", true, reply(200, "{}"), "No content in flow mode proxy response"},
      Case{"no body", true, reply(200, ""), "Empty response from flow mode proxy"},
      Case{"server error", true, reply(500, R"({"detail": "boom"})"), "http 500"},
      Case{"answer after the client's limit", true, reply(200, "{}", 3000), receiveTimeout},
      Case{"op that is no text", false, reply(200, R"({"content": "{\"op\": 5}"})"),
           "Failed to parse model response as JSON: contextual edit: \"op\" is not a text. First 200 chars: \u2039" "9 chars\u203a"},
      Case{"classifier without content", false, reply(200, R"({"content": ""})"),
           "No content in contextual edit proxy response"},
      Case{"classifier refused", false, reply(401, R"({"detail": "Not authenticated"})"), "http 401"},
  };
  test::ScriptedHttpServer server;
  QNetworkAccessManager network;
  // A short limit stands in for the 30 s one.
  HttpClient client(settingsFor(server.baseUrl(), "t", 300ms), network);
  FlowMapperClient mapper(client);
  ContextualEditClassifierClient classifier(client);
  for (const auto& c : cases) {
    // The reply is set before the call is started, since the server answers from its script for
    // that path.
    server.script(c.flow ? kFlowModePath : kContextualEditPath, c.reply);
    const std::string outcome =
        c.flow ? outcomeOf([&] { return mapper.mapFields(U"BP 1", twoFields(), U"BP: {{BP}}"); })
               : outcomeOf([&] { return classifier.classify(U"bullets", U"a"); });
    EXPECT_EQ(outcome, c.outcome) << c.name;
  }
  ASSERT_FALSE(server.requests().empty());
  // The first request belongs to the first row, a flow call, which is why its body holds the
  // dictated text and both fields.
  const auto& first = server.requests().front();
  EXPECT_EQ(first.method, "POST");
  const base::Json sent = base::Json::parse(first.body);
  EXPECT_EQ(sent["dictated_text"], "BP 1");
  EXPECT_EQ(sent["fields"].size(), 2u);
}

}  // namespace
}  // namespace app
