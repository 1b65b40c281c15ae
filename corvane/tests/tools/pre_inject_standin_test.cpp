// The development proxy's pre-inject stand-in: what it answers a request
// (local rules on bare marks, the head cased for its sentence, nothing
// else), its fault plan and the socket frames that carry it.
#include "devproxy/pre_inject_standin.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>

#include "base/json.h"
#include "devproxy/replay_session.h"

namespace corvane::tools {
namespace {

using base::Json;

Json context(std::string before, std::string boundary = "own_tail") {
  return Json{{"text_before", std::move(before)}, {"text_after", ""}, {"source", "caret"}, {"boundary", boundary}};
}

TEST(PreInjectStandin, AnswersByTheRules) {
  struct Case {
    const char* name;
    Json request;
    std::string text;
    std::string status;
    Json positions;
  };
  // In "plan: rest" the colon stands at index 4, counting from 0, and Json{4} is the list [4].
  // "the patient is" ends without a full stop, so "Continue" becomes "continue"; "Stable." ends a
  // sentence, so "the" becomes "The". Without join_casing the same head is left alone. The
  // keep_caps entry "tylenol" protects "Tylenol", so that match ignores case.
  const Case cases[] = {
      {"a bare colon", Json{{"mode", "verbatim"}, {"text", "plan colon rest"}}, "plan: rest", "ok", Json{4}},
      {"a head continuing the sentence",
       Json{{"mode", "punctuated"}, {"text", "Continue the plan"}, {"join_casing", true},
            {"document_context", context("the patient is")}},
       "continue the plan", "ok", Json::array()},
      {"a head starting one",
       Json{{"mode", "punctuated"}, {"text", "the plan"}, {"join_casing", true}, {"document_context", context("Stable.")}},
       "The plan", "ok", Json::array()},
      {"without the casing question",
       Json{{"mode", "punctuated"}, {"text", "Continue the plan"}, {"document_context", context("the patient is")}},
       "Continue the plan", "noop", Json::array()},
      {"a kept entry",
       Json{{"mode", "punctuated"}, {"text", "Tylenol given"}, {"join_casing", true}, {"keep_caps", {"tylenol"}},
            {"document_context", context("we gave")}},
       "Tylenol given", "noop", Json::array()},
      {"capitals stay",
       Json{{"mode", "punctuated"}, {"text", ", BP 130/80"}, {"join_casing", true},
            {"document_context", context("Heart rate 72", "ambiguous")}},
       ", BP 130/80", "noop", Json::array()},
      {"I stays", Json{{"mode", "punctuated"}, {"text", "I agree"}, {"join_casing", true},
                       {"document_context", context("and")}},
       "I agree", "noop", Json::array()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The empty second argument is a misspelling table without entries, so no correction can mix
    // with the rules.
    const Json answer = pre_inject_standin_answer(c.request, {});
    EXPECT_EQ(answer["text"], c.text);
    EXPECT_EQ(answer["status"], c.status);
    // The flag and the status must agree: "ok" means the text was changed, "noop" that it came
    // back as it was.
    EXPECT_EQ(answer["changed"], c.status == "ok");
    EXPECT_EQ(answer["ambiguous_command_positions"], c.positions);
    EXPECT_TRUE(answer.contains("provider_latency_ms"));
    EXPECT_TRUE(answer.contains("server_latency_ms"));
  }
}

TEST(PreInjectStandin, ACombinedSpellcheckComesFirst) {
  // The text has no spoken mark, so text and spellcheck_text end up equal.
  const Json answer = pre_inject_standin_answer(Json{{"mode", "verbatim"}, {"text", "we recieve it"}, {"spellcheck", true}},
                                                parse_misspelling_table("recieve\treceive\n"));
  EXPECT_EQ(answer["text"], "we receive it");
  EXPECT_EQ(answer["spellcheck_ran"], true);
  EXPECT_EQ(answer["spellcheck_text"], "we receive it");
  // The extra parentheses keep the macro from splitting its argument at the commas inside the
  // braces.
  EXPECT_EQ(answer["spellcheck_corrections"], (Json{{{"original", "recieve"}, {"corrected", "receive"}}}));
}

TEST(PreInjectStandin, TheFaultPlan) {
  // Entries are addressed by position below: 0 is "ok", 2 "hang", 3 "timeout", 5 "kill=Off", 6
  // "503", 7 "500" and 8 "garbage". Inserting an entry shifts those indexes.
  const std::vector<PreInjectFault> plan = parse_pre_inject_faults("ok,delay=20,hang,timeout,unavailable,kill=Off,503,500,garbage,busy");
  ASSERT_EQ(plan.size(), 10u);
  EXPECT_EQ(plan[1].delay, std::chrono::milliseconds(20));
  // "kill" has no kind of its own: it is an unavailable answer that also switches verbatim off and
  // carries the text after the equals sign as its message.
  EXPECT_EQ(plan[5].kind, PreInjectFaultKind::kUnavailable);
  EXPECT_TRUE(plan[5].disable_verbatim);
  EXPECT_EQ(plan[5].user_message, "Off");
  EXPECT_TRUE(parse_pre_inject_faults("").empty());
  // One unknown entry refuses the whole plan, even after a valid "ok".
  EXPECT_THROW(parse_pre_inject_faults("ok,sometimes"), std::invalid_argument);
  EXPECT_THROW(parse_pre_inject_faults("delay=soon"), std::invalid_argument);

  // The 250 here is what the "timeout" row expects back as its delay. The text "a" has nothing to
  // change, which makes the "ok" entry answer "noop".
  const Json request{{"mode", "verbatim"}, {"text", "a"}, {"timeout_ms", 250}};
  struct Case {
    std::size_t index;
    int status;
    std::string body_part;
    std::chrono::milliseconds delay;
  };
  // "garbage" keeps status 200 and spoils only the body, so a client cannot tell it by the status.
  for (const Case& c : {Case{0, 200, R"("status":"noop")", std::chrono::milliseconds(0)},
                        Case{3, 200, R"("status":"timeout")", std::chrono::milliseconds(250)},
                        Case{5, 200, R"("disable_verbatim":true)", std::chrono::milliseconds(0)},
                        Case{6, 503, "not configured", std::chrono::milliseconds(0)},
                        Case{7, 500, "internal", std::chrono::milliseconds(0)},
                        Case{8, 200, "<html>", std::chrono::milliseconds(0)}}) {
    const ProxyHttpReply reply = pre_inject_http_reply(plan[c.index], request, {});
    EXPECT_EQ(reply.status, c.status) << c.index;
    // The parts are matched against the dumped body, which has no space after a colon.
    EXPECT_NE(reply.body.find(c.body_part), std::string::npos) << reply.body;
    EXPECT_EQ(reply.delay, c.delay) << c.index;
  }
  // Over HTTP a hang is a reply with a delay of at least a minute, far beyond the request's 250
  // ms.
  EXPECT_GE(pre_inject_http_reply(plan[2], request, {}).delay, std::chrono::minutes(1));

  // Both transports draw on one queue. The HTTPS request takes the only entry, so the socket
  // request finds the plan used up and gets no fault. The request counts, however, are kept per
  // transport.
  PreInjectPlan counted(parse_pre_inject_faults("hang"));
  EXPECT_EQ(counted.next("https").kind, PreInjectFaultKind::kHang);
  EXPECT_EQ(counted.next("socket").kind, PreInjectFaultKind::kNone);
  EXPECT_EQ(counted.requests("https"), 1);
  EXPECT_EQ(counted.requests("socket"), 1);
}

TEST(PreInjectStandin, TheSocketCarriesTheHopWhenOffered) {
  auto script = std::make_shared<const ReplayScript>(parse_replay_script("stretch\n100 the\n"));
  // The second argument offers the hop on the socket; the default plan at the end of this test
  // does not.
  auto plan = std::make_shared<PreInjectPlan>(parse_pre_inject_faults("ok,busy,hang"), true);
  ReplaySession session(script, {}, plan);
  session.on_open();
  // The first text after on_open draws two frames, and the accepted request types are in the
  // second.
  const ReplayOutput created = session.on_text("{}");
  ASSERT_EQ(created.frames.size(), 2u);
  EXPECT_EQ(created.frames[1]["accepts"], (Json{"speech_started", "pre_inject"}));
  const std::string request =
      Json{{"type", "pre_inject_request"}, {"id", "p1"}, {"payload", {{"mode", "verbatim"}, {"text", "plan colon rest"}}}}
          .dump();
  // The same request is sent three times and meets "ok", "busy" and "hang" in turn, so these calls
  // cannot be reordered.
  const ReplayOutput answered = session.on_text(request);
  ASSERT_EQ(answered.frames.size(), 1u);
  EXPECT_EQ(answered.frames[0]["type"], "pre_inject_result");
  // The id comes back unchanged, so that the sender can match the result to its request.
  EXPECT_EQ(answered.frames[0]["id"], "p1");
  EXPECT_EQ(answered.frames[0]["result"]["text"], "plan: rest");
  EXPECT_EQ(session.on_text(request).frames[0]["error"], "busy");
  EXPECT_TRUE(session.on_text(request).frames.empty()) << "a hang answers nothing";
  // The hang counts as a request although it produced no frame.
  EXPECT_EQ(plan->requests("socket"), 3);

  ReplaySession without(script, {}, std::make_shared<PreInjectPlan>());
  without.on_open();
  EXPECT_EQ(without.on_text("{}").frames[1]["accepts"], (Json{"speech_started"}));
  // Where the hop is not offered, the request is passed over without even an error frame.
  EXPECT_TRUE(without.on_text(request).frames.empty());
}

}  // namespace
}  // namespace corvane::tools
