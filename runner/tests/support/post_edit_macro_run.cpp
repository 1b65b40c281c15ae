/*
 * Drives one dictation through the callbacks of a PostEditMacroRun and compares the text view with
 * what each stage should leave in it. The stages build on each other: the sentence read first is
 * the prefix the macro must follow, the text with the macro is the base for the corrected text,
 * and the placeholder markers found then are what the later selections are compared with. Each
 * wait polls by reading the view into the same two variables, so the checks after a wait judge its
 * last reading. The first stage that fails ends the run with its text.
 */
#include "runner/tests/support/post_edit_macro_run.h"

#include <cstdio>
#include <vector>

#include "runner/tests/support/desktop_run_report.h"

namespace runner::testing {
namespace {

using namespace std::chrono_literals;

// Neither word contains the other, so finding this one in the view means the correction has not
// been applied yet. It has 7 characters and its correction 8, so text behind it moves by one.
constexpr const char* kHeardWord = "occured";
constexpr const char* kCorrectedWord = "occurred";
// Ends before the id, so a line for whichever dispatch matches.
constexpr const char* kAppliedLine = "Applied background post-edit: dispatchId=";
// Long enough for the macro's trigger to be spoken and the macro typed
// while the reply is held, short of the engine's 8 s bound on a post-edit.
constexpr std::chrono::milliseconds kReplyHold{6000};
constexpr int kTab = 0x09;

std::string shown(const std::optional<ViewSelection>& view, const std::string& error) {
  if (!view) return "<unreadable: " + error + ">";
  return "\"" + view->text + "\" with \"" + view->selected + "\" selected";
}

}  // namespace

std::string cleanUpAboveAMacro(const PostEditMacroRun& run, const std::string& expected,
                               std::chrono::milliseconds bound, std::string& outcome) {
  // Set before the dictation starts, so that the first clean-up request already meets the hold.
  run.holdCleanUpReplies(kReplyHold);
  std::printf("The proxy answers the spellcheck 503 and holds the clean-up's replies %lld ms\n",
              static_cast<long long>(kReplyHold.count()));
  if (const std::string started = run.startDictation(); !started.empty()) return started;

  // The sentence, typed as heard; its clean-up goes out.
  if (const std::string played = run.playStretch(1); !played.empty()) return played;
  std::optional<ViewSelection> view;
  std::string error;
  const bool asked = run.waitUntil(
      [&] {
        // Text and request must both be there in one poll; the reading that met them is the one
        // kept as the sentence below.
        view = run.readOverTheBus(&error);
        return view && view->text.find(kHeardWord) != std::string::npos && run.cleanUpRequests() > 0;
      },
      bound);
  if (!asked) {
    return "the sentence as heard and its clean-up request never were there together: the view holds " +
           shown(view, error) + ", " + std::to_string(run.cleanUpRequests()) + " request(s)\n" + run.trail();
  }
  const std::string sentence = view->text;
  run.mark("the sentence as heard in the view, its clean-up request at the proxy");

  // The macro below it, its first placeholder selected, while the reply is
  // held.
  if (const std::string played = run.playStretch(2); !played.empty()) return played;
  std::vector<std::string> markers;
  const bool inserted = run.waitUntil(
      [&] {
        view = run.readOverTheBus(&error);
        if (!view) return false;
        // Found anew at each poll, so they belong to the text last read. Two are required because
        // the Tab step needs markers[1]; the size test also guards front() against an empty list.
        markers = placeholderMarkers(view->text);
        return markers.size() >= 2 && view->selected == markers.front();
      },
      bound);
  if (!inserted) {
    return "the macro did not land with its first placeholder selected: the view holds " + shown(view, error);
  }
  // Tested before the position of the macro: an early correction would also break the prefix
  // comparison below and be reported as a misplaced macro.
  if (view->text.find(kHeardWord) == std::string::npos) {
    return "the clean-up's reply came before the macro was in: the proxy's hold is too short for this machine\n" +
           run.trail();
  }
  if (!view->text.starts_with(sentence)) return "the macro did not land below the sentence: " + shown(view, error);
  const std::string macroText = view->text;
  run.mark("macro inserted below the sentence, \"" + markers.front() + "\" selected");

  // The reply: the word above the macro corrected, one character longer.
  std::string corrected = macroText;
  // The find cannot miss, since a text without the word has returned above. With the word at
  // offset 10, the text from offset 17 on moves to 18, and the placeholder's selection has to move
  // with it.
  corrected.replace(corrected.find(kHeardWord), std::string(kHeardWord).size(), kCorrectedWord);
  const bool applied = run.waitUntil(
      [&] {
        view = run.readOverTheBus(&error);
        return view && view->text == corrected && run.programSaid(kAppliedLine);
      },
      bound);
  if (!applied) {
    return "the clean-up did not correct the word above the macro: the view holds " + shown(view, error) +
           "\n  expected \"" + corrected + "\"\n" + run.trail();
  }
  // Judged on the very reading that showed the corrected text, with no further wait for the
  // selection to come back.
  if (view->selected != markers.front()) {
    return "the clean-up above the macro lost its selected placeholder: the view holds " + shown(view, error) + "\n" +
           run.trail();
  }
  run.mark("the word corrected above the macro, \"" + markers.front() + "\" still selected");

  // Tab accepts the selected placeholder and selects the next one.
  if (const std::string pressed = run.pressKey(kTab, "Tab (in the view)"); !pressed.empty()) return pressed;
  const bool tabbed = run.waitUntil(
      [&] {
        view = run.readOverTheBus(&error);
        // An accepted placeholder no longer counts as a marker: of three, two must remain. The
        // list itself stays as it was before the Tab.
        return view && view->selected == markers[1] && placeholderMarkers(view->text).size() == markers.size() - 1;
      },
      bound);
  if (!tabbed) {
    return "Tab after the clean-up did not select the next placeholder \"" + markers[1] + "\": the view holds " +
           shown(view, error) + "\n" + run.trail();
  }
  run.mark("Tab selected \"" + markers[1] + "\" (read back over the accessibility bus)");
  if (view->text != expected) {
    return "the view does not hold the expected text: \"" + view->text + "\"\n  expected \"" + expected + "\"";
  }
  if (const std::string stopped = run.stopDictation(); !stopped.empty()) return stopped;
  std::printf("Read over the accessibility bus: %s\n", shown(view, error).c_str());
  // Written on success alone; a failed run leaves the caller's string untouched.
  outcome = "the word above the macro was corrected with \"" + markers.front() +
            "\" kept selected, and Tab selected \"" + markers[1] + "\"; " + std::to_string(run.cleanUpRequests()) +
            " clean-up request(s)";
  return {};
}

}  // namespace runner::testing
