// The final revisions laid over the injected text at every end of turn, on
// the event loop: joining a 200-token turn's commits and merging its
// streamed, final and injected texts with a few revisions (a re-decoded
// word, a spelling correction the live path made, an inserted and a dropped
// word, a changed mark). Target: under 0.5 ms.
#include <algorithm>
#include <cstddef>
#include <random>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "corvane/turns/injected_commits.h"
#include "corvane/turns/reconcile_injected_merge.h"

namespace {

const std::vector<std::u32string>& vocabulary() {
  static const std::vector<std::u32string> words = {
      U"the",   U"patient", U"reports", U"pain",   U"over",     U"three",  U"days",   U"with",  U"no",
      U"fever", U"chills,", U"cough.",  U"blood",  U"pressure", U"120/80", U"heart",  U"rate", U"lungs",
      U"clear", U"to",      U"soft,",   U"plan:",  U"continue", U"25",     U"mg",     U"daily.", U"follow",
      U"up",    U"in",      U"two",     U"weeks",  U"sodium",   U"132,",   U"iron",   U"sucrose", U"denies"};
  return words;
}

void BM_JoinAndApplyFinalRevisions200Tokens(benchmark::State& state) {
  std::mt19937 rng(8);
  std::vector<std::u32string> words;
  for (int i = 0; i < 200; ++i) words.push_back(vocabulary()[rng() % vocabulary().size()]);
  auto text_of = [](const std::vector<std::u32string>& list) {
    std::u32string out;
    for (const auto& w : list) out += (out.empty() ? U"" : U" ") + w;
    return out;
  };
  const std::u32string streamed = text_of(words);
  auto final_words = words;
  final_words[20] = U"atenolol";
  final_words.insert(final_words.begin() + 80, U"very");
  final_words.erase(final_words.begin() + 120);
  final_words[160] += U",";
  final_words.back() += U".";
  auto injected_words = words;
  injected_words[20] = U"metoprolol";
  injected_words[60] = U"Patient";
  // The commits as the live path emitted them, eight words each.
  std::vector<corvane::InjectedCommitText> commits;
  for (std::size_t i = 0; i < injected_words.size(); i += 8) {
    std::vector<std::u32string> chunk(injected_words.begin() + static_cast<std::ptrdiff_t>(i),
                                      injected_words.begin() + static_cast<std::ptrdiff_t>(std::min(i + 8, injected_words.size())));
    commits.push_back(corvane::InjectedCommitText{text_of(chunk)});
  }
  const std::u32string final_text = text_of(final_words);
  const corvane::MisspellingMap misspellings{{U"atoprolol", U"metoprolol"}};
  for (auto _ : state) {
    const std::u32string injected = corvane::join_injected_commits(commits);
    const auto result = corvane::apply_final_revisions(streamed, final_text, injected, misspellings);
    benchmark::DoNotOptimize(result);
  }
}
BENCHMARK(BM_JoinAndApplyFinalRevisions200Tokens)->Unit(benchmark::kMicrosecond);

}  // namespace
