/*
 * Exercises the slice request in two halves: the pure helpers that build the configuration, the
 * speech gap and the trimmed context, and then the post itself against a loopback HTTP server. The
 * network tests go through exchange(), which serves one scripted reply, runs the post to its end
 * on its own loop and hands back the parsed reply, the captured log lines and the requests the
 * server saw. Sequence number, close reason and clock are fixed there, so whole log lines can be
 * compared.
 */
#include "corvane/stt/sync/slice_request.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include <boost/asio/io_context.hpp>

#include "base/json.h"
#include "base/log.h"
#include "corvane/stt/sync/slice_context.h"
#include "corvane/tests/support/run_on_loop.h"
#include "corvane/tests/support/scripted_http_server.h"

namespace corvane {
namespace {

using test::ScriptedHttpServer;
using test::ScriptedReply;
using test::ServedRequest;

// Keys come back in the object's own iteration order, and the expected lists are not alphabetical,
// so the comparisons pin the order of the fields as well as their presence.
std::vector<std::string> keys_of(const base::Json& object) {
  std::vector<std::string> keys;
  for (auto it = object.begin(); it != object.end(); ++it) keys.push_back(it.key());
  return keys;
}

TEST(SliceRequestTest, ConfigCarriesEitherTheCaretDocumentOrTheSliceContext) {
  // The empty document_context and pre_inject objects count as absent: neither adds a key, and the
  // conversation context is sent instead.
  SliceConfigInputs in{.keyterms = {"metoprolol"}, .voice_commands = {"new line"}, .session_id = "s-1",
                       .build_channel = "beta", .reason = CloseReason::hard_pause,
                       .document_context = base::Json::object(), .conversation_context = {"Before."},
                       .pre_inject = base::Json::object()};
  base::Json plain = slice_config(in);
  EXPECT_EQ(keys_of(plain), (std::vector<std::string>{"sample_rate", "channels", "keyterms", "voice_commands",
                                                      "session_id", "build_channel", "client_source",
                                                      "close_reason", "conversation_context"}));
  EXPECT_EQ(plain["close_reason"], "hard_pause");
  EXPECT_EQ(plain["client_source"], "ovelin_dareduziv");
  EXPECT_EQ(plain["conversation_context"], base::Json::array({"Before."}));

  // A filled document context takes the place of the conversation context, although
  // in.conversation_context still holds "Before.". The prompts, pre_inject and the gap appear as
  // keys only now that they are set.
  in.document_context = base::Json{{"text_before", "ab"}, {"text_after", ""}};
  in.pre_inject = base::Json{{"mode", "verbatim"}};
  in.system_prompt = "p";
  in.isolated_prompt = "i";
  in.speech_end_to_post_ms = 1;
  base::Json caret = slice_config(in);
  EXPECT_EQ(keys_of(caret),
            (std::vector<std::string>{"sample_rate", "channels", "keyterms", "voice_commands", "session_id",
                                      "build_channel", "client_source", "close_reason", "sync_conversation_mode",
                                      "document_conversation_context", "pre_inject", "prompt", "isolated_prompt",
                                      "speech_end_to_post_ms"}));
  EXPECT_EQ(caret["sync_conversation_mode"], "caret_document");
  // The pair is the length before and after the caret: "ab" gives 2 and "" gives 0. A
  // configuration without a document reads as 0 and 0.
  EXPECT_EQ(caret_context_lengths(caret), (std::pair<std::size_t, std::size_t>{2, 0}));
  EXPECT_EQ(caret_context_lengths(plain), (std::pair<std::size_t, std::size_t>{0, 0}));
}

TEST(SliceRequestTest, SpeechEndGapIsWholeMillisecondsAndNeverNegative) {
  // 1.9 ms is cut to 1, not rounded to 2.
  EXPECT_EQ(speech_end_gap_ms(100.0, 100.0019), 1);
  EXPECT_EQ(speech_end_gap_ms(100.0, 100.0), 0);
  // A speech end of 0.0 means no speech time is known, so there is no gap to report, rather than
  // one of 100 s.
  EXPECT_EQ(speech_end_gap_ms(0.0, 100.0), std::nullopt);
  // A speech end later than the post yields no value; it is not clamped to 0, which would look
  // like a real measurement.
  EXPECT_EQ(speech_end_gap_ms(100.5, 100.0), std::nullopt);
}

TEST(SliceRequestTest, ContextKeepsTheNewestTextsWithinTheBudget) {
  // The budget counts characters, not bytes: 5 for "alpha" and 4 for "béta" make exactly 9, while
  // "béta" takes 5 bytes in UTF-8 and would push the sum to 10. The empty text is dropped.
  EXPECT_EQ(trim_conversation_context({"", "alpha", "béta"}, 9), (std::vector<std::string>{"alpha", "béta"}));
  EXPECT_EQ(trim_conversation_context({"alpha", "béta"}, 8), (std::vector<std::string>{"béta"}));
  // The walk goes from the newest text backwards and stops at the first that does not fit. The
  // newest has 15 characters against a budget of 10, so "alpha" is left out too, though it would
  // fit alone; the context never skips over a gap.
  EXPECT_EQ(trim_conversation_context({"alpha", "too long for it"}, 10), std::vector<std::string>{});
  EXPECT_EQ(trim_conversation_context({"alpha"}, 0), std::vector<std::string>{});
  // Blank phrases are dropped, but a kept phrase keeps its outer spaces.
  EXPECT_EQ(usable_phrases({" ", "metoprolol", "", " new line "}), (std::vector<std::string>{"metoprolol", " new line "}));
}

// What one post leaves behind; an empty reply means the slice failed, and the log then tells why.
struct Exchange {
  std::optional<SliceReply> reply;
  std::vector<std::string> log;
  std::vector<ServedRequest> served;
};

// The configuration is used twice: it is sent in the request body, and post_slice reads the
// conversation mode and caret lengths for the success line from it. The reason in the log comes
// from the separate argument, so lines say hard_pause while the default body says stop.
Exchange exchange(ScriptedReply scripted, std::string_view token = "tok", double timeout_s = 10.0,
                  const base::Json& config = base::Json{{"close_reason", "stop"}}) {
  ScriptedHttpServer server([scripted](const ServedRequest&) { return scripted; });
  boost::asio::io_context io;
  AsyncHttpClient http(io);
  base::log::Capture capture;
  Exchange result;
  HttpRequest request = slice_http_request(server.url("/v1/tarvik/dareduziv/stt/sync"), token,
                                           std::string(64, '\x01'), config, timeout_s);
  // The clock stands still at 5.0, which makes proxy_ms 0 in every line that carries it, however
  // long the real exchange takes.
  result.reply = test::run_on_loop(
      io, post_slice(http, std::move(request), 7, CloseReason::hard_pause, config, [] { return 5.0; }));
  result.log = capture.messages("corvane.stt_sync");
  result.served = server.requests();
  return result;
}

TEST(SliceRequestTest, RequestIsTheAudioAndTheConfigAuthorisedOnlyWithAToken) {
  Exchange with = exchange({.body = R"({"text": "ok"})"}, "tok");
  ASSERT_EQ(with.served.size(), 1u);
  const ServedRequest& req = with.served[0];
  EXPECT_EQ(req.method, "POST");
  EXPECT_EQ(req.target, "/v1/tarvik/dareduziv/stt/sync");
  EXPECT_EQ(req.headers.at("authorization"), "Bearer tok");
  std::size_t audio = req.body.find("name=\"audio\"; filename=\"slice.pcm\"");
  std::size_t config = req.body.find("name=\"config\"");
  ASSERT_NE(audio, std::string::npos);
  ASSERT_NE(config, std::string::npos);
  // The audio part comes before the configuration part in the multipart body.
  EXPECT_LT(audio, config);
  EXPECT_NE(req.body.find("audio/pcm"), std::string::npos);
  EXPECT_NE(req.body.find(std::string(64, '\x01')), std::string::npos);
  EXPECT_NE(req.body.find(R"({"close_reason":"stop"})"), std::string::npos);
  EXPECT_NE(req.headers.at("content-type").find("multipart/form-data"), std::string::npos);

  // With an empty token the header is left out altogether, not sent as a bare "Bearer ".
  Exchange without = exchange({.body = R"({"text": "ok"})"}, "");
  ASSERT_EQ(without.served.size(), 1u);
  EXPECT_EQ(without.served[0].headers.count("authorization"), 0u);
}

TEST(SliceRequestTest, RepliesAreReadLenientlyOrFailTheSlice) {
  struct Case {
    const char* name;
    ScriptedReply reply;
    bool ok;
    std::string text;
    bool spoken_period;
    bool pre_inject;
    std::string log;
  };
  // Balanced brackets are valid JSON, so 65 levels can only be refused by a limit on nesting.
  const std::string deep = std::string(65, '[') + std::string(65, ']');
  // Only status 200 among these cases gives a reply: 204 fails as well, and the 302 is reported
  // rather than followed. Once the body parses, a wrong shape or field type falls back to an empty
  // value, so the slice still succeeds with no words. The oversized body is a valid JSON string of
  // 262146 bytes with its quotes, so it fails while being read, before any parsing.
  const std::vector<Case> kCases{
      {"words trimmed", {.body = R"({"text": "  two words \n", "spoken_period": 1, "pre_inject": {"status": "ok"},
        "confidence": 0.91234, "session_id": "d-9", "request_time_ms": 812})"},
       true, "two words", true, true,
       "V STT SYNC slice seq=7 reason=hard_pause ok chars=9 confidence=0.912 dez_session=d-9 request_time_ms=812 "
       "proxy_ms=0 conversation_mode=slice_append caret_before_len=0 caret_after_len=0"},
      {"array body", {.body = "[1, 2]"}, true, "", false, false,
       "V STT SYNC slice seq=7 reason=hard_pause ok chars=0 confidence=na dez_session= request_time_ms=na proxy_ms=0 "
       "conversation_mode=slice_append caret_before_len=0 caret_after_len=0"},
      {"wrong types", {.body = R"({"text": 5, "pre_inject": "x", "confidence": "high", "session_id": 3})"}, true, "",
       false, false,
       "V STT SYNC slice seq=7 reason=hard_pause ok chars=0 confidence=na dez_session= request_time_ms=na proxy_ms=0 "
       "conversation_mode=slice_append caret_before_len=0 caret_after_len=0"},
      {"204", {.status = 204, .body = ""}, false, "", false, false,
       "V STT SYNC slice seq=7 reason=hard_pause http=204 proxy_ms=0"},
      {"500", {.status = 500, .body = R"({"text": "ignored"})"}, false, "", false, false,
       "V STT SYNC slice seq=7 reason=hard_pause http=500 proxy_ms=0"},
      {"302", {.status = 302, .body = "", .headers = {{"Location", "/elsewhere"}}}, false, "", false, false,
       "V STT SYNC slice seq=7 reason=hard_pause http=302 proxy_ms=0"},
      {"not json", {.body = "<html>"}, false, "", false, false, "V STT SYNC slice seq=7 non-json response"},
      {"not utf-8", {.body = "{\"text\": \"\xff\xfe\"}"}, false, "", false, false,
       "V STT SYNC slice seq=7 non-json response"},
      {"too deep", {.body = deep}, false, "", false, false, "V STT SYNC slice seq=7 non-json response"},
      {"cut", {.body = R"({"text": "a cut reply"})", .cut_after = 5}, false, "", false, false,
       "V STT SYNC slice seq=7 reason=hard_pause transport_error=transport"},
      {"over the body limit", {.body = "\"" + std::string(256 * 1024, 'a') + "\""}, false, "", false, false,
       "V STT SYNC slice seq=7 reason=hard_pause transport_error=transport"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Exchange got = exchange(c.reply);
    EXPECT_EQ(got.reply.has_value(), c.ok);
    if (got.reply) {
      EXPECT_EQ(got.reply->text, c.text);
      EXPECT_EQ(got.reply->spoken_period, c.spoken_period);
      EXPECT_EQ(got.reply->pre_inject.has_value(), c.pre_inject);
    }
    // Comparing the whole list also proves that each exchange writes exactly one line.
    EXPECT_EQ(got.log, std::vector<std::string>{c.log});
  }
}

// A reply trickled a byte at a time must not hold the slice (and the stop
// that waits for it) past the time-out: the limit is the whole exchange's.
TEST(SliceRequestTest, ATricklingReplyEndsAtTheExchangeLimit) {
  // The body is 18 bytes, so at one byte per 100 ms it needs about 1.8 s against a limit of 0.3 s.
  // No single wait between bytes reaches 0.3 s, so a limit on idle time alone would let it finish.
  Exchange got = exchange({.body = R"({"text": "slowly"})", .trickle = std::chrono::milliseconds(100)}, "tok", 0.3);
  EXPECT_FALSE(got.reply.has_value());
  EXPECT_EQ(got.log, std::vector<std::string>{"V STT SYNC slice seq=7 reason=hard_pause transport_error=timeout"});
}

TEST(SliceRequestTest, SuccessLineNamesTheCaretMode) {
  // A null text_after counts as length 0, just as an empty string does.
  base::Json config{{"sync_conversation_mode", "caret_document"},
                    {"document_conversation_context", {{"text_before", "ab"}, {"text_after", nullptr}}}};
  Exchange got = exchange({.body = R"({"text": "x"})"}, "tok", 10.0, config);
  ASSERT_EQ(got.log.size(), 1u);
  EXPECT_NE(got.log[0].find("conversation_mode=caret_document caret_before_len=2 caret_after_len=0"),
            std::string::npos);
}

}  // namespace
}  // namespace corvane
