// A seeded mutation fuzz of the proxy's frames against the real recognition
// client over a loopback socket: every frame type with wrong or extreme
// values in its fields (nesting at and past the limit of outside JSON, long
// texts, control characters, numbers out of range, wrong kinds), unknown
// types, bytes mutated into malformed or invalid UTF-8 text, and binary
// frames. Nothing may crash or end the session, and transcript frames sent
// between them still arrive as tokens, in order. Deterministic and bounded
// in count; the reconnect budgets are unbounded so that only a fault of the
// client could end the run. The same values fill sync slices' replies,
// read as the sync client reads them into its tokens.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"
#include "base/log.h"
#include "base/unicode.h"
#include "base/utf.h"
#include "corvane/http/http_client.h"
#include "corvane/records/models.h"
#include "corvane/stt/sync/emission_order.h"
#include "corvane/stt/sync/slice_request.h"
#include "corvane/tests/stt/proxy_client_rig.h"
#include "corvane/text/control_characters.h"

namespace corvane {
namespace {

using base::Json;

struct FrameKind {
  std::string_view type;
  std::vector<std::string_view> fields;
};

// Every type the client reads and the fields it reads from each.
const std::vector<FrameKind>& frame_kinds() {
  static const std::vector<FrameKind> kinds{
      {"text_delta",
       {"text", "final_text", "turn_order", "end_of_turn", "end_of_turn_confidence", "turn_is_formatted",
        "turn_audio_ms", "force_audio_ms", "audio_clock_offset_ms", "force_partial_tail_mark", "cut_mark_outcome",
        "cut_mark", "cut_mark_how", "cut_mark_score", "cut_mark_offset_ms", "shadow_covered", "server_timing",
        "spellcheck", "force_to_eot_ms", "turn_open_ms", "request_to_report_ms", "report_to_force_ms",
        "head_warmup_held_words", "force_reason"}},
      {"status", {"state", "provider"}},
      {"session_created",
       {"force_endpoint_policy", "warm_segments", "accepts", "force_turn_max_age_ms", "force_turn_max_age_ceiling_ms",
        "commit_mode", "confirm_turn_head", "speech_model", "medical_mode", "shadow_stream", "telemetry"}},
      {"request_vad_pause", {"turn_order", "reason", "age_ms", "duration_ms"}},
      {"pre_inject_result", {"id", "result", "error"}},
      {"spellcheck_result", {"id", "result", "error"}},
      {"segment_done", {}},
      {"stream_done", {"stop_settled"}},
      {"error", {"code", "reason", "message", "retryable", "sticky_s"}},
      {"session_summary",
       {"outcome", "upstream_connects", "relay_errors_total", "provider_errors", "uptime_s", "terminal_reason"}},
      {"", {"text"}},
      {"TEXT_DELTA", {"text"}},
      {"no_such_frame", {"text", "state"}},
  };
  return kinds;
}

class FrameFuzzer {
 public:
  explicit FrameFuzzer(std::uint32_t seed) : rng_(seed) {}

  std::size_t below(std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng_); }
  bool chance(int percent) { return below(100) < static_cast<std::size_t>(percent); }

  // One text frame, built as text so that any depth can be written.
  std::string frame() {
    const FrameKind& kind = frame_kinds()[below(frame_kinds().size())];
    std::string out = "{";
    if (!chance(5)) out += R"("type":)" + Json(std::string(kind.type)).dump();
    for (const std::string_view field : kind.fields) {
      if (!chance(60)) continue;
      if (out.size() > 1) out += ",";
      out += Json(std::string(field)).dump() + ":" + value(kind.type == "error" && field == "retryable");
    }
    if (chance(20)) out += std::string(out.size() > 1 ? "," : "") + R"("extra":)" + value(false);
    return out + "}";
  }

  // A frame's bytes changed so that it is malformed, cut short or no longer
  // UTF-8.
  std::string mangled(std::string text) {
    switch (below(4)) {
      case 0:
        if (!text.empty()) text[below(text.size())] = static_cast<char>(below(256));
        break;
      case 1: text.insert(below(text.size() + 1), 1, static_cast<char>(0x80 + below(0x80))); break;
      case 2: text.resize(below(text.size() + 1)); break;
      default: text.insert(below(text.size() + 1), R"(1e999)"); break;
    }
    return text;
  }

