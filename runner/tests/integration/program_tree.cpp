/*
 * Reads and drives another program's accessible elements by running a separate reader program once
 * per request, with the process id, a name or option and sometimes a verb as arguments. Tree reads
 * parse its output into Shown entries in the order printed; the other requests go through
 * runReader, where exit status 0 is the sign of success. The search functions work only on a tree
 * already read, so their answers are as old as that read. resting joins the two halves: it reads
 * and picks again until the picked element stops moving.
 */
#include "runner/tests/integration/program_tree.h"

#include <QByteArray>
#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <utility>

#include "runner/tests/integration/test_desktop.h"
#include "uiruntime/tests/support/event_wait.h"

namespace runner::testing {

// Matches the whole state word, case included.
bool Shown::has(const std::string& state) const {
  return std::find(states.begin(), states.end(), state) != states.end();
}

std::vector<Shown> visibleTree(std::int64_t pid) { return visibleTree(pid, QProcessEnvironment::systemEnvironment()); }

namespace {

// Expects one element a line: role, box, states and name, parted by tabs. With tabs shown as |,
// "button|10 20 80 24|enabled,focused|Save" gives a button named Save at (10, 20), 80 wide and 24
// high, with two states. A failed run gives an empty list, just as a tree with nothing in it does,
// so callers can't tell the two apart.
std::vector<Shown> readTree(const QStringList& arguments, const QProcessEnvironment& environment) {
  QProcess reader;
  reader.setProcessEnvironment(environment);
  reader.start(QStringLiteral(RUNNER_ACCESSIBLE_TEXT_READER), arguments);
  std::vector<Shown> found;
  // The wait also fails when the reader could not be started. One still running at the deadline is
  // killed as QProcess is destroyed on return.
  if (!reader.waitForFinished(static_cast<int>(kDesktopDeadline.count())) || reader.exitCode() != 0) return found;
  for (const QByteArray& line : reader.readAllStandardOutput().split('\n')) {
    const QList<QByteArray> parts = line.split('\t');
    // This also drops the empty piece that split leaves after the last newline.
    if (parts.size() < 4) continue;
    const QList<QByteArray> box = parts[1].split(' ');
    if (box.size() != 4) continue;
    // The name is everything from the fourth part on, joined again with tabs, so a name that holds
    // tabs stays whole.
    Shown shown{parts[0].toStdString(), QRect(box[0].toInt(), box[1].toInt(), box[2].toInt(), box[3].toInt()),
                parts.mid(3).join('\t').toStdString()};
    for (const QByteArray& state : parts[2].split(',')) {
      // An element without states has an empty third part, which split still returns as one empty
      // piece.
      if (!state.isEmpty()) shown.states.push_back(state.toStdString());
    }
    found.push_back(std::move(shown));
  }
  return found;
}

}  // namespace

std::vector<Shown> visibleTree(std::int64_t pid, const QProcessEnvironment& environment) {
  return readTree({QString::number(pid), QStringLiteral("--visible")}, environment);
}

std::vector<Shown> visibleWindowTree(std::int64_t pid, const std::string& window,
                                     const QProcessEnvironment& environment) {
  return readTree({QString::number(pid), QStringLiteral("--visible"), QString::fromStdString(window)}, environment);
}

namespace {

// The reader's standard output once it ended with status 0; none else.
std::optional<QByteArray> runReader(const QStringList& arguments, const QProcessEnvironment& environment) {
  QProcess reader;
  reader.setProcessEnvironment(environment);
  reader.start(QStringLiteral(RUNNER_ACCESSIBLE_TEXT_READER), arguments);
  // The exit code means something only after a normal exit, so a crash is ruled out first.
  if (!reader.waitForFinished(static_cast<int>(kDesktopDeadline.count())) || reader.exitStatus() != QProcess::NormalExit ||
      reader.exitCode() != 0) {
    // The reader says why (nothing so named, a refused action): the
    // failing test's log shows it.
    const QByteArray why = reader.readAllStandardError().trimmed();
    if (!why.isEmpty()) std::fprintf(stderr, "%s\n", why.constData());
    // None means failure, while empty output is still a result: an empty field reads as an empty
    // string.
    return std::nullopt;
  }
  return reader.readAllStandardOutput();
}

}  // namespace

std::optional<std::string> fieldText(std::int64_t pid, const std::string& name) {
  return fieldText(pid, name, QProcessEnvironment::systemEnvironment());
}

// Gives the reader's lines unparsed. Unlike visibleTree, it tells a failed read (none) from one
// that printed nothing (an empty list).
std::optional<std::vector<std::string>> wholeTree(std::int64_t pid, const QProcessEnvironment& environment,
                                                  const std::string& window) {
  QStringList arguments{QString::number(pid), QStringLiteral("--all")};
  // An empty string would still be passed to the reader as an argument, so it is left out
  // altogether.
  if (!window.empty()) arguments.append(QString::fromStdString(window));
  const std::optional<QByteArray> out = runReader(arguments, environment);
  if (!out) return std::nullopt;
  std::vector<std::string> lines;
  for (const QByteArray& line : out->split('\n')) {
    if (!line.isEmpty()) lines.push_back(line.toStdString());
  }
  return lines;
}

// Passes a name with no verb after it, which sets this request apart from readableText and its
// "text". The output is returned untrimmed.
std::optional<std::string> fieldText(std::int64_t pid, const std::string& name, const QProcessEnvironment& environment) {
  const std::optional<QByteArray> out = runReader({QString::number(pid), QString::fromStdString(name)}, environment);
  if (!out) return std::nullopt;
  return out->toStdString();
}

std::optional<std::string> readableText(std::int64_t pid, const std::string& name,
                                        const QProcessEnvironment& environment) {
  const std::optional<QByteArray> out =
      runReader({QString::number(pid), QString::fromStdString(name), QStringLiteral("text")}, environment);
  if (!out) return std::nullopt;
  return out->toStdString();
}

// True says that the reader ended with status 0; the text is not read back here, so a test that
// needs proof of it has to read the field itself.
bool writeField(std::int64_t pid, const std::string& name, const std::string& text,
                const QProcessEnvironment& environment) {
  return runReader({QString::number(pid), QString::fromStdString(name), QStringLiteral("set"),
                    QString::fromStdString(text)},
                   environment)
      .has_value();
}

bool pressNamed(std::int64_t pid, const std::string& name, const QProcessEnvironment& environment) {
  return runReader({QString::number(pid), QString::fromStdString(name), QStringLiteral("press")}, environment)
      .has_value();
}

// The reader takes the window last, after the verb, although it comes before the name in this
// signature; focusNamedIn and valueIn keep the same order.
bool pressNamedIn(std::int64_t pid, const std::string& window, const std::string& name,
                  const QProcessEnvironment& environment) {
  return runReader({QString::number(pid), QString::fromStdString(name), QStringLiteral("press"),
                    QString::fromStdString(window)},
                   environment)
      .has_value();
}

bool focusNamedIn(std::int64_t pid, const std::string& window, const std::string& name,
                  const QProcessEnvironment& environment) {
  return runReader({QString::number(pid), QString::fromStdString(name), QStringLiteral("focus"),
                    QString::fromStdString(window)},
                   environment)
      .has_value();
}

// The output must be exactly three numbers parted by single spaces, such as "30 0 100", which fill
// ShownValue in that order. Another count gives none, but a word that is no number reads as 0.
std::optional<ShownValue> valueIn(std::int64_t pid, const std::string& window, const std::string& name,
                                  const QProcessEnvironment& environment) {
  const std::optional<QByteArray> read = runReader(
      {QString::number(pid), QString::fromStdString(name), QStringLiteral("value"), QString::fromStdString(window)},
      environment);
  if (!read) return std::nullopt;
  const QList<QByteArray> parts = read->trimmed().split(' ');
  if (parts.size() != 3) return std::nullopt;
  return ShownValue{parts[0].toDouble(), parts[1].toDouble(), parts[2].toDouble()};
}

std::optional<Shown> focusedIn(const std::vector<Shown>& tree) {
  // A focus scope around the control says it is focused too; the control
  // comes after it, depth first.
  std::optional<Shown> last;
  // No early return: each later focused element replaces the one before, so this relies on the
  // tree keeping the reader's order.
  for (const Shown& shown : tree) {
    if (shown.has("focused")) last = shown;
  }
  return last;
}

void printTree(const std::vector<Shown>& tree) {
  for (const Shown& shown : tree) {
    std::string states;
    for (const std::string& state : shown.states) states += " " + state;
    std::fprintf(stderr, "  %s [%d %d %d %d]%s %s\n", shown.role.c_str(), shown.box.x(), shown.box.y(),
                 shown.box.width(), shown.box.height(), states.c_str(), shown.name.c_str());
  }
}

namespace {

// A page's texts are labels; a control is looked for before a label that
// says the same (a switch's title beside it, a button's caption inside it).
// A notification repeats what a page shows for a screen reader; it is no
// place on the page.
constexpr char kLabel[] = "label";
constexpr char kNotification[] = "notification";

// Goes through the tree twice, first for elements that are not labels and then for labels, so a
// button "Save" wins even when a label "Save" stands before it. Within a pass the first match in
// tree order is taken. Elements with an empty box are passed over, since they take up no room on
// the screen.
std::optional<Shown> firstNamed(const std::vector<Shown>& tree, const std::string& name,
                                const std::function<bool(const Shown&)>& fits) {
  for (const bool labels : {false, true}) {
    for (const Shown& shown : tree) {
      if (shown.name == name && !shown.box.isEmpty() && shown.role != kNotification &&
          (shown.role == kLabel) == labels && fits(shown)) {
        return shown;
      }
    }
  }
  return std::nullopt;
}

}  // namespace

std::optional<Shown> named(const std::vector<Shown>& tree, const std::string& name) {
  return firstNamed(tree, name, [](const Shown&) { return true; });
}

// Finds an element that was not in the earlier tree, where an element is known by its name and box
// alone. With "Delete" at (10, 20) before, one at the same box is skipped and one at (10, 60) is
// returned. An old element that has moved or changed size therefore counts as new.
std::optional<Shown> namedAnew(const std::vector<Shown>& tree, const std::vector<Shown>& before,
                               const std::string& name) {
  return firstNamed(tree, name, [&](const Shown& shown) {
    for (const Shown& old : before) {
      if (old.name == name && old.box == shown.box) return false;
    }
    return true;
  });
}

std::vector<Shown> ofRole(const std::vector<Shown>& tree, const std::string& role) {
  std::vector<Shown> found;
  for (const Shown& shown : tree) {
    if (shown.role == role && !shown.box.isEmpty()) found.push_back(shown);
  }
  return found;
}

// Takes the lowest text element whose left edge is no more than 24 left of the header's: with the
// header at 900, fields from 876 on count, and of two with tops at 200 and 700 the second is
// returned. Without the header there is no column to search, so the result is none.
std::optional<Shown> assistantComposer(const std::vector<Shown>& tree) {
  const std::optional<Shown> header = named(tree, "Chat History");
  if (!header) return std::nullopt;
  std::optional<Shown> field;
  for (const Shown& shown : tree) {
    if (shown.role == "text" && shown.box.left() >= header->box.left() - 24 &&
        (!field || shown.box.top() > field->box.top())) {
      field = shown;
    }
  }
  return field;
}

std::optional<Shown> resting(std::int64_t pid, const TreePick& pick, std::vector<Shown>* tree) {
  return resting(pid, pick, tree, QProcessEnvironment::systemEnvironment());
}

// Waits until two reads in a row pick an element with the same box, so that a test does not aim at
// something still sliding into place. Tops of 40, 20, 0 and 0 end the wait at the fourth read.
// Each round runs the reader anew and calls pick again, so pick must cope with an empty tree from
// a failed read.
std::optional<Shown> resting(std::int64_t pid, const TreePick& pick, std::vector<Shown>* tree,
                             const QProcessEnvironment& environment) {
  std::optional<Shown> target;
  std::optional<QRect> before;
  std::vector<Shown> read;
  const bool found = uiruntime::testing::waitUntil(
      [&] {
        read = visibleTree(pid, environment);
        target = pick(read);
        // Stores this round's box and takes out the previous one in a single step. A round without
        // a pick stores none, so an element that vanishes must be seen twice again, and the first
        // round can never succeed.
        const std::optional<QRect> last = std::exchange(before, target ? std::optional(target->box) : std::nullopt);
        return target && last == target->box;
      },
      kDesktopDeadline);
  if (!found) return std::nullopt;
  // The caller gets the very read the target was picked from; on a timeout its tree is left as it
  // was.
  if (tree != nullptr) *tree = std::move(read);
  return target;
}

// The name is looked up afresh in each read, so what has to hold still is the box of whichever
// element named picks, not one particular element.
std::optional<Shown> restingNamed(std::int64_t pid, const std::string& name) {
  return resting(pid, [&](const std::vector<Shown>& tree) { return named(tree, name); });
}

}  // namespace runner::testing
