#pragma once
// Two monitors side by side: an Xorg server with the dummy driver (Xvfb
// keeps one RandR monitor whatever xrandr says), DUMMY0 1920x1080 at 0, 0
// and DUMMY1 1280x1024 at 1920, 0, with a work area of 0, 0, 3200, 1040 on
// its root as a panel would leave it. Without a window manager of its own.
#include <string>

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace runner::testing {

class DummyXorg {
 public:
  // Starts the server (as root only) and arranges its monitors; ready()
  // says whether that worked, problem() why not.
  DummyXorg();
  ~DummyXorg();
  DummyXorg(const DummyXorg&) = delete;
  DummyXorg& operator=(const DummyXorg&) = delete;

  bool ready() const { return problem_.empty(); }
  const std::string& problem() const { return problem_; }
  const QString& display() const { return display_; }

  // Runs a program on the server's display; whether it ended with 0.
  bool run(const QString& program, const QStringList& arguments);

 private:
  QTemporaryDir dir_;
  QProcess server_;
  QString display_;
  std::string problem_;
};

}  // namespace runner::testing