  // A sync slice's reply body: the fields its reader takes, each often of a
  // wrong or extreme kind, the words often odd text, and a pre-inject result
  // whose command positions may fall inside the words.
  std::string slice_reply() {
    std::string out = "{";
    const auto add = [&out](std::string_view key, const std::string& value) {
      out += std::string(out.size() > 1 ? "," : "") + Json(std::string(key)).dump() + ":" + value;
    };
    if (!chance(10)) add("text", chance(75) ? Json(base::u32_to_utf8(odd_text())).dump() : value(false));
    for (const std::string_view field : {"spoken_period", "confidence", "session_id", "request_time_ms"}) {
      if (chance(40)) add(field, value(false));
    }
    if (chance(80)) add("pre_inject", chance(85) ? pre_inject_result() : value(false));
    return out + "}";
  }

  std::string binary() {
    std::string out(below(4000), '\0');
    for (char& c : out) c = static_cast<char>(below(256));
    return out;
  }

 private:
  // One value of a wrong or extreme kind. A literal false never stands for
  // an error's retryable: that is the proxy's own word that its upstream
  // gave up, which a client may rightly end on.
  std::string value(bool retryable) {
    switch (below(12)) {
      case 0: return nested(1 + below(8));
      case 1: return nested(base::OUTSIDE_JSON_MAX_DEPTH - 1);  // the frame's deepest allowed value
      case 2: return nested(base::OUTSIDE_JSON_MAX_DEPTH + below(5000));
      case 3: return Json(std::string(below(64 * 1024), 'k')).dump();
      case 4: return Json(base::u32_to_utf8(odd_text())).dump();
      case 5: {
        static const std::vector<std::string> numbers{"0", "-1", "1.5", "-0.0", "1e308", "-1e308", "4e-324",
                                                      "9223372036854775807", "-9223372036854775808",
                                                      "18446744073709551615", "99999999999999999999999"};
        return numbers[below(numbers.size())];
      }
      case 6: return retryable ? "true" : (chance(50) ? "true" : "false");
      case 7: return "null";
      case 8: {
        static const std::vector<std::string> words{"connected", "connecting", "reconnecting", "final_only",
                                                    "partial", "hard_pause", "soft_pause", "match", ";", ".",
                                                    "\u2014", "speech_started", "timeout", "ok"};
        return Json(words[below(words.size())]).dump();
      }
      case 9: {
        std::string out = "[";
        for (std::size_t n = below(5); n > 0; --n) out += (out.size() > 1 ? "," : "") + value(retryable);
        return out + "]";
      }
      case 10: {
        std::string out = "{";
        static const std::vector<std::string> keys{"status", "corrections", "turn_lifecycle", "word_lag_ms",
                                                   "startup", "original", "corrected", "payload"};
        for (std::size_t n = below(4); n > 0; --n) {
          out += (out.size() > 1 ? "," : "") + Json(keys[below(keys.size())]).dump() + ":" + value(retryable);
        }
        return out + "}";
      }
      default: return Json(static_cast<std::int64_t>(below(100000)) - 50000).dump();
    }
  }

  std::string pre_inject_result() {
    std::string out = "{";
    const auto add = [&out](std::string_view key, const std::string& value) {
      out += std::string(out.size() > 1 ? "," : "") + Json(std::string(key)).dump() + ":" + value;
    };
    for (const std::string_view field :
         {"status", "reason", "mode", "user_message", "disable_verbatim", "applied_leading_join"}) {
      if (chance(50)) add(field, value(false));
    }
    if (chance(70)) {
      std::string positions = "[";
      for (std::size_t n = 1 + below(4); n > 0; --n) {
        positions += std::string(positions.size() > 1 ? "," : "") +
                     (chance(85) ? std::to_string(below(24)) : value(false));
      }
      add("ambiguous_command_positions", positions + "]");
    }
    return out + "}";
  }

  std::string nested(std::size_t depth) {
    const bool objects = chance(50);
    std::string out;
    for (std::size_t i = 0; i < depth; ++i) out += objects ? R"({"a":)" : "[";
    out += "1";
    for (std::size_t i = 0; i < depth; ++i) out += objects ? "}" : "]";
    return out;
  }

  // Words with the characters the engine owns or that reorder text.
  std::u32string odd_text() {
    static const std::vector<std::u32string> fragments{U"word", U" ", U"\n", U"\x02LSTART\x03", U"\x02LITEM\x1f" U"7\x03",
                                                    U"\u202e", U"\u2066", U"\x1b[31m", U"\x07", U"\u0085",
                                                    U"\ufffd", U"\u00e9", U"\U0001F600", U"\u200b", U"\r"};
    std::u32string out;
    for (std::size_t n = 1 + below(8); n > 0; --n) out += fragments[below(fragments.size())];
    if (chance(20)) out.insert(below(out.size() + 1), 1, U'\0');
    return out;
  }

