// Regex wrapper speed on a dictated clinical note of about 2,000 characters.
#include <benchmark/benchmark.h>

#include <string>

#include "base/regex.h"
#include "base/utf.h"

namespace {

// A dictated clinic letter as the recogniser delivers it (about 2,000
// characters): spoken punctuation, a few figures and accented names.
const std::u32string& clinical_text() {
  // Decoded once, on the first call; each benchmark takes its reference before its timed loop, so
  // the decoding is in no measurement. Each piece but the last ends in a space: the literals are
  // joined as they stand, and without it two words would fuse and change what the patterns match.
  static const std::u32string text = base::utf8_to_u32(
      "dear doctor Müller comma thank you for referring this sixty two year old woman who "
      "attended the respiratory clinic today with her daughter period she describes increasing "
      "shortness of breath over the last three weeks comma worse on exertion and when lying flat "
      "comma together with a dry cough and mild ankle swelling period there has been no chest "
      "pain comma no haemoptysis and no fever period new paragraph her past medical history "
      "includes hypertension comma type two diabetes diagnosed in 2014 and a right total hip "
      "replacement in 2019 period she is an ex smoker with a twenty pack year history and "
      "stopped eight years ago period she lives with her husband in Orléans during the summer "
      "and works part time in a café period new paragraph current medications are metformin 500 mg "
      "twice daily comma ramipril 5 mg once daily comma atorvastatin 20 mg at night and "
      "paracetamol as required period she reports an allergy to penicillin which causes a rash "
      "period new paragraph on examination she was comfortable at rest comma blood pressure 140 "
      "over 90 comma pulse 88 and regular comma respiratory rate 18 and oxygen saturations 94 "
      "percent on room air period there were fine bibasal crackles and pitting oedema to the mid "
      "shin bilaterally period heart sounds were normal with no added sounds period the jugular "
      "venous pressure was raised at 4 centimetres period new paragraph an electrocardiogram "
      "showed sinus rhythm with left axis deviation period i have arranged a chest x-ray comma "
      "an echocardiogram and bloods including full blood count comma renal function and BNP "
      "period i have started furosemide 40 mg once daily in the morning and asked her to weigh "
      "herself each day period new paragraph impression colon probable heart failure with "
      "preserved ejection fraction comma to be confirmed on echocardiography period "
      "differential diagnoses include interstitial lung disease and pulmonary hypertension "
      "period i will review her with the results in two weeks in the joint clinic with Dr. "
      "Núñez and will write again then period yours sincerely");
  return text;
}

// The leftmost match is "bibasal", well past the middle of the note, so one search is a long scan
// through text that does not match, and the rest of the note is not reached. "electrocardiogram",
// which comes later, does not contain the second alternative.
void BM_RegexSearch(benchmark::State& state) {
  // Static, so that the pattern is compiled once even when the library calls the function again to
  // settle the iteration count.
  static const base::Regex re = base::Regex::from_utf8(R"(\b(?:bibasal|echocardiogram)\b)");
  const std::u32string& text = clinical_text();
  for (auto _ : state) {
    auto m = re.search(text);
    benchmark::DoNotOptimize(m);
  }
  // One item is one search, so the rate reads as searches per second, not characters.
  state.SetItemsProcessed(state.iterations());
  // The size counts code points, not UTF-8 bytes: the "ü" of "Müller" is one.
  state.SetLabel(std::to_string(text.size()) + " chars");
}
BENCHMARK(BM_RegexSearch);

void BM_RegexFindAllWords(benchmark::State& state) {
  // The Unicode classes keep "Müller" and "Orléans" whole; "x-ray" gives two words, as the hyphen
  // is outside the class.
  static const base::Regex re = base::Regex::from_utf8(R"([\p{L}\p{N}_]+)");
  const std::u32string& text = clinical_text();
  // Outlives the loop for the counter below; the input never changes, so the last pass stands for
  // all.
  std::size_t words = 0;
  for (auto _ : state) {
    auto all = re.find_all(text);
    words = all.size();
    benchmark::DoNotOptimize(all);
  }
  state.counters["words"] = static_cast<double>(words);
}
BENCHMARK(BM_RegexFindAllWords);

// Same pattern and text as the find_all benchmark, so the two can be compared: here a callback
// takes each match and no list is returned.
void BM_RegexForEachWords(benchmark::State& state) {
  static const base::Regex re = base::Regex::from_utf8(R"([\p{L}\p{N}_]+)");
  const std::u32string& text = clinical_text();
  for (auto _ : state) {
    std::size_t letters = 0;
    re.for_each(text, [&](const base::Match& m) { letters += m.str().size(); });
    benchmark::DoNotOptimize(letters);
  }
}
BENCHMARK(BM_RegexForEachWords);

void BM_RegexReplaceCallback(benchmark::State& state) {
  // The leading whitespace belongs to the match, so the mark closes up to the word before: "Müller
  // comma thank" becomes "Müller, thank".
  static const base::Regex re = base::Regex::from_utf8(R"(\s*\b(comma|period)\b)", base::RegexFlags::case_insensitive);
  const std::u32string& text = clinical_text();
  for (auto _ : state) {
    std::u32string out = re.replace(text, [](const base::Match& m) {
      // Group 1 is tested because the whole match can begin with whitespace.
      return m.str(1)[0] == U'c' ? std::u32string(U",") : std::u32string(U".");
    });
    benchmark::DoNotOptimize(out);
  }
}
BENCHMARK(BM_RegexReplaceCallback);

void BM_RegexReplaceTemplate(benchmark::State& state) {
  static const base::Regex re = base::Regex::from_utf8(R"((?<num>\d+)\s*(?<unit>mg|milligrams)\b)");
  const std::u32string& text = clinical_text();
  for (auto _ : state) {
    // The whitespace lies outside both groups and is dropped: "500 mg" becomes "500mg". The note
    // has four such doses; "4 centimetres" does not match.
    std::u32string out = re.replace(text, U"\\g<num>\\g<unit>");
    benchmark::DoNotOptimize(out);
  }
}
BENCHMARK(BM_RegexReplaceTemplate);

}  // namespace
