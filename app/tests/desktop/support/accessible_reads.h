#pragma once
// The desktop tests' reads of a field over the accessibility bus, by the
// reader program in a process of its own, as an assistive technology reads
// it (the GUI thread serves the bus, so it cannot be the reader), and the
// user's click into a field.
#include <QQuickItem>
#include <QQuickWindow>
#include <QString>

#include <chrono>
#include <optional>
#include <string>

namespace runner::testing {
class XPointer;
}

namespace app::test {

// The reader's answer: the text it read, or why it read none.
struct AccessibleRead {
  std::optional<std::string> text;
  std::string problem;
};

// The field's caret and first selection as the bus gives them, in
// characters, with its text.
struct AccessibleSelectionRead {
  std::optional<std::string> text;
  int caret = -1;
  int selectionStart = -1;
  int selectionEnd = -1;
  std::string problem;
};

// The text of this program's field named `name`, read while this thread's
// event loop answers the bus; the reader is given up after `bound`.
AccessibleRead readFieldOverTheBus(const QString& name, std::chrono::milliseconds bound);
AccessibleSelectionRead readFieldAndSelectionOverTheBus(const QString& name, std::chrono::milliseconds bound);

// The user's click (XTest) in the middle of `item`, and the wait for the
// keyboard focus it gives; false when either fails.
bool clickToFocus(runner::testing::XPointer& pointer, QQuickWindow& window, QQuickItem& item);
// The same click where the item takes no focus (a button).
bool clickInTheMiddle(runner::testing::XPointer& pointer, QQuickWindow& window, QQuickItem& item);

}  // namespace app::test
