#pragma once
// The account-switch run's two cases with something of the first account
// still under way at its sign-out, clicked on the screen as clinicians
// sharing one program would:
//   a dictation the toggle hotkey started, still speaking when "Log out"
//   is clicked on the account page; the next account signs in through the
//   sign-in page and presses the hotkey to stop what it sees running. The
//   dictation must have stopped by the sign-in page and the pill show idle
//   for the next account; every record the backend took (history,
//   tracking events, requests made with a token, the recording's upload)
//   must hold the first account's words only under the first account; and
//   the next account's field must get none of them;
//   the scratchpad holding the first account's dictation ("waiting for
//   Transfer or Delete") at the sign-out: once the next account signed
//   in, the pad must be gone from the screen and its field untouched.
// In both, once the next account signed in, nothing of the first
// account's dictation may be readable on the accessibility bus, objects
// not shown included: in the program's whole tree (both windows) in the
// first case; in the overlay's, where the pad was, in the second, whose
// next account has dictated the same passage into its own history.
#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QProcess>
#include <QRect>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "devproxy/app_endpoints.h"
#include "runner/tests/integration/sign_in_backend.h"
#include "runner/tests/integration/x_display.h"
#include "runner/tests/integration/x_keyboard.h"
#include "runner/tests/integration/x_pointer.h"

namespace runner::testing {

// What the cases act and look through: the run's own desktop, backend and
// steps.
struct SignOutRunParts {
  XDisplay& display;
  XPointer& pointer;
  XKeyboard& keyboard;
  const SignInBackend& backend;
  // Where the pictures are kept.
  std::filesystem::path work;
  // The passage's replay script, which the next account's own dictations
  // do not hear (they get one short word), given back at the end.
  std::string passageScript;
  std::function<std::optional<std::uint32_t>()> programWindow;
  // Clicks the object of the program's tree of that name; empty, else
  // why it could not.
  std::function<std::string(const std::string& name)> press;
  // Ctrl+Shift+D pressed and let go; empty, else why not.
  std::function<std::string()> tapToggle;
  // Starts the passage playing into the sound server's sink.
  std::function<void(QProcess&)> startPassage;
  // The program's output so far.
  std::function<QByteArray()> output;
  // The target field as its own program reads it; its window active with
  // the field focused (empty, else why not); no field focused; emptied.
  std::function<std::optional<std::string>()> fieldText;
  std::function<std::string()> focusField;
  std::function<bool()> unfocusField;
  std::function<bool()> clearField;
  // The program's windows beside its main one (the overlay), each cut out
  // of one picture of the screen with where it lies.
  std::function<std::vector<std::pair<QRect, QImage>>()> overlayPictures;
  // Every object of every window of the program (the main window, the
  // overlay), hidden or not, as the accessibility bus gives it: a line of
  // role, name and text each; none when it could not be read. The same of
  // the overlay's window alone.
  std::function<std::optional<std::vector<std::string>>()> wholeTree;
  std::function<std::optional<std::vector<std::string>>()> overlayTree;
  std::function<void(const std::string&)> mark;
  // The overlay's primary colour and the pad card's edge.
  QColor overlayPrimary;
  QColor padCardEdge;
};

// The dictation case. `next` is signed in, on any page of the home shell,
// and logs out; `first` signs in, dictates `passage` and logs out while it
// plays; `next` signs in again. Empty when it passed, else what failed.
std::string signOutWhileDictating(SignOutRunParts& run, const corvane::tools::TestAccount& first,
                                  const corvane::tools::TestAccount& next, const std::string& passage);
// The scratchpad case: `first` is signed in (on the home shell), dictates
// `passage` with no field focused and logs out; `next` signs in.
std::string signOutWithThePadOpen(SignOutRunParts& run, const corvane::tools::TestAccount& first,
                                  const corvane::tools::TestAccount& next, const std::string& passage);

// The first account's words the backend took under another account
// (`next`), one line each: a request made with the next account's token
// holding one, a tracking event naming that account holding one, and an
// upload of a recording whose addresses that account was given for one of
// `firstSessions`; empty when none. Requests before the one numbered
// `from` are not looked at.
std::string firstAccountsWordsUnder(const SignInBackend& backend, std::int64_t next,
                                    const std::vector<std::string>& words,
                                    const std::vector<std::string>& firstSessions, std::size_t from);

}  // namespace runner::testing
