// A turn's end with turn replace on, from the final token handed to the
// reconcile builder on the loop to its `inject.turn_reconcile` frame read by
// the loopback client over the real UI link: the merge of a 60-word final
// into the streamed words, the formatter, the boundary casing, a number
// from the commits' counter, the ordered task at the emit gate laying the
// final over the typed text, and the socket write. No spellcheck client and
// no seam hop (the turn follows a sentence end). Each turn is timed on its
// own; the p99 is reported as a counter (target: under 2 ms).
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <vector>

#include <boost/asio/post.hpp>

#include "bench/engine_link_session.h"
#include "corvane/session/engine_commit.h"
#include "corvane/session/engine_impl.h"
#include "corvane/session/engine_tokens.h"
#include "corvane/session/engine_turn_reconcile.h"

namespace {

// Sixty words of dictation, the final adding two words and recasing one.
constexpr std::u32string_view kStreamed =
    U"the patient is a 67 year old male with a history of hypertension and type two diabetes who presents with "
    U"three days of productive cough and low grade fever he denies chest pain or shortness of breath on exam the "
    U"lungs have scattered rhonchi in the right lower lobe and the heart is regular plan is a chest x-ray and "
    U"azithromycin for five days with follow up next week";
constexpr std::u32string_view kFinal =
    U"The patient is a 67 year old male with a history of hypertension and type two diabetes who presents today "
    U"with three days of productive cough and low grade fever. He denies chest pain or shortness of breath. On exam "
    U"the lungs have scattered rhonchi in the right lower lobe and the heart is regular. Plan is a chest x-ray and "
    U"azithromycin for five days with follow up next week as needed.";

void BM_FinalTokenToTurnReconcileFrame(benchmark::State& state) {
  corvane::bench::LinkSession link;
  if (!link.start(state)) return;
  corvane::Corvane::Impl& impl = link.h.engine->impl();
  bool ready = false;
  boost::asio::post(link.h.loop(), [&] {
    impl.recognition.turn_replace_enabled = true;
    ready = true;
  });
  if (!link.h.run_until([&] { return ready; })) {
    state.SkipWithError("engine did not take turn replace");
    return;
  }
  std::vector<double> samples_us;
  std::int64_t turn = 0;
  for (auto _ : state) {
    ++turn;
    corvane::SttToken token;
    token.is_final = true;
    token.turn_order = turn;
    token.turn_text = std::u32string(kFinal);
    token.streamed_turn_text = std::u32string(kStreamed);
    token.turn_revised = true;
    const auto started = std::chrono::steady_clock::now();
    boost::asio::post(link.h.loop(), [&impl, token = std::move(token)] {
      impl.commit_side->turn_texts.record(token.turn_order, kStreamed);
      impl.turn_reconcile->builder().emit(token);
    });
    bool seen = false;
    while (!seen) {
      const std::optional<base::Json> frame = link.client->read_json(std::chrono::seconds(5));
      if (!frame) {
        state.SkipWithError("no inject.turn_reconcile frame");
        return;
      }
      seen = frame->value("type", "") == "inject.turn_reconcile";
    }
    samples_us.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - started).count());
  }
  corvane::bench::report_percentiles(state, std::move(samples_us));
}
BENCHMARK(BM_FinalTokenToTurnReconcileFrame)->Unit(benchmark::kMicrosecond)->Iterations(1000);

}  // namespace
