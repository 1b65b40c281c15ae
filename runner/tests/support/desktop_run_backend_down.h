#pragma once
// The desktop run's --backend-down (the "dictionary" passage): the program
// started signed in while the backend refuses the account's loads (the
// personal dictionary's list and the user info close without a reply, as
// a backend that is down does), then the backend back. While it is down
// the home screen must say that the dictionary could not be loaded, never
// show the empty dictionary's introduction, and name nobody; once it is
// back, a dictation into the target must come out with the account's
// dictionary correction ("sea tea" typed as "CT"), without the notice that
// it runs without the dictionary, and the home screen must name the user
// and count the dictionary's rows, and the dictionary page list its
// entries.
// The pictures are DIR/backend-down-*.png.
#include <QByteArray>
#include <QImage>
#include <QPoint>

#include <filesystem>
#include <functional>
#include <string>

namespace corvane::tools {
class ScriptedFaults;
}

namespace runner::testing {

struct BackendDownRun {
  // The development proxy's per-path faults.
  corvane::tools::ScriptedFaults& faults;
  // The program ended and started again, signed in by its stored login;
  // `whileStopped` runs in between. Empty, or what failed.
  std::function<std::string(const std::function<std::string()>& whileStopped)> restart;
  // The program's output so far.
  std::function<QByteArray()> output;
  // The program's window brought to the front, and its picture.
  std::function<QImage()> programPicture;
  // A click at a point of the program's window.
  std::function<bool(QPoint)> clickProgram;
  // The wheel turned over the program's page that many notches (positive
  // scrolls down): the dictionary card lies below the home page's fold.
  std::function<bool(int)> scrollProgram;
  // The focus back on the target's field, as a user clicks into it.
  std::function<std::string()> backToTarget;
  // One dictation of the passage into the target, judged against the
  // expected text. Empty, or what failed.
  std::function<std::string()> dictate;
  std::function<void(const std::string&)> mark;
  std::filesystem::path work;
};

// Empty when the run passed; what failed otherwise.
std::string runBackendDown(const BackendDownRun& run);

}  // namespace runner::testing
