#pragma once
// The desktop run's --re-press (the "re-press" passage, gtk only): rounds
// of two push-to-talk presses in quick succession, as a clinician who lets
// go and presses again at once. The first press ends with the short
// passage's last stretch, whose final revises the dose ("10" heard, "20
// milligrams" written) and whose period only the turn reconcile gives; the
// hotkey goes up as its audio ends (0.3 s after its last word). The next
// press follows after the round's gap, with the second stretch ("Lungs are
// clear to auscultation comma heart sounds are regular full stop") spoken
// at once. A round may stop gtk_field (SIGSTOP) at the release and let it
// go on (SIGCONT) a while later, as a target that is busy, and may have the
// development proxy answer its spellcheck and pre-inject routes late. Each
// round must end with the field holding the expected text exactly, every
// word of both presses once and in order; the field is emptied between
// rounds.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace corvane::tools {
class ScriptedFaults;
}

namespace runner::testing {

struct RePressRound {
  std::chrono::milliseconds gap;
  // How long gtk_field stays stopped from the release on; 0: not stopped.
  std::chrono::milliseconds frozen;
  // How late the proxy's spellcheck and pre-inject replies are; 0: at once.
  std::chrono::milliseconds slow;
};

// The rounds of the CTest run: each gap once, and each way a press could
// lose words (a target still busy with the first press's last words, a slow
// backend behind its last final and reconcile) in at least one of them.
std::vector<RePressRound> rePressRounds();

// One stretch of a replay script: the script's lines before its first
// stretch, then the `index`th stretch's own lines (from 0); empty when the
// script has no such stretch.
std::string scriptStretch(const std::string& script, std::size_t index);

// A copy of a 16-bit PCM WAV file with `dropped` cut from its start (the
// speech starts that much sooner after the press); false when the file is
// no such WAV or cannot be written.
bool writeSoonerWav(const std::filesystem::path& from, const std::filesystem::path& to,
                    std::chrono::milliseconds dropped);

struct RePressRun {
  corvane::tools::ScriptedFaults& faults;
  // The recognition sockets opened from now on replay this script's text.
  std::function<void(const std::string& script)> replay;
  // The passage's replay script and its per-stretch WAVs, by stretch (from
  // 1): DIR/passage/<name>.<k>.wav.
  std::string script;
  std::function<std::filesystem::path(int stretch)> stretchWav;
  std::filesystem::path work;
  // The hotkey held down and let go (push-to-talk).
  std::function<std::string()> press;
  std::function<void()> release;
  // Plays the file into the sound server the engine hears, calling
  // `meanwhile` while it plays; without one the run looks at the field
  // meanwhile (which must not be stopped then).
  std::function<std::string(const std::filesystem::path& wav, const std::function<void()>& meanwhile)> play;
  std::int64_t targetPid = 0;
  std::function<bool()> clearField;
  std::function<long long()> stops;
  // Waits until the field holds still with the dictation stopped more than
  // `stopsBefore` times and judges it against the expected text. Empty, or
  // what failed.
  std::function<std::string(const std::string& expected, long long stopsBefore)> awaitText;
  std::function<void(const std::string&)> mark;
  std::string expected;
};

// Empty when every round passed; what failed otherwise.
std::string runRePress(const RePressRun& run);

}  // namespace runner::testing