  std::mt19937 rng_;
};

TEST(ProxyFrameFuzz, TheSocketSurvivesHostileFramesAndTranscriptsStillArriveInOrder) {
  constexpr int kFrames = 600;
  constexpr int kFramesPerWord = 15;
  // This seed once sent a protocol-breaking frame into a closing handshake.
  FrameFuzzer fuzz(9);
  test::ProxyClientRig rig;
  // Unbounded budgets: a frame that breaks the stream is answered with a
  // reconnect, and only a fault of the client may end the run.
  rig.start(SttReconnectSettings{800, 8000, 0, 0, 0});
  ASSERT_TRUE(rig.word_arrives("ready"));
  std::vector<std::string> words;
  for (int i = 0; i < kFrames; ++i) {
    const std::size_t socket = rig.live_socket();
    if (fuzz.chance(5)) {
      rig.proxy.act(socket, test::send_binary(fuzz.binary()));
    } else if (fuzz.chance(8)) {
      rig.proxy.send_text(socket, fuzz.mangled(fuzz.frame()));
    } else {
      rig.proxy.send_text(socket, fuzz.frame());
    }
    if (i % kFramesPerWord == kFramesPerWord - 1) {
      words.push_back("transcript" + std::to_string(i));
      ASSERT_TRUE(rig.word_arrives(words.back())) << "after frame " << i;
    }
  }
  words.push_back("last");
  ASSERT_TRUE(rig.word_arrives("last"));
  EXPECT_TRUE(rig.failures.empty());
  EXPECT_FALSE(rig.task.done());
  // The fuzz reached both answers to a hostile frame: dropped alone, and a
  // socket ended and opened again.
  EXPECT_GT(rig.client->dropped_deep_frames(), 0);
  EXPECT_GT(rig.proxy.accepts(), 1u);

  // The words came in the order they were sent.
  std::size_t next = 0;
  for (const std::string& token : rig.tokens) {
    if (next < words.size() && token == words[next]) ++next;
  }
  EXPECT_EQ(next, words.size());
  ASSERT_TRUE(rig.stop());
  EXPECT_EQ(rig.task.error(), nullptr);
}

// A slice reply's words reach the token as the streaming readers take them
// in, and the proxy's command positions only ever point into words that
// kept every character the proxy counted.
TEST(ProxyFrameFuzz, HostileSliceRepliesGiveTokensWithoutTheEnginesControlsOrStrayPositions) {
  constexpr int kReplies = 1000;
  FrameFuzzer fuzz(11);
  const base::log::Capture quiet;  // every reply writes its line
  int tokens = 0;
  int cleaned = 0;
  int positioned = 0;
  for (int i = 0; i < kReplies; ++i) {
    std::string body = fuzz.slice_reply();
    if (fuzz.chance(8)) body = fuzz.mangled(body);
    SCOPED_TRACE(body.substr(0, 200));
    std::optional<SliceReply> reply;
    ASSERT_NO_THROW(reply = read_slice_reply(HttpResponse{.status = 200, .body = body}, i, CloseReason::stop, 0.0,
                                             Json::object()));
    if (!reply || reply->text.empty()) continue;
    const SttToken token = sync_slice_token("s", reply->text, reply->spoken_period, reply->pre_inject);
    ++tokens;
    EXPECT_EQ(without_control_characters(token.text), token.text);
    EXPECT_EQ(base::unicode::strip(token.text), token.text);
    const Json sent = Json::parse(body, nullptr, false);
    const std::u32string heard = base::utf8_to_u32(sent["text"].get<std::string>());
    if (without_control_characters(heard) != heard) ++cleaned;
    if (token.ambiguous_command_positions.empty()) continue;
    ++positioned;
    EXPECT_EQ(without_control_characters(heard), heard);
    for (const std::int64_t position : token.ambiguous_command_positions) {
      EXPECT_GE(position, 0);
      EXPECT_LT(position, static_cast<std::int64_t>(token.text.size()));
    }
  }
  // The fuzz reached words that lost characters, and positions that stood.
  EXPECT_GT(tokens, kReplies / 4);
  EXPECT_GT(cleaned, 0);
  EXPECT_GT(positioned, 0);
}

}  // namespace
}  // namespace corvane
