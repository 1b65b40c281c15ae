#pragma once
// A program's accessibility tree as an assistive technology reads it on the
// test desktop's bus: every object that is not hidden, with its role, its
// place on the screen and its name (the accessible text reader's
// "--visible" listing), so that a desktop test finds buttons and texts by
// their names.
#include <QRect>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace runner::testing {

struct Shown {
  std::string role;
  QRect box;
  std::string name;
};

// The tree of the program of process `pid`; empty when the reader found
// none (the program not registered yet, or the bus failing).
std::vector<Shown> visibleTree(std::int64_t pid);
// Each object on a line of standard error, for a failing test's report.
void printTree(const std::vector<Shown>& tree);
// The first object named `name` that takes up room on the screen.
std::optional<Shown> named(const std::vector<Shown>& tree, const std::string& name);

}  // namespace runner::testing
