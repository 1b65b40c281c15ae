// A recogniser's final token, handed to the engine's token callback from
// off the loop as the recognition client hands it, to its `inject.commit`
// frame read by the loopback client over the real UI link: the token
// decisions, the end-of-turn commit with the spellcheck verdict the final
// carried (one correction; no request of its own), numbering, the ordered emit, full
// post-processing and the turn stamps, the commit hold and the socket
// write. No pre-inject hop. The session runs with the recogniser's end of
// turn driving commits, so the final commits at once. Each token is timed
// on its own; the p99 is reported as a counter (target: under 2 ms; under
// 1 ms up to 300 words). The final holds 19, 38 or 323 words.
//
// The client shares the engine's loop, so whatever the loop still has to do
// when a token is handed over runs inside that token's time. The app's
// acknowledgement of a commit and the timing row it finishes are therefore
// handled before the next token is timed, and the client parses only the
// awaited frame: the time is the token's path alone.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/utf.h"
#include "bench/engine_link_session.h"
#include "corvane/session/engine_impl.h"
#include "corvane/tests/fakes/commit_path_fakes.h"

namespace {

// A final of `words` words: one 19-word sentence said again until the turn
// is that long, with a closing mark.
corvane::SttToken final_token(std::int64_t turn, std::int64_t words) {
  const std::u32string number = base::utf8_to_u32(std::to_string(turn % 9 + 2));
  const std::vector<std::u32string> sentence = {
      U"the", U"patient", U"reports", U"mild", U"chest", U"pain", U"radiatng", U"to", U"the",
      U"left", U"arm", U"since", number, U"days", U"and", U"denies", U"shortness", U"of", U"breath."};
  corvane::SttToken token;
  std::int64_t said = 0;
  for (std::size_t i = 0; said < words; i = (i + 1) % sentence.size(), ++said) token.text += U" " + sentence[i];
  if (token.text.back() != U'.') token.text += U'.';
  token.is_final = true;
  token.turn_order = turn;
  token.turn_text = token.text;
  token.streamed_turn_text = token.text;
  token.upstream_spellcheck = corvane::ProxySpellcheck{
      .status = "ok", .corrections = {{.original = "radiatng", .corrected = "radiating", .reason = "symspell"}}};
  return token;
}

void BM_FinalTokenToInjectCommitFrame(benchmark::State& state) {
  // The proxy client is configured, so the final's verdict is applied; a
  // request of its own would reach this fake.
  const auto https = std::make_shared<corvane::test::FakeHttpsSpellcheck>();
  https->script = [](std::u32string_view text) { return corvane::test::https_answer(std::u32string(text), {}); };
  corvane::test::HarnessOptions options;
  options.tweak = [https](corvane::EngineServices& services) { services.commit_https_spellcheck = https; };
  corvane::bench::LinkSession link(std::move(options));
  if (!link.start(state)) return;
  corvane::Corvane::Impl& impl = link.h.engine->impl();
  const auto stt = std::dynamic_pointer_cast<corvane::test::ScriptedSttClient>(impl.recognition.stt_client);
  if (!stt) {
    state.SkipWithError("no scripted recognition client");
    return;
  }
  const std::function<void(const corvane::SttToken&)> on_token = stt->config().on_token;
  // No session setting of this build selects end-of-turn commits; the
  // running session is switched to them.
  impl.recognition.dez_endpointing = true;
  std::vector<double> samples_us;
  std::int64_t turn = 0;
  for (auto _ : state) {
    const corvane::SttToken token = final_token(turn++, state.range(0));
    const auto started = std::chrono::steady_clock::now();
    on_token(token);
    std::optional<base::Json> frame = link.next_frame_of(state, "inject.commit");
    const auto elapsed = std::chrono::steady_clock::now() - started;
    if (!frame) return;
    const base::Json* commit = &(*frame)["payload"];
    if (commit->value("boundary_kind", "") != "hard_pause" ||
        commit->value("text", "").find("radiating") == std::string::npos) {
      state.SkipWithError("the final did not commit its turn with its verdict applied");
      return;
    }
    samples_us.push_back(std::chrono::duration<double, std::micro>(elapsed).count());
    // The app's acknowledgement finishes the turn's timing row.
    corvane::test::send_json(*link.client, base::Json{{"type", "inject.ack"},
                                                      {"commit_id", commit->value("commit_id", "")},
                                                      {"timing", base::Json::object()}});
    if (!link.next_frame_of(state, "turn.timing")) return;
  }
  corvane::bench::report_percentiles(state, std::move(samples_us));
  if (!https->calls().empty()) state.SkipWithError("a commit asked for a spellcheck of its own");
}
BENCHMARK(BM_FinalTokenToInjectCommitFrame)
    ->Arg(19)
    ->Arg(38)
    ->Arg(323)
    ->ArgName("words")
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(2000);

}  // namespace
