// qt_text_area: a Qt Quick window with one TextArea, the text automation's
// Qt target (no editable-text interface: text arrives by paste or keys).
//
//   qt_text_area --label T [--text B64]   (T becomes the window title; Qt
//   itself takes "--title")
//
// Texts are base64 (UTF-8). Once the window is exposed it prints
// "ready pid=<pid>". Commands on standard input, one a line, each answered
// with one line:
//   get              -> text:<b64>
//   set [<b64>]      -> set          (no argument: empty)
//   select S E       -> selected     (characters; the caret at E)
//   caret            -> caret:<offset>
//   selection        -> selection:<start> <end>   (characters)
//   focus            -> focused
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSocketNotifier>
#include <QTimer>

#include <unistd.h>

#include <cstdio>
#include <string>

namespace {

constexpr char kQml[] = R"(
import QtQuick
import QtQuick.Controls
ApplicationWindow {
  width: 640; height: 400; visible: true
  property alias area: area
  TextArea {
    id: area
    objectName: "area"
    anchors.fill: parent
    focus: true
    Accessible.name: "Note area"
  }
}
)";

void line(const QByteArray& text) {
  std::fwrite(text.constData(), 1, static_cast<std::size_t>(text.size()), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

// The area counts UTF-16 units; the protocol counts characters.
int toUnits(const QString& text, int characters) {
  int units = 0;
  for (int seen = 0; units < text.size() && seen < characters; ++seen) {
    units += text.at(units).isHighSurrogate() && units + 1 < text.size() ? 2 : 1;
  }
  return units;
}

int toCharacters(const QString& text, int units) { return static_cast<int>(text.left(units).toUcs4().size()); }

}  // namespace

int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  QString title = "qt_text_area";
  QString initial;
  const QStringList arguments = app.arguments();
  for (qsizetype i = 1; i + 1 < arguments.size(); i += 2) {
    if (arguments[i] == "--label") title = arguments[i + 1];
    if (arguments[i] == "--text") initial = QString::fromUtf8(QByteArray::fromBase64(arguments[i + 1].toLatin1()));
  }
  QQmlApplicationEngine engine;
  engine.loadData(kQml);
  if (engine.rootObjects().isEmpty()) return 1;
  auto* window = qobject_cast<QQuickWindow*>(engine.rootObjects().first());
  QQuickItem* area = window->findChild<QQuickItem*>("area");
  if (area == nullptr) return 1;
  window->setTitle(title);
  area->setProperty("text", initial);

  QObject::connect(window, &QQuickWindow::frameSwapped, window, [] {
    static bool said = false;
    if (!said) line("ready pid=" + QByteArray::number(static_cast<qint64>(getpid())));
    said = true;
  });

  QByteArray pending;
  QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
  QObject::connect(&input, &QSocketNotifier::activated, [&] {
    char buffer[65536];
    const ssize_t read_now = ::read(STDIN_FILENO, buffer, sizeof buffer);
    if (read_now <= 0) {
      app.quit();
      return;
    }
    pending.append(buffer, static_cast<qsizetype>(read_now));
    for (qsizetype end = pending.indexOf('\n'); end >= 0; end = pending.indexOf('\n')) {
      const QList<QByteArray> words = pending.left(end).trimmed().split(' ');
      pending.remove(0, end + 1);
      const QString text = area->property("text").toString();
      if (words[0] == "get") {
        line("text:" + text.toUtf8().toBase64());
      } else if (words[0] == "set") {
        // The empty text's base64 is empty: "set" alone.
        area->setProperty("text", QString::fromUtf8(QByteArray::fromBase64(words.size() > 1 ? words[1] : "")));
        line("set");
      } else if (words[0] == "select" && words.size() > 2) {
        QMetaObject::invokeMethod(area, "select", Q_ARG(int, toUnits(text, words[1].toInt())),
                                  Q_ARG(int, toUnits(text, words[2].toInt())));
        line("selected");
      } else if (words[0] == "caret") {
        line("caret:" + QByteArray::number(toCharacters(text, area->property("cursorPosition").toInt())));
      } else if (words[0] == "selection") {
        line("selection:" + QByteArray::number(toCharacters(text, area->property("selectionStart").toInt())) + " " +
             QByteArray::number(toCharacters(text, area->property("selectionEnd").toInt())));
      } else if (words[0] == "focus") {
        window->requestActivate();
        area->forceActiveFocus();
        line("focused");
      } else {
        line("unknown");
      }
    }
  });
  return app.exec();
}
