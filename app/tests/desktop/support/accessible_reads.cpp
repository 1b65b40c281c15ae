/*
 * Runs the separate reader program against this process and turns its exit and output into a text
 * or a reason for having none. Both reads pass this process's id and the field's name; the
 * selection read adds a mode word and takes a line of three numbers off the front of the answer.
 * The click helpers press at an item's centre on the X display, and the focus wait is layered on
 * top of the plain click.
 */
#include "app/tests/desktop/support/accessible_reads.h"

#include <QCoreApplication>
#include <QProcess>
#include <QStringList>

#include <cstdint>
#include <cstdio>

#include "runner/tests/integration/x_pointer.h"
#include "uiruntime/tests/support/event_wait.h"

namespace app::test {

namespace {

struct ReaderRun {
  std::optional<std::string> output;
  std::string problem;
};

ReaderRun runReader(const QStringList& arguments, std::chrono::milliseconds bound) {
  QProcess reader;
  reader.start(QStringLiteral(APP_TEST_ACCESSIBLE_TEXT_READER), arguments);
  // Polling the state lets this thread's events run, which the reader depends on for its answers;
  // a blocking wait here would stall both sides until the bound.
  if (!uiruntime::testing::waitUntil([&] { return reader.state() == QProcess::NotRunning; }, bound)) {
    reader.kill();
    // The kill only requests the end, so this bounded wait gives the process time to go before its
    // QProcess is destroyed.
    reader.waitForFinished(5000);
    return {std::nullopt, "the reader did not finish"};
  }
  const std::string problem = reader.readAllStandardError().toStdString();
  if (reader.exitStatus() != QProcess::NormalExit || reader.exitCode() != 0) {
    return {std::nullopt, "the reader failed (" + std::to_string(reader.exitCode()) + "): " + problem};
  }
  return {reader.readAllStandardOutput().toStdString(), problem};
}

QStringList readerArguments(const QString& name) {
  return {QString::number(QCoreApplication::applicationPid()), name};
}

}  // namespace

AccessibleRead readFieldOverTheBus(const QString& name, std::chrono::milliseconds bound) {
  ReaderRun run = runReader(readerArguments(name), bound);
  return {std::move(run.output), std::move(run.problem)};
}

AccessibleSelectionRead readFieldAndSelectionOverTheBus(const QString& name, std::chrono::milliseconds bound) {
  QStringList arguments = readerArguments(name);
  arguments << QStringLiteral("selection");
  ReaderRun run = runReader(arguments, bound);
  AccessibleSelectionRead read;
  read.problem = std::move(run.problem);
  if (!run.output) return read;
  const std::size_t lineEnd = run.output->find('\n');
  // An output of "5 5 9\nsome text" gives caret 5, selection 5 to 9 and the text "some text". Only
  // the first line break splits, so breaks within the field's text survive. On a malformed line
  // `text` stays unset, but numbers parsed before the mismatch remain in the result.
  if (lineEnd == std::string::npos ||
      std::sscanf(run.output->substr(0, lineEnd).c_str(), "%d %d %d", &read.caret, &read.selectionStart,
                  &read.selectionEnd) != 3) {
    read.problem = "the reader gave no caret and selection: " + *run.output;
    return read;
  }
  read.text = run.output->substr(lineEnd + 1);
  return read;
}

bool clickInTheMiddle(runner::testing::XPointer& pointer, QQuickWindow& window, QQuickItem& item) {
  // The centre is taken in the item's own coordinates and mapped to the scene, so scrolling and
  // nested parents are accounted for at the moment of the call.
  const QPointF centre = item.mapToScene(QPointF(item.width() / 2, item.height() / 2));
  return pointer.moveTo(static_cast<std::uint32_t>(window.winId()), static_cast<int>(centre.x()),
                        static_cast<int>(centre.y())) &&
         pointer.click();
}

bool clickToFocus(runner::testing::XPointer& pointer, QQuickWindow& window, QQuickItem& item) {
  return clickInTheMiddle(pointer, window, item) &&
         uiruntime::testing::waitUntil([&] { return item.hasActiveFocus(); });
}

}  // namespace app::test
