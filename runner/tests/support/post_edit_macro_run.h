#pragma once
// The desktop run's clean-up above a macro (--post-edit macro, the
// "postedit-macro" passage): one toggled dictation into gtk_field's text
// view, its stretches played one at a time. The first is a sentence with a
// misspelt word, typed as heard (the spellcheck answers 503); once the
// background clean-up's request for it is at the proxy, which holds the
// reply, the second speaks the trigger of the account's "Knee exam" macro,
// which lands below the sentence with its first placeholder selected. The
// reply then corrects the word above the macro, changing the text's length
// before it: read over the accessibility bus, the view must hold the
// corrected sentence with the first placeholder still selected, and a Tab
// must accept it and select the macro's next placeholder, its marker the
// selected span.
#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>

namespace runner::testing {

// The view as the accessibility bus shows it.
struct ViewSelection {
  std::string text;
  // The selected span's text; empty with a collapsed selection.
  std::string selected;
};

// What the desktop run lends this run; each failure is a text, empty for
// none.
struct PostEditMacroRun {
  // The proxy answers the spellcheck 503 and holds each clean-up reply so
  // long.
  std::function<void(std::chrono::milliseconds hold)> holdCleanUpReplies;
  // The dictation toggled on (its microphone live) and off (stopped).
  std::function<std::string()> startDictation;
  std::function<std::string()> stopDictation;
  // Stretch K of the passage (1 for the first) played into the microphone.
  std::function<std::string(int stretch)> playStretch;
  // The clean-up requests the proxy took so far.
  std::function<std::size_t()> cleanUpRequests;
  std::function<std::optional<ViewSelection>(std::string* error)> readOverTheBus;
  std::function<std::string(int virtualKey, const char* name)> pressKey;
  // The program's output holds the text.
  std::function<bool(const char* text)> programSaid;
  // Watches the run until `done` holds or the bound passed; false then.
  std::function<bool(const std::function<bool()>& done, std::chrono::milliseconds bound)> waitUntil;
  std::function<void(const std::string& moment)> mark;
  // The program's clean-up lines, for a failure's report.
  std::function<std::string()> trail;
};

// The run; the view must end holding `expected` (the macro's first
// placeholder accepted). `outcome` says what it found when it passed.
std::string cleanUpAboveAMacro(const PostEditMacroRun& run, const std::string& expected,
                               std::chrono::milliseconds bound, std::string& outcome);

}  // namespace runner::testing
