// Double Metaphone over dictated words, and the personal-dictionary pass that
// runs after every recognition token over the whole buffered text (240 words
// against 500 terms): with a warm word memo, as between dictionary pushes,
// and with the memo emptied before each pass, as right after one.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include <benchmark/benchmark.h>

#include "base/double_metaphone.h"
#include "base/utf.h"
#include "corvane/format/phonetic.h"
#include "corvane/format/phonetic_corrector.h"

namespace {

const std::vector<std::string_view> kDictationWords = {
    "patient", "presents", "with",     "worsening", "shortness", "of",        "breath",   "and",
    "bilateral", "leg",    "swelling", "blood",     "pressure",  "heart",     "rate",     "irregular",
    "plan",    "furosemide", "twice",  "daily",     "denies",    "chest",     "pain",     "history",
    "hypertension", "diabetes", "mellitus", "metformin", "thousand", "milligrams", "follow", "up",
    "Schmidt", "Samar",    "McLaughlin", "Gallegos", "Thompson",  "Xavier",    "cough",    "ought",
    "tachycardia", "echocardiogram", "ventricle", "auscultation", "Czerny", "Wojciechowski", "the", "a",
};

// Pronounceable made-up names: none is an ordinary word, as in a real
// personal dictionary.
std::vector<std::string> personal_terms(std::size_t count) {
  static const char* const kOnsets[] = {"b", "ch", "d", "f", "g", "k", "l", "m", "n", "p", "r", "s", "sh", "t", "v", "z"};
  static const char* const kVowels[] = {"a", "e", "i", "o", "u", "ai", "ou"};
  std::vector<std::string> terms;
  for (std::size_t i = 0; terms.size() < count; ++i) {
    std::string term;
    std::size_t n = i;
    for (int syllable = 0; syllable < 3; ++syllable) {
      term += kOnsets[n % 16];
      term += kVowels[(n / 16) % 7];
      n = n / 7 + 11 * static_cast<std::size_t>(syllable + 1);
    }
    term[0] = static_cast<char>(term[0] - 'a' + 'A');
    terms.push_back(term);
  }
  return terms;
}

std::u32string buffer_of(std::size_t words, const std::vector<std::string>& terms) {
  std::string text;
  for (std::size_t i = 0; i < words; ++i) {
    if (!text.empty()) text += i % 17 == 0 ? ", " : " ";
    // Every 20th word is a term in lower case, to be re-cased.
    if (i % 20 == 0) {
      std::string lower = terms[i % terms.size()];
      lower[0] = static_cast<char>(lower[0] - 'A' + 'a');
      text += lower;
    } else {
      text += kDictationWords[i % kDictationWords.size()];
    }
  }
  return base::utf8_to_u32(text + ".");
}

void BM_DoubleMetaphoneDictationWords(benchmark::State& state) {
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(base::double_metaphone(kDictationWords[i], corvane::PHONETIC_CODE_LENGTH));
    if (++i == kDictationWords.size()) i = 0;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DoubleMetaphoneDictationWords);

void build_time_pass(benchmark::State& state, bool fuzzy, bool warm) {
  const std::vector<std::string> terms = personal_terms(500);
  const std::vector<std::string> with_one_more = [&] {
    std::vector<std::string> more = terms;
    more.push_back("Quorvaxil");
    return more;
  }();
  const std::u32string buffer = buffer_of(240, terms);
  corvane::PhoneticIndex index;
  corvane::PhoneticCorrector corrector(index, corvane::double_metaphone_encoder(), 0.6, fuzzy);
  corrector.replace_terms(terms);
  bool flip = false;
  for (auto _ : state) {
    if (!warm) {
      // A push that changes the index empties the memo.
      state.PauseTiming();
      corrector.replace_terms((flip = !flip) ? with_one_more : terms);
      state.ResumeTiming();
    }
    benchmark::DoNotOptimize(corrector.correct_text_personal_only(buffer));
  }
  state.SetItemsProcessed(state.iterations() * 240);
}

void BM_BuildTimePassWarmMemo(benchmark::State& state) { build_time_pass(state, state.range(0) != 0, true); }
BENCHMARK(BM_BuildTimePassWarmMemo)->Arg(0)->Arg(1)->ArgName("fuzzy")->Unit(benchmark::kMicrosecond);

void BM_BuildTimePassColdMemo(benchmark::State& state) { build_time_pass(state, state.range(0) != 0, false); }
BENCHMARK(BM_BuildTimePassColdMemo)->Arg(0)->Arg(1)->ArgName("fuzzy")->Unit(benchmark::kMicrosecond);

}  // namespace
