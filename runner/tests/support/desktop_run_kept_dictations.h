#pragma once
// The desktop run's --kept-dictations: dictations the history does not
// take, and what becomes of them at a sign-out and at a session expiry,
// as a clinician meets them on the screen. The proxy's stored history of
// the account is read before and after each part.
//   The history answers 503: a dictation's words land and the program
//   keeps it. "Log out" on the account page must post it first and then,
//   as the history still refuses it, ask in a dialog (read on the screen,
//   DIR/kept-signout-dialog.png) instead of signing out; "Stay signed in"
//   clicked there keeps the account signed in. With the history back, the
//   program must post the dictation on its own within a minute, and the
//   proxy then holds one record more, of the dictation's words.
//   The account's token is refused during the next dictation: once it
//   ended the program signs out to the sign-in page, whose notice must say
//   that a dictation has not reached the history yet (read in the
//   program's accessible tree, its picture in DIR/kept-expiry-sign-in.png),
//   while the proxy holds no record of it. The account signs in again
//   through the page, and the program must then post the dictation: the
//   proxy holds one record more, of its words.
#include <QByteArray>
#include <QImage>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "devproxy/app_endpoints.h"
#include "runner/tests/integration/program_tree.h"
#include "runner/tests/integration/sign_in_backend.h"
#include "runner/tests/integration/x_display.h"
#include "runner/tests/integration/x_keyboard.h"
#include "runner/tests/integration/x_pointer.h"

namespace runner::testing {

struct KeptDictationsRun {
  XDisplay& display;
  XPointer& pointer;
  XKeyboard& keyboard;
  const SignInBackend& backend;
  // The program's window; its picture (brought to the front) and what the
  // text recognition reads in it, in lower case, its words one blank apart.
  std::function<std::optional<std::uint32_t>()> programWindow;
  std::function<std::pair<QImage, std::string>()> screenText;
  // The program's accessible tree, as an assistive technology reads it.
  std::function<std::vector<Shown>()> programTree;
  // Clicks the object of the program's tree of that name once it is at
  // rest; empty, else why it could not.
  std::function<std::string(const std::string& name)> press;
  // The program's output so far.
  std::function<QByteArray()> output;
  // The focus back on the target's field, as a user clicks into it.
  std::function<std::string()> backToTarget;
  // One dictation of the passage into the target, judged against the
  // expected text; and one during which the proxy refuses the account's
  // token, whose words must land in the field. Empty, else what failed.
  std::function<std::string()> dictate;
  std::function<std::string()> dictateWhileTheTokenIsRefused;
  // A word of the passage that the records of its dictations hold.
  std::string passageWord;
  std::function<void(const std::string&)> mark;
  std::filesystem::path work;
};

// Empty when the run passed; what failed otherwise.
std::string runKeptDictations(const KeptDictationsRun& run);

}  // namespace runner::testing
