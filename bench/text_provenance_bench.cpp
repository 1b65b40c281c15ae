// Position remapping on a dictated clinical note of about 2,000 characters
// with about 40 command positions.
#include <cstdint>
#include <set>
#include <string>

#include <benchmark/benchmark.h>

#include "base/unicode.h"
#include "corvane/records/models.h"
#include "corvane/records/text_provenance.h"

namespace {

// Builds the note by appending whole rounds of the sentences until it holds at least 2000
// characters, then cutting to exactly 2000, so the end may fall mid-sentence. The first sentence
// has no leading space, so each new round joins on as "morning.Patient".
std::u32string clinical_note() {
  static const std::u32string kSentences[] = {
      U"Patient is a 67 year old male with a history of hypertension, type 2 diabetes and "
      U"paroxysmal atrial fibrillation.",
      U" He presents today with worsening shortness of breath, orthopnea and bilateral leg "
      U"swelling over the past two weeks.",
      U" Medications: metoprolol 50 mg twice daily, apixaban 5 mg twice daily, metformin 1000 mg "
      U"twice daily.",
      U" On examination: blood pressure 148/92, heart rate 96 and irregular, oxygen saturation 93% "
      U"on room air.",
      U" Jugular venous pressure is elevated; there are bibasilar crackles and 2+ pitting edema to "
      U"the knees.",
      U" Assessment: acute on chronic heart failure with reduced ejection fraction, likely "
      U"precipitated by dietary indiscretion.",
      U" Plan: start furosemide 40 mg IV twice daily, strict intake and output, daily weights, "
      U"repeat echocardiogram.",
      U" Follow up with cardiology; review electrolytes and renal function in the morning.",
  };
  std::u32string text;
  while (text.size() < 2000) {
    for (const auto& s : kSentences) text += s;
  }
  return text.substr(0, 2000);
}

// Takes the indices of the first `count` punctuation marks, counted in code points, or fewer if
// the text runs out. One round of the note has 24 marks, so 40 positions end at the comma in the
// second round's Assessment sentence, and the text beyond has none.
std::set<std::int64_t> command_positions(const std::u32string& text, std::size_t count) {
  std::set<std::int64_t> positions;
  for (std::size_t i = 0; i < text.size() && positions.size() < count; ++i) {
    const char32_t c = text[i];
    if (c == U',' || c == U'.' || c == U':' || c == U';') positions.insert(static_cast<std::int64_t>(i));
  }
  return positions;
}

// A few words inserted and replaced around the middle of the note.
std::u32string edited_note(const std::u32string& text) {
  std::u32string edited = text;
  // Each find returns the first match, so only the first round is edited and later repeats keep
  // their wording. The text must contain all three phrases: a missing one gives npos, and insert
  // or replace then throws.
  const std::size_t mid = edited.find(U"Assessment");
  edited.insert(mid, U"Overall, ");
  const std::size_t med = edited.find(U"metoprolol");
  // Both drug names have 10 letters, so this changes characters without moving later positions.
  edited.replace(med, 10, U"carvedilol");
  const std::size_t sat = edited.find(U"oxygen saturation");
  // Swaps 17 characters for 4. Marks from here to the Assessment sentence move back 13; those
  // after the 9 inserted characters move back 4 in all, leaving 1996.
  edited.replace(sat, 17, U"SpO2");
  return edited;
}

void BM_RemapRecasedText(benchmark::State& state) {
  const std::u32string text = clinical_note();
  const auto positions = command_positions(text, 40);
  // The note is plain ASCII, so upper-casing keeps its length and every mark stays at its index.
  const std::u32string recased = base::unicode::to_upper(text);
  for (auto _ : state) {
    auto remap = corvane::remap_text_positions(text, positions, recased);
    benchmark::DoNotOptimize(remap);
  }
  state.counters["chars"] = static_cast<double>(text.size());
  state.counters["positions"] = static_cast<double>(positions.size());
}
BENCHMARK(BM_RemapRecasedText)->Unit(benchmark::kMicrosecond);

void BM_RemapEditedText(benchmark::State& state) {
  const std::u32string text = clinical_note();
  const auto positions = command_positions(text, 40);
  const std::u32string edited = edited_note(text);
  for (auto _ : state) {
    auto remap = corvane::remap_text_positions(text, positions, edited);
    benchmark::DoNotOptimize(remap);
  }
}
BENCHMARK(BM_RemapEditedText)->Unit(benchmark::kMicrosecond);

void BM_RewriteCommitText(benchmark::State& state) {
  const std::u32string text = clinical_note();
  const auto positions = command_positions(text, 40);
  const std::u32string edited = edited_note(text);
  corvane::InjectCommit base_commit;
  base_commit.final_text = text;
  base_commit.formatted = corvane::FormattedText{text, positions, {}};
  // The first 8 marks, a subset of the 40 in `formatted`, ending with the full stop of the
  // Medications sentence.
  base_commit.ambiguous_command_positions = command_positions(text, 8);
  for (auto _ : state) {
    state.PauseTiming();
    // Each rewrite gets its own copy, made with the timer paused, so no change to one commit
    // reaches the next iteration.
    corvane::InjectCommit commit = base_commit;
    state.ResumeTiming();
    auto remap = corvane::rewrite_commit_text(commit, edited, "bench");
    benchmark::DoNotOptimize(remap);
  }
}
BENCHMARK(BM_RewriteCommitText)->Unit(benchmark::kMicrosecond);

}  // namespace
