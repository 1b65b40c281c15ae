#pragma once
// A program's accessibility tree as an assistive technology reads it on the
// test desktop's bus: every object that is not hidden, with its role, its
// place on the screen, the states a user is told of and its name (the
// accessible text reader's "--visible" listing), so that a desktop test
// finds buttons and texts by their names.
#include <QProcessEnvironment>
#include <QRect>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace runner::testing {

struct Shown {
  std::string role;
  QRect box;
  std::string name;
  // Among "checked", "checkable", "editable", "enabled", "expandable",
  // "expanded", "focused", "modal", "pressed", "selected" and "read-only",
  // the ones it has.
  std::vector<std::string> states = {};

  bool has(const std::string& state) const;
};

// The tree of the program of process `pid`; empty when the reader found
// none (the program not registered yet, or the bus failing).
std::vector<Shown> visibleTree(std::int64_t pid);
// The same, the reader run in `environment` (its session bus names the
// accessibility bus it reads).
std::vector<Shown> visibleTree(std::int64_t pid, const QProcessEnvironment& environment);
// Only what the program's window named `window` shows ("" for one without
// a name, as the overlay's is), the window first.
std::vector<Shown> visibleWindowTree(std::int64_t pid, const std::string& window,
                                     const QProcessEnvironment& environment);
// Each object on a line of standard error, for a failing test's report.
void printTree(const std::vector<Shown>& tree);
// The first object named `name` that takes up room on the screen, a
// control before a label (a page's text) that says the same; never a
// notification (what a screen reader was told).
std::optional<Shown> named(const std::vector<Shown>& tree, const std::string& name);
// The first object named `name` that takes up room on the screen at a place
// where no object of that name was in `before`: the one a dialog brought
// over a page holding others of its name (a control before a label).
std::optional<Shown> namedAnew(const std::vector<Shown>& tree, const std::vector<Shown>& before,
                               const std::string& name);
// The objects of role `role` that take up room on the screen, in order.
std::vector<Shown> ofRole(const std::vector<Shown>& tree, const std::string& role);
// The open assistant panel's composer: the panel's lowest text object (it
// has no name), right of its "Chat History"; none while the panel is shut.
std::optional<Shown> assistantComposer(const std::vector<Shown>& tree);

// Every object of every window of the program (or of its window named
// `window` only), hidden or not, one line each: its role, a tab, its name, a
// tab and its text (for an object with a text interface): all a screen
// reader could read of it. None when the reader failed.
std::optional<std::vector<std::string>> wholeTree(std::int64_t pid, const QProcessEnvironment& environment,
                                                  const std::string& window = "");

// The text of the editable object named `name` (a field, never a label
// of that name) in the tree of the program of process `pid`; none when the
// reader found no such field.
std::optional<std::string> fieldText(std::int64_t pid, const std::string& name);
std::optional<std::string> fieldText(std::int64_t pid, const std::string& name, const QProcessEnvironment& environment);
// The text of the first object named `name` that has a text interface,
// editable or read-only (a text a screen reader reads through).
std::optional<std::string> readableText(std::int64_t pid, const std::string& name,
                                        const QProcessEnvironment& environment);

// What a screen reader's user does through the tree, the reader run in
// `environment`: the field named `name` given `text` as its whole text
// through its editable text, and the object named `name` pressed through
// its "Press" action. True once the program took it.
bool writeField(std::int64_t pid, const std::string& name, const std::string& text,
                const QProcessEnvironment& environment);
bool pressNamed(std::int64_t pid, const std::string& name, const QProcessEnvironment& environment);
// The same, only in the program's first window named `window` ("" for one
// without a name, as the overlay's is).
bool pressNamedIn(std::int64_t pid, const std::string& window, const std::string& name,
                  const QProcessEnvironment& environment);

// The keyboard given to the first object named `name` in the program's
// window named `window` that takes it, as a screen reader's user moves to
// a control (its "SetFocus" action, else its component's GrabFocus). True
// once the program took it.
bool focusNamedIn(std::int64_t pid, const std::string& window, const std::string& name,
                  const QProcessEnvironment& environment);
// The value a screen reader reads of the first object named `name` shown
// in the program's window named `window` that has one (a level bar): none
// when there is no such object.
struct ShownValue {
  double current = 0;
  double minimum = 0;
  double maximum = 0;
};
std::optional<ShownValue> valueIn(std::int64_t pid, const std::string& window, const std::string& name,
                                  const QProcessEnvironment& environment);
// The object of `tree` that has the keyboard (the innermost that says it
// is focused: the focus scopes around it say so too); none while none has
// it.
std::optional<Shown> focusedIn(const std::vector<Shown>& tree);

// What `pick` finds in the tree of the program of process `pid` once two
// reads in a row agree on its place (a page scrolling or a dialog opening
// would move it from under a click); none at the desktop's deadline. The
// tree it was found in goes to `tree` when given.
using TreePick = std::function<std::optional<Shown>(const std::vector<Shown>&)>;
std::optional<Shown> resting(std::int64_t pid, const TreePick& pick, std::vector<Shown>* tree = nullptr);
// The same, the reader run in `environment`.
std::optional<Shown> resting(std::int64_t pid, const TreePick& pick, std::vector<Shown>* tree,
                             const QProcessEnvironment& environment);
std::optional<Shown> restingNamed(std::int64_t pid, const std::string& name);

}  // namespace runner::testing
